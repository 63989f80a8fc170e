// CTgaKompressor<T>::Decompress on arbitrary packets with their length. The
// first byte picks the pixel size (1, 2 or 3 bytes), the next two the pixel
// count; the rest is the packet stream.
#include "CGraflibTga.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

template <class T>
void Decode(const uint8_t* packets, size_t length, unsigned int count)
{
    CTgaKompressor<T> codec;
    unsigned char* source = const_cast<unsigned char*>(packets);
    unsigned char* fresh = codec.Decompress(source, nullptr, count, length);
    if (fresh && count > 0) {
        volatile unsigned char touch = fresh[count * sizeof(T) - 1];
        (void)touch;
    }
    delete[] fresh;
    // Into a buffer of exactly count pixels: a write past it is an ASan error.
    std::unique_ptr<unsigned char[]> given(new unsigned char[count * sizeof(T) + (count ? 0 : 1)]);
    codec.Decompress(source, given.get(), count, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 3)
        return 0;
    const unsigned int count = bytes[1] | (bytes[2] << 8);
    switch (bytes[0] % 3) {
    case 0:
        Decode<unsigned char>(bytes + 3, size - 3, count);
        break;
    case 1:
        Decode<unsigned short>(bytes + 3, size - 3, count);
        break;
    default:
        Decode<CPixel24>(bytes + 3, size - 3, count);
        break;
    }
    return 0;
}
