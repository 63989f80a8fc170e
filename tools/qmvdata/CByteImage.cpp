/*
 * Appends each value to mBytes least significant byte first: wider writers split the value and
 * call narrower ones, so I32(0x01020304) becomes U16 calls and finally the bytes 04 03 02 01.
 */
#include "CByteImage.h"

#include <cstring>

void CByteImage::Tag(const char* four)
{
    Bytes(reinterpret_cast<const unsigned char*>(four), 4);
}

void CByteImage::U8(unsigned int value)
{
    mBytes.push_back(static_cast<unsigned char>(value & 0xFF));
}

void CByteImage::U16(unsigned int value)
{
    U8(value);
    U8(value >> 8);
}

void CByteImage::I32(int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    U16(bits & 0xFFFF);
    U16(bits >> 16);
}

void CByteImage::F32(float value)
{
    uint32_t bits;
    // memcpy copies the float's bit pattern into the integer without a numeric conversion.
    std::memcpy(&bits, &value, 4);
    I32(static_cast<int32_t>(bits));
}

void CByteImage::Bytes(const unsigned char* data, size_t count)
{
    mBytes.insert(mBytes.end(), data, data + count);
}
