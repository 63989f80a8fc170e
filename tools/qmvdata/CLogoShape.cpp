#include "CLogoShape.h"

#include "CSweep.h"

#include <cmath>
#include <vector>

namespace {

// Letter metrics, in the final units before the fit to the box.
const double kStroke = 0.46;    // half the stroke width
const double kDepth = 0.62;     // half the depth of the stems
const double kBevel = 0.17;
const double kXHeight = 3.5;    // baseline 0 to the top of m and v
const double kDescender = -1.75;
const double kRingRadius = 6.5;
const double kRingTube = 0.5;
const int kArcSteps = 80;
const double kSpacing = 0.42;
const double kWordScale = 0.86;
const double kBaseline = 0.75;

using CPath = std::vector<CPathPoint>;

void sArc(CPath& path, double cx, double cy, double rx, double ry, double from, double to, int steps)
{
    for (int i = 0; i <= steps; ++i) {
        const double a = (from + (to - from) * i / steps) * kPi / 180.0;
        path.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a), false});
    }
}

void sLine(CPath& path, double x, double y, bool sharp = false)
{
    path.push_back({x, y, sharp});
}

// Strokes that meet overlap; the later ones are a little shallower so that no
// two front faces lie in one plane.
CProfile sProfile(int layer)
{
    return CProfile::Bevelled(kStroke, kDepth - 0.035 * layer, kBevel);
}

void sAdd(CMesh& logo, const CPath& path, bool closed, int layer)
{
    logo.Append(CSweep::Build(sProfile(layer), path, closed, 0.0));
}

// q: a closed bowl and the stem on its right that runs down to the descender.
double sLetterQ(CMesh& logo, double left)
{
    const double rx = 1.25;
    const double ry = kXHeight / 2 - kStroke;
    const double cx = left + kStroke + rx;
    CPath bowl;
    sArc(bowl, cx, kXHeight / 2, rx, ry, 0.0, 360.0 - 360.0 / (2 * kArcSteps), 2 * kArcSteps - 1);
    sAdd(logo, bowl, true, 1);
    const double stem = cx + rx + 0.04;
    CPath down;
    sLine(down, stem, kXHeight);
    sLine(down, stem, kDescender);
    sAdd(logo, down, false, 0);
    return stem + kStroke;
}

// m: the left stem and two arches, each coming down as a stem of its own.
double sLetterM(CMesh& logo, double left)
{
    const double x0 = left + kStroke;
    const double span = 1.45;
    const double top = kXHeight - kStroke;
    // Low arches would fold their inner wall: the crown's curvature radius
    // (half the span squared over the rise) must stay above half the stroke.
    const double shoulder = top - 0.8;
    CPath stem;
    sLine(stem, x0, kXHeight);
    sLine(stem, x0, 0.0);
    sAdd(logo, stem, false, 0);
    for (int arch = 0; arch < 2; ++arch) {
        const double from = x0 + arch * span + 0.04;
        const double to = x0 + (arch + 1) * span;
        CPath path;
        sLine(path, from, shoulder - 0.6);
        sArc(path, (from + to) / 2, shoulder, (to - from) / 2, top - shoulder, 180.0, 0.0, kArcSteps);
        sLine(path, to, 0.0);
        sAdd(logo, path, false, 1 + arch);
    }
    return x0 + 2 * span + kStroke;
}

// v: one path with a sharp turn at the bottom.
double sLetterV(CMesh& logo, double left)
{
    const double width = 2.5;
    const double x0 = left + kStroke;
    CPath path;
    sLine(path, x0, kXHeight - kStroke * 0.6);
    sLine(path, x0 + width / 2, kStroke * 1.2, true);
    sLine(path, x0 + width, kXHeight - kStroke * 0.6);
    sAdd(logo, path, false, 0);
    return x0 + width + kStroke;
}

CMesh sRing()
{
    CPath circle;
    const int steps = 160;
    for (int i = 0; i < steps; ++i) {
        const double a = 2.0 * kPi * i / steps;
        circle.push_back({kRingRadius * std::cos(a), kRingRadius * std::sin(a), false});
    }
    // Bevelled like the letters, a machined ring.
    return CSweep::Build(CProfile::Bevelled(kRingTube, kRingTube, 0.36 * kRingTube), circle, true, 0.0);
}

} // namespace

CMesh CLogoShape::Build()
{
    CMesh letters;
    const double qRight = sLetterQ(letters, 0.0);
    const double mRight = sLetterM(letters, qRight + kSpacing);
    const double vRight = sLetterV(letters, mRight + kSpacing);
    // Centre the word in the ring horizontally; seen from the front it stands
    // on the upright ring, its descender reaching down across it.
    letters.Translate(CVec3d(-vRight / 2, kBaseline, 0));
    letters.Scale(kWordScale);

    CMesh logo = letters;
    logo.Append(sRing());
    CMesh upright = sRing();
    upright.RotateX(90.0);
    logo.Append(upright);
    logo.FitToBox(CVec3d(-7, -7, -7), CVec3d(7, 7, 7));
    return logo;
}
