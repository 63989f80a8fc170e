// TGA headers are little-endian whatever the host. These fixtures are written
// byte by byte, so they are the same files on every host, and their 16-bit
// fields have two different bytes (258 is 02 01), so a reader that takes them in
// host order gets other sizes on a big-endian host. scripts/bigendian.sh runs
// this program on s390x under qemu.

#include "CFileIO.h"
#include "CGraflibTga.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using CBytes = std::vector<unsigned char>;

// FNV-1a, 64 bits: the same value for the same bytes on every host.
uint64_t sChecksum(const unsigned char* bytes, size_t count)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

uint64_t sChecksum(const CBytes& bytes)
{
    return sChecksum(bytes.data(), bytes.size());
}

void sPut16(CBytes& out, int value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

struct CTgaFixture
{
    const char* name;
    int type;
    int bits;
    int width;
    int height;
    int descriptor;
    int mapFirst;   // colour-map first index (only with a colour map)
    int mapLength;  // colour-map entries of 24 bits; 0 = none
    CBytes palette; // what the reader must give, in file order
    CBytes pixels;  // what the reader must give, top row first
    CBytes file;
    uint64_t fileChecksum; // of file, as computed on a little-endian host
};

// Pixel bytes that differ from their neighbours, so that any reordering shows.
CBytes sPattern(size_t count, unsigned seed)
{
    CBytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>((i * 37 + seed * 11 + (i >> 8) * 5) & 0xFF);
    return bytes;
}

CBytes sHeader(const CTgaFixture& f)
{
    CBytes h;
    h.push_back(0);                            // ID length
    h.push_back(f.mapLength ? 1 : 0);          // colour-map type
    h.push_back(static_cast<unsigned char>(f.type));
    sPut16(h, f.mapLength ? f.mapFirst : 0);
    sPut16(h, f.mapLength);
    h.push_back(f.mapLength ? 24 : 0);
    sPut16(h, 0x0103);                         // x origin: not used, but not symmetric either
    sPut16(h, 0x0204);                         // y origin
    sPut16(h, f.width);
    sPut16(h, f.height);
    h.push_back(static_cast<unsigned char>(f.bits));
    h.push_back(static_cast<unsigned char>(f.descriptor));
    return h;
}

CBytes sFlipRows(const CBytes& pixels, int height)
{
    const size_t row = pixels.size() / height;
    CBytes flipped;
    for (int y = height - 1; y >= 0; --y)
        flipped.insert(flipped.end(), pixels.begin() + y * row, pixels.begin() + (y + 1) * row);
    return flipped;
}

// Raw data: the file rows are the expected rows, reversed for a bottom-left origin.
CTgaFixture sRaw(const char* name, int type, int bits, int width, int height, int descriptor, int mapLength,
                 uint64_t checksum)
{
    CTgaFixture f{name, type, bits, width, height, descriptor, 0x0201, mapLength, {}, {}, {}, checksum};
    f.palette = sPattern(static_cast<size_t>(mapLength) * 3, 7);
    const CBytes stored = sPattern(static_cast<size_t>(width) * height * (bits / 8), 3);
    f.pixels = (descriptor & 0x20) ? stored : sFlipRows(stored, height);
    f.file = sHeader(f);
    f.file.insert(f.file.end(), f.palette.begin(), f.palette.end());
    f.file.insert(f.file.end(), stored.begin(), stored.end());
    return f;
}

// Run-length data: every row is one run of its first pixel and then raw pixels.
CTgaFixture sPacked(const char* name, int type, int bits, int width, int height, int descriptor, uint64_t checksum)
{
    CTgaFixture f{name, type, bits, width, height, descriptor, 0, 0, {}, {}, {}, checksum};
    const size_t size = bits / 8;
    CBytes stored;
    f.file = sHeader(f);
    for (int y = 0; y < height; ++y) {
        const CBytes pixel = sPattern(size, 20 + y);
        const int run = width / 3 > 128 ? 128 : width / 3;
        f.file.push_back(static_cast<unsigned char>(0x80 | (run - 1)));
        f.file.insert(f.file.end(), pixel.begin(), pixel.end());
        for (int i = 0; i < run; ++i)
            stored.insert(stored.end(), pixel.begin(), pixel.end());
        for (int left = width - run; left > 0;) {
            const int n = left > 128 ? 128 : left;
            const CBytes raw = sPattern(n * size, 40 + y + left);
            f.file.push_back(static_cast<unsigned char>(n - 1));
            f.file.insert(f.file.end(), raw.begin(), raw.end());
            stored.insert(stored.end(), raw.begin(), raw.end());
            left -= n;
        }
    }
    f.pixels = (descriptor & 0x20) ? stored : sFlipRows(stored, height);
    return f;
}

const std::vector<CTgaFixture>& sFixtures()
{
    static const std::vector<CTgaFixture> fixtures = {
        sRaw("grey8-258x3-top", 3, 8, 258, 3, 0x20, 0, 0xf142da35d97d1575ull),
        sRaw("grey8-3x258-bottom", 3, 8, 3, 258, 0x00, 0, 0xca27f7c16e48b28dull),
        sRaw("mapped8-260-entries", 1, 8, 259, 2, 0x20, 260, 0xdbfda642940e2a14ull),
        sRaw("rgb16-258x2-bottom", 2, 16, 258, 2, 0x00, 0, 0x8e68c6b0f1698d2aull),
        sRaw("rgb24-515x2-top", 2, 24, 515, 2, 0x20, 0, 0x5606715e486a2c99ull),
        sPacked("rle8-grey-300x2", 11, 8, 300, 2, 0x00, 0x1e85b702ff735788ull),
        sPacked("rle16-258x3", 10, 16, 258, 3, 0x20, 0x47a02e212c0f7b9full),
        sPacked("rle24-770x2-bottom", 10, 24, 770, 2, 0x00, 0x23c6a667ec895225ull),
    };
    return fixtures;
}

void sExpectImage(const CTgaFixture& f, const CGraflibTga& image)
{
    EXPECT_EQ(image.width, f.width);
    EXPECT_EQ(image.height, f.height);
    EXPECT_EQ(image.bits, f.bits);
    ASSERT_NE(image.data, nullptr);
    EXPECT_EQ(sChecksum(image.data, f.pixels.size()), sChecksum(f.pixels));
    EXPECT_EQ(0, std::memcmp(image.data, f.pixels.data(), f.pixels.size()));
    if (f.mapLength) {
        ASSERT_NE(image.palette, nullptr);
        EXPECT_EQ(0, std::memcmp(image.palette, f.palette.data(), f.palette.size()));
    } else {
        EXPECT_EQ(image.palette, nullptr);
    }
}

void sFree(CGraflibTga& image)
{
    delete[] image.data;
    delete[] image.palette;
    image.data = nullptr;
    image.palette = nullptr;
}

TEST(TgaByteOrder, FixturesAreTheSameBytesOnEveryHost)
{
    for (const CTgaFixture& f : sFixtures()) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(sChecksum(f.file), f.fileChecksum) << std::hex << "0x" << sChecksum(f.file);
    }
}

TEST(TgaByteOrder, MemoryFileAndStreamReadsGiveTheLittleEndianImage)
{
    CTempDir dir;
    for (const CTgaFixture& f : sFixtures()) {
        SCOPED_TRACE(f.name);
        {
            CGraflibTga image;
            EXPECT_TRUE(image.ReadMem(reinterpret_cast<const char*>(f.file.data()),
                                      static_cast<unsigned int>(f.file.size())));
            sExpectImage(f, image);
            sFree(image);
        }
        const std::string path = dir.Path(std::string(f.name) + ".tga");
        WriteWholeFile(path, f.file);
        {
            CGraflibTga image;
            EXPECT_TRUE(image.Read(path.c_str(), nullptr));
            sExpectImage(f, image);
            sFree(image);
        }
        // The same image inside a larger file, read through an open stream.
        CBytes wrapped(7, 0xEE);
        wrapped.insert(wrapped.end(), f.file.begin(), f.file.end());
        wrapped.insert(wrapped.end(), 5, 0xEE);
        const std::string inner = dir.Path(std::string(f.name) + ".bin");
        WriteWholeFile(inner, wrapped);
        CFileIO file;
        ASSERT_TRUE(file.OpenFileRead(inner.c_str(), 12));
        SFileReadInfo info{&file, 7, static_cast<int>(f.file.size()), nullptr};
        CGraflibTga image;
        EXPECT_TRUE(image.Read(nullptr, &info));
        sExpectImage(f, image);
        EXPECT_EQ(file.GetReadPos(), 7 + static_cast<int>(f.file.size()));
        file.CloseFile();
        sFree(image);
    }
}

// The writer puts its 16-bit fields low byte first on every host, and a read of
// what it wrote gives the image back.
TEST(TgaByteOrder, WriterHeaderIsLittleEndianAndReadsBack)
{
    CTempDir dir;
    struct CCase
    {
        int bits;
        bool rle;
        bool palette;
    };
    const CCase cases[] = {{8, false, true}, {8, true, false}, {16, false, false},
                           {16, true, false}, {24, false, false}, {24, true, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.rle ? " rle" : " raw") + (c.palette ? " palette" : ""));
        const int width = 258, height = 513;
        CBytes pixels = sPattern(static_cast<size_t>(width) * height * (c.bits / 8), 9);
        // Runs for the encoder to find.
        std::fill(pixels.begin(), pixels.begin() + 600, 0x5A);
        CBytes palette = sPattern(768, 4);
        CGraflibTga image;
        image.width = width;
        image.height = height;
        image.bits = c.bits;
        image.data = pixels.data();
        image.palette = c.palette ? palette.data() : nullptr;
        const std::string path = dir.Path("written.tga");
        EXPECT_GT(image.Write(path.c_str(), c.rle, nullptr), 18);

        const CBytes file = ReadWholeFile(path);
        ASSERT_GE(file.size(), 18u);
        EXPECT_EQ(file[12], 0x02);
        EXPECT_EQ(file[13], 0x01);
        EXPECT_EQ(file[14], 0x01);
        EXPECT_EQ(file[15], 0x02);
        if (c.palette) {
            EXPECT_EQ(file[5], 0x00);
            EXPECT_EQ(file[6], 0x01);
        }

        CGraflibTga back;
        EXPECT_TRUE(back.Read(path.c_str(), nullptr));
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.height, height);
        EXPECT_EQ(back.bits, c.bits);
        ASSERT_NE(back.data, nullptr);
        EXPECT_EQ(0, std::memcmp(back.data, pixels.data(), pixels.size()));
        if (c.palette) {
            ASSERT_NE(back.palette, nullptr);
            EXPECT_EQ(0, std::memcmp(back.palette, palette.data(), palette.size()));
        }
        sFree(back);
    }
}

} // namespace
