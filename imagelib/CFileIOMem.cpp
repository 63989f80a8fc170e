/*
 * Reads from a caller's memory block through the same calls that CFileIO offers for files.
 * OpenMemRead sets mMemMode, and after that ReadBytes and CloseFile work on the block; while
 * mMemMode is 0, each of them passes the call on to CFileIO. A read copies bytes from mCursor and
 * moves it forward. When mEnd is set, the read stops there and zero-fills the rest of the buffer.
 */
#include "CFileIOMem.h"

#include <algorithm>
#include <cstring>

CFileIOMem::CFileIOMem() : mMemMode(0), mCursor(nullptr), mBlock(nullptr), mEnd(nullptr)
{
}

void CFileIOMem::OpenMemRead(const char* block)
{
    mMemMode = 1;
    mBlock = block;
    mCursor = block;
    mEnd = nullptr;
    mOpenRead = true;
}

void CFileIOMem::OpenMemRead(const char* block, unsigned int length)
{
    // A null mEnd means a block of unknown length, so a null block gets an
    // empty one of its own to be bounded by.
    static const char sNoBytes[1] = {0};
    OpenMemRead(block ? block : sNoBytes);
    // The delegated call stored sNoBytes in mBlock for a null block; mBlock goes back to the
    // caller's pointer, while the cursor and mEnd both stay on sNoBytes, so every read takes 0
    // bytes.
    mBlock = block;
    mEnd = block ? block + length : sNoBytes;
}

unsigned char* CFileIOMem::ReadBytes(int count)
{
    if (!mMemMode)
        return CFileIO::ReadBytes(count);
    if (count < 0)
        return nullptr;
    unsigned char* buffer = new unsigned char[count]();
    ReadBytes(buffer, count);
    return buffer;
}

bool CFileIOMem::ReadBytes(void* buffer, int count)
{
    if (!mMemMode)
        return CFileIO::ReadBytes(buffer, count);
    if (count < 0)
        return false;
    size_t wanted = static_cast<size_t>(count);
    size_t taken = wanted;
    // An unbounded block copies all count bytes.
    if (mEnd)
        taken = std::min(wanted, static_cast<size_t>(mEnd - mCursor));
    if (taken)
        std::memcpy(buffer, mCursor, taken);
    // Example: 10 bytes wanted with 4 left copies 4, zeroes 6, leaves the cursor at mEnd and
    // returns false.
    if (taken < wanted)
        std::memset(static_cast<char*>(buffer) + taken, 0, wanted - taken);
    mCursor += taken;
    return taken == wanted;
}

bool CFileIOMem::CloseFile()
{
    if (!mMemMode)
        return CFileIO::CloseFile();
    // mMemMode and the cursor are left as they are.
    mOpenRead = false;
    return true;
}
