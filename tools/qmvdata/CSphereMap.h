#ifndef CSPHEREMAP_H
#define CSPHEREMAP_H

#include <vector>

// The built-in environment map: a mirror ball reflecting sky, ground and a sun,
// in colour bands so that the run-length packets stay few.
class CSphereMap
{
public:
    static const int kSize = 256;

    // kSize × kSize pixels, 3 bytes each in TGA order blue, green, red, rows in
    // the order the texture sees them: row 0 is texture coordinate t = 0.
    static std::vector<unsigned char> TexturePixels();
    // The complete TGA file image: type 10, 24 bits, descriptor 0.
    static std::vector<unsigned char> TgaImage();
};

#endif
