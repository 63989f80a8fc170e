/*
 * Places the requested bytes at the end of an anonymous mapping whose extra last page is set to
 * PROT_NONE. The destructor unmaps the whole span, and the vector constructor delegates for the
 * layout before copying the bytes in.
 */
#include "CGuardedBytes.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

CGuardedBytes::CGuardedBytes(size_t size)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages. For example, with 4096-byte pages and size 10, mReadable is 4096
    // and mSpan is 8192, so mBytes lands at offset 4086. Under AddressSanitizer, 4086 % 8 is 6,
    // which moves mBytes to offset 4080; the bytes then end at 4090, and the last 6 bytes before
    // the guard page are poisoned.
    mReadable = (size + page - 1) / page * page;
    mSpan = mReadable + page;
    void* map = mmap(nullptr, mSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::bad_alloc();
    mMap = static_cast<unsigned char*>(map);
    if (mprotect(mMap + mReadable, page, PROT_NONE) != 0) {
        munmap(mMap, mSpan);
        throw std::bad_alloc();
    }
    mBytes = mMap + mReadable - size;
#if defined(__SANITIZE_ADDRESS__)
    mBytes -= reinterpret_cast<uintptr_t>(mBytes) % 8;
    ASAN_POISON_MEMORY_REGION(mMap, static_cast<size_t>(mBytes - mMap));
    ASAN_POISON_MEMORY_REGION(mBytes + size, static_cast<size_t>(mMap + mReadable - (mBytes + size)));
#endif
}

CGuardedBytes::CGuardedBytes(const std::vector<unsigned char>& bytes) : CGuardedBytes(bytes.size())
{
    std::copy(bytes.begin(), bytes.end(), mBytes);
}

CGuardedBytes::~CGuardedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    // The addresses may be mapped again later: none may stay poisoned.
    ASAN_UNPOISON_MEMORY_REGION(mMap, mReadable);
#endif
    munmap(mMap, mSpan);
}
