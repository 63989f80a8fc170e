/*
 * Pixel operations shared by every format, working in place on data as width × height pixels of
 * bits each. The whole-image walks take their length from PixelCount, so a null buffer or a size
 * that is not positive is skipped. The 24-bit operations do nothing at other depths.
 * InterleaveAlpha either fills the fourth byte of 32-bit pixels or replaces a 24-bit buffer with a
 * new 32-bit one. DownScaleLine2 averages a pair of rows into one half-width row.
 */
#include "CGraflib.h"

#include "CPixel24.h"

#include <cstring>
#include <initializer_list>

// The mean of four 16-bit pixels, field by field: three 5-bit colours and the
// top bit, each averaged with the fraction dropped, so that no carry crosses
// into the next field (the top bit stays set only where all four have it).
static unsigned short sMean16(unsigned a, unsigned b, unsigned c, unsigned d)
{
    unsigned result = 0;
    for (unsigned mask : {0x001Fu, 0x03E0u, 0x7C00u, 0x8000u})
        result |= (((a & mask) + (b & mask) + (c & mask) + (d & mask)) >> 2) & mask;
    return static_cast<unsigned short>(result);
}

long long CGraflib::PixelCount() const
{
    if (!data || width <= 0 || height <= 0)
        return 0;
    return static_cast<long long>(width) * height;
}

void CGraflib::SwapRedBlue()
{
    if (bits != 24)
        return;
    CPixel24* pixel = reinterpret_cast<CPixel24*>(data);
    for (long long i = 0, n = PixelCount(); i < n; ++i)
        pixel[i].SwapRedBlue();
}

void CGraflib::GreyScale24bit()
{
    if (bits != 24)
        return;
    unsigned char* p = data;
    for (long long i = 0, n = PixelCount(); i < n; ++i, p += 3) {
        // The mean truncates: 10, 20 and 31 give 61 / 3 = 20.
        unsigned char g = static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3);
        p[0] = p[1] = p[2] = g;
    }
}

bool CGraflib::InterleaveAlpha(CGraflib* alpha)
{
    if (!alpha || alpha->bits != 8 || width != alpha->width || height != alpha->height)
        return false;
    if (bits != 24 && bits != 32)
        return false;
    // Without pixels there is nothing to merge into: a 32-bit image over an
    // empty buffer would lie about its contents.
    if (!data || width < 0 || height < 0)
        return false;
    long long n = PixelCount();
    if (n > 0 && !alpha->data)
        return false;
    const unsigned char* a = alpha->data;
    if (bits == 32) {
        // The alpha byte goes into the fourth byte of each pixel in place; colours are untouched.
        for (long long i = 0; i < n; ++i)
            data[4 * i + 3] = a[i];
        return true;
    }
    // A 24-bit image needs a new buffer four bytes per pixel; the old one is freed after the copy.
    unsigned char* rgba = new unsigned char[n * 4];
    for (long long i = 0; i < n; ++i) {
        rgba[4 * i] = data[3 * i];
        rgba[4 * i + 1] = data[3 * i + 1];
        rgba[4 * i + 2] = data[3 * i + 2];
        rgba[4 * i + 3] = a[i];
    }
    delete[] data;
    data = rgba;
    bits = 32;
    return true;
}

void CGraflib::Yflip()
{
    // Depths below 8 give a row length of 0 and return.
    long long rowLength = static_cast<long long>(bits / 8) * width;
    if (!data || rowLength <= 0 || height < 2)
        return;
    unsigned char* row = new unsigned char[rowLength];
    // Row k swaps with row height − 1 − k. With height 5, k runs 1, 0: rows 1↔3 and 0↔4 swap, and
    // middle row 2 stays.
    for (int k = height / 2 - 1; k >= 0; --k) {
        unsigned char* top = data + k * rowLength;
        unsigned char* bottom = data + (height - 1 - k) * rowLength;
        std::memcpy(row, bottom, rowLength);
        std::memcpy(bottom, top, rowLength);
        std::memcpy(top, row, rowLength);
    }
    delete[] row;
}

void CGraflib::DownScaleLine2(void* source, void* destination, int rowWidth, int next, int component)
{
    // Each output pixel takes two input columns, so an odd width drops the last one.
    int n = rowWidth / 2;
    if (n <= 0)
        return;
    if (bits == 8) {
        const unsigned char* s = static_cast<const unsigned char*>(source);
        // next is counted in elements of the pointer type: pixels at 8 and 16 bits, bytes at 24
        // bits.
        const unsigned char* t = s + next;
        unsigned char* d = static_cast<unsigned char*>(destination);
        for (int i = 0; i < n; ++i)
            d[i] = static_cast<unsigned char>((s[2 * i] + t[2 * i] + s[2 * i + 1] + t[2 * i + 1]) >> 2);
    } else if (bits == 16) {
        const unsigned short* s = static_cast<const unsigned short*>(source);
        const unsigned short* t = s + next;
        unsigned short* d = static_cast<unsigned short*>(destination);
        for (int i = 0; i < n; ++i)
            d[i] = sMean16(s[2 * i], s[2 * i + 1], t[2 * i], t[2 * i + 1]);
    } else if (bits == 24) {
        if (component < 0 || component > 2)
            return;
        const unsigned char* s = static_cast<const unsigned char*>(source) + component;
        const unsigned char* t = s + next;
        unsigned char* d = static_cast<unsigned char*>(destination) + component;
        for (int i = 0; i < n; ++i)
            d[3 * i] = static_cast<unsigned char>((s[6 * i] + t[6 * i] + s[6 * i + 3] + t[6 * i + 3]) >> 2);
    }
}

void CGraflib::DownScaleLine2(void* source, void* destination, int next)
{
    if (bits == 24) {
        // A 24-bit row takes three passes, one per colour byte; 8 and 16 bits ignore component.
        for (int c = 0; c < 3; ++c)
            DownScaleLine2(source, destination, width, next, c);
        return;
    }
    DownScaleLine2(source, destination, width, next, 0);
}
