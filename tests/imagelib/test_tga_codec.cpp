#include "CGraflibTga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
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
        // Few distinct values, so runs of every length appear.
        unsigned char v = static_cast<unsigned char>(random() % 3);
        bool repeat = i >= size && random() % 4 != 0;
        for (size_t b = 0; b < size; ++b)
            pixels[i + b] = repeat ? pixels[i - size + b] : static_cast<unsigned char>(v + b);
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
