#ifndef CGUARDEDBYTES_H
#define CGUARDEDBYTES_H

#include <cstddef>
#include <vector>

// Bytes that end where an inaccessible page begins: a read or write one byte
// past them faults in every build, not only under AddressSanitizer.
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
    unsigned char* mMap = nullptr;
    unsigned char* mBytes = nullptr;
};

#endif
