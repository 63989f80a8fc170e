#include "CSphereMap.h"

#include "CByteImage.h"
#include "CGraflibTga.h"
#include "CVec3d.h"

#include <algorithm>
#include <cmath>

namespace {

struct CColour
{
    double r, g, b;
};

CColour sMix(const CColour& a, const CColour& b, double f)
{
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// Snaps f in 0..1 to the middle of one of n bands.
double sBand(double f, int n)
{
    const double clamped = std::min(1.0, std::max(0.0, f));
    const int band = std::min(n - 1, static_cast<int>(clamped * n));
    return (band + 0.5) / n;
}

const CColour kOutside = {12, 14, 22};
const CColour kZenith = {34, 84, 186};
const CColour kSkyHorizon = {214, 230, 246};
const CColour kHills = {92, 116, 128};
const CColour kGroundHorizon = {206, 180, 128};
const CColour kNadir = {118, 88, 54};
const CColour kSun = {255, 252, 236};
const CColour kHalo = {255, 228, 160};

// A far range of hills along the horizon, its height depending on the azimuth,
// gives turning models something to carry round.
bool sHill(const CVec3d& r)
{
    const double azimuth = std::atan2(r.x, r.z);
    const double height = 0.07 + 0.045 * std::sin(3 * azimuth + 0.5) + 0.03 * std::sin(7 * azimuth + 2.0);
    return r.y < height;
}

// The colour seen in eye-space direction r (unit), y up, z towards the viewer.
CColour sScene(const CVec3d& r)
{
    const CVec3d sun = CVec3d(-0.45, 0.62, 0.64).Normalized();
    const double toSun = r.Dot(sun);
    if (toSun > 0.9965)
        return kSun;
    CColour base;
    if (r.y < 0) {
        const double e = std::sqrt(-r.y);
        base = sMix(kGroundHorizon, kNadir, sBand(e, 7));
    } else if (sHill(r)) {
        base = sMix(kHills, kSkyHorizon, r.y < 0.04 ? 0.0 : 0.3);
    } else {
        // Elevation bands, tighter near the horizon where the eye looks.
        const double e = std::sqrt(r.y);
        base = sMix(kSkyHorizon, kZenith, sBand(e, 10));
    }
    if (toSun > 0.93) {
        const double f = sBand((toSun - 0.93) / (0.9965 - 0.93), 4);
        base = sMix(base, kHalo, 0.25 + 0.7 * f);
    }
    return base;
}

unsigned char sByte(double v)
{
    return static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, v))));
}

} // namespace

std::vector<unsigned char> CSphereMap::TexturePixels()
{
    std::vector<unsigned char> pixels(kSize * kSize * 3);
    for (int row = 0; row < kSize; ++row) {
        for (int col = 0; col < kSize; ++col) {
            // OpenGL's sphere map: s, t = r.xy / m + 1/2, m = 2 |r + (0,0,1)|.
            // Inverted: the ball's normal at (x, y) mirrors the view direction.
            const double x = 2.0 * (col + 0.5) / kSize - 1.0;
            const double y = 2.0 * (row + 0.5) / kSize - 1.0;
            const double d = x * x + y * y;
            CColour c = kOutside;
            if (d < 1.0) {
                const double nz = std::sqrt(1.0 - d);
                const CVec3d r(2 * nz * x, 2 * nz * y, 2 * nz * nz - 1);
                c = sScene(r.Normalized());
            }
            unsigned char* p = &pixels[(row * kSize + col) * 3];
            p[0] = sByte(c.b);
            p[1] = sByte(c.g);
            p[2] = sByte(c.r);
        }
    }
    return pixels;
}

std::vector<unsigned char> CSphereMap::TgaImage()
{
    // The viewer's reader turns a bottom-first file top row first and uploads
    // that first row as t = 0; so the file holds the texture's rows top (t = 1) first.
    const std::vector<unsigned char> texture = TexturePixels();
    std::vector<unsigned char> fileRows(texture.size());
    const size_t rowBytes = kSize * 3;
    for (int row = 0; row < kSize; ++row)
        std::copy(texture.begin() + row * rowBytes, texture.begin() + (row + 1) * rowBytes,
                  fileRows.begin() + (kSize - 1 - row) * rowBytes);

    CByteImage out;
    out.U8(0);  // no image ID
    out.U8(0);  // no colour map
    out.U8(10); // run-length true colour
    out.U16(0);
    out.U16(0);
    out.U8(0);
    out.U16(0); // origin
    out.U16(0);
    out.U16(kSize);
    out.U16(kSize);
    out.U8(24);
    out.U8(0); // bottom row first
    std::vector<unsigned char> packets(fileRows.size() * 2);
    CTgaKompressor<CPixel24> codec;
    const int length = codec.Compress(fileRows.data(), packets.data(), kSize, kSize, 0);
    out.Bytes(packets.data(), static_cast<size_t>(length));
    return out.mBytes;
}
