#ifndef CBYTEIMAGE_H
#define CBYTEIMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// A file image built byte by byte, little-endian whatever the host, so that the
// generated data is the same everywhere.
class CByteImage
{
public:
    void Tag(const char* four);
    void U8(unsigned int value);
    void U16(unsigned int value);
    void I32(int32_t value);
    void F32(float value);
    void Bytes(const unsigned char* data, size_t count);

    std::vector<unsigned char> mBytes;
};

#endif
