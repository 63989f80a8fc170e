#include "CGuardedBytes.h"

#include <algorithm>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

CGuardedBytes::CGuardedBytes(size_t size)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    mSpan = (size + page - 1) / page * page + page;
    void* map = mmap(nullptr, mSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::bad_alloc();
    mMap = static_cast<unsigned char*>(map);
    if (mprotect(mMap + mSpan - page, page, PROT_NONE) != 0) {
        munmap(mMap, mSpan);
        throw std::bad_alloc();
    }
    mBytes = mMap + mSpan - page - size;
}

CGuardedBytes::CGuardedBytes(const std::vector<unsigned char>& bytes) : CGuardedBytes(bytes.size())
{
    std::copy(bytes.begin(), bytes.end(), mBytes);
}

CGuardedBytes::~CGuardedBytes()
{
    munmap(mMap, mSpan);
}
