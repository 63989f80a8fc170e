// CTgaKompressor<T>::Decompress on arbitrary packets with their length. The
// first byte picks the pixel size (1, 2 or 3 bytes) and a row width, the next
// two the pixel count; the rest is the packet stream. Where the packets hold
// count pixels, the form without a length must read only those; rows stored
// bottom up must be those stored top down in reverse order.
#include "CGraflibTga.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Both row orders into buffers of exactly their size: a write past either is
// an ASan error, rows that differ end the run.
template <class T>
void DecodeRows(const uint8_t* packets, size_t length, size_t width, size_t rows)
{
    const size_t rowBytes = width * sizeof(T);
    std::unique_ptr<unsigned char[]> down(new unsigned char[rowBytes * rows]);
    std::unique_ptr<unsigned char[]> up(new unsigned char[rowBytes * rows]);
    CTgaKompressor<T> codec;
    const bool downWhole = codec.DecompressRows(packets, length, down.get(), width, rows, false);
    const bool upWhole = codec.DecompressRows(packets, length, up.get(), width, rows, true);
    if (downWhole != upWhole)
        std::abort();
    for (size_t row = 0; downWhole && row < rows; ++row)
        if (std::memcmp(down.get() + row * rowBytes, up.get() + (rows - 1 - row) * rowBytes, rowBytes) != 0)
            std::abort();
}

template <class T>
void Decode(const uint8_t* packets, size_t length, unsigned int count, size_t width)
{
    CTgaKompressor<T> codec;
    unsigned char* source = const_cast<unsigned char*>(packets);
    std::unique_ptr<unsigned char[]> fresh(codec.Decompress(source, nullptr, count, length));
    if (fresh && count > 0) {
        volatile unsigned char touch = fresh[count * sizeof(T) - 1];
        (void)touch;
    }
    // Into a buffer of exactly count pixels: a write past it is an ASan error.
    std::unique_ptr<unsigned char[]> given(new unsigned char[count * sizeof(T) + (count ? 0 : 1)]);
    codec.Decompress(source, given.get(), count, length);
    if (fresh) {
        // The packets hold count pixels: the input's end is no later than theirs.
        if (codec.Decompress(source, given.get(), count) != given.get() ||
            std::memcmp(given.get(), fresh.get(), count * sizeof(T)) != 0)
            std::abort();
    }
    if (count >= width)
        DecodeRows<T>(packets, length, width, count / width);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 3)
        return 0;
    const unsigned int count = bytes[1] | (bytes[2] << 8);
    const size_t width = 1 + bytes[0] / 3;
    switch (bytes[0] % 3) {
    case 0:
        Decode<unsigned char>(bytes + 3, size - 3, count, width);
        break;
    case 1:
        Decode<unsigned short>(bytes + 3, size - 3, count, width);
        break;
    default:
        Decode<CPixel24>(bytes + 3, size - 3, count, width);
        break;
    }
    return 0;
}
