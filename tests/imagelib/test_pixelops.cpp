/*
 * Exercises CGraflib's pixel operations (red/blue swap, grey scale, merging an alpha plane,
 * vertical flip and 2×2 down-scaling) and the CPixel24 helpers, all in memory. CTestImage sets the
 * inherited width, height, bits and data fields directly and stubs out every file hook. Each test
 * builds an image from a byte list, calls one operation and compares bytes through Pixels or data.
 * Single-pixel images at other depths check that depth-specific operations leave them alone.
 */
#include "CGraflib.h"
#include "CPixel24.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The pixel operations on a plain image with no file format behind it.
class CTestImage : public CGraflib
{
public:
    // Takes bits as given: the byte list need not match width × height × bits / 8. A 1×1 image at
    // 8 bits may carry four bytes, and a down-scale image may carry none.
    CTestImage(int w, int h, int b, std::vector<unsigned char> pixels)
    {
        width = w;
        height = h;
        bits = b;
        // One byte more than the list, so new[] never gets size 0 and data is a real block even
        // when the list is empty.
        data = new unsigned char[pixels.size() + 1];
        if (!pixels.empty())
            std::memcpy(data, pixels.data(), pixels.size());
        mSize = pixels.size();
    }
    // Frees whatever data points at, so a test that replaces data must leave it null or another
    // new[] block.
    ~CTestImage() override { delete[] data; }
    // Copies mSize bytes, the count the image was built with, even after bits has changed. The
    // tests that grow pixels from 24 to 32 bits read data directly to see all eight bytes.
    std::vector<unsigned char> Pixels() const { return std::vector<unsigned char>(data, data + mSize); }

    // Every file hook fails or does nothing, so the operations below run on memory alone.
    bool Read(const char*, SFileReadInfo*) override { return false; }
    int Write(const char*, bool, CFileIO*) override { return 0; }
    bool OpenReadLine(const char*) override { return false; }
    bool ReadLine(void*) override { return false; }
    void CloseReadLine() override {}
    bool OpenWriteLine(const char*) override { return false; }
    void WriteLine(void*) override {}
    void CloseWriteLine() override {}

    size_t mSize;
};

using Bytes = std::vector<unsigned char>;

// Images of two rows, so that an operation that stops after the first row shows.
TEST(PixelOps, SwapRedBlueOnly24Bit)
{
    // Each pixel in both rows has its first and third bytes exchanged: 1 2 3 becomes 3 2 1, and 10
    // 11 12 becomes 12 11 10.
    CTestImage rgb(2, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    rgb.SwapRedBlue();
    EXPECT_EQ(rgb.Pixels(), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    for (int bits : {8, 16, 32}) {
        CTestImage other(1, 1, bits, {1, 2, 3, 4});
        other.SwapRedBlue();
        EXPECT_EQ(other.Pixels(), (Bytes{1, 2, 3, 4})) << bits;
    }
}

TEST(PixelOps, GreyScaleDropsTheFraction)
{
    // The expected bytes are each pixel's truncated plain mean, written to all three bytes. (10 +
    // 20 + 31) / 3 = 20.33 gives 20, (0 + 0 + 2) / 3 gives 0, and (9 + 0 + 0) / 3 in the second
    // row gives 3.
    CTestImage image(2, 2, 24, {10, 20, 31, 255, 255, 255, 0, 0, 2, 9, 0, 0});
    image.GreyScale24bit();
    EXPECT_EQ(image.Pixels(), (Bytes{20, 20, 20, 255, 255, 255, 0, 0, 0, 3, 3, 3}));
    for (int bits : {8, 16, 32}) {
        CTestImage other(1, 1, bits, {10, 20, 31, 40});
        other.GreyScale24bit();
        EXPECT_EQ(other.Pixels(), (Bytes{10, 20, 31, 40})) << bits;
    }
}

TEST(PixelOps, InterleaveAlphaRefusals)
{
    CTestImage colour(2, 1, 24, {1, 2, 3, 4, 5, 6});
    CTestImage deepAlpha(2, 1, 24, {7, 8, 9, 7, 8, 9});
    CTestImage wideAlpha(3, 1, 8, {7, 8, 9});
    CTestImage tallAlpha(2, 2, 8, {7, 8, 9, 10});
    // The alpha image must be 8 bits deep and exactly as wide and tall as the colour image. A
    // 24-bit alpha, a width of 3 and a height of 2 are each refused, and the colour image keeps 24
    // bits and its bytes.
    EXPECT_FALSE(colour.InterleaveAlpha(&deepAlpha));
    EXPECT_FALSE(colour.InterleaveAlpha(&wideAlpha));
    EXPECT_FALSE(colour.InterleaveAlpha(&tallAlpha));
    EXPECT_EQ(colour.bits, 24);
    EXPECT_EQ(colour.Pixels(), (Bytes{1, 2, 3, 4, 5, 6}));

    CTestImage sixteen(2, 1, 16, {1, 2, 3, 4});
    CTestImage alpha(2, 1, 8, {7, 8});
    // A 16-bit colour image is refused even though its alpha matches in size and depth.
    EXPECT_FALSE(sixteen.InterleaveAlpha(&alpha));
}

TEST(PixelOps, InterleaveAlphaMerges)
{
    CTestImage colour(2, 1, 24, {1, 2, 3, 4, 5, 6});
    CTestImage alpha(2, 1, 8, {7, 8});
    // Each 3-byte pixel gains its alpha as a fourth byte, so 1 2 3 with alpha 7 becomes 1 2 3 7.
    ASSERT_TRUE(colour.InterleaveAlpha(&alpha));
    EXPECT_EQ(colour.bits, 32);
    EXPECT_EQ(Bytes(colour.data, colour.data + 8), (Bytes{1, 2, 3, 7, 4, 5, 6, 8}));
    EXPECT_EQ(alpha.Pixels(), (Bytes{7, 8}));

    // Every row takes its alpha bytes, in both forms.
    CTestImage tall(1, 2, 24, {1, 2, 3, 4, 5, 6});
    CTestImage tallAlpha(1, 2, 8, {7, 8});
    // One pixel per row: the second row's pixel must take the second alpha byte, 8, not repeat the
    // first.
    ASSERT_TRUE(tall.InterleaveAlpha(&tallAlpha));
    EXPECT_EQ(Bytes(tall.data, tall.data + 8), (Bytes{1, 2, 3, 7, 4, 5, 6, 8}));
    CTestImage rgba(1, 2, 32, {1, 2, 3, 4, 5, 6, 7, 8});
    // At 32 bits only each fourth byte is replaced: 4 becomes 7, and 8 stays 8 because the second
    // alpha byte is also 8.
    ASSERT_TRUE(rgba.InterleaveAlpha(&tallAlpha));
    EXPECT_EQ(rgba.Pixels(), (Bytes{1, 2, 3, 7, 5, 6, 7, 8}));
}

TEST(PixelOps, InterleaveAlphaNeedsPixels)
{
    CTestImage alpha(2, 1, 8, {7, 8});
    for (int bits : {24, 32}) {
        CTestImage empty(2, 1, bits, {});
        // Freed and set to null here, so the destructor's later delete[] sees null.
        delete[] empty.data;
        empty.data = nullptr;
        EXPECT_FALSE(empty.InterleaveAlpha(&alpha)) << bits;
        EXPECT_EQ(empty.bits, bits);
        EXPECT_EQ(empty.data, nullptr);
    }
    CTestImage negativeAlpha(-2, 1, 8, {});
    CTestImage negative(-2, 1, 24, {1, 2, 3});
    // Both widths are -2, so the sizes match, yet the call is refused and the colour bytes stay.
    EXPECT_FALSE(negative.InterleaveAlpha(&negativeAlpha));
    EXPECT_EQ(negative.bits, 24);
    EXPECT_EQ(negative.Pixels(), (Bytes{1, 2, 3}));
}

TEST(PixelOps, YflipReversesRows)
{
    CTestImage three(1, 3, 8, {1, 2, 3});
    // With three rows, the middle row stays where it is.
    three.Yflip();
    EXPECT_EQ(three.Pixels(), (Bytes{3, 2, 1}));
    CTestImage four(2, 4, 8, {1, 1, 2, 2, 3, 3, 4, 4});
    four.Yflip();
    EXPECT_EQ(four.Pixels(), (Bytes{4, 4, 3, 3, 2, 2, 1, 1}));
    CTestImage one(3, 1, 8, {1, 2, 3});
    one.Yflip();
    EXPECT_EQ(one.Pixels(), (Bytes{1, 2, 3}));
    // A row is width x bits / 8 bytes.
    CTestImage sixteen(1, 3, 16, {1, 2, 3, 4, 5, 6});
    sixteen.Yflip();
    EXPECT_EQ(sixteen.Pixels(), (Bytes{5, 6, 3, 4, 1, 2}));
    CTestImage colour(2, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    colour.Yflip();
    EXPECT_EQ(colour.Pixels(), (Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    CTestImage rgba(1, 2, 32, {1, 2, 3, 4, 5, 6, 7, 8});
    rgba.Yflip();
    EXPECT_EQ(rgba.Pixels(), (Bytes{5, 6, 7, 8, 1, 2, 3, 4}));
    CTestImage negative(-2, 3, 8, {1, 2, 3});
    negative.Yflip();
    EXPECT_EQ(negative.Pixels(), (Bytes{1, 2, 3}));
}

TEST(PixelOps, DownScaleAveragesPairsOfRows)
{
    CTestImage image(4, 2, 8, {});
    unsigned char rows[] = {10, 20, 30, 40, 50, 60, 70, 80};
    unsigned char out[2] = {0, 0};
    // Width 4, row step 4: out[0] averages 10 and 20 with 50 and 60, giving (10 + 20 + 50 + 60) /
    // 4 = 35. out[1] averages 30, 40, 70 and 80 to 55.
    image.DownScaleLine2(rows, out, 4, 4, 0);
    EXPECT_EQ(out[0], 35);
    EXPECT_EQ(out[1], 55);
    // The three-argument form takes the image's width.
    unsigned char byWidth[2] = {0, 0};
    image.DownScaleLine2(rows, byWidth, 4);
    EXPECT_EQ(Bytes(byWidth, byWidth + 2), (Bytes{35, 55}));

    unsigned char odd[] = {10, 20, 30, 40, 90, 50, 60, 70, 80, 90};
    unsigned char out5[3] = {0, 0, 0};
    // Width 5 pairs columns 0-1 and 2-3 only, so the 90 in column 4 of each row is never read.
    image.DownScaleLine2(odd, out5, 5, 5, 0);
    EXPECT_EQ(out5[0], 35);
    EXPECT_EQ(out5[1], 55);
    EXPECT_EQ(out5[2], 0) << "the last column of an odd width is dropped";
}

TEST(PixelOps, DownScale8BitWalksThePairs)
{
    CTestImage image(6, 2, 8, {});
    // The second row starts 8 bytes after the first: next, not the width, finds it.
    unsigned char rows[] = {0, 4, 8, 12, 16, 20, 99, 99, 40, 44, 48, 52, 56, 60};
    unsigned char out[3] = {0, 0, 0};
    // Output pixel i averages columns 2i and 2i + 1 of both rows: (0 + 4 + 40 + 44) / 4 = 22, then
    // 30 and 38. The two 99 bytes lie between the rows and are skipped.
    image.DownScaleLine2(rows, out, 6, 8, 0);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{22, 30, 38}));
}

// 16-bit pixels are 1-5-5-5: each field is averaged alone, so no carry crosses
// into its neighbour.
TEST(PixelOps, DownScale16BitAveragesEachField)
{
    const struct
    {
        unsigned short a, b, c, d, mean;
    } cases[] = {
        {0x7C00, 0x001F, 0x7C00, 0x001F, 0x3C0F}, // red and blue give no green
        {0x03E0, 0x03E0, 0x0000, 0x0020, 0x01E0}, // green: (31 + 31 + 0 + 1) / 4 = 15
        {0x0001, 0x0001, 0x0001, 0x0000, 0x0000}, // three quarters of a step: dropped
        {0x8000, 0x8000, 0x8000, 0x8000, 0x8000}, // the top bit stays when all four have it
        {0x8000, 0x8000, 0x8000, 0x7FFF, 0x1CE7}, // and goes when one lacks it
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    };
    // Width 2 and row step 2 put a and b over c and d, giving one output pixel. The 0x5555 fill
    // shows any value left unwritten.
    CTestImage image(2, 2, 16, {});
    for (const auto& c : cases) {
        unsigned short rows[] = {c.a, c.b, c.c, c.d};
        unsigned short out[1] = {0x5555};
        image.DownScaleLine2(rows, out, 2, 2, 0);
        EXPECT_EQ(out[0], c.mean) << std::hex << c.a << " " << c.b << " " << c.c << " " << c.d;
    }

    // Three output pixels from rows 8 samples apart.
    unsigned short wide[] = {0x0004, 0x0008, 0x0080, 0x0100, 0x1000, 0x2000, 0, 0,
                             0x000C, 0x0010, 0x0180, 0x0200, 0x3000, 0x4000};
    unsigned short out[3] = {0, 0, 0};
    // Each column pair differs in one field only. Blue 4, 8, 12 and 16 averages to 10 (0x000A).
    // Green holds the same values shifted by 5, giving 10 << 5 = 0x0140, and red is shifted by 10,
    // giving 0x2800.
    image.DownScaleLine2(wide, out, 6, 8, 0);
    EXPECT_EQ(out[0], 0x000A);
    EXPECT_EQ(out[1], 0x0140);
    EXPECT_EQ(out[2], 0x2800);
    CTestImage sixWide(6, 2, 16, {});
    unsigned short byWidth[3] = {0, 0, 0};
    sixWide.DownScaleLine2(wide, byWidth, 8);
    EXPECT_EQ(std::vector<unsigned short>(byWidth, byWidth + 3), std::vector<unsigned short>(out, out + 3));
}

TEST(PixelOps, DownScale24BitTouchesOneComponent)
{
    CTestImage image(2, 2, 24, {});
    unsigned char rows[12];
    for (int i = 0; i < 12; ++i)
        rows[i] = static_cast<unsigned char>(4 * i);
    unsigned char out[3] = {0xEE, 0xEE, 0xEE};
    // Component 1 takes the middle byte of each source pixel: rows[1], rows[4], rows[7] and
    // rows[10]. Output bytes 0 and 2 keep their 0xEE fill.
    image.DownScaleLine2(rows, out, 2, 6, 1);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(out[1], (4 + 16 + 28 + 40) >> 2);
    EXPECT_EQ(out[2], 0xEE);
}

TEST(PixelOps, DownScale24BitWalksThePairs)
{
    // Width 6: three output pixels. Source byte j of the first row is j, of the
    // second row 100 + j, and the second row starts 20 bytes after the first.
    CTestImage image(6, 2, 24, {});
    unsigned char rows[38] = {};
    for (int j = 0; j < 18; ++j) {
        rows[j] = static_cast<unsigned char>(j);
        rows[20 + j] = static_cast<unsigned char>(100 + j);
    }
    unsigned char one[9];
    std::memset(one, 0xEE, sizeof one);
    // Pixel 0 averages bytes 2 and 5 of both rows: (2 + 5 + 102 + 105) / 4 = 53.5, truncated to
    // 53. Each further pixel moves 6 source bytes, adding 6.
    image.DownScaleLine2(rows, one, 6, 20, 2);
    EXPECT_EQ(Bytes(one, one + 9), (Bytes{0xEE, 0xEE, 53, 0xEE, 0xEE, 59, 0xEE, 0xEE, 65}));

    // Component c of output pixel i: (2 (c + 6i) + 3 + 2 (100 + c + 6i) + 3) / 4 = c + 6i + 51.
    unsigned char all[9] = {};
    image.DownScaleLine2(rows, all, 20);
    EXPECT_EQ(Bytes(all, all + 9), (Bytes{51, 52, 53, 57, 58, 59, 63, 64, 65}));
}

TEST(Pixel24, CompareSetAndBrightness)
{
    CPixel24 a, b;
    a.Set(1, 2, 3);
    // Pixels that differ in one byte only, each byte in turn.
    for (int differing = 0; differing < 3; ++differing) {
        b.Set(differing == 0 ? 9 : 1, differing == 1 ? 9 : 2, differing == 2 ? 9 : 3);
        EXPECT_FALSE(a == b) << differing;
        EXPECT_TRUE(a != b) << differing;
    }
    // Takes the value's low three bytes, lowest first, so 0x04 is dropped and b equals a.
    b.Set(0x04030201u);
    EXPECT_EQ(b.mByte0, 1);
    EXPECT_EQ(b.mByte1, 2);
    EXPECT_EQ(b.mByte2, 3);
    EXPECT_TRUE(a == b);
    b.Set(255, 255, 255);
    // White gives three times 255.
    EXPECT_EQ(b.Brightness(), 765);
    a.SwapRedBlue();
    EXPECT_EQ(a.mByte0, 3);
    EXPECT_EQ(a.mByte2, 1);
}

} // namespace
