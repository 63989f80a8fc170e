/*
 * Checks how CGraflibTga reads TGA images from memory and from files and writes them back, with
 * each test file built byte by byte through STgaHeader and TgaFile. ReadExact feeds ReadMem a
 * guarded copy, so any read past the block is caught. InFileOrder and Packets turn a picture given
 * top row first into the file's row order and run-length packets. Every origin, depth and type is
 * then compared against one expected picture. CTgaImage frees what a read leaves in data and
 * palette, and the TgaFiles fixture writes real files into a temporary directory for Read and
 * Write, including failing and very large writes.
 */
#include "CFileIO.h"
#include "CGraflibTga.h"
#include "CGuardedBytes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A TGA header and body, built field by field.
struct STgaHeader {
    // The defaults describe an uncompressed true-colour image (type 2, 24 bits) stored top row
    // first (descriptor 0x20). Tests change only the fields they need.
    int type = 2;
    int bits = 24;
    int width = 0;
    int height = 0;
    int descriptor = 0x20;
    int idLength = 0;
    int mapType = 0;
    int mapLength = 0;
    int mapBits = 0;
};

// Lays out the 18-byte header with 16-bit fields low byte first: map length at 5-6, width at 12-13
// and height at 14-15. Bytes 3-4 and 8-11 stay zero, and values above 0xFFFF are cut to 16 bits.
Bytes TgaFile(const STgaHeader& s, const Bytes& afterHeader)
{
    Bytes file(18, 0);
    file[0] = static_cast<unsigned char>(s.idLength);
    file[1] = static_cast<unsigned char>(s.mapType);
    file[2] = static_cast<unsigned char>(s.type);
    file[5] = static_cast<unsigned char>(s.mapLength & 0xFF);
    file[6] = static_cast<unsigned char>((s.mapLength >> 8) & 0xFF);
    file[7] = static_cast<unsigned char>(s.mapBits);
    file[12] = static_cast<unsigned char>(s.width & 0xFF);
    file[13] = static_cast<unsigned char>((s.width >> 8) & 0xFF);
    file[14] = static_cast<unsigned char>(s.height & 0xFF);
    file[15] = static_cast<unsigned char>((s.height >> 8) & 0xFF);
    file[16] = static_cast<unsigned char>(s.bits);
    file[17] = static_cast<unsigned char>(s.descriptor);
    file.insert(file.end(), afterHeader.begin(), afterHeader.end());
    return file;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Counts up from first and wraps past 255, so Sequence(300) repeats after 256 bytes and
// neighbouring bytes never repeat.
Bytes Sequence(size_t n, unsigned char first = 1)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

// Holds what a read leaves and frees it.
class CTgaImage : public CGraflibTga
{
public:
    // data is skipped when it is the caller's buffer recorded in mForeign, so each block is freed
    // exactly once.
    ~CTgaImage() override
    {
        if (data != mForeign)
            delete[] data;
        delete[] palette;
    }
    // An unread image gives an empty vector, so a comparison fails instead of dereferencing null.
    Bytes Pixels(size_t n) const { return data ? Bytes(data, data + n) : Bytes(); }
    Bytes Palette(size_t n) const { return palette ? Bytes(palette, palette + n) : Bytes(); }
    // A buffer given through SFileReadInfo stays its owner's.
    void* mForeign = nullptr;
};

// ReadMem over a copy of the bytes with nothing readable past them (see
// CGuardedBytes), so that a read of even one byte too many is caught.
void ReadExact(CTgaImage& image, const Bytes& bytes)
{
    CGuardedBytes block(bytes);
    // Every caller expects true, damaged blocks included; the tests judge a read by data, palette
    // and the header fields.
    EXPECT_TRUE(image.ReadMem(reinterpret_cast<char*>(block.Get()), static_cast<unsigned int>(bytes.size())));
}

// The file's rows for an image given top row first, leftmost pixel first.
Bytes InFileOrder(const Bytes& topLeft, int width, int height, int pixelSize, int descriptor)
{
    Bytes file(topLeft.size());
    const size_t row = static_cast<size_t>(width) * pixelSize;
    for (int y = 0; y < height; ++y) {
        // Bit 0x20 keeps top row first; without it, picture row y goes to file row height - 1 - y.
        // With height 4, the top row lands in file row 3.
        const int fileRow = descriptor & 0x20 ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            // Bit 0x10 stores columns right to left: with width 3, picture column 0 goes to file
            // column 2.
            const int fileColumn = descriptor & 0x10 ? width - 1 - x : x;
            std::memcpy(&file[fileRow * row + fileColumn * pixelSize], &topLeft[y * row + x * pixelSize], pixelSize);
        }
    }
    return file;
}

// Picks the encoder by pixel size, treating anything other than 1 or 2 as a 3-byte CPixel24. The
// output is sized as Encode1 sizes it. Packets follow the width and height passed, so callers pass
// width × height and 1 to let packets cross row ends.
Bytes Packets(const Bytes& pixels, int width, int height, int pixelSize)
{
    Bytes out(2 * pixels.size() + 1);
    unsigned char* source = const_cast<unsigned char*>(pixels.data());
    int n = 0;
    if (pixelSize == 1)
        n = CTgaKompressor<unsigned char>().Compress(source, out.data(), width, height, 0);
    else if (pixelSize == 2)
        n = CTgaKompressor<unsigned short>().Compress(source, out.data(), width, height, 0);
    else
        n = CTgaKompressor<CPixel24>().Compress(source, out.data(), width, height, 0);
    out.resize(n);
    return out;
}

TEST(TgaRead, EveryOriginYieldsTopRowFirstLeftmostFirst)
{
    // Taller than wide, so that rows and columns taken one for the other show.
    const int width = 3;
    const int height = 4;
    // 0x08 sets a low descriptor bit outside the two origin bits; the pixels must come out the
    // same as for 0x00 and 0x20.
    const int descriptors[] = {0x00, 0x08, 0x10, 0x20, 0x28, 0x30};
    for (int bits : {8, 16, 24}) {
        const int s = bits / 8;
        // Rows with a run so that run-length files carry both packet kinds.
        Bytes topLeft = Sequence(width * height * s, 10);
        // Copies pixel 0 over pixel 1, so the top row starts with a run of two and the packets
        // hold both kinds.
        std::memcpy(&topLeft[s], &topLeft[0], s);
        for (bool rle : {false, true}) {
            for (int descriptor : descriptors) {
                STgaHeader header;
                header.bits = bits;
                // 3 is grey, 2 true colour, and adding 8 selects the run-length form of each.
                header.type = (bits == 8 ? 3 : 2) + (rle ? 8 : 0);
                header.width = width;
                header.height = height;
                header.descriptor = descriptor;
                Bytes body = InFileOrder(topLeft, width, height, s, descriptor);
                if (rle)
                    body = Packets(body, width, height, s);
                CTgaImage image;
                ReadExact(image, TgaFile(header, body));
                EXPECT_EQ(image.Pixels(topLeft.size()), topLeft)
                    << bits << " bits, rle " << rle << ", descriptor " << descriptor;
            }
        }
    }
}

// Packets that run on from one row into the next: the rows come out top row
// first, leftmost pixel first, for every origin all the same. The picture is
// made so that in every file order a run and a raw packet cross a row end.
TEST(TgaRead, PacketsAcrossRowEndsEveryOrigin)
{
    const int width = 4;
    const int height = 3;
    const char* rows = "PQXX"
                       "XXRS"
                       "TXXX";
    const int descriptors[] = {0x00, 0x08, 0x10, 0x20, 0x28, 0x30};
    for (int bits : {8, 16, 24}) {
        const int s = bits / 8;
        Bytes topLeft;
        for (int i = 0; i < width * height; ++i)
            for (int b = 0; b < s; ++b)
                topLeft.push_back(static_cast<unsigned char>(rows[i] + 7 * b));
        for (int descriptor : descriptors) {
            STgaHeader header;
            header.bits = bits;
            header.type = bits == 8 ? 11 : 10;
            header.width = width;
            header.height = height;
            header.descriptor = descriptor;
            // Encoded as one long row, so that packets ignore the row ends.
            const Bytes body = Packets(InFileOrder(topLeft, width, height, s, descriptor), width * height, 1, s);
            CTgaImage image;
            ReadExact(image, TgaFile(header, body));
            EXPECT_EQ(image.Pixels(topLeft.size()), topLeft) << bits << " bits, descriptor " << descriptor;
        }
    }
}

TEST(TgaRead, HeaderFieldsAndRawDataAfterPixels)
{
    STgaHeader header;
    header.width = 2;
    header.height = 1;
    const Bytes pixels = Sequence(6);
    const Bytes trailer = {0xAA, 0xBB};
    CTgaImage image;
    ReadExact(image, TgaFile(header, Concat(pixels, trailer)));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.bits, 24);
    EXPECT_EQ(image.palette, nullptr);
    // Raw data is everything after the header: bytes past the pixels follow them.
    EXPECT_EQ(image.Pixels(8), Concat(pixels, trailer));

    // Stored bottom row first, the rows are turned over and the bytes after them stay last.
    header.height = 2;
    header.descriptor = 0;
    const Bytes top = Sequence(6, 1);
    const Bytes bottom = Sequence(6, 20);
    CTgaImage bottomUp;
    ReadExact(bottomUp, TgaFile(header, Concat(Concat(bottom, top), trailer)));
    // The two rows swap while the trailer stays at bytes 12-13.
    EXPECT_EQ(bottomUp.Pixels(14), Concat(Concat(top, bottom), trailer));
}

TEST(TgaRead, NothingPointsIntoTheBlockAfterwards)
{
    for (int type : {2, 10}) {
        STgaHeader header;
        header.type = type;
        header.width = 200;
        header.height = 3;
        const Bytes pixels = Sequence(1800);
        Bytes file = TgaFile(header, type == 2 ? pixels : Packets(pixels, 200, 3, 3));
        CTgaImage image;
        EXPECT_TRUE(image.ReadMem(reinterpret_cast<const char*>(file.data()), static_cast<unsigned int>(file.size())));
        // Zeroing the block after the read shows that data holds a copy, not a pointer into the
        // block.
        std::fill(file.begin(), file.end(), 0);
        EXPECT_EQ(image.Pixels(pixels.size()), pixels) << "type " << type;
    }
}

TEST(TgaRead, IdFieldIsSkipped)
{
    for (int type : {2, 10}) {
        STgaHeader header;
        header.type = type;
        header.width = 2;
        header.height = 2;
        header.idLength = 4;
        const Bytes pixels = Sequence(12);
        const Bytes body = type == 2 ? pixels : Packets(pixels, 2, 2, 3);
        CTgaImage image;
        // The 4 ID bytes sit between header and pixels and must not appear in data.
        ReadExact(image, TgaFile(header, Concat({'N', 'A', 'M', 'E'}, body)));
        EXPECT_EQ(image.Pixels(12), pixels) << "type " << type;
    }
}

TEST(TgaRead, ColourMapOfDeeperImagesIsSkipped)
{
    struct Case {
        int bits;
        int type;
        int mapBits;
    };
    const Case cases[] = {{24, 2, 24}, {24, 10, 32}, {16, 2, 15}, {16, 10, 16}};
    for (const Case& c : cases) {
        STgaHeader header;
        header.bits = c.bits;
        header.type = c.type;
        header.width = 2;
        header.height = 2;
        header.mapType = 1;
        header.mapLength = 5;
        header.mapBits = c.mapBits;
        header.idLength = 1;
        const int s = c.bits / 8;
        const Bytes pixels = Sequence(4 * s, 100);
        // Entries take (mapBits + 7) / 8 bytes each: 3 for 24, 4 for 32, 2 for 15 and 16. Together
        // with the one-byte ID field, the reader must skip 16, 21 or 11 bytes before the pixels.
        const Bytes map(5 * ((c.mapBits + 7) / 8), 0xCC);
        const Bytes body = c.type == 2 ? pixels : Packets(pixels, 2, 2, s);
        CTgaImage image;
        ReadExact(image, TgaFile(header, Concat(Concat({'#'}, map), body)));
        EXPECT_EQ(image.Pixels(pixels.size()), pixels) << c.bits << " bits, map of " << c.mapBits;
        // Images deeper than 8 bits get no palette even when the file holds a map.
        EXPECT_EQ(image.palette, nullptr);
    }
}

TEST(TgaRead, EightBitColourMapIsKeptAsStored)
{
    struct Case {
        int type;
        int mapBits;
        int entryBytes;
        int mapLength;
    };
    // Grey types with a map get it too; 15-bit entries take two bytes each.
    // The length is unsigned: a map of 32769 entries is read whole.
    const Case cases[] = {{1, 24, 3, 256}, {9, 24, 3, 256}, {1, 16, 2, 256}, {1, 15, 2, 256},
                          {9, 32, 4, 256}, {3, 24, 3, 256}, {1, 24, 3, 0x8001}, {9, 8, 1, 0xFFFF}};
    for (const Case& c : cases) {
        STgaHeader header;
        header.bits = 8;
        header.type = c.type;
        header.width = 4;
        header.height = 1;
        header.mapType = 1;
        header.mapLength = c.mapLength;
        header.mapBits = c.mapBits;
        header.idLength = 2;
        // Map sizes range from 256 × 2 = 512 bytes up to 0xFFFF × 1 = 65535 bytes. The palette
        // must hold exactly those bytes, in file order.
        const Bytes map = Sequence(static_cast<size_t>(c.mapLength) * c.entryBytes, 3);
        // Index 255 falls inside every map here: each has at least 256 entries.
        const Bytes indices = {0, 1, 1, 255};
        const Bytes body = c.type == 9 ? Packets(indices, 4, 1, 1) : indices;
        CTgaImage image;
        ReadExact(image, TgaFile(header, Concat(Concat({'i', 'd'}, map), body)));
        EXPECT_EQ(image.Palette(map.size()), map) << "type " << c.type << ", entries of " << c.mapBits;
        EXPECT_EQ(image.Pixels(4), indices) << "type " << c.type << ", entries of " << c.mapBits;
    }
}

TEST(TgaRead, DepthsAndTypesNotReadLeaveDataNull)
{
    struct Case {
        int bits;
        int type;
        const char* message;
    };
    const Case cases[] = {
        {24, 3, "***** CGraflibTga::Read - Unsupported Image Type:3\n"},
        {24, 11, "***** CGraflibTga::Read - Unsupported Image Type:11\n"},
        {24, 1, "***** CGraflibTga::Read - Unsupported Image Type:1\n"},
        {32, 2, ""},
        {32, 10, ""},
        {15, 2, ""},
        {8, 2, ""},
        {16, 3, ""},
        {16, 11, ""},
    };
    for (const Case& c : cases) {
        STgaHeader header;
        header.bits = c.bits;
        header.type = c.type;
        header.width = 2;
        header.height = 2;
        CTgaImage image;
        // Only types 1, 3 and 11 at 24 bits print a message; the other refused combinations stay
        // silent. Either way the header fields are kept and data stays null.
        testing::internal::CaptureStdout();
        ReadExact(image, TgaFile(header, Bytes(64, 0x11)));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(image.data, nullptr) << c.bits << " bits, type " << c.type;
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.bits, c.bits);
    }
}

// Damaged data: no read or write outside the block (ASan watches the exact
// copies), and an image that cannot be filled leaves data null.
TEST(TgaRead, DamagedDataLeavesDataNull)
{
    // Builds a 4×4 24-bit header with one edit applied, so each case differs from a valid file in
    // one field.
    auto with = [](void (*edit)(STgaHeader&)) {
        STgaHeader header;
        header.width = 4;
        header.height = 4;
        edit(header);
        return header;
    };
    const Bytes pixels = Sequence(48);
    const Bytes packets = Packets(pixels, 4, 4, 3);
    const STgaHeader raw = with([](STgaHeader&) {});
    const STgaHeader rle = with([](STgaHeader& s) { s.type = 10; });
    struct Case {
        const char* what;
        Bytes file;
    };
    // The oversized headers test the size arithmetic. 65535 × 65535 × 3 is about 12.9 billion
    // bytes, beyond 32 bits, and 32767 × 32767 × 3 is beyond 2^31. In the run-length cases, 40
    // bytes of 0xFF make ten run packets of 128 pixels, 1280 pixels against the 256 million asked
    // for.
    const Case cases[] = {
        {"raw pixels cut short", TgaFile(raw, Bytes(pixels.begin(), pixels.end() - 1))},
        {"packets cut short", TgaFile(rle, Bytes(packets.begin(), packets.end() - 1))},
        {"packets cut after a header byte", TgaFile(rle, Bytes(packets.begin(), packets.begin() + 1))},
        {"no pixels at all", TgaFile(raw, {})},
        {"width 65532 over 48 bytes", TgaFile(with([](STgaHeader& s) { s.width = 0xFFFC; }), pixels)},
        {"height 32768 over 48 bytes", TgaFile(with([](STgaHeader& s) { s.height = 0x8000; }), pixels)},
        {"65535 x 65535 over 18 bytes", TgaFile(with([](STgaHeader& s) { s.width = s.height = 0xFFFF; }), {})},
        {"32767 x 32767 raw over 48 bytes", TgaFile(with([](STgaHeader& s) { s.width = s.height = 0x7FFF; }), pixels)},
        {"16000 x 16000 run-length over a few packets",
         TgaFile(with([](STgaHeader& s) {
                     s.width = s.height = 16000;
                     s.type = 10;
                 }),
                 Bytes(40, 0xFF))},
        {"32767 x 32767 run-length over a few packets",
         TgaFile(with([](STgaHeader& s) {
                     s.width = s.height = 0x7FFF;
                     s.type = 10;
                 }),
                 Bytes(40, 0xFF))},
        {"ID field past the end", TgaFile(with([](STgaHeader& s) { s.idLength = 200; }), pixels)},
        {"colour map past the end", TgaFile(with([](STgaHeader& s) {
                                                s.mapType = 1;
                                                s.mapLength = 100;
                                                s.mapBits = 24;
                                            }),
                                            pixels)},
        {"colour map of 32769 entries past the end", TgaFile(with([](STgaHeader& s) {
                                                   s.mapType = 1;
                                                   s.mapLength = 0x8001;
                                                   s.mapBits = 24;
                                               }),
                                               pixels)},
    };
    for (const Case& c : cases) {
        CTgaImage image;
        ReadExact(image, c.file);
        EXPECT_EQ(image.data, nullptr) << c.what;
    }
}

TEST(TgaRead, DamagedEightBitMapLeavesPaletteNull)
{
    STgaHeader header;
    header.bits = 8;
    header.type = 1;
    header.width = 2;
    header.height = 2;
    header.mapType = 1;
    header.mapLength = 256;
    header.mapBits = 24;
    CTgaImage image;
    // The 256 × 3 = 768 map bytes do not fit in the 100 bytes given, so neither palette nor pixels
    // are kept.
    ReadExact(image, TgaFile(header, Bytes(100, 1)));
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.data, nullptr);
}

TEST(TgaRead, BlockShorterThanHeaderChangesNothing)
{
    STgaHeader header;
    header.width = 1;
    header.height = 1;
    const Bytes file = TgaFile(header, {1, 2, 3});
    // Lengths up to 17 fall short of the 18-byte header: width and bits keep their zero start.
    for (size_t length : {size_t(0), size_t(1), size_t(17)}) {
        CTgaImage image;
        ReadExact(image, Bytes(file.begin(), file.begin() + length));
        EXPECT_EQ(image.data, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.bits, 0);
    }
    CTgaImage image;
    // A null block of length 0 also reports true.
    EXPECT_TRUE(image.ReadMem(nullptr, 0));
}

class TgaFiles : public ::testing::Test
{
protected:
    // Writes the bytes under name in the temporary directory and returns the full path for Read.
    std::string Put(const std::string& name, const Bytes& bytes)
    {
        WriteWholeFile(mDir.Path(name), bytes);
        return mDir.Path(name);
    }
    CTempDir mDir;
};

TEST_F(TgaFiles, ReadNamedFile)
{
    STgaHeader header;
    header.type = 10;
    header.width = 3;
    header.height = 2;
    header.descriptor = 0;
    const Bytes topLeft = Sequence(18);
    const std::string path =
        Put("a.tga", TgaFile(header, Packets(InFileOrder(topLeft, 3, 2, 3, 0), 3, 2, 3)));
    CTgaImage image;
    EXPECT_TRUE(image.Read(path.c_str(), nullptr));
    EXPECT_EQ(image.Pixels(18), topLeft);

    CTgaImage missing;
    // A missing file makes Read return false and leaves width at 0.
    EXPECT_FALSE(missing.Read(mDir.Path("missing.tga").c_str(), nullptr));
    EXPECT_EQ(missing.data, nullptr);
    EXPECT_EQ(missing.width, 0);

    CTgaImage truncated;
    const Bytes whole = ReadWholeFile(path);
    const std::string cut = Put("cut.tga", Bytes(whole.begin(), whole.end() - 2));
    // A file cut by 2 bytes still opens, so Read returns true, but the pixels cannot be filled and
    // data stays null.
    EXPECT_TRUE(truncated.Read(cut.c_str(), nullptr));
    EXPECT_EQ(truncated.data, nullptr);
}

// An image inside a larger file: read from its offset, its size long, the file
// left open after it.
TEST_F(TgaFiles, ReadWithFileReadInfo)
{
    for (int type : {2, 10}) {
        for (bool ownBuffer : {false, true}) {
            for (int descriptor : {0x20, 0x00}) {
                STgaHeader header;
                header.type = type;
                header.width = 4;
                header.height = 2;
                header.idLength = 3;
                header.descriptor = descriptor;
                const Bytes pixels = Sequence(24, 40);
                // Stored bottom row first, the raw packet of all 8 pixels crosses the row end.
                const Bytes stored = InFileOrder(pixels, 4, 2, 3, descriptor);
                // Stored bottom row first, encoding 8 pixels as one row lets a packet cross the
                // row end.
                Bytes body = Concat({'i', 'd', '!'}, type == 2 ? stored : Packets(stored, 8, 1, 3));
                Bytes image = TgaFile(header, body);
                ASSERT_LE(image.size(), 500u);
                // Padding to 500 bytes with 0x77 puts the end of the image at the size given in
                // SFileReadInfo, not at the end of its data.
                image.resize(500, 0x77);
                Bytes container = Concat(Concat(Bytes(100, 0x99), image), Bytes(50, 0x88));
                const std::string path = Put("container.bin", container);

                CFileIO file;
                ASSERT_TRUE(file.OpenFileRead(path.c_str(), 12));
                unsigned char buffer[24] = {};
                // The image starts 100 bytes into the container and is 500 long; buffer is offered
                // only when ownBuffer is set.
                SFileReadInfo info = {&file, 100, 500, ownBuffer ? buffer : nullptr};
                CTgaImage tga;
                // The destructor skips buffer, which lives on the stack.
                tga.mForeign = buffer;
                EXPECT_TRUE(tga.Read(nullptr, &info));
                EXPECT_EQ(tga.Pixels(24), pixels) << "type " << type << ", descriptor " << descriptor;
                // Run-length data goes into the given buffer; raw data always gets its own.
                EXPECT_EQ(tga.data == buffer, ownBuffer && type == 10);
                EXPECT_TRUE(file.mOpenRead);
                // 100 + 500 = 600: the read leaves the position at the image's end, not at the end
                // of the pixels, and the file open.
                EXPECT_EQ(file.GetReadPos(), 600);
                file.CloseFile();
            }
        }
    }
}

TEST_F(TgaFiles, WriteRawHeaderAndPixels)
{
    CTgaImage image;
    image.width = 2;
    image.height = 2;
    image.bits = 24;
    image.data = new unsigned char[12];
    const Bytes pixels = Sequence(12);
    std::memcpy(image.data, pixels.data(), 12);
    const std::string path = mDir.Path("raw.tga");
    testing::internal::CaptureStdout();
    // 18 header bytes plus 2 × 2 × 3 = 12 pixel bytes give 30.
    EXPECT_EQ(image.Write(path.c_str(), false, nullptr), 30);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CGraflibTga::Write " + path + "\n");
    // Type 2 at byte 2, width and height 2 at bytes 12 and 14, 24 bits (0x18) and descriptor 0x20,
    // top row first.
    const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0x18, 0x20};
    EXPECT_EQ(ReadWholeFile(path), Concat(header, pixels));
}

TEST_F(TgaFiles, WriteColourMappedImage)
{
    CTgaImage image;
    image.width = 4;
    image.height = 1;
    image.bits = 8;
    image.data = new unsigned char[4]{0, 1, 2, 3};
    image.palette = new unsigned char[768];
    const Bytes map = Sequence(768);
    std::memcpy(image.palette, map.data(), 768);
    const std::string path = mDir.Path("mapped.tga");
    testing::internal::CaptureStdout();
    // 22 counts the header and the 4 indices only, while the file is 790 bytes: 18 + 768 map bytes
    // + 4.
    EXPECT_EQ(image.Write(path.c_str(), false, nullptr), 22);
    testing::internal::GetCapturedStdout();
    const Bytes file = ReadWholeFile(path);
    ASSERT_EQ(file.size(), 790u);
    EXPECT_EQ(file[1], 1);
    EXPECT_EQ(file[2], 1);
    EXPECT_EQ(file[5], 0);
    // The map length, 256, is stored low byte first as 0 then 1.
    EXPECT_EQ(file[6], 1);
    EXPECT_EQ(file[7], 0x18);
    EXPECT_EQ(file[16], 8);
    EXPECT_EQ(file[17], 0x20);
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 786), map);
    EXPECT_EQ(Bytes(file.begin() + 786, file.end()), Bytes({0, 1, 2, 3}));

    // Written run-length, read back: type 9, the same map and indices.
    const std::string rlePath = mDir.Path("mapped-rle.tga");
    testing::internal::CaptureStdout();
    const int written = image.Write(rlePath.c_str(), true, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadWholeFile(rlePath)[2], 9);
    // Here too the returned count leaves out the 768 map bytes.
    EXPECT_EQ(static_cast<size_t>(written) + 768, ReadWholeFile(rlePath).size());
    CTgaImage back;
    EXPECT_TRUE(back.Read(rlePath.c_str(), nullptr));
    EXPECT_EQ(back.Palette(768), map);
    EXPECT_EQ(back.Pixels(4), Bytes({0, 1, 2, 3}));
}

// Write puts out 256 map entries of 3 bytes whatever map was read: a shorter map
// (here 5 entries, or 256 of 2 bytes) must not make it read past the palette.
TEST_F(TgaFiles, ShortColourMapReadThenWrittenStaysInsideThePalette)
{
    struct Case {
        int mapLength;
        int mapBits;
        size_t mapBytes;
    };
    const Case cases[] = {{5, 24, 15}, {256, 16, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mapLength) + " entries of " + std::to_string(c.mapBits) + " bits");
        STgaHeader header;
        header.bits = 8;
        header.type = 1;
        header.width = 4;
        header.height = 1;
        header.mapType = 1;
        header.mapLength = c.mapLength;
        header.mapBits = c.mapBits;
        const Bytes map = Sequence(c.mapBytes, 7);
        CTgaImage image;
        ReadExact(image, TgaFile(header, Concat(map, {0, 1, 2, 3})));
        // A read 5-entry map is 15 bytes, and a 256-entry 16-bit map is 512.
        ASSERT_NE(image.palette, nullptr);
        const std::string path = mDir.Path("short-map.tga");
        testing::internal::CaptureStdout();
        EXPECT_EQ(image.Write(path.c_str(), false, nullptr), 22);
        testing::internal::GetCapturedStdout();
        const Bytes file = ReadWholeFile(path);
        ASSERT_EQ(file.size(), 790u);
        Bytes expected(768, 0);
        std::copy(map.begin(), map.begin() + std::min<size_t>(map.size(), 768), expected.begin());
        EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 786), expected) << "the map the file held, then zeros";
    }
}

TEST_F(TgaFiles, WriteRunLengthTypesAndSizes)
{
    struct Case {
        int bits;
        bool rle;
        int type;
    };
    // 8-bit images are written as grey types 3 and 11; 16 and 24 bits as true-colour types 2 and
    // 10.
    const Case cases[] = {{8, false, 3}, {8, true, 11}, {16, false, 2}, {16, true, 10}, {24, false, 2}, {24, true, 10}};
    for (const Case& c : cases) {
        const int s = c.bits / 8;
        CTgaImage image;
        image.width = 5;
        image.height = 3;
        image.bits = c.bits;
        Bytes pixels(15 * s, 9);
        // Byte 4 breaks the run of 9s: pixel 4 at 8 bits, the low byte of pixel 2 at 16, the
        // middle byte of pixel 1 at 24.
        pixels[4] = 1;
        image.data = new unsigned char[pixels.size()];
        std::memcpy(image.data, pixels.data(), pixels.size());
        const std::string path = mDir.Path("w.tga");
        testing::internal::CaptureStdout();
        const int written = image.Write(path.c_str(), c.rle, nullptr);
        testing::internal::GetCapturedStdout();
        const Bytes file = ReadWholeFile(path);
        ASSERT_EQ(static_cast<size_t>(written), file.size());
        EXPECT_EQ(file[2], c.type);
        if (c.rle) {
            // Packets given width 5 and height 3, so the written packets must stay within rows.
            EXPECT_EQ(Bytes(file.begin() + 18, file.end()), Packets(pixels, 5, 3, s)) << c.bits;
        }
        CTgaImage back;
        EXPECT_TRUE(back.Read(path.c_str(), nullptr));
        EXPECT_EQ(back.Pixels(pixels.size()), pixels) << c.bits << " bits, rle " << c.rle;
    }
}

TEST_F(TgaFiles, WriteIntoOpenStreamKeepsItOpen)
{
    CTgaImage image;
    image.width = 1;
    image.height = 1;
    image.bits = 24;
    image.data = new unsigned char[3]{1, 2, 3};
    CFileIO out;
    const std::string path = mDir.Path("stream.bin");
    ASSERT_TRUE(out.OpenFileWrite(path.c_str(), 4));
    out.WriteString("xy");
    testing::internal::CaptureStdout();
    // 18 header bytes plus 3 pixel bytes. The name is only printed: the data goes into out after
    // its "xy".
    EXPECT_EQ(image.Write("ignored", false, &out), 21);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CGraflibTga::Write ignored\n");
    EXPECT_TRUE(out.mOpenWrite);
    out.CloseFile();
    EXPECT_EQ(ReadWholeFile(path).size(), 2u + 21u);
    // No file is created under the name passed.
    EXPECT_FALSE(std::ifstream(mDir.Path("ignored")).good());
}

// Write puts out widths and heights up to 65535: they read back as written.
TEST_F(TgaFiles, SizesAbove32767ReadBack)
{
    const std::pair<int, int> sizes[] = {{40000, 2}, {2, 40000}, {65535, 1}};
    for (const auto& size : sizes) {
        for (bool rle : {false, true}) {
            SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second) + (rle ? ", rle" : ""));
            CTgaImage image;
            image.width = size.first;
            image.height = size.second;
            image.bits = 8;
            // 40000 and 65535 exceed 32767, so width and height must be read back as unsigned
            // 16-bit values.
            const Bytes pixels = Sequence(static_cast<size_t>(size.first) * size.second);
            image.data = new unsigned char[pixels.size()];
            std::copy(pixels.begin(), pixels.end(), image.data);
            const std::string path = mDir.Path("big.tga");
            testing::internal::CaptureStdout();
            ASSERT_GT(image.Write(path.c_str(), rle, nullptr), 18);
            testing::internal::GetCapturedStdout();
            CTgaImage back;
            EXPECT_TRUE(back.Read(path.c_str(), nullptr));
            EXPECT_EQ(back.width, size.first);
            EXPECT_EQ(back.height, size.second);
            EXPECT_EQ(back.Pixels(pixels.size()), pixels);
        }
    }
    // Stored bottom row first, as other programs write it.
    STgaHeader header;
    header.bits = 8;
    header.type = 3;
    header.width = 40000;
    header.height = 2;
    header.descriptor = 0;
    const Bytes top = Sequence(40000, 1);
    const Bytes bottom = Sequence(40000, 9);
    CTgaImage image;
    ReadExact(image, TgaFile(header, Concat(bottom, top)));
    EXPECT_EQ(image.width, 40000);
    // The two 40000-byte rows swap into top-first order.
    EXPECT_EQ(image.Pixels(80000), Concat(top, bottom));
}

// A write that fails gives 0. Small writes are only buffered, so on a full
// device the loss shows when Write closes its file.
TEST_F(TgaFiles, WriteToFullDeviceGivesZero)
{
    if (!std::ifstream("/dev/full").good())
        GTEST_SKIP() << "no /dev/full";
    CTgaImage image;
    image.width = 2;
    image.height = 2;
    image.bits = 24;
    image.data = new unsigned char[12]();
    for (bool rle : {false, true}) {
        testing::internal::CaptureStdout();
        const int written = image.Write("/dev/full", rle, nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(written, 0) << "rle " << rle;
    }

    // A stream handed in stays open, but a write into it that fails gives 0
    // too: pixels larger than the stream's buffer go out at once (no two
    // neighbours equal, so that run-length data is as large).
    CTgaImage large;
    large.width = 100;
    large.height = 100;
    large.bits = 24;
    large.data = new unsigned char[30000];
    const Bytes pixels = Sequence(30000);
    std::copy(pixels.begin(), pixels.end(), large.data);
    for (bool rle : {false, true}) {
        CFileIO out;
        ASSERT_TRUE(out.OpenFileWrite("/dev/full", 4));
        testing::internal::CaptureStdout();
        const int written = large.Write("given", rle, &out);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(written, 0) << "rle " << rle;
        EXPECT_TRUE(out.mOpenWrite);
        // CloseFile reports the failure too.
        EXPECT_FALSE(out.CloseFile());
    }
}

// Raw data goes out from the pixels themselves, so a raw image of 1 GiB or
// more (up to what the int result holds) is written; run-length data would
// need a buffer of twice the pixels, and such images are refused. The pixels
// are never touched: /dev/null does not read them.
TEST_F(TgaFiles, RawImagesOfOneGibibyteAreWritten)
{
    CTgaImage image;
    image.width = 32768;
    image.height = 32768;
    image.bits = 8;
    image.data = new unsigned char[size_t(1) << 30];
    testing::internal::CaptureStdout();
    const int raw = image.Write("/dev/null", false, nullptr);
    const int packed = image.Write("/dev/null", true, nullptr);
    testing::internal::GetCapturedStdout();
    // 18 + 32768 × 32768 = 1,073,741,842, below the int limit of 2,147,483,647.
    EXPECT_EQ(raw, (1 << 30) + 18);
    EXPECT_EQ(packed, 0);
}

TEST_F(TgaFiles, WriteRefusals)
{
    CTgaImage image;
    image.width = 2;
    image.height = 1;
    image.bits = 24;
    // 8 bytes rather than 6, so the 32-bit case, 2 × 4 bytes, still lies within data.
    image.data = new unsigned char[8]();
    testing::internal::CaptureStdout();
    const std::string unwritable = mDir.Path("no/such/dir.tga");
    EXPECT_EQ(image.Write(unwritable.c_str(), false, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CGraflibTga::Write " + unwritable + "\n");

    // Depths without an encoder are refused whole, raw and run-length alike.
    for (int bits : {32, 15, 0}) {
        for (bool rle : {false, true}) {
            image.bits = bits;
            const std::string path = mDir.Path("deep.tga");
            testing::internal::CaptureStdout();
            // The message is printed before the refusal, yet no file is left behind.
            EXPECT_EQ(image.Write(path.c_str(), rle, nullptr), 0);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "CGraflibTga::Write " + path + "\n");
            EXPECT_FALSE(std::ifstream(path).good());
        }
    }
}

TEST(TgaLines, LineWiseAccessIsNotOffered)
{
    CTgaImage image;
    unsigned char row[16] = {};
    EXPECT_FALSE(image.OpenReadLine("x.tga"));
    EXPECT_FALSE(image.ReadLine(row));
    EXPECT_FALSE(image.OpenWriteLine("x.tga"));
    image.WriteLine(row);
    image.CloseReadLine();
    image.CloseWriteLine();
    // None of the line calls allocates pixels.
    EXPECT_EQ(image.data, nullptr);
}

} // namespace
