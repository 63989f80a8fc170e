#ifndef CGRAFLIBTGA_H
#define CGRAFLIBTGA_H

#include "CGraflib.h"
#include "CPixel24.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

class CFileIO;
class CFileIOMem;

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
    // The pixel size: 1, 2 or 3 bytes.
    static const size_t kSize = sizeof(T);
    // How far the wide copies of the fast decoding loop may reach past a packet.
    static const size_t kSlack = 16;

    static void FillRun(unsigned char* out, const unsigned char* pixel, size_t n);
    static void CopyRaw(unsigned char* out, const unsigned char* in, size_t bytes);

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
void CTgaKompressor<T>::FillRun(unsigned char* out, const unsigned char* pixel, size_t n)
{
    // Wide stores built in registers (a pattern assembled in memory and read
    // back wide would stall every packet). They may reach up to kSlack bytes
    // past the run, into space that the next packets overwrite.
    if (kSize == 3) {
        const std::uint16_t probe = 1;
        unsigned char firstByte;
        std::memcpy(&firstByte, &probe, 1);
        if (!firstByte) {
            // High byte first: the pixel and the byte after it, 4 bytes per pixel.
            std::uint32_t word;
            std::memcpy(&word, pixel, sizeof word);
            for (size_t i = 0; i < n; ++i)
                std::memcpy(out + i * kSize, &word, sizeof word);
            return;
        }
        // Low byte first: 16 bytes hold five pixels and the first byte of a sixth.
        const std::uint64_t v = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
        const std::uint64_t low = v | (v << 24) | (v << 48);
        const std::uint64_t high = (v >> 16) | (v << 8) | (v << 32) | (v << 56);
        const size_t bytes = n * kSize;
        for (size_t i = 0; i < bytes; i += 5 * kSize) {
            std::memcpy(out + i, &low, sizeof low);
            std::memcpy(out + i + 8, &high, sizeof high);
        }
        return;
    }
    std::uint64_t word;
    if (kSize == 1) {
        word = pixel[0] * 0x0101010101010101ull;
    } else {
        std::uint16_t half;
        std::memcpy(&half, pixel, sizeof half);
        word = half * 0x0001000100010001ull;
    }
    const size_t bytes = n * kSize;
    for (size_t i = 0; i < bytes; i += 16) {
        std::memcpy(out + i, &word, sizeof word);
        std::memcpy(out + i + 8, &word, sizeof word);
    }
}

template <class T>
void CTgaKompressor<T>::CopyRaw(unsigned char* out, const unsigned char* in, size_t bytes)
{
    // Whole 16-byte moves; the last may read and write up to kSlack bytes past
    // the packet, inside both buffers (the caller checked).
    for (size_t i = 0; i < bytes; i += 16)
        std::memcpy(out + i, in + i, 16);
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

    // While a whole packet of 128 pixels plus the slack of the wide copies fits
    // in what remains of both buffers, packets need no cutting and no checks.
    const size_t widest = 128 * kSize + kSlack;
    while (static_cast<size_t>(count) - produced >= 128 + kSlack && left >= 1 + widest) {
        const unsigned int header = *in++;
        const size_t n = (header & 0x7F) + 1;
        unsigned char* dst = out + produced * kSize;
        if (header & 0x80) {
            FillRun(dst, in, n);
            in += kSize;
            left -= 1 + kSize;
        } else {
            CopyRaw(dst, in, n * kSize);
            in += n * kSize;
            left -= 1 + n * kSize;
        }
        produced += n;
    }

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

private:
    // Reads one image of size bytes, header included, from in; run-length data
    // goes into destination when it is not null.
    template <class Stream>
    void ReadImage(Stream& in, long long size, void* destination);
    template <class Stream>
    static bool Skip(Stream& in, long long count);
    // count bytes of in: straight from a bounded memory block, else read into
    // a new array handed out through owned. Null when fewer bytes remain.
    template <class Stream>
    static const unsigned char* ReadInto(Stream& in, int count, unsigned char*& owned);
    static const unsigned char* TakeBytes(CFileIO& in, int count, unsigned char*& owned);
    static const unsigned char* TakeBytes(CFileIOMem& in, int count, unsigned char*& owned);
    static unsigned char* DecodePackets(int pixelSize, const unsigned char* packets, size_t length, void* destination,
                                        unsigned int count);
    // Turns the file's row order into top row first, leftmost pixel first.
    void Orient(int descriptor);
    void MirrorRows();
};

#endif
