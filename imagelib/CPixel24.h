#ifndef CPIXEL24_H
#define CPIXEL24_H

// One packed 3-byte pixel; an array of them is a row of 24-bit pixels with no gap.
// In TGA byte order mByte0 is blue and mByte2 red.
class CPixel24
{
public:
    bool operator==(const CPixel24& other) const
    {
        return mByte0 == other.mByte0 && mByte1 == other.mByte1 && mByte2 == other.mByte2;
    }
    bool operator!=(const CPixel24& other) const { return !(*this == other); }

    void SwapRedBlue()
    {
        unsigned char t = mByte0;
        mByte0 = mByte2;
        mByte2 = t;
    }
    void Set(unsigned char b0, unsigned char b1, unsigned char b2);
    void Set(unsigned int value);
    int Brightness() const;

    unsigned char mByte0;
    unsigned char mByte1;
    unsigned char mByte2;
};

static_assert(sizeof(CPixel24) == 3, "CPixel24 must pack to three bytes");

#endif
