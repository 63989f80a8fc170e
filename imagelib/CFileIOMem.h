#ifndef CFILEIOMEM_H
#define CFILEIOMEM_H

#include "CFileIO.h"

// A CFileIO that can read a memory block instead of a file. The block stays the
// caller's. Its two reads and CloseFile hide those of CFileIO (not virtual).
class CFileIOMem : public CFileIO
{
public:
    CFileIOMem();

    // Memory mode over a block whose size the caller vouches for: no bound is checked.
    void OpenMemRead(const char* block);
    // Memory mode over a block of length bytes: no read goes past its end. A
    // null block is an empty one.
    void OpenMemRead(const char* block, unsigned int length);

    unsigned char* ReadBytes(int count);
    bool ReadBytes(void* buffer, int count);
    bool CloseFile();

    int mMemMode;
    const char* mCursor;
    const char* mBlock;
    // One past the block's last byte, or null for a block of unknown length.
    const char* mEnd;
};

#endif
