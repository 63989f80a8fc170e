/*
 * Reads and writes TGA images. ReadImage parses the 18-byte header, skips the ID field and loads
 * or skips the colour map. It then either reads raw rows, turning bottom-up files over as they
 * arrive, or takes the packet bytes and decodes them through CTgaKompressor. The stream type is a
 * template parameter because the ReadBytes calls of CFileIOMem are not virtual; the overload is
 * chosen from the static type. When a read fails, data stays unset. Write builds a header, then
 * writes an optional palette and raw or run-length pixels to the given stream or to a file of its
 * own.
 */
#include "CGraflibTga.h"

#include "CFileIO.h"
#include "CFileIOMem.h"

#include <climits>
#include <iostream>
#include <memory>

namespace {

const int kHeaderSize = 18;
const int kPaletteBytes = 768;

// The header's 16-bit fields (sizes, colour-map length) are unsigned.
int Field16(const unsigned char* header, int offset)
{
    // Low byte first: bytes 0x20, 0x03 give 800.
    return header[offset] | (header[offset + 1] << 8);
}

void PutField16(unsigned char* header, int offset, int value)
{
    header[offset] = static_cast<unsigned char>(value & 0xFF);
    header[offset + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

// The pixel size in bytes and whether the data is run-length encoded, for the
// depths and types that are read; false for all others.
bool ReadableFormat(int bits, int type, int& pixelSize, bool& rle)
{
    pixelSize = bits / 8;
    switch (bits) {
    case 8:
        // 8 bits accept types 1, 3, 9 and 11; 16 and 24 bits accept 2 and 10; other depths, 32
        // bits among them, are refused.
        rle = type == 9 || type == 11;
        return rle || type == 1 || type == 3;
    case 16:
    case 24:
        rle = type == 10;
        return rle || type == 2;
    default:
        return false;
    }
}

} // namespace

template <class Stream>
bool CGraflibTga::Skip(Stream& in, long long count)
{
    unsigned char scratch[256];
    while (count > 0) {
        // At most 256 bytes per read: 600 bytes go as 256, 256 and 88.
        const int step = static_cast<int>(std::min<long long>(count, sizeof scratch));
        if (!in.ReadBytes(scratch, step))
            return false;
        count -= step;
    }
    return true;
}

template <class Stream>
const unsigned char* CGraflibTga::ReadInto(Stream& in, int count, unsigned char*& owned)
{
    // At least one byte, so that a count of 0 still yields an array to free.
    owned = new unsigned char[count > 0 ? count : 1];
    if (in.ReadBytes(owned, count))
        return owned;
    delete[] owned;
    owned = nullptr;
    return nullptr;
}

const unsigned char* CGraflibTga::TakeBytes(CFileIO& in, int count, unsigned char*& owned)
{
    return ReadInto(in, count, owned);
}

const unsigned char* CGraflibTga::TakeBytes(CFileIOMem& in, int count, unsigned char*& owned)
{
    owned = nullptr;
    // In file mode, or over a block without a known end, the bytes are copied.
    if (!in.mMemMode || !in.mEnd)
        return ReadInto(in, count, owned);
    // Too few bytes left: nothing is taken and the cursor stays put.
    if (in.mEnd - in.mCursor < count)
        return nullptr;
    // The packets are decoded straight from the caller's block: no copy.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in.mCursor);
    in.mCursor += count;
    return bytes;
}

template <class Stream>
bool CGraflibTga::ReadRows(Stream& in, unsigned char* pixels, size_t rowBytes, int rows, int total, bool bottomUp)
{
    if (!bottomUp)
        return in.ReadBytes(pixels, total);
    // Each row straight into its place: no second pass to turn them over.
    for (int y = rows - 1; y >= 0; --y)
        if (!in.ReadBytes(pixels + y * rowBytes, static_cast<int>(rowBytes)))
            return false;
    const size_t rowsBytes = rows * rowBytes;
    // The bytes after the pixel rows are read in behind them. The caller has checked that total is
    // at least rows × rowBytes.
    return in.ReadBytes(pixels + rowsBytes, static_cast<int>(total - rowsBytes));
}

bool CGraflibTga::DecodePackets(int pixelSize, const unsigned char* packets, size_t length, unsigned char* pixels,
                                int width, int height, bool bottomUp)
{
    switch (pixelSize) {
    case 1:
        return CTgaKompressor<unsigned char>().DecompressRows(packets, length, pixels, width, height, bottomUp);
    case 2:
        return CTgaKompressor<unsigned short>().DecompressRows(packets, length, pixels, width, height, bottomUp);
    // ReadableFormat yields only sizes 1, 2 and 3, so this case is the 3-byte pixel.
    default:
        return CTgaKompressor<CPixel24>().DecompressRows(packets, length, pixels, width, height, bottomUp);
    }
}

template <class Stream>
void CGraflibTga::ReadImage(Stream& in, long long size, void* destination)
{
    unsigned char header[kHeaderSize] = {};
    // Shorter than a header: nothing to take from it, the image stays as it was.
    if (size < kHeaderSize || !in.ReadBytes(header, kHeaderSize))
        return;
    width = Field16(header, 12);
    height = Field16(header, 14);
    bits = header[16];
    const int type = header[2];
    long long remaining = size - kHeaderSize;

    // Other programs put a free-text ID field before the colour map.
    const int idLength = header[0];
    if (remaining < idLength || !Skip(in, idLength))
        return;
    remaining -= idLength;

    if (header[1] == 1) {
        // Entries × bytes per entry, rounded up. 256 entries of 24 bits take 768 bytes; a 15-bit
        // entry takes (15 + 7) / 8 = 2.
        const long long mapSize = static_cast<long long>(Field16(header, 5)) * ((header[7] + 7) / 8);
        if (mapSize > remaining)
            return;
        if (bits == 8) {
            // Never shorter than the 256 RGB entries that Write puts out, whatever
            // length the header gives; entries the file lacks stay zero.
            unsigned char* map = new unsigned char[std::max<long long>(mapSize, kPaletteBytes)]();
            if (!in.ReadBytes(map, static_cast<int>(mapSize))) {
                delete[] map;
                return;
            }
            palette = map;
        } else if (!Skip(in, mapSize)) {
            return;
        }
        remaining -= mapSize;
    }

    int pixelSize = 0;
    bool rle = false;
    if (!ReadableFormat(bits, type, pixelSize, rle)) {
        if (bits == 24)
            std::cout << "***** CGraflibTga::Read - Unsupported Image Type:" << type << std::endl;
        return;
    }
    // The reads take int counts, so the rest of the image must fit in one.
    if (remaining > INT_MAX)
        return;
    const long long count = static_cast<long long>(width) * height;
    const long long pixelBytes = count * pixelSize;
    if (pixelBytes > INT_MAX)
        return;
    // Descriptor bit 5 clear means the bottom row comes first.
    const bool bottomUp = !(header[17] & 0x20);
    const size_t rowBytes = static_cast<size_t>(width) * pixelSize;

    if (!rle) {
        // Refused before allocating: the data cannot hold the pixels.
        if (remaining < pixelBytes)
            return;
        // The buffer holds every remaining byte, so any trailing bytes end up in data after the
        // pixels.
        unsigned char* pixels = new unsigned char[remaining > 0 ? remaining : 1];
        if (!ReadRows(in, pixels, rowBytes, height, static_cast<int>(remaining), bottomUp)) {
            delete[] pixels;
            return;
        }
        data = pixels;
    } else {
        // Every packet yields at most 128 pixels: fewer bytes than this cannot hold them.
        const long long leastPackets = (count + 127) / 128 * (1 + pixelSize);
        if (remaining < leastPackets)
            return;
        unsigned char* owned = nullptr;
        const unsigned char* packets = TakeBytes(in, static_cast<int>(remaining), owned);
        if (!packets)
            return;
        // The caller's destination must hold pixelBytes, and it is never freed here.
        unsigned char* pixels = destination ? static_cast<unsigned char*>(destination) : new unsigned char[pixelBytes];
        const bool whole =
            DecodePackets(pixelSize, packets, static_cast<size_t>(remaining), pixels, width, height, bottomUp);
        // owned is null when the packets came straight from the block, and delete[] of null does
        // nothing.
        delete[] owned;
        if (!whole) {
            if (!destination)
                delete[] pixels;
            return;
        }
        data = pixels;
    }
    // Descriptor bit 4 marks an origin at the right.
    if (header[17] & 0x10)
        MirrorRows();
}

void CGraflibTga::MirrorRows()
{
    const int pixelSize = bits / 8;
    const size_t rowLength = static_cast<size_t>(width) * pixelSize;
    for (int y = 0; y < height; ++y) {
        unsigned char* left = data + y * rowLength;
        // right starts on the row's last pixel; the two pointers swap whole pixels and move inward
        // until they meet.
        unsigned char* right = left + rowLength - pixelSize;
        for (; left < right; left += pixelSize, right -= pixelSize)
            std::swap_ranges(left, left + pixelSize, right);
    }
}

bool CGraflibTga::Read(const char* name, SFileReadInfo* info)
{
    if (info) {
        if (!info->file)
            return false;
        // info->size counts from this offset, header included.
        info->file->SetReadPos(info->offset);
        ReadImage(*info->file, info->size, info->buffer);
        return true;
    }
    CFileIO file;
    // A size of −1 makes ReadImage return at its first check.
    const int size = file.GetFileSize(name);
    if (!file.OpenFileRead(name, 12))
        return false;
    ReadImage(file, size, nullptr);
    file.CloseFile();
    return true;
}

bool CGraflibTga::ReadMem(const char* block, unsigned int length)
{
    // A null block reads nothing and still reports true.
    if (!block)
        return true;
    CFileIOMem memory;
    memory.OpenMemRead(block, length);
    ReadImage(memory, length, nullptr);
    memory.CloseFile();
    return true;
}

int CGraflibTga::Write(const char* name, bool compress, CFileIO* out)
{
    std::cout << "CGraflibTga::Write " << (name ? name : "") << std::endl;
    // Only depths with an encoder, and sizes that the header can hold.
    if (bits != 8 && bits != 16 && bits != 24)
        return 0;
    // The header stores each size in 16 bits.
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF)
        return 0;
    const int pixelSize = bits / 8;
    const long long pixelBytes = static_cast<long long>(width) * height * pixelSize;
    // Run-length data may take twice the pixels' bytes in its buffer; raw data
    // is written from the pixels themselves. Either way the count returned is an int.
    const long long mostBytes = compress ? 2 * pixelBytes : pixelBytes + kHeaderSize;
    if (mostBytes > INT_MAX || (pixelBytes > 0 && !data))
        return 0;

    CFileIO local;
    CFileIO* target = out;
    if (!target) {
        if (!name || !local.OpenFileWrite(name, 4))
            return 0;
        target = &local;
    }

    // A mapped image is written with 256 entries of 24 bits, 768 bytes.
    const bool mapped = bits == 8 && palette;
    unsigned char header[kHeaderSize] = {};
    if (mapped) {
        header[1] = 1;
        PutField16(header, 5, 256);
        header[7] = 24;
    }
    // Type 1 is colour-mapped, 3 is grey and 2 is true colour; compression adds 8 to give 9, 11
    // and 10.
    if (bits == 8)
        header[2] = mapped ? 1 : 3;
    else
        header[2] = 2;
    if (compress)
        header[2] += 8;
    PutField16(header, 12, width);
    PutField16(header, 14, height);
    header[16] = static_cast<unsigned char>(bits);
    // Bit 5 set: rows are written top row first, as data holds them.
    header[17] = 0x20;

    std::unique_ptr<unsigned char[]> packed;
    const unsigned char* imageData = data;
    int imageSize = static_cast<int>(pixelBytes);
    if (compress) {
        std::unique_ptr<CTgaKompbase> encoder;
        if (pixelSize == 1)
            encoder.reset(new CTgaKompressor<unsigned char>);
        else if (pixelSize == 2)
            encoder.reset(new CTgaKompressor<unsigned short>);
        else
            encoder.reset(new CTgaKompressor<CPixel24>);
        packed.reset(new unsigned char[2 * pixelBytes > 0 ? 2 * pixelBytes : 1]);
        // A skip of 0: the rows of data follow one another directly.
        imageSize = encoder->Compress(data, packed.get(), width, height, 0);
        imageData = packed.get();
    }

    const bool written = target->WriteBytes(header, kHeaderSize) &&
                         (!mapped || target->WriteBytes(palette, kPaletteBytes)) &&
                         target->WriteBytes(imageData, imageSize);
    // Small writes are only buffered: their loss shows when the file is closed.
    const bool closed = out || local.CloseFile();
    // The count covers the header and pixels but not the palette: raw 24-bit 10 × 10 returns 300 +
    // 18 = 318.
    return written && closed ? imageSize + kHeaderSize : 0;
}

bool CGraflibTga::OpenReadLine(const char*)
{
    // Row-wise access is not offered here: each open returns false, and the other row calls do
    // nothing.
    return false;
}

bool CGraflibTga::ReadLine(void*)
{
    return false;
}

void CGraflibTga::CloseReadLine()
{
}

bool CGraflibTga::OpenWriteLine(const char*)
{
    return false;
}

void CGraflibTga::WriteLine(void*)
{
}

void CGraflibTga::CloseWriteLine()
{
}
