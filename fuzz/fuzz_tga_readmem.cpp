// CGraflibTga::ReadMem on arbitrary blocks with their length.
#include "CGraflibTga.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    CGraflibTga image;
    image.ReadMem(reinterpret_cast<const char*>(bytes), static_cast<unsigned int>(size));
    if (image.data && image.width > 0 && image.height > 0) {
        // A buffer handed on must hold every pixel: ASan sees a short one here.
        const size_t last = static_cast<size_t>(image.width) * image.height * (image.bits / 8) - 1;
        volatile unsigned char touch = image.data[0] ^ image.data[last];
        (void)touch;
        image.SwapRedBlue();
    }
    delete[] image.data;
    delete[] image.palette;
    return 0;
}
