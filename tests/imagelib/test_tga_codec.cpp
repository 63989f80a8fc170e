#include "CGraflibTga.h"
#include "CGuardedBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Compress of 1-byte pixels, into a buffer of the size the encoder may need.
Bytes Encode1(const Bytes& pixels, int width, int height, int skip = 0)
{
    Bytes out(2 * pixels.size() + 1, 0xEE);
    int n = CTgaKompressor<unsigned char>().Compress(const_cast<unsigned char*>(pixels.data()), out.data(), width,
                                                     height, skip);
    EXPECT_GE(n, 0);
    EXPECT_EQ(out[n], 0xEE) << "wrote past the bytes it reported";
    out.resize(n);
    return out;
}

Bytes Decode1(const Bytes& packets, unsigned int count)
{
    Bytes packetsCopy = packets;
    unsigned char* out = CTgaKompressor<unsigned char>().Decompress(packetsCopy.data(), nullptr, count,
                                                                     packetsCopy.size());
    if (!out)
        return Bytes();
    Bytes result(out, out + count);
    delete[] out;
    return result;
}

TEST(TgaCodec, HeadersDecodeToTheirPixelCounts)
{
    struct Case {
        Bytes packets;
        Bytes expected;
    };
    Bytes raw128 = {0x7F};
    Bytes expected128;
    for (int i = 0; i < 128; ++i) {
        raw128.push_back(static_cast<unsigned char>(i));
        expected128.push_back(static_cast<unsigned char>(i));
    }
    const Case cases[] = {
        {{0x00, 0x41}, {0x41}},
        {raw128, expected128},
        {{0x80, 0x42}, {0x42}},
        {{0xFF, 0x43}, Bytes(128, 0x43)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode1(c.packets, static_cast<unsigned int>(c.expected.size())), c.expected);
}

TEST(TgaCodec, DecoderKnowsNoRows)
{
    // Six copies of A, then B C: a width of 4 gives the rows A A A A and A A B C.
    const Bytes packets = {0x85, 'A', 0x01, 'B', 'C'};
    EXPECT_EQ(Decode1(packets, 8), Bytes({'A', 'A', 'A', 'A', 'A', 'A', 'B', 'C'}));
}

TEST(TgaCodec, DecodeOfNothing)
{
    unsigned char packet = 0x80;
    unsigned char* out = CTgaKompressor<CPixel24>().Decompress(&packet, nullptr, 0, 0);
    ASSERT_NE(out, nullptr);
    delete[] out;
    unsigned char untouched[3] = {7, 7, 7};
    EXPECT_EQ(CTgaKompressor<CPixel24>().Decompress(&packet, untouched, 0, 1), untouched);
    EXPECT_EQ(untouched[0], 7);
}

TEST(TgaCodec, DecodeIntoCallersBuffer)
{
    unsigned char packets[] = {0x81, 1, 2, 0x00, 3, 4};
    unsigned short out[4] = {0, 0, 0, 0xBEEF};
    EXPECT_EQ(CTgaKompressor<unsigned short>().Decompress(packets, out, 3, sizeof packets),
              reinterpret_cast<unsigned char*>(out));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(out);
    EXPECT_EQ(Bytes(bytes, bytes + 6), Bytes({1, 2, 1, 2, 3, 4}));
    EXPECT_EQ(out[3], 0xBEEF);
}

// Packet streams that end early: the decoder reads no byte past the stream's
// length (the copies below are exactly that long, so ASan sees any overrun)
// and reports that the image is not whole.
TEST(TgaCodec, PacketsEndingEarlyGiveNull)
{
    const Bytes cases[] = {
        {},                       // nothing at all
        {0x81},                   // a run without its pixel
        {0x81, 1, 2},             // a run pixel cut short
        {0x03, 1, 2, 3, 4, 5},    // a raw packet of 2 pixels of 3 bytes, cut inside the second
        {0x80, 1, 2, 3},          // one pixel of the two asked for
    };
    for (const Bytes& c : cases) {
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.empty() ? 1 : c.size()]);
        if (!c.empty())
            std::memcpy(exact.get(), c.data(), c.size());
        EXPECT_EQ(CTgaKompressor<CPixel24>().Decompress(exact.get(), nullptr, 2, c.size()), nullptr);
        unsigned char given[6];
        EXPECT_EQ(CTgaKompressor<CPixel24>().Decompress(exact.get(), given, 2, c.size()), nullptr);
    }
}

TEST(TgaCodec, PacketReachingPastCountIsCut)
{
    // 128 copies asked to fill 3 pixels; a raw packet of 4 pixels filling 2.
    unsigned char run[] = {0xFF, 9};
    unsigned char out[4] = {0, 0, 0, 0x55};
    EXPECT_NE(CTgaKompressor<unsigned char>().Decompress(run, out, 3, sizeof run), nullptr);
    EXPECT_EQ(Bytes(out, out + 4), Bytes({9, 9, 9, 0x55}));

    unsigned char raw[] = {0x03, 1, 2, 3, 4};
    unsigned char out2[3] = {0, 0, 0x55};
    EXPECT_NE(CTgaKompressor<unsigned char>().Decompress(raw, out2, 2, sizeof raw), nullptr);
    EXPECT_EQ(Bytes(out2, out2 + 3), Bytes({1, 2, 0x55}));
    // A raw packet whose tail beyond count is missing from the stream still fills count.
    unsigned char rawCut[] = {0x03, 1, 2};
    EXPECT_NE(CTgaKompressor<unsigned char>().Decompress(rawCut, out2, 2, sizeof rawCut), nullptr);
}

TEST(TgaCodec, EncodesPacketsWithinRows)
{
    struct Case {
        const char* what;
        Bytes pixels;
        int width;
        int height;
        int skip;
        Bytes packets;
    };
    const Case cases[] = {
        {"raw run raw", {0x41, 0x42, 0x42, 0x43}, 4, 1, 0, {0x00, 0x41, 0x81, 0x42, 0x00, 0x43}},
        {"runs stop at row ends", {7, 7, 7, 7}, 2, 2, 0, {0x81, 7, 0x81, 7}},
        {"last pixel not compared with next row", {'A', 'B', 'C', 'C', 'D', 'E'}, 3, 2, 0,
         {0x02, 'A', 'B', 'C', 0x02, 'C', 'D', 'E'}},
        {"run then lone pixel", {'A', 'A', 'B'}, 3, 1, 0, {0x81, 'A', 0x00, 'B'}},
        {"skip pixels are not encoded", {'P', 'Q', 'X', 'R', 'S'}, 2, 2, 1, {0x01, 'P', 'Q', 0x01, 'R', 'S'}},
        {"height 0", {1, 2}, 2, 0, 0, {}},
        {"negative height", {1, 2}, 2, -1, 0, {}},
        {"width 0", {1, 2}, 0, 2, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode1(c.pixels, c.width, c.height, c.skip), c.packets) << c.what;
}

TEST(TgaCodec, LongRowsSplitAt127Pixels)
{
    EXPECT_EQ(Encode1(Bytes(300, 5), 300, 1), Bytes({0xFE, 5, 0xFE, 5, 0xAD, 5}));

    Bytes distinct(300);
    for (int i = 0; i < 300; ++i)
        distinct[i] = static_cast<unsigned char>(i);
    Bytes packets = Encode1(distinct, 300, 1);
    ASSERT_EQ(packets.size(), 303u);
    EXPECT_EQ(packets[0], 0x7E);
    EXPECT_EQ(packets[128], 0x7E);
    EXPECT_EQ(packets[256], 0x2D);
    EXPECT_EQ(Decode1(packets, 300), distinct);
}

// Encoding then decoding gives the rows back for every pixel size, and the
// encoder never writes the headers 0x7F, 0x80 or 0xFF.
template <class T>
void RoundTrip(int width, int height, unsigned seed)
{
    const size_t size = sizeof(T);
    std::mt19937 random(seed);
    Bytes pixels(static_cast<size_t>(width) * height * size);
    for (size_t i = 0; i < pixels.size(); i += size) {
        // Few distinct values, so runs of every length appear; each byte
        // drawn alone, so neighbours that differ in one byte only appear too.
        bool repeat = i >= size && random() % 4 != 0;
        for (size_t b = 0; b < size; ++b)
            pixels[i + b] = repeat ? pixels[i - size + b] : static_cast<unsigned char>(random() % 2);
    }
    Bytes packets((1 + size) * width * height);
    CTgaKompressor<T> codec;
    const int n = codec.Compress(pixels.data(), packets.data(), width, height, 0);
    ASSERT_GT(n, 0);
    for (size_t at = 0; at < static_cast<size_t>(n);) {
        const unsigned char header = packets[at];
        ASSERT_TRUE(header != 0x7F && header != 0x80 && header != 0xFF) << int(header);
        at += 1 + (header & 0x80 ? size : ((header & 0x7F) + 1) * size);
    }
    unsigned char* decoded = codec.Decompress(packets.data(), nullptr, width * height, n);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(Bytes(decoded, decoded + pixels.size()), pixels);
    delete[] decoded;
}

TEST(TgaCodec, RoundTripEveryPixelSize)
{
    RoundTrip<unsigned char>(301, 7, 1);
    RoundTrip<unsigned short>(130, 9, 2);
    RoundTrip<CPixel24>(257, 5, 3);
    RoundTrip<CPixel24>(1, 1, 4);
}

// Long streams of the widest packets, decoded into buffers of exactly count
// pixels from packets of exactly their length: ASan sees any wide copy that
// reaches past either.
template <class T>
void WidestPackets(unsigned seed)
{
    const size_t size = sizeof(T);
    std::mt19937 random(seed);
    Bytes packets;
    Bytes expected;
    for (int i = 0; i < 40; ++i) {
        const int kind = random() % 4;
        const int n = kind < 2 ? 128 : 1 + random() % 128;
        const bool run = kind % 2 == 0;
        packets.push_back(static_cast<unsigned char>((run ? 0x80 : 0x00) | (n - 1)));
        Bytes pixel(size);
        for (int p = 0; p < (run ? 1 : n); ++p) {
            for (unsigned char& b : pixel)
                b = static_cast<unsigned char>(random());
            packets.insert(packets.end(), pixel.begin(), pixel.end());
            for (int k = 0; k < (run ? n : 1); ++k)
                expected.insert(expected.end(), pixel.begin(), pixel.end());
        }
    }
    const unsigned int count = static_cast<unsigned int>(expected.size() / size);
    std::unique_ptr<unsigned char[]> exact(new unsigned char[packets.size()]);
    std::memcpy(exact.get(), packets.data(), packets.size());
    std::unique_ptr<unsigned char[]> given(new unsigned char[expected.size()]);
    CTgaKompressor<T> codec;
    ASSERT_NE(codec.Decompress(exact.get(), given.get(), count, packets.size()), nullptr);
    EXPECT_EQ(Bytes(given.get(), given.get() + expected.size()), expected) << size << "-byte pixels";
    unsigned char* fresh = codec.Decompress(exact.get(), nullptr, count, packets.size());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Bytes(fresh, fresh + expected.size()), expected) << size << "-byte pixels";
    delete[] fresh;
    // One byte short of the last packet: null, and still no read past the stream.
    EXPECT_EQ(codec.Decompress(exact.get(), given.get(), count, packets.size() - 1), nullptr);
    // Without a length the stream's end is where the packets for count end.
    CGuardedBytes guarded(packets);
    std::fill(given.get(), given.get() + expected.size(), 0);
    ASSERT_NE(codec.Decompress(guarded.Get(), given.get(), count), nullptr);
    EXPECT_EQ(Bytes(given.get(), given.get() + expected.size()), expected) << size << "-byte pixels";
}

// A plain decoder to check against: one pixel at a time. consumed gets the
// bytes of the packets that make the count pixels.
Bytes PlainDecode(const Bytes& packets, size_t size, size_t count, size_t& consumed)
{
    Bytes out;
    consumed = 0;
    for (size_t at = 0; out.size() < count * size;) {
        const unsigned char header = packets.at(at);
        const bool run = (header & 0x80) != 0;
        const size_t n = (header & 0x7F) + 1;
        for (size_t i = 0; i < n && out.size() < count * size; ++i) {
            const size_t from = at + 1 + (run ? 0 : i * size);
            out.insert(out.end(), packets.begin() + from, packets.begin() + from + size);
            consumed = std::max(consumed, from + size);
        }
        at += 1 + (run ? 1 : n) * size;
    }
    return out;
}

// Packets for at least count pixels: short ones (as noisy pictures give) and
// long ones, runs and raw stretches at random. The last may reach past count.
Bytes RandomPackets(std::mt19937& random, size_t size, size_t count)
{
    Bytes packets;
    for (size_t pixels = 0; pixels < count;) {
        const bool run = random() % 2 == 0;
        const size_t n = random() % 3 == 0 ? 125 + random() % 4 : 1 + random() % 4;
        packets.push_back(static_cast<unsigned char>((run ? 0x80 : 0x00) | (n - 1)));
        for (size_t i = 0; i < (run ? 1 : n) * size; ++i)
            packets.push_back(static_cast<unsigned char>(random()));
        pixels += n;
    }
    return packets;
}

Bytes ReverseRows(const Bytes& pixels, size_t rowBytes)
{
    Bytes out;
    for (size_t row = pixels.size() / rowBytes; row-- > 0;)
        out.insert(out.end(), pixels.begin() + row * rowBytes, pixels.begin() + (row + 1) * rowBytes);
    return out;
}

// The form without a length, given the packets for count pixels and not a
// byte more, at the end of readable memory: it must read none past them.
template <class T>
void DecodeWithoutLength(const std::vector<std::pair<int, int>>& layout, unsigned int count)
{
    const size_t size = sizeof(T);
    std::mt19937 random(count);
    Bytes packets;
    // Each entry: a header byte and the pixels stored after it.
    for (const auto& packet : layout) {
        packets.push_back(static_cast<unsigned char>(packet.first));
        for (int i = 0; i < packet.second * static_cast<int>(size); ++i)
            packets.push_back(static_cast<unsigned char>(random()));
    }
    Bytes padded = packets;
    padded.resize(packets.size() + 128 * size, 0);
    size_t consumed = 0;
    const Bytes expected = PlainDecode(padded, size, count, consumed);
    ASSERT_EQ(consumed, packets.size()) << "the layout holds more than the packets for count pixels";

    CGuardedBytes source(packets);
    CGuardedBytes given(expected.size());
    CTgaKompressor<T> codec;
    ASSERT_EQ(codec.Decompress(source.Get(), given.Get(), count), given.Get());
    EXPECT_EQ(Bytes(given.Get(), given.Get() + expected.size()), expected);
    unsigned char* fresh = codec.Decompress(source.Get(), nullptr, count);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Bytes(fresh, fresh + expected.size()), expected);
    delete[] fresh;
}

TEST(TgaCodec, DecodeWithoutLengthReadsOnlyThePacketsForCount)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> layout;
        unsigned int count;
    };
    const Case cases[] = {
        {"raw 113, run 31", {{112, 113}, {0x80 | 30, 1}}, 144},
        {"runs of 128, then raw 128", {{0xFF, 1}, {0xFF, 1}, {0xFF, 1}, {0x7F, 128}}, 512},
        {"raw 128 twice, then run 2", {{0x7F, 128}, {0x7F, 128}, {0x81, 1}}, 258},
        {"one raw pixel", {{0x00, 1}}, 1},
        // The last raw packet says 10 pixels; count needs 4 of them, and only those are there.
        {"raw 128, then 4 of a raw 10", {{0x7F, 128}, {0x09, 4}}, 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodeWithoutLength<unsigned char>(c.layout, c.count);
        DecodeWithoutLength<unsigned short>(c.layout, c.count);
        DecodeWithoutLength<CPixel24>(c.layout, c.count);
    }
}

// Rows decoded in one pass, stored top down or bottom up, with packets that
// cross row ends (runs and raw stretches, short and long, split at the end
// of the row). Source and destination end at inaccessible pages.
template <class T>
void DecodeRows(size_t width, size_t rows, bool bottomUp, unsigned seed)
{
    const size_t size = sizeof(T);
    const size_t count = width * rows;
    std::mt19937 random(seed);
    const Bytes packets = RandomPackets(random, size, count);
    size_t consumed = 0;
    Bytes expected = PlainDecode(packets, size, count, consumed);
    if (bottomUp)
        expected = ReverseRows(expected, width * size);

    CGuardedBytes source(Bytes(packets.begin(), packets.begin() + consumed));
    CGuardedBytes pixels(expected.size());
    CTgaKompressor<T> codec;
    ASSERT_TRUE(codec.DecompressRows(source.Get(), consumed, pixels.Get(), width, rows, bottomUp));
    EXPECT_EQ(Bytes(pixels.Get(), pixels.Get() + expected.size()), expected);

    // One byte short of what the pixels need: false, and no read past it.
    CGuardedBytes shorter(Bytes(packets.begin(), packets.begin() + consumed - 1));
    EXPECT_FALSE(codec.DecompressRows(shorter.Get(), consumed - 1, pixels.Get(), width, rows, bottomUp));
}

TEST(TgaCodec, RowsDecodedInOnePassTopDownOrBottomUp)
{
    const std::pair<size_t, size_t> sizes[] = {{1, 40},  {2, 33},  {5, 30},  {7, 20},
                                               {16, 9}, {130, 6}, {300, 5}, {1000, 3}};
    unsigned seed = 1;
    for (const auto& s : sizes) {
        for (bool bottomUp : {true, false}) {
            SCOPED_TRACE(std::to_string(s.first) + " x " + std::to_string(s.second) + (bottomUp ? " bottom up" : ""));
            DecodeRows<unsigned char>(s.first, s.second, bottomUp, seed++);
            DecodeRows<unsigned short>(s.first, s.second, bottomUp, seed++);
            DecodeRows<CPixel24>(s.first, s.second, bottomUp, seed++);
        }
    }
}

TEST(TgaCodec, WidestPacketsDecodeWithinBuffers)
{
    WidestPackets<unsigned char>(7);
    WidestPackets<unsigned short>(8);
    WidestPackets<CPixel24>(9);
}

TEST(TgaCodec, EncoderUsedThroughItsBase)
{
    std::unique_ptr<CTgaKompbase> encoder(new CTgaKompressor<unsigned short>);
    unsigned short pixels[3] = {0x0102, 0x0102, 0x0304};
    unsigned char out[9];
    ASSERT_EQ(encoder->Compress(pixels, out, 3, 1, 0), 6);
    unsigned char expected[6] = {0x81, 0, 0, 0x00, 0, 0};
    std::memcpy(expected + 1, &pixels[0], 2);
    std::memcpy(expected + 4, &pixels[2], 2);
    EXPECT_EQ(Bytes(out, out + 6), Bytes(expected, expected + 6));
}

} // namespace
