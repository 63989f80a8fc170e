#ifndef TEXTUREFIXTURES_H
#define TEXTUREFIXTURES_H

#include <GL/gl.h>

#include <iosfwd>
#include <sstream>
#include <streambuf>
#include <vector>

using Bytes = std::vector<unsigned char>;

// An RGB image as the texture should hold it: top row first, bytes R, G, B.
struct CRgbImage
{
    int width;
    int height;
    Bytes rgb;

    const unsigned char* Pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Flat stretches (run-length packets) mixed with rows of noise (raw packets).
CRgbImage MakePattern(int width, int height, int seed);

// A 24-bit TGA file of the image: image type 2 (raw) or 10 (run-length);
// descriptor 0 stores the bottom row first, 0x20 the top row first.
Bytes Tga24(const CRgbImage& image, bool rle, unsigned char descriptor);
// An 8-bit TGA file: grey (type 3), or colour-mapped (type 1) with a grey 256-entry map.
Bytes Tga8(int width, int height, const Bytes& values, bool colourMapped);
// A raw 16-bit TGA file (type 2) of a fixed pattern.
Bytes Tga16(int width, int height);

// The texel bytes of a level of the texture bound to target, tightly packed.
Bytes TexImage(GLenum target, GLenum format, int level = 0);
GLint TexLevel(GLenum target, GLenum name, int level = 0);
GLint TexParam(GLenum target, GLenum name);
GLint GetInt(GLenum name);
// How many texture objects exist: every name made so far is counted, so a texture
// that a call makes and does not delete shows as a difference.
int LiveTextureCount();

// Everything written to std::cout while it lives.
class CCoutCapture
{
public:
    CCoutCapture();
    ~CCoutCapture();
    CCoutCapture(const CCoutCapture&) = delete;
    CCoutCapture& operator=(const CCoutCapture&) = delete;

    std::string Text() const { return mText.str(); }

private:
    std::ostringstream mText;
    std::streambuf* mSaved;
};

#endif
