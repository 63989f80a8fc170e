// The libjpeg wrapper against libjpeg-turbo's djpeg/cjpeg and stb_image on the same files.

#include "CGraphicsJpeg.h"
#include "test_jpeg_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Outcome of one whole-image reading. The dimensions start at -1 and `read` starts false, so a
// failed read stays visible. `pixels` holds width × height × components bytes in row order.
struct SReadResult
{
    int width = -1;
    int height = -1;
    int components = -1;
    Bytes pixels;
    bool read = false;
};

// Decodes the file with ReadJpeg and copies the result into an owned buffer. On a null return,
// `read` stays false and the dimensions are whatever ReadJpeg left; other tests expect width and
// height of 0 in that case.
SReadResult ReadWhole(const std::string& path, int offset = 0)
{
    SReadResult result;
    CGraphicsJpeg jpeg;
    // mOffset must be set before the call, because it is the byte at which the reader looks for
    // the JPEG data. The offset test places a file 700 bytes into another and passes 700 here.
    jpeg.mOffset = offset;
    unsigned char* image = jpeg.ReadJpeg(path.c_str(), &result.width, &result.height, &result.components);
    if (!image)
        return result;
    result.read = true;
    // The product is formed in size_t, not int. For the 61 × 47 RGB sample this copies 8601 bytes.
    result.pixels.assign(image, image + static_cast<size_t>(result.width) * result.height * result.components);
    // ReadJpeg hands ownership of its buffer to the caller, and every test frees it with delete[].
    // Freeing it any other way would not match how it is allocated here.
    delete[] image;
    return result;
}

// Writes a binary P6 header followed by the raw samples, which is the input cjpeg reads. `rgb`
// must hold width × height × 3 bytes, because the header promises exactly that many.
void WritePpm(const std::string& path, int width, int height, const Bytes& rgb)
{
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    WriteWholeFile(path, Concat(Bytes(header.begin(), header.end()), rgb));
}

// Neither 61 nor 47 is a multiple of 8. The encoder therefore has to pad the right and bottom edge
// blocks.
const int sWidth = 61;
const int sHeight = 47;

// A file of sWidth × sHeight synthetic pixels, written by the whole-image writer.
std::string WriteSynthetic(const CTempDir& dir, const std::string& name, int quality = 90)
{
    Bytes rgb = SyntheticRgb(sWidth, sHeight);
    CGraphicsJpeg jpeg;
    std::string path = dir.Path(name);
    // EXPECT rather than ASSERT, because an ASSERT would return from this helper before `path` is
    // handed back; the calling test goes on and fails on its own comparison.
    EXPECT_EQ(jpeg.WriteJpeg(path.c_str(), sWidth, sHeight, rgb.data(), quality), 1);
    return path;
}

// `components` is what ReadJpeg must report for the file: 1 for grey, 3 for colour and 4 for the
// CMYK sample.
struct SDecodeCase
{
    const char* file;
    int components;
    // Mean absolute difference allowed against stb_image; below 0: stb cannot serve.
    double stbTolerance;
};

// Every sample must decode to exactly djpeg's bytes, since both use the same library. Where
// stb_image can read the file, it must agree within a mean difference, because it is an
// independent decoder.
TEST(JpegCodec, DecodesLikeDjpegAndStb)
{
    const SDecodeCase cases[] = {
        {"libjpeg-turbo/testorig.jpg", 3, 2.0},
        {"libjpeg-turbo/testimgint.jpg", 3, 2.0},
        {"libjpeg-turbo/testimgari.jpg", 3, -1}, // arithmetic coding: stb has none
        {"pillow/hopper.jpg", 3, 2.0},
        {"pillow/hopper_gray.jpg", 1, 2.0},
        {"pillow/pil_sample_cmyk.jpg", 4, 2.0},
        {"pillow/jpeg_ff00_header.jpg", 3, -1}, // stb refuses the stray bytes
        {"pillow/truncated_jpeg.jpg", 3, -1}, // decoded with a warning; the fill is libjpeg's own
        {"image-rs/cat.jpg", 3, 2.0},
        {"image-rs/test.jpg", 3, 2.0},
    };
    CTempDir dir;
    for (const SDecodeCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = JpegSample(c.file);
        SReadResult ours = ReadWhole(path);
        ASSERT_TRUE(ours.read);
        EXPECT_EQ(ours.components, c.components);
        // Brings our samples into the layout djpeg writes for this component count, so the two can
        // be compared byte for byte.
        Bytes comparable = AsDjpegWritesThem(ours.pixels, c.components);

        SDecoded djpeg = Djpeg(path, dir);
        ASSERT_EQ(djpeg.width, ours.width);
        ASSERT_EQ(djpeg.height, ours.height);
        // Exact equality, not a tolerance, because the same libjpeg decodes both.
        EXPECT_TRUE(djpeg.pixels == comparable);

        // A negative tolerance marks files that stb cannot read; for those, only djpeg is checked.
        if (c.stbTolerance < 0)
            continue;
        SDecoded stb = Stb(path);
        ASSERT_EQ(stb.width, ours.width);
        ASSERT_EQ(stb.height, ours.height);
        // stb has its own IDCT and upsampling, so only a mean absolute difference under 2.0 is
        // required.
        EXPECT_LT(MeanAbsDiff(stb.pixels, comparable), c.stbTolerance);
    }
}

// A JPEG stored inside a larger file decodes exactly as the file alone would when mOffset points
// at its first byte.
TEST(JpegCodec, DataAtAnOffsetDecodeLikeTheirOwnFile)
{
    CTempDir dir;
    std::string plain = JpegSample("libjpeg-turbo/testorig.jpg");
    std::string inside = dir.Path("inside.bin");
    // The layout is 700 bytes of filler, the whole JPEG, then 300 more bytes. The trailing bytes
    // after the end marker must not disturb decoding.
    WriteWholeFile(inside, Concat(Concat(Filler(700, 3), ReadWholeFile(plain)), Filler(300, 9)));

    SReadResult alone = ReadWhole(plain);
    SReadResult atOffset = ReadWhole(inside, 700);
    ASSERT_TRUE(atOffset.read);
    EXPECT_EQ(atOffset.width, alone.width);
    EXPECT_EQ(atOffset.height, alone.height);
    EXPECT_TRUE(atOffset.pixels == alone.pixels);

    CGraphicsJpeg jpeg;
    jpeg.mOffset = 700;
    short width = 0;
    short height = 0;
    // GetJpegSize honours mOffset too, and accepts a null components pointer. 227 × 149 is the
    // size of testorig.jpg.
    EXPECT_EQ(jpeg.GetJpegSize(inside.c_str(), &width, &height, nullptr), 1);
    EXPECT_EQ(width, 227);
    EXPECT_EQ(height, 149);
}

// Rows go through a row buffer of their own, not the whole image's path: each
// depth gives djpeg's rows and those of the whole-image reading, each row
// exactly width x components bytes long.
TEST(JpegCodec, RowWiseReadingMatchesTheWholeImageAndStopsAfterTheLastRow)
{
    CTempDir dir;
    // Each sample depth is read twice, once whole and once row by row, and both are checked
    // against djpeg.
    for (const SJpegSampleDepth& c : sJpegSampleDepths) {
        SCOPED_TRACE(c.file);
        std::string path = JpegSample(c.file);
        SReadResult whole = ReadWhole(path);
        SDecoded djpeg = Djpeg(path, dir);
        CGraphicsJpeg jpeg;
        int width = 0;
        int height = 0;
        int components = 0;
        ASSERT_TRUE(jpeg.OpenJpegRead(path.c_str(), &width, &height, &components));
        ASSERT_EQ(width, djpeg.width);
        ASSERT_EQ(height, djpeg.height);
        ASSERT_EQ(components, c.components);
        // OpenJpegRead also stores the component count in mComponents, the field read_JPEG_file
        // sets in the next test.
        EXPECT_EQ(jpeg.mComponents, components);

        // For example, 227 × 3 gives 681 bytes for an RGB row of testorig.jpg.
        size_t rowBytes = static_cast<size_t>(width) * components;
        Bytes rows;
        // One guard byte of 0xAB sits past the row. A row written longer than width × components
        // would overwrite it.
        Bytes row(rowBytes + 1, 0xAB);
        // ReadJpegLine returns true for each row it fills and false once the last row has been
        // delivered.
        while (jpeg.ReadJpegLine(row.data())) {
            ASSERT_EQ(row[rowBytes], 0xAB) << "a row longer than width x components";
            rows.insert(rows.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(rowBytes));
        }
        EXPECT_TRUE(rows == whole.pixels);
        EXPECT_TRUE(AsDjpegWritesThem(rows, components) == djpeg.pixels);

        // A call after the last row must return false and write nothing. The 0x5C sentinel would
        // show any stray write.
        Bytes sentinel(rowBytes + 1, 0x5C);
        EXPECT_FALSE(jpeg.ReadJpegLine(sentinel.data()));
        EXPECT_TRUE(sentinel == Bytes(rowBytes + 1, 0x5C));
        // Closed only after every row was read; the death test shows that closing earlier is a
        // fatal error.
        jpeg.CloseJpegLines();
    }
}

// read_JPEG_file decodes the whole file but keeps no pixel buffer in mState->image. It sets
// mComponents, which starts at -7 to prove it is written, and closes its file.
TEST(JpegCodec, ReadJpegFileDecodesEverythingAndKeepsNoPixel)
{
    // Counting open files before and after catches a handle left open by the reader.
    int files = OpenFileCount();
    CGraphicsJpeg jpeg;
    jpeg.mComponents = -7;
    EXPECT_TRUE(jpeg.read_JPEG_file(JpegSample("pillow/hopper_gray.jpg").c_str()));
    EXPECT_EQ(jpeg.mComponents, 1);
    EXPECT_EQ(jpeg.mState->image, nullptr);
    EXPECT_EQ(OpenFileCount(), files);
}

// put_scanline copies a row to mState->cursor only when its length equals lineLength, then
// advances the cursor by that length. Trace: with lineLength 3, the 4-byte row is ignored and the
// cursor stays put. {1,2,3} and then {2,3,4} fill the 6 bytes, and the cursor ends at +6.
TEST(JpegCodec, PutScanlineTakesOnlyRowsOfTheLineLength)
{
    CGraphicsJpeg jpeg;
    Bytes image(6, 0);
    jpeg.mState->cursor = image.data();
    jpeg.mState->lineLength = 3;
    unsigned char row[4] = {1, 2, 3, 4};
    jpeg.put_scanline(row, 4);
    EXPECT_EQ(jpeg.mState->cursor, image.data());
    jpeg.put_scanline(row, 3);
    jpeg.put_scanline(row + 1, 3);
    EXPECT_EQ(image, (Bytes{1, 2, 3, 2, 3, 4}));
    EXPECT_EQ(jpeg.mState->cursor, image.data() + 6);
}

// A missing file and an offset before the file's start must make every reader fail. Each reports
// zero width and height, leaves the components untouched, and leaves no file open.
TEST(JpegCodec, InputThatCannotBeOpenedOrReachedIsReportedByEveryReader)
{
    CTempDir dir;
    std::string good = JpegSample("pillow/hopper.jpg");
    struct SCase
    {
        const char* what;
        std::string path;
        int offset;
    };
    // A seek before the file's start fails, and must not leave the file at its first byte.
    const SCase cases[] = {
        {"missing file", dir.Path("missing.jpg"), 0},
        {"offset just before the start", good, -1},
        {"offset far before the start", good, INT_MIN},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        int files = OpenFileCount();
        CGraphicsJpeg jpeg;
        jpeg.mOffset = c.offset;
        int width = 5;
        int height = 5;
        int components = 5;
        EXPECT_FALSE(jpeg.OpenJpegRead(c.path.c_str(), &width, &height, &components));
        // Width and height are reset to 0 on failure. Components keeps its 5, so a failed open
        // writes only the dimensions.
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        EXPECT_EQ(components, 5);
        width = height = 5;
        EXPECT_EQ(jpeg.ReadJpeg(c.path.c_str(), &width, &height, &components), nullptr);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);

        short w16 = 5;
        short h16 = 5;
        // The 16-bit form with 0 for the components pointer. It fails the same way and zeroes both
        // shorts.
        EXPECT_EQ(jpeg.ReadJpeg(c.path.c_str(), &w16, &h16, 0), nullptr);
        EXPECT_EQ(w16, 0);
        EXPECT_EQ(h16, 0);
        w16 = h16 = 5;
        // GetJpegSize signals failure by returning 0, where the other readers return false or
        // null.
        EXPECT_EQ(jpeg.GetJpegSize(c.path.c_str(), &w16, &h16, &components), 0);
        EXPECT_EQ(w16, 0);
        EXPECT_EQ(h16, 0);
        EXPECT_EQ(components, 5);
        EXPECT_FALSE(jpeg.read_JPEG_file(c.path.c_str()));
        // None of the five failed calls may leave a file open.
        EXPECT_EQ(OpenFileCount(), files);
    }
}

// The header alone gives the size djpeg decodes to and the output component count. A null
// components pointer is accepted.
TEST(JpegCodec, GetJpegSizeReadsTheHeaderOnly)
{
    CTempDir dir;
    // The components stored in these files are those that libjpeg puts out.
    for (const SJpegSampleDepth& c : sJpegSampleDepths) {
        SCOPED_TRACE(c.file);
        std::string path = JpegSample(c.file);
        SDecoded djpeg = Djpeg(path, dir);
        CGraphicsJpeg jpeg;
        short width = 0;
        short height = 0;
        int components = 0;
        EXPECT_EQ(jpeg.GetJpegSize(path.c_str(), &width, &height, &components), 1);
        EXPECT_EQ(width, djpeg.width);
        EXPECT_EQ(height, djpeg.height);
        EXPECT_EQ(components, c.components);
        width = height = 0;
        EXPECT_EQ(jpeg.GetJpegSize(path.c_str(), &width, &height, nullptr), 1);
        EXPECT_EQ(width, djpeg.width);
    }
}

// On bad data, GetJpegSize prints libjpeg's message to stderr, returns 0 and leaves every output
// untouched. The process goes on, whereas ReadJpeg exits on the same inputs in the death test.
TEST(JpegCodec, GetJpegSizeReturnsZeroOnBadDataAndTheProcessGoesOn)
{
    CTempDir dir;
    Bytes jpeg = ReadWholeFile(JpegSample("libjpeg-turbo/testorig.jpg"));
    struct SCase
    {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // The cases are plain text, an empty file, testorig.jpg cut after 100 bytes, and a 12-bit file
    // that this 8-bit build rejects.
    const SCase cases[] = {
        {"text.jpg", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "Not a JPEG file"},
        {"empty.jpg", Bytes{}, "Empty input file"},
        {"cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + 100), "Premature end of JPEG file"},
        {"twelve.jpg", ReadWholeFile(JpegSample("libjpeg-turbo/monkey12.jpg")), "Unsupported JPEG data precision 12"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Path(c.name);
        WriteWholeFile(path, c.bytes);
        CGraphicsJpeg codec;
        short width = 77;
        short height = 77;
        int components = 77;
        // stderr is captured to find libjpeg's message among the output.
        testing::internal::CaptureStderr();
        int result = codec.GetJpegSize(path.c_str(), &width, &height, &components);
        std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        // The outputs stay at 77 here, while an unopenable file zeroes width and height. Bad data
        // is detected before anything is stored.
        EXPECT_EQ(width, 77);
        EXPECT_EQ(height, 77);
        EXPECT_EQ(components, 77);
        // The same object still answers for a good file.
        EXPECT_EQ(codec.GetJpegSize(JpegSample("pillow/hopper.jpg").c_str(), &width, &height, &components), 1);
        EXPECT_EQ(width, 128);
    }
}

// The short outputs receive the low 16 bits of a dimension, while decoding still uses the full
// size.
TEST(JpegCodec, SixteenBitFormsGiveTheLow16Bits)
{
    CTempDir dir;
    struct SCase
    {
        int width;
        int height;
        short expectedWidth;
        short expectedHeight;
    };
    // 40000 is 0x9C40; read as a signed 16-bit value it is 40000 − 65536 = −25536.
    for (SCase c : {SCase{40000, 8, -25536, 8}, SCase{8, 40000, 8, -25536}}) {
        std::string path = dir.Path("big.jpg");
        {
            CGraphicsJpeg writer;
            // A flat row of 90s, so every decoded sample should come back near 90.
            Bytes row(static_cast<size_t>(c.width) * 3, 90);
            // The row writer needs OpenJpegWrite, exactly `height` calls to WriteJpegLine, then
            // CloseJpegWrite. Fewer rows is fatal, as the death test shows.
            ASSERT_TRUE(writer.OpenJpegWrite(path.c_str(), c.width, c.height, 75));
            for (int y = 0; y < c.height; y++)
                writer.WriteJpegLine(row.data());
            writer.CloseJpegWrite();
        }
        CGraphicsJpeg jpeg;
        short width = 0;
        short height = 0;
        EXPECT_EQ(jpeg.GetJpegSize(path.c_str(), &width, &height, nullptr), 1);
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);
        width = height = 0;
        // The short form still decodes the full image, so the buffer is indexed with the real int
        // dimensions, not the truncated shorts.
        unsigned char* image = jpeg.ReadJpeg(path.c_str(), &width, &height, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);
        EXPECT_EQ(jpeg.mComponents, 3);
        // The last sample of the buffer: for 40000 × 8 that is index 959999, which is only
        // reachable if the whole image was decoded.
        EXPECT_NEAR(image[static_cast<size_t>(c.width) * c.height * 3 - 1], 90, 2);
        delete[] image;
    }
}

// A header claiming 65000 × 65000 asks for an image far beyond the budget. ReadJpeg refuses it
// before decoding, zeroes the dimensions and closes its file.
TEST(JpegCodec, ReadJpegRefusesAnImageTooLargeToHold)
{
    CTempDir dir;
    std::string path = dir.Path("huge.jpg");
    // WithFrameSize changes only the dimensions in hopper.jpg's frame header; the compressed data
    // stays that of the small file.
    WriteWholeFile(path, WithFrameSize(ReadWholeFile(JpegSample("pillow/hopper.jpg")), 65000, 65000));
    CGraphicsJpeg jpeg;
    int width = -1;
    int height = -1;
    int components = -1;
    int filesBefore = OpenFileCount();
    EXPECT_EQ(jpeg.ReadJpeg(path.c_str(), &width, &height, &components), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(OpenFileCount(), filesBefore);
    // No row reading is open on this object after the refusal, so ReadJpegLine returns false at
    // once.
    EXPECT_FALSE(jpeg.ReadJpegLine());
    // The header alone is still there to be read.
    short w16 = 0;
    short h16 = 0;
    EXPECT_EQ(jpeg.GetJpegSize(path.c_str(), &w16, &h16, nullptr), 1);
    // 65000 as a 16-bit value is −536, the low 16 bits rule of the previous test.
    EXPECT_EQ(w16, static_cast<short>(65000));
}

// Files that libjpeg must hold whole (progressive, or a scan for each component)
// make it keep all their coefficients, 128 bytes for each 8 x 8 block of each
// component; those count beside the image into one budget of 256 MiB. At
// 5600 x 5600, 4:4:4, the image takes 89.7 MiB and the coefficients 179.4 MiB:
// 269.2 MiB in all. At 5400 x 5400 the two make 250.3 MiB.
TEST(JpegCodec, CoefficientsOfFilesWithSeveralScansCountIntoTheBudget)
{
    struct SCase
    {
        const char* what;
        int size;
        EJpegScans scans;
        bool decodes;
    };
    // A single scan keeps no coefficients, so at 5600 it needs only the 89.7 MiB image and
    // decodes. The two multi-scan forms at the same size exceed the budget.
    const SCase cases[] = {
        {"one scan", 5600, EJpegScans::single, true},
        {"a scan for each component", 5600, EJpegScans::perComponent, false},
        {"progressive", 5600, EJpegScans::progressive, false},
        {"progressive within the budget", 5400, EJpegScans::progressive, true},
    };
    CTempDir dir;
    std::string path = dir.Path("flat.jpg");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // WriteFlatJpeg rewrites the same path for each case with a flat colour whose first and
        // third channels are about 90 and 200.
        WriteFlatJpeg(path, c.size, c.size, c.scans);
        int files = OpenFileCount();
        CGraphicsJpeg jpeg;
        int width = -1;
        int height = -1;
        int components = -1;
        unsigned char* image = jpeg.ReadJpeg(path.c_str(), &width, &height, &components);
        EXPECT_EQ(OpenFileCount(), files);
        if (!c.decodes) {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(width, 0);
            EXPECT_EQ(height, 0);
            // delete[] on a null pointer does nothing, so this is harmless when the refusal works
            // as expected.
            delete[] image;
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(width, c.size);
        EXPECT_EQ(height, c.size);
        EXPECT_EQ(components, 3);
        // The offset of the last pixel: (5600 × 5600 − 1) × 3 for the largest case.
        size_t last = (static_cast<size_t>(c.size) * c.size - 1) * 3;
        // Checking both the first and the last pixel shows that the whole image was filled, not
        // just its start.
        for (size_t at : {size_t(0), last}) {
            EXPECT_NEAR(image[at], 90, 2);
            EXPECT_NEAR(image[at + 2], 200, 2);
        }
        delete[] image;
    }
}

// A file whose header claims the size over the data of a flat 16 x 16 file.
// libjpeg warns when the data end, and decodes the rest as flat grey.
std::string WriteClaimedSize(const CTempDir& dir, int width, int height, EJpegScans scans, EJpegSampling sampling)
{
    // The small flat file is written first; its frame header is then patched into a second file,
    // and both paths are reused on each call.
    const std::string small = dir.Path("small.jpg");
    WriteFlatJpeg(small, 16, 16, scans, sampling);
    const std::string path = dir.Path("claims.jpg");
    WriteWholeFile(path, WithFrameSize(ReadWholeFile(small), width, height));
    return path;
}

// A whole-image reading holds the image: one grey sample a pixel here, so an
// image of 16384 x 16384 takes the budget of 256 MiB to the byte.
TEST(JpegCodec, WholeImageReadingHoldsAnImageOfUpTo256MiB)
{
    struct SCase
    {
        const char* what;
        int width;
        bool decodes;
    };
    // 16384 × 16384 × 1 = 268435456 bytes, which is 2^28, the budget exactly. One more column adds
    // 16384 bytes and goes over.
    const SCase cases[] = {
        {"16384 x 16384: exactly 256 MiB", 16384, true},
        {"16385 x 16384: one column more", 16385, false},
    };
    CTempDir dir;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = WriteClaimedSize(dir, c.width, 16384, EJpegScans::single, EJpegSampling::grey);
        int files = OpenFileCount();
        CGraphicsJpeg jpeg;
        int width = -1;
        int height = -1;
        int components = -1;
        // Captures libjpeg's warning that the data ended early, keeping it out of the test log.
        testing::internal::CaptureStderr();
        unsigned char* image = jpeg.ReadJpeg(path.c_str(), &width, &height, &components);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(image != nullptr, c.decodes);
        // A refused reading reports 0 × 0, just as an unopenable file does.
        EXPECT_EQ(width, c.decodes ? c.width : 0);
        EXPECT_EQ(height, c.decodes ? 16384 : 0);
        if (c.decodes) {
            EXPECT_EQ(components, 1);
        }
        EXPECT_EQ(OpenFileCount(), files);
        delete[] image;
    }
}

// A row-wise reading holds no image, so a single-scan file of any size opens;
// the coefficients that libjpeg would keep of a multi-scan file still count,
// up to 256 MiB and no further.
TEST(JpegCodec, RowWiseReadingRefusesCoefficientsTooLargeToHold)
{
    struct SCase
    {
        const char* what;
        EJpegScans scans;
        EJpegSampling sampling;
        int width;
        int height;
        bool opens;
    };
    // Nothing past the header is read when the reading is refused.
    const SCase cases[] = {
        {"one scan, 65000 x 65000", EJpegScans::single, EJpegSampling::yuv444, 65000, 65000, true},
        {"progressive, 4:4:4, 8000 x 8000: 366 MiB", EJpegScans::progressive, EJpegSampling::yuv444, 8000, 8000,
         false},
        {"a scan for each component, 8000 x 8000", EJpegScans::perComponent, EJpegSampling::yuv444, 8000, 8000,
         false},
        {"progressive, 4:4:4, 5600 x 5600: 179 MiB, the image not counted", EJpegScans::progressive,
         EJpegSampling::yuv444, 5600, 5600, true},
        // 2048 x 1024 blocks of 128 bytes: 2^28 bytes, the budget itself.
        {"progressive, grey, 16384 x 8192: exactly 256 MiB", EJpegScans::progressive, EJpegSampling::grey, 16384,
         8192, true},
        // One pixel more makes a whole block column or row more.
        {"progressive, grey, 16385 x 8192: one block column more", EJpegScans::progressive, EJpegSampling::grey,
         16385, 8192, false},
        {"progressive, grey, 16384 x 8193: one block row more", EJpegScans::progressive, EJpegSampling::grey, 16384,
         8193, false},
        // 1181 x 1183 luma blocks, padded to 1182 x 1184 for the 2 x 2 sampling:
        // 255.97 MiB unpadded, 256.25 MiB as libjpeg allocates them.
        {"progressive, 4:2:0, 9448 x 9464, luma blocks padded", EJpegScans::progressive, EJpegSampling::yuv420, 9448,
         9464, false},
        // 1625 x 860 luma blocks and 813 x 430 of each chroma: 255.94 MiB; the
        // luma columns padded to 1626 make 256.05 MiB. The same turned on its side.
        {"progressive, 4:2:0, 13000 x 6880, only the luma columns padded", EJpegScans::progressive,
         EJpegSampling::yuv420, 13000, 6880, false},
        {"progressive, 4:2:0, 6880 x 13000, only the luma rows padded", EJpegScans::progressive,
         EJpegSampling::yuv420, 6880, 13000, false},
    };
    CTempDir dir;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes the 16 × 16 flat file and patches in the claimed size, so nothing past
        // the header exists to be read.
        std::string path = WriteClaimedSize(dir, c.width, c.height, c.scans, c.sampling);
        int files = OpenFileCount();
        CGraphicsJpeg jpeg;
        int width = -1;
        int height = -1;
        int components = -1;
        testing::internal::CaptureStderr();
        bool opened = jpeg.OpenJpegRead(path.c_str(), &width, &height, &components);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(width, c.opens ? c.width : 0);
        EXPECT_EQ(height, c.opens ? c.height : 0);
        // An open row-wise reading keeps its file open until it is closed or the object is
        // destroyed, hence one more handle. A refused one leaves none.
        EXPECT_EQ(OpenFileCount(), files + (c.opens ? 1 : 0));
    }
}

// A small progressive file whose last scan is repeated: libjpeg warns about the
// bogus progression and goes on, scan after scan.
Bytes ProgressiveWithRepeatedScans(const CTempDir& dir, int repeats)
{
    // cjpeg writes a small progressive file. Its last scan is then cut out and repeated `repeats`
    // times before a new end marker.
    std::string ppm = dir.Path("small.ppm");
    std::string progressive = dir.Path("progressive.jpg");
    WritePpm(ppm, 16, 16, SyntheticRgb(16, 16));
    EXPECT_EQ(RunCommand("cjpeg -progressive -outfile " + Quoted(progressive) + " " + Quoted(ppm)), 0);
    Bytes jpeg = ReadWholeFile(progressive);
    size_t lastScan = 0;
    // Every 0xFF 0xDA start-of-scan marker overwrites `lastScan`, so the loop ends at the last
    // one. Entropy-coded data stuffs 0xFF with 0x00, so this pair appears only as a marker.
    for (size_t i = 0; i + 1 < jpeg.size(); i++) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            lastScan = i;
    }
    // The scan runs from its marker up to the final two bytes, which are taken to be the end
    // marker 0xFF 0xD9 written back at the end.
    Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan), jpeg.end() - 2);
    Bytes file(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan));
    for (int i = 0; i < repeats; i++)
        file = Concat(file, scan);
    return Concat(file, Bytes{0xFF, 0xD9});
}

// 100 repeated scans plus cjpeg's own stay below the 500-scan limit, so the file decodes after
// warnings. The death test shows 600 repeats ending the process.
TEST(JpegCodec, ModerateScanCountsDecode)
{
    CTempDir dir;
    std::string path = dir.Path("many.jpg");
    WriteWholeFile(path, ProgressiveWithRepeatedScans(dir, 100));
    testing::internal::CaptureStderr();
    SReadResult result = ReadWhole(path);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.read);
    EXPECT_EQ(result.width, 16);
}

// Fatal libjpeg errors end the process with exit code 1 and the library's message.
struct SDeathCase
{
    // Each case runs in the death-test child with a fresh temporary directory. `message` is a
    // regular expression matched against the child's stderr.
    const char* what;
    std::function<void(const CTempDir&)> run;
    std::string message;
};

// Eight bytes that do not start with a JPEG start-of-image marker.
void WriteText(const std::string& path)
{
    WriteWholeFile(path, Bytes{'n', 'o', 't', ' ', 'J', 'P', 'E', 'G'});
}

// Reads and discards the image; a fatal error inside ReadJpeg never returns here.
void ReadAll(const std::string& path)
{
    CGraphicsJpeg jpeg;
    int width = 0;
    int height = 0;
    int components = 0;
    delete[] jpeg.ReadJpeg(path.c_str(), &width, &height, &components);
}

// The same inputs that GetJpegSize survived make the decoding readers and the writers exit with
// code 1 and libjpeg's message.
TEST(JpegCodecDeathTest, FatalErrorsExitWithCodeOne)
{
    const SDeathCase cases[] = {
        {"non-JPEG file",
         [](const CTempDir& dir) {
             WriteText(dir.Path("text.jpg"));
             ReadAll(dir.Path("text.jpg"));
         },
         "Not a JPEG file"},
        {"empty file",
         [](const CTempDir& dir) {
             WriteWholeFile(dir.Path("empty.jpg"), Bytes{});
             ReadAll(dir.Path("empty.jpg"));
         },
         "Empty input file"},
        {"file cut inside its header",
         [](const CTempDir& dir) {
             Bytes jpeg = ReadWholeFile(JpegSample("libjpeg-turbo/testorig.jpg"));
             WriteWholeFile(dir.Path("cut.jpg"), Bytes(jpeg.begin(), jpeg.begin() + 100));
             ReadAll(dir.Path("cut.jpg"));
         },
         "Premature end of JPEG file\nJPEG datastream contains no image"},
        {"12-bit samples", [](const CTempDir&) { ReadAll(JpegSample("libjpeg-turbo/monkey12.jpg")); },
         "Unsupported JPEG data precision 12"},
        {"damaged file", [](const CTempDir&) { ReadAll(JpegSample("image-rs/oss-fuzz-36829.jpeg")); },
         "Invalid component ID"},
        {"row-wise open of a non-JPEG file",
         [](const CTempDir& dir) {
             WriteText(dir.Path("text.jpg"));
             CGraphicsJpeg jpeg;
             int width = 0, height = 0, components = 0;
             jpeg.OpenJpegRead(dir.Path("text.jpg").c_str(), &width, &height, &components);
         },
         "Not a JPEG file"},
        {"read_JPEG_file of a non-JPEG file",
         [](const CTempDir& dir) {
             WriteText(dir.Path("text.jpg"));
             CGraphicsJpeg jpeg;
             jpeg.read_JPEG_file(dir.Path("text.jpg").c_str());
         },
         "Not a JPEG file"},
        {"decode closed before the last row",
         [](const CTempDir&) {
             CGraphicsJpeg jpeg;
             int width = 0, height = 0, components = 0;
             jpeg.OpenJpegRead(JpegSample("pillow/hopper.jpg").c_str(), &width, &height, &components);
             jpeg.ReadJpegLine();
             jpeg.CloseJpeg();
         },
         "Application transferred too few scanlines"},
        {"row-wise decode closed before the last row",
         [](const CTempDir&) {
             CGraphicsJpeg jpeg;
             int width = 0, height = 0, components = 0;
             jpeg.OpenJpegRead(JpegSample("pillow/hopper.jpg").c_str(), &width, &height, &components);
             jpeg.CloseJpegLines();
         },
         "Application transferred too few scanlines"},
        {"encode closed before the last row",
         [](const CTempDir& dir) {
             CGraphicsJpeg jpeg;
             Bytes row(30, 1);
             jpeg.OpenJpegWrite(dir.Path("short.jpg").c_str(), 10, 5, 80);
             jpeg.WriteJpegLine(row.data());
             jpeg.CloseJpegWrite();
         },
         "Application transferred too few scanlines"},
        {"encode of width 0",
         [](const CTempDir& dir) {
             CGraphicsJpeg jpeg;
             unsigned char pixel[3] = {0, 0, 0};
             jpeg.WriteJpeg(dir.Path("empty.jpg").c_str(), 0, 5, pixel, 80);
         },
         "Empty JPEG image"},
        {"encode wider than libjpeg's limit",
         [](const CTempDir& dir) {
             CGraphicsJpeg jpeg;
             jpeg.OpenJpegWrite(dir.Path("wide.jpg").c_str(), 70000, 2, 80);
         },
         "Maximum supported image dimension is 65500 pixels"},
        {"endless progressive scans",
         [](const CTempDir& dir) {
             Bytes file = ProgressiveWithRepeatedScans(dir, 600);
             WriteWholeFile(dir.Path("endless.jpg"), file);
             ReadAll(dir.Path("endless.jpg"));
         },
         "Scan number 501 exceeds the limit of 500 scans"},
    };
    for (const SDeathCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        // The child must exit with code 1 and print the message; an error returned without exiting
        // fails the case.
        EXPECT_EXIT(c.run(dir), testing::ExitedWithCode(1), c.message);
    }
}

// A finished reading leaves nothing behind for another close or the destructor:
// finishing a destroyed decoder again is a fatal libjpeg error, and closing its
// file again frees a stream twice.
TEST(JpegCodecDeathTest, ClosingAFinishedReadingAgainIsHarmless)
{
    std::string path = JpegSample("pillow/hopper.jpg");
    // After a full read and its close, a further CloseJpeg, CloseJpegLines and the destructor must
    // all run silently. std::exit(0) after the scope shows the child got through them, and "^$"
    // demands an empty stderr.
    auto closeAgain = [&path](bool rowWise) {
        {
            CGraphicsJpeg jpeg;
            if (rowWise) {
                int width = 0, height = 0, components = 0;
                jpeg.OpenJpegRead(path.c_str(), &width, &height, &components);
                Bytes row(static_cast<size_t>(width) * components);
                while (jpeg.ReadJpegLine(row.data())) {
                }
                jpeg.CloseJpegLines();
            } else {
                jpeg.read_JPEG_file(path.c_str());
            }
            jpeg.CloseJpeg();
            jpeg.CloseJpegLines();
        }
        std::exit(0);
    };
    EXPECT_EXIT(closeAgain(false), testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(closeAgain(true), testing::ExitedWithCode(0), "^$");
}

// write_JPEG_file given a path it cannot open prints "can't open <path>" and exits with code 1.
// WriteJpeg and OpenJpegWrite instead return failure, as a later test shows.
TEST(JpegCodecDeathTest, WriteJpegFileThatCannotOpenItsFileExits)
{
    CTempDir dir;
    std::string path = dir.Path("no-such-folder/out.jpg");
    Bytes rgb = SyntheticRgb(4, 4);
    auto run = [&] {
        CGraphicsJpeg jpeg;
        // write_JPEG_file takes its pixels and size from these mState fields, so they must be set
        // before the call.
        jpeg.mState->image = rgb.data();
        jpeg.mState->writeWidth = 4;
        jpeg.mState->writeHeight = 4;
        jpeg.write_JPEG_file(path.c_str(), 80);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "^can't open " + path + "\n$");
}

// Every writer of the wrapper, each leaving sWidth × sHeight synthetic pixels at quality 90 in a file.
struct SWriterCase
{
    const char* what;
    std::function<void(const std::string&, unsigned char*)> write;
};

// All five writers must produce the same file from the same pixels at quality 90.
const SWriterCase sWriters[] = {
    {"WriteJpeg to a name",
     [](const std::string& path, unsigned char* rgb) {
         CGraphicsJpeg jpeg;
         EXPECT_EQ(jpeg.WriteJpeg(path.c_str(), sWidth, sHeight, rgb, 90), 1);
     }},
    {"row-wise writer",
     [](const std::string& path, unsigned char* rgb) {
         CGraphicsJpeg jpeg;
         ASSERT_TRUE(jpeg.OpenJpegWrite(path.c_str(), sWidth, sHeight, 90));
         for (int y = 0; y < sHeight; y++)
             jpeg.WriteJpegLine(rgb + y * sWidth * 3);
         jpeg.CloseJpegWrite();
     }},
    {"write_JPEG_file to a name",
     [](const std::string& path, unsigned char* rgb) {
         CGraphicsJpeg jpeg;
         jpeg.mState->image = rgb;
         jpeg.mState->writeWidth = sWidth;
         jpeg.mState->writeHeight = sHeight;
         EXPECT_EQ(jpeg.write_JPEG_file(path.c_str(), 90), 1);
     }},
    {"write_JPEG_file to a stream",
     [](const std::string& path, unsigned char* rgb) {
         CGraphicsJpeg jpeg;
         jpeg.mState->image = rgb;
         jpeg.mState->writeWidth = sWidth;
         jpeg.mState->writeHeight = sHeight;
         FILE* stream = std::fopen(path.c_str(), "wb");
         ASSERT_NE(stream, nullptr);
         EXPECT_EQ(jpeg.write_JPEG_file(stream, 90), 1);
         // write_JPEG_file derives the row stride from the width: 61 × 3 = 183.
         EXPECT_EQ(jpeg.mState->rowStride, sWidth * 3);
         std::fclose(stream);
     }},
    {"WriteJpeg to a stream",
     [](const std::string& path, unsigned char* rgb) {
         CGraphicsJpeg jpeg;
         FILE* stream = std::fopen(path.c_str(), "wb");
         ASSERT_NE(stream, nullptr);
         // The stream form returns the number of bytes it wrote, not 1, hence only a positive
         // value is required.
         EXPECT_GT(jpeg.WriteJpeg(stream, sWidth, sHeight, rgb, 90), 0);
         std::fclose(stream);
     }},
};

// Every writer must match cjpeg's baseline output at quality 90 byte for byte. djpeg and stb must
// then decode it to within a mean difference of 2.5 of the source pixels.
TEST(JpegCodec, EveryWriterEncodesLikeCjpegAndDecodesWithDjpegAndStb)
{
    CTempDir dir;
    Bytes rgb = SyntheticRgb(sWidth, sHeight);
    std::string ppm = dir.Path("source.ppm");
    std::string reference = dir.Path("cjpeg.jpg");
    WritePpm(ppm, sWidth, sHeight, rgb);
    ASSERT_EQ(RunCommand("cjpeg -quality 90 -baseline -outfile " + Quoted(reference) + " " + Quoted(ppm)), 0);
    Bytes cjpegBytes = ReadWholeFile(reference);

    for (const SWriterCase& writer : sWriters) {
        SCOPED_TRACE(writer.what);
        std::string path = dir.Path("written.jpg");
        writer.write(path, rgb.data());
        // Same library, same settings: cjpeg writes the very same bytes.
        EXPECT_TRUE(ReadWholeFile(path) == cjpegBytes);

        SDecoded djpeg = Djpeg(path, dir);
        EXPECT_EQ(djpeg.width, sWidth);
        EXPECT_EQ(djpeg.height, sHeight);
        EXPECT_EQ(djpeg.channels, 3);
        EXPECT_LT(MeanAbsDiff(djpeg.pixels, rgb), 2.5);
        SDecoded stb = Stb(path);
        EXPECT_EQ(stb.width, sWidth);
        EXPECT_EQ(stb.height, sHeight);
        EXPECT_LT(MeanAbsDiff(stb.pixels, rgb), 2.5);
    }
}

// With mAppend set, WriteJpeg adds its file after the bytes already present. The result reads back
// at offset 100 as the file written alone.
TEST(JpegCodec, AppendModeKeepsTheEarlierBytes)
{
    CTempDir dir;
    Bytes rgb = SyntheticRgb(sWidth, sHeight);
    Bytes alone = ReadWholeFile(WriteSynthetic(dir, "alone.jpg"));
    Bytes prefix = Filler(100, 1);

    std::string appended = dir.Path("appended.bin");
    WriteWholeFile(appended, prefix);
    CGraphicsJpeg jpeg;
    jpeg.mAppend = true;
    EXPECT_EQ(jpeg.WriteJpeg(appended.c_str(), sWidth, sHeight, rgb.data(), 90), 1);
    EXPECT_TRUE(ReadWholeFile(appended) == Concat(prefix, alone));
    SReadResult atOffset = ReadWhole(appended, 100);
    EXPECT_EQ(atOffset.width, sWidth);
    EXPECT_TRUE(atOffset.pixels == ReadWhole(dir.Path("alone.jpg")).pixels);

    // Append mode creates a missing file.
    std::string fresh = dir.Path("fresh.jpg");
    // The same object, still in append mode, creates a file that does not exist.
    EXPECT_EQ(jpeg.WriteJpeg(fresh.c_str(), sWidth, sHeight, rgb.data(), 90), 1);
    EXPECT_TRUE(ReadWholeFile(fresh) == alone);

    // Without it, and in the whole-image writer whatever mAppend says, the file is truncated.
    std::string truncated = dir.Path("truncated.bin");
    WriteWholeFile(truncated, prefix);
    CGraphicsJpeg plain;
    EXPECT_EQ(plain.WriteJpeg(truncated.c_str(), sWidth, sHeight, rgb.data(), 90), 1);
    EXPECT_TRUE(ReadWholeFile(truncated) == alone);
    WriteWholeFile(truncated, prefix);
    // write_JPEG_file on the object whose mAppend is still true truncates all the same.
    jpeg.mState->image = rgb.data();
    jpeg.mState->writeWidth = sWidth;
    jpeg.mState->writeHeight = sHeight;
    jpeg.write_JPEG_file(truncated.c_str(), 90);
    EXPECT_TRUE(ReadWholeFile(truncated) == alone);
}

// The stream form counts only the bytes it wrote, not the 100 already in the stream. It leaves the
// stream open at 100 + count, so writing can go on afterwards.
TEST(JpegCodec, StreamFormCountsOnlyItsOwnBytesAndLeavesTheStreamOpen)
{
    CTempDir dir;
    Bytes rgb = SyntheticRgb(sWidth, sHeight);
    Bytes alone = ReadWholeFile(WriteSynthetic(dir, "alone.jpg"));
    Bytes prefix = Filler(100, 4);

    std::string path = dir.Path("stream.bin");
    FILE* stream = std::fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    std::fwrite(prefix.data(), 1, prefix.size(), stream);
    CGraphicsJpeg jpeg;
    int count = jpeg.WriteJpeg(stream, sWidth, sHeight, rgb.data(), 90);
    EXPECT_EQ(count, static_cast<int>(alone.size()));
    EXPECT_EQ(std::ftell(stream), 100 + count);
    EXPECT_EQ(std::fputs("tail", stream), 1);
    std::fclose(stream);

    Bytes expected = Concat(Concat(prefix, alone), Bytes{'t', 'a', 'i', 'l'});
    EXPECT_TRUE(ReadWholeFile(path) == expected);
}

// Six rows into a 4-row image: libjpeg warns about the extra rows and drops them, and the file
// still holds four rows.
TEST(JpegCodec, RowsPastTheHeightAreDroppedWithAWarning)
{
    CTempDir dir;
    std::string path = dir.Path("extra.jpg");
    Bytes row(sWidth * 3, 200);
    CGraphicsJpeg jpeg;
    ASSERT_TRUE(jpeg.OpenJpegWrite(path.c_str(), sWidth, 4, 80));
    testing::internal::CaptureStderr();
    for (int y = 0; y < 6; y++)
        jpeg.WriteJpegLine(row.data());
    jpeg.CloseJpegWrite();
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("Application transferred too many scanlines"), std::string::npos) << messages;
    SDecoded djpeg = Djpeg(path, dir);
    EXPECT_EQ(djpeg.width, sWidth);
    EXPECT_EQ(djpeg.height, 4);
}

// The writers return failure instead of exiting when the folder is missing. CloseJpegWrite after a
// failed open is harmless, append mode fails the same way, and no handle stays open.
TEST(JpegCodec, WritersReportAFileThatCannotBeOpened)
{
    CTempDir dir;
    std::string path = dir.Path("no-such-folder/out.jpg");
    Bytes rgb = SyntheticRgb(4, 4);
    int files = OpenFileCount();
    CGraphicsJpeg jpeg;
    EXPECT_FALSE(jpeg.OpenJpegWrite(path.c_str(), 4, 4, 80));
    jpeg.CloseJpegWrite();
    EXPECT_EQ(jpeg.WriteJpeg(path.c_str(), 4, 4, rgb.data(), 80), 0);
    jpeg.mAppend = true;
    EXPECT_FALSE(jpeg.OpenJpegWrite(path.c_str(), 4, 4, 80));
    EXPECT_EQ(OpenFileCount(), files);
}

// Opening a new reading or writing abandons one still half done and closes its file, without the
// fatal "too few scanlines" error that CloseJpeg gives. The destructor does the same for the last
// one.
TEST(JpegCodec, UnfinishedWorkIsGivenUpWhenReplacedOrDestroyed)
{
    CTempDir dir;
    std::string source = JpegSample("libjpeg-turbo/testorig.jpg");
    int files = OpenFileCount();
    int width = 0, height = 0, components = 0;
    {
        CGraphicsJpeg jpeg;
        ASSERT_TRUE(jpeg.OpenJpegRead(source.c_str(), &width, &height, &components));
        jpeg.ReadJpegLine();
        ASSERT_TRUE(jpeg.OpenJpegRead(source.c_str(), &width, &height, &components));
        // The first reading's file is closed by the second open, so only one handle is open.
        EXPECT_EQ(OpenFileCount(), files + 1);
        jpeg.ReadJpegLine();
    }
    EXPECT_EQ(OpenFileCount(), files);
    {
        CGraphicsJpeg jpeg;
        Bytes row(30, 7);
        ASSERT_TRUE(jpeg.OpenJpegWrite(dir.Path("a.jpg").c_str(), 10, 10, 80));
        jpeg.WriteJpegLine(row.data());
        ASSERT_TRUE(jpeg.OpenJpegWrite(dir.Path("b.jpg").c_str(), 10, 10, 80));
        EXPECT_EQ(OpenFileCount(), files + 1);
        jpeg.WriteJpegLine(row.data());
        // A reading replaces a writing that is still open.
        ASSERT_TRUE(jpeg.OpenJpegRead(source.c_str(), &width, &height, &components));
        // A reading replacing a writing still leaves exactly one file open.
        EXPECT_EQ(OpenFileCount(), files + 1);
    }
    EXPECT_EQ(OpenFileCount(), files);
}

} // namespace
