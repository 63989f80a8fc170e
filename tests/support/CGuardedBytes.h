#ifndef CGUARDEDBYTES_H
#define CGUARDEDBYTES_H

#include <cstddef>
#include <vector>

// Bytes with nothing readable around them. In every build they end where an
// inaccessible page begins, so that a read or write past them faults. Under
// AddressSanitizer, which marks the end of a region to the byte but its start
// only to eight, they start on a multiple of eight instead and end a few bytes
// before that page; the rest of their pages is poisoned on both sides, so that
// a read before their start is an error as well.
class CGuardedBytes
{
public:
    explicit CGuardedBytes(size_t size);
    explicit CGuardedBytes(const std::vector<unsigned char>& bytes);
    ~CGuardedBytes();
    CGuardedBytes(const CGuardedBytes&) = delete;
    CGuardedBytes& operator=(const CGuardedBytes&) = delete;

    unsigned char* Get() const { return mBytes; }

private:
    size_t mSpan = 0;
    // The readable part of the mapping, before its last, inaccessible page.
    size_t mReadable = 0;
    unsigned char* mMap = nullptr;
    unsigned char* mBytes = nullptr;
};

#endif
