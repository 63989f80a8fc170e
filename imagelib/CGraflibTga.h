#ifndef CGRAFLIBTGA_H
#define CGRAFLIBTGA_H

#include "CGraflib.h"
#include "CPixel24.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// The run-length packet coding of TGA image types 9, 10 and 11. The writer picks
// an encoder for the image's depth at run time through this base.
class CTgaKompbase
{
public:
    virtual ~CTgaKompbase() {}
    // Encodes height rows of width pixels, rows width + skip pixels apart, into
    // destination, which holds (1 + pixel size) × width × height bytes. Returns
    // the bytes written. No packet crosses a row end or exceeds 127 pixels.
    virtual int Compress(void* source, unsigned char* destination, int width, int height, int skip) = 0;
};

// T is the pixel: unsigned char, unsigned short or CPixel24. Pixels are compared
// as whole values and copied byte for byte, never interpreted.
template <class T>
class CTgaKompressor : public CTgaKompbase
{
public:
    int Compress(void* source, unsigned char* destination, int width, int height, int skip) override;

    // Decodes count pixels from the packet stream at source, reading at most
    // sourceLength bytes of it, into destination (count × sizeof(T) bytes) or,
    // when that is null, into a new array that the caller delete[]s. Returns the
    // buffer, or null when the packets end before count pixels (an array that
    // Decompress made itself is freed then). A packet reaching past count is cut.
    unsigned char* Decompress(unsigned char* source, void* destination, unsigned int count, size_t sourceLength);

    // For packet streams whose caller knows that they hold count pixels.
    unsigned char* Decompress(unsigned char* source, void* destination, unsigned int count)
    {
        return Decompress(source, destination, count, static_cast<size_t>(-1));
    }

private:
    static const size_t kSize = sizeof(T);

    static T Load(const unsigned char* p)
    {
        T value;
        std::memcpy(&value, p, kSize);
        return value;
    }
    static bool Same(const unsigned char* a, const unsigned char* b) { return Load(a) == Load(b); }
};

template <class T>
int CTgaKompressor<T>::Compress(void* source, unsigned char* destination, int width, int height, int skip)
{
    if (width <= 0 || height <= 0)
        return 0;
    const unsigned char* row = static_cast<const unsigned char*>(source);
    unsigned char* out = destination;
    for (int y = 0; y < height; ++y) {
        int pos = 0;
        while (pos < width) {
            const int remaining = width - pos;
            const unsigned char* p = row + pos * kSize;
            int n;
            if (remaining >= 2 && Same(p + kSize, p)) {
                n = 2;
                while (n < 127 && n < remaining && Same(p + n * kSize, p))
                    ++n;
                *out++ = static_cast<unsigned char>(0x80 | (n - 1));
                std::memcpy(out, p, kSize);
                out += kSize;
            } else {
                // A raw stretch stops just before two equal neighbours: they make a run.
                n = 1;
                while (n < 127 && n < remaining && !(n + 1 < remaining && Same(p + (n + 1) * kSize, p + n * kSize)))
                    ++n;
                *out++ = static_cast<unsigned char>(n - 1);
                std::memcpy(out, p, n * kSize);
                out += n * kSize;
            }
            pos += n;
        }
        if (y + 1 < height)
            row += static_cast<ptrdiff_t>(width + skip) * kSize;
    }
    return static_cast<int>(out - destination);
}

template <class T>
unsigned char* CTgaKompressor<T>::Decompress(unsigned char* source, void* destination, unsigned int count,
                                             size_t sourceLength)
{
    const bool own = destination == nullptr;
    unsigned char* out = own ? new unsigned char[static_cast<size_t>(count) * kSize] : static_cast<unsigned char*>(destination);
    const unsigned char* in = source;
    size_t left = sourceLength;
    size_t produced = 0;
    while (produced < count) {
        if (left == 0)
            break;
        const unsigned int header = *in++;
        --left;
        const size_t n = (header & 0x7F) + 1;
        const size_t take = std::min(n, static_cast<size_t>(count) - produced);
        unsigned char* dst = out + produced * kSize;
        if (header & 0x80) {
            if (left < kSize)
                break;
            for (size_t i = 0; i < take; ++i, dst += kSize)
                std::memcpy(dst, in, kSize);
            in += kSize;
            left -= kSize;
        } else {
            if (left < take * kSize)
                break;
            std::memcpy(dst, in, take * kSize);
            const size_t used = std::min(n * kSize, left);
            in += used;
            left -= used;
        }
        produced += take;
    }
    if (produced == count)
        return out;
    if (own)
        delete[] out;
    return nullptr;
}

// The TGA format of the image interface: reads 8-, 16- and 24-bit images, raw or
// run-length encoded, from files, open streams and memory blocks; writes them too.
class CGraflibTga : public CGraflib
{
public:
    bool Read(const char* name, SFileReadInfo* info) override;
    int Write(const char* name, bool compress, CFileIO* out) override;
    bool OpenReadLine(const char* name) override;
    bool ReadLine(void* row) override;
    void CloseReadLine() override;
    bool OpenWriteLine(const char* name) override;
    void WriteLine(void* row) override;
    void CloseWriteLine() override;

    bool ReadMem(const char* block, unsigned int length);
};

#endif
