/*
 * Sets a 3-byte pixel from three bytes or from an integer's low three bytes, lowest first, and
 * Brightness sums them, 0 to 765.
 */
#include "CPixel24.h"

void CPixel24::Set(unsigned char b0, unsigned char b1, unsigned char b2)
{
    mByte0 = b0;
    mByte1 = b1;
    mByte2 = b2;
}

void CPixel24::Set(unsigned int value)
{
    mByte0 = static_cast<unsigned char>(value);
    mByte1 = static_cast<unsigned char>(value >> 8);
    mByte2 = static_cast<unsigned char>(value >> 16);
}

int CPixel24::Brightness() const
{
    return mByte0 + mByte1 + mByte2;
}
