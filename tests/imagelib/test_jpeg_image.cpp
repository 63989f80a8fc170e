// The JPEG image class through the image interface, against djpeg and stb_image.

#include "CFileIO.h"
#include "CGraflibJpeg.h"
#include "CGraphicsJpeg.h"
#include "test_jpeg_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// An image object that frees its pixels, as the texture code does after an upload.
class CJpegImage : public CGraflibJpeg
{
public:
    // Frees the pixels with delete[], which matches the new[] of FillSynthetic and of the tests
    // that set data by hand; an image whose data stayed null frees nothing.
    ~CJpegImage() override { delete[] data; }
    Bytes Pixels() const
    {
        // Copies width × height × (bits / 8) bytes with no row padding, so an 83 × 50 image at 24
        // bits gives 12450 bytes; bits must be a multiple of 8.
        return Bytes(data, data + static_cast<size_t>(width) * height * (bits / 8));
    }
};

// Replaces any earlier pixels with SyntheticRgb's w × h gradient at 24 bits, freeing the old
// buffer first so a second fill does not leak; the destructor frees the new one.
void FillSynthetic(CJpegImage& image, int w, int h)
{
    Bytes rgb = SyntheticRgb(w, h);
    delete[] image.data;
    image.data = new unsigned char[rgb.size()];
    std::copy(rgb.begin(), rgb.end(), image.data);
    image.width = w;
    image.height = h;
    image.bits = 24;
}

// Returns the CGraflibException that run throws; exceptions of other types pass through. If
// nothing is thrown, it records a failure and returns a code-0 exception, so the caller's checks
// on the code fail too.
CGraflibException CatchJpegError(const std::function<void()>& run)
{
    try {
        run();
    } catch (const CGraflibException& error) {
        return error;
    }
    ADD_FAILURE() << "no CGraflibException thrown";
    return CGraflibException(0, "");
}

// A fresh object holds no pixels or palette, has quality 80 and has no line-wise object until one
// is needed.
TEST(JpegImage, NewObject)
{
    CGraflibJpeg image;
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.bits, 0);
    EXPECT_EQ(image.mQuality, 80);
    EXPECT_EQ(image.mLineJpeg, nullptr);
}

// Each sample must decode to 8 bits per component with no palette, and must match djpeg byte for
// byte once CMYK is converted as djpeg writes it.
TEST(JpegImage, ReadGivesDjpegsPixelsAndTheDepth)
{
    CTempDir dir;
    for (const SJpegSampleDepth& c : sJpegSampleDepths) {
        SCOPED_TRACE(c.file);
        std::string path = JpegSample(c.file);
        // Held and freed through the CGraflib pointer, so the virtual destructor of CJpegImage
        // still frees the pixels.
        std::unique_ptr<CGraflib> image(new CJpegImage());
        EXPECT_TRUE(image->Read(path.c_str(), nullptr));
        EXPECT_EQ(image->bits, c.components * 8);
        EXPECT_EQ(image->palette, nullptr);
        SDecoded djpeg = Djpeg(path, dir);
        ASSERT_EQ(image->width, djpeg.width);
        ASSERT_EQ(image->height, djpeg.height);
        Bytes pixels = static_cast<CJpegImage*>(image.get())->Pixels();
        EXPECT_TRUE(AsDjpegWritesThem(pixels, c.components) == djpeg.pixels);
    }
}

TEST(JpegImage, ReadAtAnOffsetLeavesTheInfosFileAndBufferAlone)
{
    CTempDir dir;
    std::string plain = JpegSample("pillow/hopper.jpg");
    std::string inside = dir.Path("inside.bin");
    // The JPEG sits at offset 512, between 512 filler bytes and 64 trailing ones, so a read must
    // take just the span that the info gives.
    WriteWholeFile(inside, Concat(Concat(Filler(512, 5), ReadWholeFile(plain)), Filler(64, 2)));
    CJpegImage alone;
    alone.Read(plain.c_str(), nullptr);

    CFileIO file;
    ASSERT_TRUE(file.OpenFileRead(inside.c_str(), 0));
    // The position of 7 and the 0xEE buffer are markers: Read must leave both as they were.
    ASSERT_TRUE(file.SetReadPos(7));
    Bytes buffer(64, 0xEE);
    SFileReadInfo info = {&file, 512, static_cast<int>(ReadWholeFile(plain).size()), buffer.data()};
    CJpegImage image;
    EXPECT_TRUE(image.Read(inside.c_str(), &info));
    // The embedded file must decode exactly as it does alone: 128 pixels wide, 24 bits.
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.bits, 24);
    EXPECT_TRUE(image.Pixels() == alone.Pixels());
    EXPECT_EQ(file.GetReadPos(), 7);
    EXPECT_TRUE(buffer == Bytes(64, 0xEE));
    file.CloseFile();
}

TEST(JpegImage, ReadThatCannotOpenOrHoldTheFileThrowsCodeOne)
{
    CTempDir dir;
    // Frame headers that claim a size over another file's data: refused before
    // anything is allocated, so the data are never reached.
    Bytes baseline = ReadWholeFile(JpegSample("libjpeg-turbo/testorig.jpg"));
    std::string huge = dir.Path("huge.jpg");
    // 65000 × 65000 × 3 bytes is about 12.7 GB, so this size must be refused rather than
    // allocated.
    WriteWholeFile(huge, WithFrameSize(baseline, 65000, 65000));
    // 183 MiB of pixels, and 366 MiB of coefficients that libjpeg keeps of a progressive file.
    std::string progressive = dir.Path("progressive.jpg");
    WriteFlatJpeg(progressive, 16, 16, EJpegScans::progressive);
    WriteWholeFile(progressive, WithFrameSize(ReadWholeFile(progressive), 8000, 8000));
    // An offset of -512 points before the file's first byte.
    SFileReadInfo beforeTheStart = {nullptr, -512, static_cast<int>(baseline.size()), nullptr};

    struct SCase
    {
        const char* what;
        std::string path;
        SFileReadInfo* info;
    };
    const SCase cases[] = {
        {"missing file", dir.Path("missing.jpg"), nullptr},
        {"offset before the file's start", JpegSample("libjpeg-turbo/testorig.jpg"), &beforeTheStart},
        {"65000 x 65000 pixels", huge, nullptr},
        {"progressive, 8000 x 8000", progressive, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CJpegImage image;
        // No read gives 5 bits, so the value shows that a failed read leaves bits unchanged.
        image.bits = 5;
        CGraflibException error = CatchJpegError([&] { image.Read(c.path.c_str(), c.info); });
        EXPECT_EQ(error.code, 1);
        EXPECT_EQ(error.fileName, c.path);
        EXPECT_EQ(image.data, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.bits, 5);
    }

    // Row by row no image is held, but libjpeg's coefficients still are.
    CJpegImage image;
    // Opening the oversized progressive file row by row is refused with the same code.
    CGraflibException error = CatchJpegError([&] { image.OpenReadLine(progressive.c_str()); });
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.fileName, progressive);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
}

TEST(JpegImage, WrittenFilesDecodeWithDjpegAndStb)
{
    CTempDir dir;
    CJpegImage image;
    FillSynthetic(image, 83, 50);
    std::string path = dir.Path("out.jpg");
    // Write returns 1 on success; two decoders that share no code must both give the size and
    // three channels, within a mean error of 3 per sample.
    EXPECT_EQ(image.Write(path.c_str(), false, nullptr), 1);
    for (const SDecoded& decoded : {Djpeg(path, dir), Stb(path)}) {
        EXPECT_EQ(decoded.width, 83);
        EXPECT_EQ(decoded.height, 50);
        EXPECT_EQ(decoded.channels, 3);
        EXPECT_LT(MeanAbsDiff(decoded.pixels, image.Pixels()), 3.0);
    }
    // The compression flag and the stream play no part.
    CFileIO other;
    std::string otherPath = dir.Path("other.jpg");
    // A true compression flag and an unopened stream must give the same bytes and leave the stream
    // closed.
    EXPECT_EQ(image.Write(otherPath.c_str(), true, &other), 1);
    EXPECT_TRUE(ReadWholeFile(otherPath) == ReadWholeFile(path));
    EXPECT_FALSE(other.mOpenRead || other.mOpenWrite);
    // A file that was there is truncated.
    WriteWholeFile(otherPath, Filler(5000, 1));
    image.Write(otherPath.c_str(), false, nullptr);
    EXPECT_TRUE(ReadWholeFile(otherPath) == ReadWholeFile(path));
}

TEST(JpegImage, WriteAndOpenWriteLineThrowCodeTwo)
{
    CTempDir dir;
    // The folder does not exist, so the file cannot be created.
    std::string unreachable = dir.Path("no-such-folder/out.jpg");
    CJpegImage image;
    FillSynthetic(image, 8, 8);
    CGraflibException error = CatchJpegError([&] { image.Write(unreachable.c_str(), false, nullptr); });
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.fileName, unreachable);
    error = CatchJpegError([&] { image.OpenWriteLine(unreachable.c_str()); });
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.fileName, unreachable);

    // Rows are taken as 3 bytes a pixel: other depths would be read past their end.
    std::string path = dir.Path("deep.jpg");
    for (int bits : {8, 16, 32}) {
        SCOPED_TRACE(bits);
        image.bits = bits;
        error = CatchJpegError([&] { image.Write(path.c_str(), false, nullptr); });
        EXPECT_EQ(error.code, 2);
        error = CatchJpegError([&] { image.OpenWriteLine(path.c_str()); });
        EXPECT_EQ(error.code, 2);
        // The path must still be missing after each depth, so the depth is refused before the file
        // is created.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Sizes past the 16-bit path, and an image without pixels.
    CJpegImage wide;
    wide.width = 40000;
    wide.height = 2;
    wide.bits = 24;
    // The value-initialised buffer gives 240000 zero bytes of valid pixels, so only the width can
    // cause the refusal.
    wide.data = new unsigned char[40000 * 2 * 3]();
    EXPECT_EQ(CatchJpegError([&] { wide.Write(path.c_str(), false, nullptr); }).code, 2);
    CJpegImage empty;
    empty.width = 4;
    empty.height = 4;
    empty.bits = 24;
    // Size and depth are set but data is null, and this too must fail with code 2.
    EXPECT_EQ(CatchJpegError([&] { empty.Write(path.c_str(), false, nullptr); }).code, 2);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Every depth that Read gives, row by row: the depth that Read sets, rows of
// width x bits / 8 bytes, djpeg's pixels and Read's.
TEST(JpegImage, RowWiseReadingGivesTheRowsOfRead)
{
    CTempDir dir;
    for (const SJpegSampleDepth& c : sJpegSampleDepths) {
        SCOPED_TRACE(c.file);
        std::string path = JpegSample(c.file);
        CJpegImage whole;
        whole.Read(path.c_str(), nullptr);
        SDecoded djpeg = Djpeg(path, dir);

        CJpegImage image;
        EXPECT_TRUE(image.OpenReadLine(path.c_str()));
        ASSERT_EQ(image.width, djpeg.width);
        ASSERT_EQ(image.height, djpeg.height);
        ASSERT_EQ(image.bits, c.components * 8);
        size_t rowBytes = static_cast<size_t>(image.width) * image.bits / 8;
        Bytes rows;
        // The row is one byte longer and filled with 0xAB, so a ReadLine that writes past width ×
        // bits / 8 shows up in the last byte.
        Bytes row(rowBytes + 1, 0xAB);
        for (int y = 0; y < image.height; y++) {
            ASSERT_TRUE(image.ReadLine(row.data()));
            ASSERT_EQ(row[rowBytes], 0xAB) << "a row longer than width x bits / 8";
            rows.insert(rows.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(rowBytes));
        }
        Bytes untouched(rowBytes, 0x33);
        // Once every row has been read, ReadLine returns false and leaves the buffer as it was.
        EXPECT_FALSE(image.ReadLine(untouched.data()));
        EXPECT_TRUE(untouched == Bytes(rowBytes, 0x33));
        image.CloseReadLine();
        EXPECT_TRUE(rows == whole.Pixels());
        EXPECT_TRUE(AsDjpegWritesThem(rows, c.components) == djpeg.pixels);
    }

    CJpegImage image;
    CGraflibException error = CatchJpegError([&] { image.OpenReadLine("/no/such/file.jpg"); });
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.fileName, "/no/such/file.jpg");
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
}

TEST(JpegImage, RowWiseWritingDecodesWithDjpeg)
{
    CTempDir dir;
    CJpegImage image;
    FillSynthetic(image, 40, 30);
    std::string path = dir.Path("rows.jpg");
    EXPECT_TRUE(image.OpenWriteLine(path.c_str()));
    for (int y = 0; y < 30; y++)
        image.WriteLine(image.data + y * 40 * 3);
    image.CloseWriteLine();
    SDecoded djpeg = Djpeg(path, dir);
    EXPECT_EQ(djpeg.width, 40);
    EXPECT_EQ(djpeg.height, 30);
    EXPECT_LT(MeanAbsDiff(djpeg.pixels, image.Pixels()), 3.0);

    // Write makes the same file at the same quality.
    std::string whole = dir.Path("whole.jpg");
    image.Write(whole.c_str(), false, nullptr);
    // Byte equality shows that writing row by row and writing the whole image use the same
    // settings.
    EXPECT_TRUE(ReadWholeFile(whole) == ReadWholeFile(path));
}

TEST(JpegImage, AppendModeBelongsToTheLineWiseObject)
{
    CTempDir dir;
    CJpegImage image;
    FillSynthetic(image, 16, 16);
    std::string alone = dir.Path("alone.jpg");
    image.Write(alone.c_str(), false, nullptr);
    Bytes jpeg = ReadWholeFile(alone);
    Bytes prefix = Filler(100, 8);
    auto writeRows = [&](const std::string& path) {
        EXPECT_TRUE(image.OpenWriteLine(path.c_str()));
        for (int y = 0; y < 16; y++)
            image.WriteLine(image.data + y * 16 * 3);
        image.CloseWriteLine();
    };

    std::string appended = dir.Path("appended.bin");
    WriteWholeFile(appended, prefix);
    // SetAppendMode creates the line-wise object when there is none and sets its flag;
    // OpenWriteLine then writes after the 100-byte prefix.
    image.SetAppendMode(true);
    ASSERT_NE(image.mLineJpeg, nullptr);
    EXPECT_TRUE(image.mLineJpeg->mAppend);
    writeRows(appended);
    EXPECT_TRUE(ReadWholeFile(appended) == Concat(prefix, jpeg));

    // Write ignores the append mode.
    std::string written = dir.Path("written.bin");
    WriteWholeFile(written, prefix);
    image.Write(written.c_str(), false, nullptr);
    // The prefix is gone, so Write truncates the file whatever the append flag says.
    EXPECT_TRUE(ReadWholeFile(written) == jpeg);

    // OpenReadLine puts a new line-wise object in place: the file is truncated.
    std::string truncated = dir.Path("truncated.bin");
    WriteWholeFile(truncated, prefix);
    CJpegImage reader;
    reader.SetAppendMode(true);
    // OpenReadLine replaces the object that SetAppendMode made, so the append flag set just before
    // is lost.
    reader.OpenReadLine(alone.c_str());
    reader.width = 16;
    reader.height = 16;
    reader.bits = 24;
    // The size, depth and pixels are set by hand to match image, so the result can be compared
    // with alone.jpg byte for byte.
    reader.data = new unsigned char[16 * 16 * 3];
    std::copy(image.data, image.data + 16 * 16 * 3, reader.data);
    EXPECT_FALSE(reader.mLineJpeg->mAppend);
    EXPECT_TRUE(reader.OpenWriteLine(truncated.c_str()));
    for (int y = 0; y < 16; y++)
        reader.WriteLine(reader.data + y * 16 * 3);
    reader.CloseWriteLine();
    EXPECT_TRUE(ReadWholeFile(truncated) == jpeg);
}

TEST(JpegImage, LineWiseObjectsAreReleased)
{
    CTempDir dir;
    std::string path = JpegSample("pillow/hopper.jpg");
    // OpenFileCount counts open descriptors, and a row-wise reading holds one of them while it is
    // open.
    int files = OpenFileCount();
    {
        CJpegImage image;
        image.OpenReadLine(path.c_str());
        Bytes row(128 * 3);
        image.ReadLine(row.data());
        // The replaced object gives up its reading and closes its file.
        image.OpenReadLine(path.c_str());
        // Only one descriptor is added, so opening again closes the first reading's file.
        EXPECT_EQ(OpenFileCount(), files + 1);
        image.ReadLine(row.data());
    }
    EXPECT_EQ(OpenFileCount(), files);
    {
        CJpegImage image;
        FillSynthetic(image, 16, 16);
        // Only one of the 16 rows is written, and leaving the scope must close the file without
        // ending the process.
        image.OpenWriteLine(dir.Path("unfinished.jpg").c_str());
        image.WriteLine(image.data);
        EXPECT_EQ(OpenFileCount(), files + 1);
    }
    EXPECT_EQ(OpenFileCount(), files);
    // Destroyed through the interface, as the texture code does.
    std::unique_ptr<CGraflib> image(new CGraflibJpeg());
    image->OpenReadLine(path.c_str());
    image.reset();
    EXPECT_EQ(OpenFileCount(), files);
}

// Damaged data end the process with exit code 1 and libjpeg's message, and throw no
// CGraflibException; the catch exits with 5, so a thrown exception shows up as the wrong code.
TEST(JpegImageDeathTest, DamagedFilesEndTheProcessWithoutAnException)
{
    CTempDir dir;
    std::string text = dir.Path("text.jpg");
    // A GIF signature under a .jpg name.
    WriteWholeFile(text, Bytes{'G', 'I', 'F', '8', '9', 'a'});
    auto read = [](const std::string& path) {
        try {
            CJpegImage image;
            image.Read(path.c_str(), nullptr);
        } catch (const CGraflibException&) {
            std::exit(5);
        }
    };
    EXPECT_EXIT(read(text), testing::ExitedWithCode(1), "Not a JPEG file");
    // A sample file with 12-bit precision, which this decoding refuses.
    EXPECT_EXIT(read(JpegSample("libjpeg-turbo/monkey12.jpg")), testing::ExitedWithCode(1),
                "Unsupported JPEG data precision 12");
    auto openLine = [](const std::string& path) {
        CJpegImage image;
        image.OpenReadLine(path.c_str());
    };
    EXPECT_EXIT(openLine(text), testing::ExitedWithCode(1), "Not a JPEG file");
    // A row-wise writing closed before its last row.
    auto shortWrite = [&dir] {
        CJpegImage image;
        FillSynthetic(image, 8, 8);
        image.OpenWriteLine(dir.Path("short.jpg").c_str());
        image.WriteLine(image.data);
        // CloseWriteLine after one of eight rows ends the process.
        image.CloseWriteLine();
    };
    EXPECT_EXIT(shortWrite(), testing::ExitedWithCode(1), "Application transferred too few scanlines");
}

} // namespace
