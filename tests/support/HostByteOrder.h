#ifndef HOSTBYTEORDER_H
#define HOSTBYTEORDER_H

#include <cstdint>
#include <cstring>

// Whether this machine stores the high byte first: the byte-order tests expect
// their records changed on such a host and left alone on the other.
inline bool HostIsBigEndian()
{
    const uint16_t probe = 0x1234;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 0x12;
}

#endif
