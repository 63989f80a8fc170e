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

    // For packet streams whose caller knows that they hold count pixels: reads
    // no byte beyond the packets that make them.
    unsigned char* Decompress(unsigned char* source, void* destination, unsigned int count)
    {
        return Decompress(source, destination, count, PacketsLength(source, count));
    }

    // Decodes rows × rowPixels pixels from at most sourceLength bytes of
    // packets into pixels, which holds them all. Packets run on from one row
    // into the next; one reaching past the last pixel is cut. With bottomUp
    // the first row decoded is stored last, the next one above it, and so on,
    // so that a file stored bottom row first comes out top row first in the
    // same pass. False when the packets end first; pixels is then partly written.
    bool DecompressRows(const unsigned char* source, size_t sourceLength, unsigned char* pixels, size_t rowPixels,
                        size_t rows, bool bottomUp);

private:
    // The pixel size: 1, 2 or 3 bytes.
    static const size_t kSize = sizeof(T);
    // How far the wide copies of the fast decoding loop may reach past a packet.
    static const size_t kSlack = 16;

    // A packet being decoded: its kind, its pixels (a run's one pixel, or
    // where a raw packet's next pixel is read), how many of its pixels are
    // still to be written, and whether wide copies may read past it.
    struct SPacket {
        bool run;
        const unsigned char* pixels;
        size_t left;
        bool wide;
    };

    // The bytes of the packets that make count pixels, without the pixels of
    // the last one beyond count.
    static size_t PacketsLength(const unsigned char* source, unsigned int count);
    // Decodes one row, first the rest of pending, then packets from in, until
    // rowPixels pixels are written to out. Wide copies may write up to spill
    // bytes past the row's end. A packet that crosses the end is left in
    // pending. False when the input, which ends at end, ends first.
    static bool DecodeRow(const unsigned char*& in, const unsigned char* end, const unsigned char* wideEnd,
                          SPacket& pending, unsigned char* out, size_t rowPixels, size_t spill);
    // Writes as many of the pixels left in packet as fit before rowEnd to out:
    // wide where their reach stays within spill bytes past rowEnd, else exact.
    // Returns where out stands after them, or null when the input, which ends
    // at end, ends first.
    static unsigned char* PutPart(SPacket& packet, const unsigned char* end, unsigned char* out, unsigned char* rowEnd,
                                  size_t spill);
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
inline void CTgaKompressor<T>::FillRun(unsigned char* out, const unsigned char* pixel, size_t n)
{
    // Wide stores built in registers (a pattern assembled in memory and read
    // back wide would stall every packet). They may reach up to kSlack bytes
    // past the run, where the caller allows it.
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
inline void CTgaKompressor<T>::CopyRaw(unsigned char* out, const unsigned char* in, size_t bytes)
{
    // Whole 16-byte moves; the last may read and write up to kSlack bytes past
    // the packet, where the caller allows it.
    for (size_t i = 0; i < bytes; i += 16)
        std::memcpy(out + i, in + i, 16);
}

template <class T>
size_t CTgaKompressor<T>::PacketsLength(const unsigned char* source, unsigned int count)
{
    size_t length = 0;
    for (size_t produced = 0; produced < count;) {
        const unsigned int header = source[length];
        const size_t take = std::min<size_t>((header & 0x7F) + 1, count - produced);
        length += 1 + (header & 0x80 ? kSize : take * kSize);
        produced += take;
    }
    return length;
}

template <class T>
unsigned char* CTgaKompressor<T>::Decompress(unsigned char* source, void* destination, unsigned int count,
                                             size_t sourceLength)
{
    const bool own = destination == nullptr;
    unsigned char* out =
        own ? new unsigned char[static_cast<size_t>(count) * kSize] : static_cast<unsigned char*>(destination);
    if (DecompressRows(source, sourceLength, out, count, 1, false))
        return out;
    if (own)
        delete[] out;
    return nullptr;
}

template <class T>
bool CTgaKompressor<T>::DecompressRows(const unsigned char* source, size_t sourceLength, unsigned char* pixels,
                                       size_t rowPixels, size_t rows, bool bottomUp)
{
    if (rowPixels == 0 || rows == 0)
        return true;
    // Rows stored in the order decoded follow one another as one long row.
    if (!bottomUp) {
        rowPixels *= rows;
        rows = 1;
    }
    const size_t rowBytes = rowPixels * kSize;
    const unsigned char* in = source;
    const unsigned char* const end = source + sourceLength;
    // Before this point a packet of 128 pixels and the reach of the wide
    // copies past it lie inside the input.
    const size_t widest = 1 + 128 * kSize + kSlack;
    const unsigned char* const wideEnd = sourceLength > widest ? end - widest : source;
    SPacket pending = {false, nullptr, 0, false};
    unsigned char* row = pixels + (rows - 1) * rowBytes;
    for (size_t done = 0;; ++done, row -= rowBytes) {
        // Wide copies may spill past the row's end into the rows below it,
        // decoded already, once they hold kSlack bytes: those are put back.
        if (done * rowBytes < kSlack) {
            if (!DecodeRow(in, end, wideEnd, pending, row, rowPixels, 0))
                return false;
        } else {
            unsigned char saved[kSlack];
            std::memcpy(saved, row + rowBytes, kSlack);
            if (!DecodeRow(in, end, wideEnd, pending, row, rowPixels, kSlack))
                return false;
            std::memcpy(row + rowBytes, saved, kSlack);
        }
        if (done + 1 == rows)
            return true;
    }
}

template <class T>
bool CTgaKompressor<T>::DecodeRow(const unsigned char*& input, const unsigned char* end, const unsigned char* wideEnd,
                                  SPacket& pending, unsigned char* out, size_t rowPixels, size_t spill)
{
    // A local copy whose address is never taken, so that it stays in a
    // register: the stores through out could alias the caller's variable.
    const unsigned char* in = input;
    unsigned char* const rowEnd = out + rowPixels * kSize;
    SPacket packet = pending;
    while (out < rowEnd) {
        if (packet.left == 0) {
            // Whole packets with wide copies while their reach stays inside the
            // input and the row (with what it may spill): far from both ends,
            // every packet.
            ptrdiff_t room = (rowEnd - out) + static_cast<ptrdiff_t>(spill) - static_cast<ptrdiff_t>(kSlack);
            while (in < wideEnd) {
                const unsigned int header = *in;
                const size_t n = (header & 0x7F) + 1;
                if (static_cast<ptrdiff_t>(n * kSize) > room)
                    break;
                ++in;
                if (header & 0x80) {
                    FillRun(out, in, n);
                    in += kSize;
                } else {
                    CopyRaw(out, in, n * kSize);
                    in += n * kSize;
                }
                out += n * kSize;
                room -= n * kSize;
            }
            if (out == rowEnd)
                break;
            // The next packet, to be put part by part.
            if (in == end)
                return false;
            const unsigned int header = *in;
            packet = {(header & 0x80) != 0, in + 1, (header & 0x7F) + 1u, in < wideEnd};
            ++in;
            if (packet.run) {
                if (static_cast<size_t>(end - in) < kSize)
                    return false;
                in += kSize;
            }
        }
        out = PutPart(packet, end, out, rowEnd, spill);
        if (!out)
            return false;
        if (!packet.run)
            in = packet.pixels;
    }
    pending = packet;
    input = in;
    return true;
}

template <class T>
unsigned char* CTgaKompressor<T>::PutPart(SPacket& packet, const unsigned char* end, unsigned char* out,
                                          unsigned char* rowEnd, size_t spill)
{
    const size_t room = rowEnd - out;
    const size_t take = std::min(packet.left, room / kSize);
    const size_t bytes = take * kSize;
    const bool wide = packet.wide && bytes + kSlack <= room + spill;
    if (packet.run) {
        if (wide) {
            FillRun(out, packet.pixels, take);
        } else {
            for (size_t i = 0; i < bytes; i += kSize)
                std::memcpy(out + i, packet.pixels, kSize);
        }
    } else {
        if (wide) {
            CopyRaw(out, packet.pixels, bytes);
        } else {
            if (static_cast<size_t>(end - packet.pixels) < bytes)
                return nullptr;
            std::memcpy(out, packet.pixels, bytes);
        }
        packet.pixels += bytes;
    }
    packet.left -= take;
    return out + bytes;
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
    // Reads raw data of total bytes into pixels, its rows of rowBytes put top
    // row first as they arrive; what follows the rows comes after them.
    template <class Stream>
    static bool ReadRows(Stream& in, unsigned char* pixels, size_t rowBytes, int rows, int total, bool bottomUp);
    static bool DecodePackets(int pixelSize, const unsigned char* packets, size_t length, unsigned char* pixels,
                              int width, int height, bool bottomUp);
    // For origins at the right: leftmost pixel first.
    void MirrorRows();
};

#endif
