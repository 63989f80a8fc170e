// CGraflibTga against independent peers: files that ImageMagick writes, files
// that other programs wrote (tests/data/tga), and stb_image as the decoder.
#include "CGraflibTga.h"
#include "TestFiles.h"

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Owns whatever the test leaves in data and palette and frees both with delete[], so buffers
// stored there by a test must come from new[].
class CTgaImage : public CGraflibTga
{
public:
    ~CTgaImage() override
    {
        delete[] data;
        delete[] palette;
    }
};

// A 5-5-5 pixel as stb_image widens it: red in bits 10 to 14, blue in 0 to 4.
void Rgb16(const unsigned char* p, unsigned char* out)
{
    // Joins the two bytes low byte first and ignores bit 15. For example, bytes 0x1F 0x7C give
    // 0x7C1F: red 31 becomes 255, green 0 stays 0, and blue 31 becomes 255. The scaling truncates,
    // so a field of 16 gives 16*255/31 = 131.
    const int v = p[0] | (p[1] << 8);
    out[0] = static_cast<unsigned char>(((v >> 10) & 31) * 255 / 31);
    out[1] = static_cast<unsigned char>(((v >> 5) & 31) * 255 / 31);
    out[2] = static_cast<unsigned char>((v & 31) * 255 / 31);
}

// One colour-map entry or pixel of the file's byte order as red, green, blue.
void ToRgb(const unsigned char* p, int entryBits, unsigned char* out)
{
    // Entries of 15 or 16 bits are packed 5-5-5 values. Anything else is read as blue, green, red
    // in its first three bytes, so a fourth byte of a 32-bit entry is ignored.
    if (entryBits == 15 || entryBits == 16) {
        Rgb16(p, out);
        return;
    }
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
}

// What the reader gave, as red, green, blue per pixel: colour-mapped indices
// looked up in the palette as stored, grey values repeated.
Bytes AsRgb(const CGraflibTga& image, const Bytes& header)
{
    // The rgb buffer starts zeroed, so a pixel whose palette index falls outside the map stays
    // black rather than reading past the palette.
    const size_t count = static_cast<size_t>(image.width) * image.height;
    Bytes rgb(count * 3);
    const int type = header[2];
    // Only an 8-bit result with a palette from a colour-mapped type (1 raw, 9 run-length) is
    // looked up. Any other 8-bit result is taken as grey.
    const bool mapped = image.bits == 8 && image.palette && (type == 1 || type == 9);
    // The colour-map fields of the 18-byte header are little-endian: first entry index in bytes
    // 3-4, entry count in 5-6, entry size in bits in 7. entryBytes rounds the bits up, so 15 or 16
    // bits give 2 bytes and 24 gives 3.
    const int first = header[3] | (header[4] << 8);
    const int length = header[5] | (header[6] << 8);
    const int entryBits = header[7];
    const int entryBytes = (entryBits + 7) / 8;
    for (size_t i = 0; i < count; ++i) {
        unsigned char* out = &rgb[3 * i];
        if (image.bits == 24) {
            // The reader's 24-bit data keeps the file's blue, green, red order, so it is swapped
            // just as a palette entry would be.
            ToRgb(image.data + 3 * i, 24, out);
        } else if (image.bits == 16) {
            Rgb16(image.data + 2 * i, out);
        } else if (mapped) {
            // Indices count from the map's first entry. With first = 8, an index of 10 uses entry
            // 2, and an index of 7 gives -1 and leaves the pixel black.
            const int entry = image.data[i] - first;
            if (entry >= 0 && entry < length)
                ToRgb(image.palette + entry * entryBytes, entryBits, out);
        } else {
            // A grey value becomes three equal channels, as stb_image expands a one-channel file
            // when asked for three.
            out[0] = out[1] = out[2] = image.data[i];
        }
    }
    return rgb;
}

// stb_image's decoding of a file as red, green, blue; empty when it refuses it.
Bytes StbRgb(const std::string& path, int& width, int& height)
{
    int components = 0;
    // Asking for 3 components makes stb_image convert every file to red, green, blue whatever it
    // stores, so results of any depth compare against one layout.
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &components, 3);
    if (!pixels)
        return Bytes();
    // The pixels are copied out and stb's buffer freed at once, so the returned vector alone holds
    // them.
    Bytes rgb(pixels, pixels + static_cast<size_t>(width) * height * 3);
    stbi_image_free(pixels);
    return rgb;
}

// The 18 header bytes of a file. resize cuts off the rest and zero-fills a shorter file, so
// indexing bytes 0 to 17 is always in range.
Bytes Header(const std::string& path)
{
    Bytes file = ReadWholeFile(path);
    file.resize(18, 0);
    return file;
}

// Reverses the pixel order within each row and keeps the rows where they are. Pixel x of the
// output takes pixel width-1-x, so in a 3-wide row, pixels A B C become C B A.
Bytes MirrorRows(const Bytes& rgb, int width, int height)
{
    Bytes out(rgb.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(&out[(y * width + x) * 3], &rgb[(y * width + width - 1 - x) * 3], 3);
    return out;
}

// Reads path both ways (Read and ReadMem) and expects the same image from each.
void ReadBothWays(const std::string& path, CTgaImage& image)
{
    // An ASSERT failing here returns only from this helper, so each caller checks image.data
    // itself afterwards.
    ASSERT_TRUE(image.Read(path.c_str(), nullptr)) << path;
    const Bytes file = ReadWholeFile(path);
    // The block is one byte longer than the file, but ReadMem is told only file.size() bytes, so
    // the extra byte is not part of the input.
    std::unique_ptr<char[]> block(new char[file.size() + 1]);
    std::memcpy(block.get(), file.data(), file.size());
    CTgaImage fromMemory;
    EXPECT_TRUE(fromMemory.ReadMem(block.get(), static_cast<unsigned int>(file.size())));
    EXPECT_EQ(fromMemory.width, image.width);
    EXPECT_EQ(fromMemory.height, image.height);
    EXPECT_EQ(fromMemory.bits, image.bits);
    // Both reads must agree on whether any image came out. The pixel bytes are compared only when
    // one did, at bits/8 bytes per pixel.
    ASSERT_EQ(fromMemory.data == nullptr, image.data == nullptr) << path;
    if (image.data && image.width > 0 && image.height > 0) {
        const size_t n = static_cast<size_t>(image.width) * image.height * (image.bits / 8);
        EXPECT_EQ(Bytes(fromMemory.data, fromMemory.data + n), Bytes(image.data, image.data + n)) << path;
    }
}

// A picture with flat areas, gradients and noise, so that run-length files
// carry runs and raw stretches, written as a binary PPM for ImageMagick.
std::string WriteSourcePicture(const CTempDir& dir, int width, int height)
{
    // Binary PPM header: magic P6, width, height and a maximum sample value of 255, followed by
    // raw red, green, blue bytes.
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // Fixed-seed linear congruential generator, so every run writes the same noise.
    unsigned state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            unsigned char r, g, b;
            // Three horizontal bands. With 41 x 27 the top rows 0-8 are flat red-brown with a
            // different blue in each half, rows 9-17 are gradients (red x*6 up to 240, green y*5
            // up to 85) and rows 18-26 are noise.
            if (y < height / 3) {
                r = 200, g = 30, b = static_cast<unsigned char>(x < width / 2 ? 40 : 90);
            } else if (y < 2 * height / 3) {
                r = static_cast<unsigned char>(x * 6), g = static_cast<unsigned char>(y * 5), b = 128;
            } else {
                r = static_cast<unsigned char>(state >> 24), g = static_cast<unsigned char>(state >> 16),
                b = static_cast<unsigned char>((state >> 8) & 0xF0);
            }
            ppm += static_cast<char>(r);
            ppm += static_cast<char>(g);
            ppm += static_cast<char>(b);
        }
    }
    const std::string path = dir.Path("source.ppm");
    WriteWholeFile(path, Bytes(ppm.begin(), ppm.end()));
    return path;
}

class TgaImageMagick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With convert missing, GTEST_SKIP in SetUp skips each test of this fixture rather than
        // failing it.
        if (RunCommand("convert -version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        // Odd sizes keep rows from lining up with any power of two.
        mSource = WriteSourcePicture(mDir, 41, 27);
    }
    CTempDir mDir;
    std::string mSource;
};

// Every type ImageMagick writes, raw and run-length, with and without an ID
// field, bottom-left and top-left origins: the same pixels as stb_image.
TEST_F(TgaImageMagick, SamePixelsAsStbImage)
{
    // Each option set is paired with the image type byte that ImageMagick is expected to write at
    // header[2].
    struct Case {
        const char* options;
        int type;
    };
    const Case cases[] = {
        {"-type TrueColor -compress None", 2},
        {"-type TrueColor -compress RLE", 10},
        {"-type Grayscale -compress None", 3},
        {"-type Grayscale -compress RLE", 11},
        {"-colors 60 -type Palette -compress None", 1},
        {"-colors 60 -type Palette -compress RLE", 9},
    };
    // Each of the 6 cases is combined with each of these 4 extras, giving 24 files named im0.tga
    // to im23.tga.
    const char* extras[] = {"", "-orient TopLeft", "-set comment 'an ID field from ImageMagick'",
                            "-orient TopLeft -set comment 'id'"};
    int n = 0;
    for (const Case& c : cases) {
        for (const char* extra : extras) {
            const std::string path = mDir.Path("im" + std::to_string(n++) + ".tga");
            // Paths are single-quoted so the shell passes them as one argument each.
            const std::string command =
                "convert '" + mSource + "' " + c.options + " " + extra + " '" + path + "'";
            ASSERT_EQ(RunCommand(command), 0) << command;
            const Bytes header = Header(path);
            // Checks that convert really wrote the intended type, so that each type byte in the
            // table is actually read by the test.
            ASSERT_EQ(header[2], c.type) << command;
            CTgaImage image;
            ReadBothWays(path, image);
            ASSERT_NE(image.data, nullptr) << command;
            int width = 0, height = 0;
            const Bytes expected = StbRgb(path, width, height);
            ASSERT_EQ(image.width, width);
            ASSERT_EQ(image.height, height);
            // The header decides in AsRgb whether 8-bit data are palette indices or grey.
            EXPECT_EQ(AsRgb(image, header), expected) << command;
        }
    }
}

// stb_image ignores the right-to-left bit; ours mirrors each row for it.
TEST_F(TgaImageMagick, RightOriginsMirrorEachRow)
{
    // Both right-hand origins with both compressions make four files. Each row of stb_image's
    // result is reversed before the comparison.
    for (const char* orient : {"TopRight", "BottomRight"}) {
        for (const char* compress : {"None", "RLE"}) {
            const std::string path = mDir.Path(std::string(orient) + compress + ".tga");
            const std::string command = "convert '" + mSource + "' -type TrueColor -compress " + compress +
                                        " -orient " + orient + " '" + path + "'";
            ASSERT_EQ(RunCommand(command), 0) << command;
            CTgaImage image;
            ReadBothWays(path, image);
            ASSERT_NE(image.data, nullptr) << command;
            int width = 0, height = 0;
            const Bytes stb = StbRgb(path, width, height);
            EXPECT_EQ(AsRgb(image, Header(path)), MirrorRows(stb, width, height)) << command;
        }
    }
}

// What CGraflibTga::Write writes, stb_image reads back as the pixels written.
TEST(TgaWritePeers, StbImageReadsWhatWeWrite)
{
    CTempDir dir;
    const int width = 29;
    const int height = 13;
    // The palette is only tried with 8 bits, so the loops write 4 kinds of image, each raw and
    // run-length: 8 files in all.
    for (int bits : {8, 16, 24}) {
        for (bool withPalette : {false, true}) {
            if (withPalette && bits != 8)
                continue;
            for (bool rle : {false, true}) {
                CTgaImage image;
                image.width = width;
                image.height = height;
                image.bits = bits;
                const size_t size = static_cast<size_t>(width) * height * (bits / 8);
                image.data = new unsigned char[size];
                for (size_t i = 0; i < size; ++i)
                    image.data[i] = static_cast<unsigned char>(i / 7 % 3 ? 77 : i * 31);
                if (bits == 16) {
                    // stb_image reads 16-bit pixels as 5-5-5 and ignores the top bit.
                    for (size_t i = 1; i < size; i += 2)
                        image.data[i] &= 0x7F;
                }
                if (withPalette) {
                    // 768 bytes make 256 entries of 3 bytes each, enough for every 8-bit index.
                    image.palette = new unsigned char[768];
                    for (int i = 0; i < 768; ++i)
                        image.palette[i] = static_cast<unsigned char>(i * 13 + 5);
                }
                const std::string path = dir.Path("ours.tga");
                // Whatever Write prints is captured and dropped so it does not mix with the test's
                // output.
                testing::internal::CaptureStdout();
                // The result must exceed 18, the size of the header alone.
                ASSERT_GT(image.Write(path.c_str(), rle, nullptr), 18);
                testing::internal::GetCapturedStdout();
                int w = 0, h = 0;
                const Bytes stb = StbRgb(path, w, h);
                ASSERT_EQ(w, width) << bits << " bits, rle " << rle;
                ASSERT_EQ(h, height);
                // The header of the written file tells AsRgb whether the 8-bit data were written
                // as mapped, and gives the entry size used for the lookup.
                EXPECT_EQ(stb, AsRgb(image, Header(path))) << bits << " bits, palette " << withPalette << ", rle " << rle;
            }
        }
    }
}

// Run-length files whose packets run on across row ends (other programs write
// them so), stored bottom row first or top row first, narrow and wide (up to
// sizes above 32767), with packets of every length: the same pixels as stb_image.
TEST(TgaPacketPeers, PacketsAcrossRowEndsAsStbImage)
{
    CTempDir dir;
    struct Case {
        int width;
        int height;
        int bits;
    };
    // The 1-wide and 2-wide cases make nearly every packet cross a row end. Sizes of 40000 need
    // both bytes of the 16-bit width and height fields.
    const Case cases[] = {{1, 50, 24}, {3, 40, 24},  {50, 20, 24},  {300, 9, 24},   {7, 30, 8},
                          {300, 9, 8}, {90, 12, 16}, {1, 200, 16}, {40000, 2, 24}, {2, 40000, 8}};
    unsigned state = 99;
    // Returns bits 16 to 31 of the generator's state, a value from 0 to 65535.
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return static_cast<int>(state >> 16);
    };
    for (const Case& c : cases) {
        // Descriptor bit 5 chooses the origin: 0x00 stores the bottom row first, 0x20 the top row
        // first.
        for (int descriptor : {0x00, 0x20}) {
            const int s = c.bits / 8;
            Bytes file(18, 0);
            // Type 11 is run-length grey and 10 run-length true colour. The colour-map fields stay
            // zero, since neither type uses a map.
            file[2] = c.bits == 8 ? 11 : 10;
            file[12] = static_cast<unsigned char>(c.width & 0xFF);
            file[13] = static_cast<unsigned char>(c.width >> 8);
            file[14] = static_cast<unsigned char>(c.height & 0xFF);
            file[15] = static_cast<unsigned char>(c.height >> 8);
            file[16] = static_cast<unsigned char>(c.bits);
            file[17] = static_cast<unsigned char>(descriptor);
            // Short packets and long ones up to 128 pixels, the last one cut to the image.
            for (int left = c.width * c.height; left > 0;) {
                const bool run = next() % 2 == 0;
                // One packet in three is long (120 to 128 pixels) and the rest hold 1 to 4. The
                // last one is cut to the pixels left.
                const int longest = next() % 3 == 0 ? 120 + next() % 9 : 1 + next() % 4;
                const int n = std::min(left, longest);
                // Bit 7 marks a run, and the low seven bits hold the count less one. A 128-pixel
                // run gives 0xFF, and a raw packet of 3 gives 0x02.
                file.push_back(static_cast<unsigned char>((run ? 0x80 : 0x00) | (n - 1)));
                // A run carries one pixel to repeat n times; a raw packet carries n pixels of s
                // bytes each.
                for (int i = 0; i < (run ? 1 : n) * s; ++i)
                    file.push_back(static_cast<unsigned char>(next()));
                left -= n;
            }
            const std::string path = dir.Path("across.tga");
            WriteWholeFile(path, file);
            const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                                     std::to_string(c.bits) + " bits, descriptor " + std::to_string(descriptor);
            CTgaImage image;
            ReadBothWays(path, image);
            ASSERT_NE(image.data, nullptr) << what;
            int width = 0, height = 0;
            const Bytes expected = StbRgb(path, width, height);
            ASSERT_EQ(image.width, width) << what;
            ASSERT_EQ(image.height, height) << what;
            // The whole file is passed because AsRgb reads only its first 18 bytes.
            EXPECT_EQ(AsRgb(image, file), expected) << what;
        }
    }
}

// The files of other programs: none makes the reader fault (run under ASan);
// those of the depths and types it reads give the pixels of stb_image or of
// the reference that came with them.
// kReference: another file (mostly a PNG) that stb_image decodes to the same picture.
enum EExpect { kNull, kStb, kReference, kNoFault };

// One data file and its expectation. kNull wants no image, kStb compares with stb_image's decoding
// of the same file, kReference compares with stb_image's decoding of reference, and kNoFault
// checks only that both reads finish and agree. Paths are relative to tga/ in the test data.
struct SRealFile {
    const char* path;
    EExpect expect;
    const char* reference;
};

// Each entry becomes one instance of TgaRealFiles, named by FileName.
const SRealFile sRealFiles[] = {
    {"pillow/200x32_p_bl_raw_origin.tga", kStb, nullptr},
    {"pillow/cross_scan_line.tga", kReference, "pillow/cross_scan_line.png"},
    {"pillow/cross_scan_line_truncated.tga", kNull, nullptr},
    {"pillow/la.tga", kNull, nullptr},
    {"pillow/p_16.tga", kReference, "pillow/p_16.png"},
    {"pillow/p_8.tga", kNull, nullptr},
    {"pillow/rgba16.tga", kStb, nullptr},
    {"pillow/tga_id_field.tga", kStb, nullptr},
    {"pillow/tga/common/1x1_l_bl_raw.tga", kReference, "pillow/tga/common/1x1_l.png"},
    {"pillow/tga/common/1x1_l_bl_rle.tga", kReference, "pillow/tga/common/1x1_l.png"},
    {"pillow/tga/common/1x1_l_tl_raw.tga", kReference, "pillow/tga/common/1x1_l.png"},
    {"pillow/tga/common/1x1_l_tl_rle.tga", kReference, "pillow/tga/common/1x1_l.png"},
    {"pillow/tga/common/200x32_l_bl_raw.tga", kReference, "pillow/tga/common/200x32_l.png"},
    {"pillow/tga/common/200x32_l_bl_rle.tga", kReference, "pillow/tga/common/200x32_l.png"},
    {"pillow/tga/common/200x32_l_tl_raw.tga", kReference, "pillow/tga/common/200x32_l.png"},
    {"pillow/tga/common/200x32_l_tl_rle.tga", kReference, "pillow/tga/common/200x32_l.png"},
    {"pillow/tga/common/200x32_la_bl_raw.tga", kNull, nullptr},
    {"pillow/tga/common/200x32_la_bl_rle.tga", kNull, nullptr},
    {"pillow/tga/common/200x32_la_tl_raw.tga", kNull, nullptr},
    {"pillow/tga/common/200x32_la_tl_rle.tga", kNull, nullptr},
    {"pillow/tga/common/200x32_p_bl_raw.tga", kReference, "pillow/tga/common/200x32_p.png"},
    {"pillow/tga/common/200x32_p_bl_rle.tga", kReference, "pillow/tga/common/200x32_p.png"},
    {"pillow/tga/common/200x32_p_tl_raw.tga", kReference, "pillow/tga/common/200x32_p.png"},
    {"pillow/tga/common/200x32_p_tl_rle.tga", kReference, "pillow/tga/common/200x32_p.png"},
    {"pillow/tga/common/200x32_rgb_bl_raw.tga", kReference, "pillow/tga/common/200x32_rgb.png"},
    {"pillow/tga/common/200x32_rgb_bl_rle.tga", kReference, "pillow/tga/common/200x32_rgb.png"},
    {"pillow/tga/common/200x32_rgb_tl_raw.tga", kReference, "pillow/tga/common/200x32_rgb.png"},
    {"pillow/tga/common/200x32_rgb_tl_rle.tga", kReference, "pillow/tga/common/200x32_rgb.png"},
    {"pillow/tga/common/200x32_rgba_bl_raw.tga", kNull, nullptr},
    {"pillow/tga/common/200x32_rgba_bl_rle.tga", kNull, nullptr},
    {"pillow/tga/common/200x32_rgba_tl_raw.tga", kNull, nullptr},
    {"pillow/tga/common/200x32_rgba_tl_rle.tga", kNull, nullptr},
    {"image-rs/images/b5-attrib.tga", kStb, nullptr},
    {"image-rs/images/b5-cmap.tga", kStb, nullptr},
    {"image-rs/images/b5-noattrib.tga", kStb, nullptr},
    // Its PNG rounds 5-bit values otherwise: the same pixels without a map serve.
    {"image-rs/images/b5-unused-cmap.tga", kReference, "image-rs/images/b5-noattrib.tga"},
    {"image-rs/images/bottom_left.tga", kNull, nullptr},
    {"image-rs/images/bottom_right.tga", kNull, nullptr},
    {"image-rs/images/top_left.tga", kNull, nullptr},
    {"image-rs/images/top_right.tga", kNull, nullptr},
    {"image-rs/images/cmap_offset.tga", kReference, "image-rs/reference/cmap_offset.tga.png"},
    {"image-rs/regression/bad-color-map.tga", kNull, nullptr},
    {"image-rs/regression/flip-zero-height.tga", kNull, nullptr},
    {"image-rs/regression/flip-zero-height2.tga", kNull, nullptr},
    {"image-rs/regression/orientation-zero-width.tga", kNull, nullptr},
    {"image-rs/regression/overfull-image.tga", kNull, nullptr},
    {"image-rs/regression/sixteen-bit-gray-colormap.tga", kNull, nullptr},
    {"image-rs/regression/sixteen-bit-gray-colormap2.tga", kNull, nullptr},
    {"image-rs/regression/slice-copy-length.tga", kNull, nullptr},
    {"oiio-damaged/1x1.tga", kStb, nullptr},
    {"oiio-damaged/crash-20250423.tga", kNull, nullptr},
    {"oiio-damaged/crash-bomb-65535.tga", kNull, nullptr},
    {"oiio-damaged/crash1.tga", kNull, nullptr},
    {"oiio-damaged/crash1707.tga", kNoFault, nullptr},
    {"oiio-damaged/crash1708.tga", kNoFault, nullptr},
    {"oiio-damaged/crash2.tga", kNull, nullptr},
    {"oiio-damaged/crash3.tga", kNull, nullptr},
    {"oiio-damaged/crash3952.tga", kNull, nullptr},
    {"oiio-damaged/crash4.tga", kNull, nullptr},
    {"oiio-damaged/crash5.tga", kNull, nullptr},
    {"oiio-damaged/crash6.tga", kNull, nullptr},
};

// Lets googletest print a parameter as its path instead of as raw bytes.
void PrintTo(const SRealFile& f, std::ostream* out)
{
    *out << f.path;
}

class TgaRealFiles : public ::testing::TestWithParam<SRealFile>
{
};

TEST_P(TgaRealFiles, ReadWithoutFaultAndMatchPeers)
{
    const SRealFile& f = GetParam();
    const std::string path = TestDataPath(std::string("tga/") + f.path);
    // A missing or empty data file stops the test here, so it cannot pass as a file the reader
    // refuses.
    ASSERT_FALSE(ReadWholeFile(path).empty()) << path;
    CTgaImage image;
    // Messages the reader prints on damaged files are captured and dropped.
    testing::internal::CaptureStdout();
    ReadBothWays(path, image);
    testing::internal::GetCapturedStdout();
    // For these files, finishing ReadBothWays is the only expectation.
    if (f.expect == kNoFault)
        return;
    if (f.expect == kNull) {
        EXPECT_EQ(image.data, nullptr);
        return;
    }
    ASSERT_NE(image.data, nullptr);
    int width = 0, height = 0;
    // A reference path is also resolved under tga/ in the test data.
    const Bytes expected = StbRgb(f.expect == kReference ? TestDataPath(std::string("tga/") + f.reference) : path, width,
                                  height);
    // An empty result means stb_image refused the file, so there is nothing to compare against.
    ASSERT_FALSE(expected.empty()) << "stb_image cannot decode the reference";
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    // The header comes from the file that was read, not the reference, because only it describes
    // the reader's palette and data.
    EXPECT_EQ(AsRgb(image, Header(path)), expected);
}

// Turns the path into a parameter name by replacing every character that is not a letter or digit
// with '_', since googletest accepts only those and underscores. For example, "pillow/la.tga"
// becomes "pillow_la_tga". The cast keeps isalnum defined for bytes above 127.
std::string FileName(const testing::TestParamInfo<SRealFile>& info)
{
    std::string name = info.param.path;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Each test shows up as Files/TgaRealFiles.ReadWithoutFaultAndMatchPeers followed by a slash and
// the name from FileName.
INSTANTIATE_TEST_SUITE_P(Files, TgaRealFiles, ::testing::ValuesIn(sRealFiles), FileName);

} // namespace
