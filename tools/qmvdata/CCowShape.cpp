#include "CCowShape.h"

#include <cmath>
#include <vector>

namespace {

// A closed part as rings of equal size around an axis; the first and last ring
// are single points (poles).
struct CRings
{
    std::vector<std::vector<CVec3d>> rings;
};

const double kFacet = 0.8; // weight of the facet normal against the smooth one

double sPow(double v, double p)
{
    return v < 0 ? -std::pow(-v, p) : std::pow(v, p);
}

// An ellipsoid, made boxier by squareness below 1, with its poles on axis c.
CRings sEllipsoid(const CVec3d& centre, const CVec3d& a, const CVec3d& b, const CVec3d& c, double ra, double rb,
                  double rc, double square, int around, int bands)
{
    CRings part;
    for (int j = 0; j <= bands; ++j) {
        std::vector<CVec3d> ring(around);
        const double phi = kPi * j / bands;
        for (int i = 0; i < around; ++i) {
            if (j == 0 || j == bands) {
                ring[i] = centre + c * (j == 0 ? -rc : rc);
                continue;
            }
            const double theta = 2 * kPi * i / around;
            const double s = sPow(std::sin(phi), square);
            ring[i] = centre + a * (ra * s * sPow(std::cos(theta), square)) +
                      b * (rb * s * sPow(std::sin(theta), square)) + c * (-rc * sPow(std::cos(phi), square));
        }
        part.rings.push_back(ring);
    }
    return part;
}

CRings sAxisEllipsoid(const CVec3d& centre, const CVec3d& radii, double square, int around, int bands)
{
    // Poles on y: the long axis of the body and most parts.
    return sEllipsoid(centre, CVec3d(0, 0, 1), CVec3d(1, 0, 0), CVec3d(0, 1, 0), radii.z, radii.x, radii.y, square,
                      around, bands);
}

// A tube through the given centre points with a radius at each, closed by
// poles at both ends.
CRings sTube(const std::vector<CVec3d>& centres, const std::vector<double>& radii, int around)
{
    CRings part;
    const int n = static_cast<int>(centres.size());
    part.rings.push_back(std::vector<CVec3d>(around, centres.front()));
    CVec3d a;
    for (int k = 0; k < n; ++k) {
        const CVec3d t = (centres[std::min(k + 1, n - 1)] - centres[std::max(k - 1, 0)]).Normalized();
        if (k == 0) {
            const CVec3d ref = std::fabs(t.z) < 0.9 ? CVec3d(0, 0, 1) : CVec3d(1, 0, 0);
            a = ref.Cross(t).Normalized();
        } else {
            // Carry the frame along the bend so that the rings do not twist.
            a = (a - t * t.Dot(a)).Normalized();
        }
        const CVec3d b = t.Cross(a);
        std::vector<CVec3d> ring(around);
        for (int i = 0; i < around; ++i) {
            const double theta = 2 * kPi * (i + 0.5) / around;
            ring[i] = centres[k] + a * (radii[k] * std::cos(theta)) + b * (radii[k] * std::sin(theta));
        }
        part.rings.push_back(ring);
    }
    part.rings.push_back(std::vector<CVec3d>(around, centres.back()));
    return part;
}

CVec3d sCellNormal(const CVec3d& p00, const CVec3d& p01, const CVec3d& p11, const CVec3d& p10)
{
    // The cross product of the diagonals also serves a cell folded to a triangle.
    return (p11 - p00).Cross(p10 - p01);
}

// Emits the part as facets; the winding follows from the part's signed volume.
void sEmit(CMesh& cow, const CRings& part)
{
    const auto& r = part.rings;
    const int bands = static_cast<int>(r.size()) - 1;
    const int around = static_cast<int>(r[0].size());
    auto at = [&](int j, int i) -> const CVec3d& { return r[j][(i + around) % around]; };

    double volume = 0;
    for (int j = 0; j < bands; ++j)
        for (int i = 0; i < around; ++i) {
            volume += at(j, i).Dot(at(j + 1, i + 1).Cross(at(j + 1, i))) + at(j, i).Dot(at(j, i + 1).Cross(at(j + 1, i + 1)));
        }
    const double sign = volume >= 0 ? 1.0 : -1.0;

    std::vector<std::vector<CVec3d>> cell(bands, std::vector<CVec3d>(around));
    for (int j = 0; j < bands; ++j)
        for (int i = 0; i < around; ++i)
            cell[j][i] = sCellNormal(at(j, i), at(j, i + 1), at(j + 1, i + 1), at(j + 1, i)) * sign;
    // Smooth normal of a grid point: the cells around it; at a pole, its whole fan.
    auto smooth = [&](int j, int i) {
        CVec3d sum;
        if (j == 0 || j == bands) {
            const int band = j == 0 ? 0 : bands - 1;
            for (int k = 0; k < around; ++k)
                sum = sum + cell[band][k];
            return sum.Normalized();
        }
        for (int dj = -1; dj <= 0; ++dj)
            for (int di = -1; di <= 0; ++di)
                sum = sum + cell[j + dj][(i + di + around) % around];
        return sum.Normalized();
    };

    for (int j = 0; j < bands; ++j)
        for (int i = 0; i < around; ++i) {
            const CVec3d facet = cell[j][i].Normalized() * kFacet;
            const int corner[4][2] = {{j, i}, {j, i + 1}, {j + 1, i + 1}, {j + 1, i}};
            std::vector<int> ids;
            for (int c = 0; c < 4; ++c) {
                const int cj = corner[c][0];
                const bool pole = cj == 0 || cj == bands;
                // A pole is one point: keep only the first corner that lies on it.
                if (pole && c % 2 == 1)
                    continue;
                ids.push_back(cow.AddVertex(at(cj, corner[c][1]), smooth(cj, corner[c][1]) + facet));
            }
            for (size_t k = 1; k + 1 < ids.size(); ++k) {
                if (sign > 0)
                    cow.AddTriangle(ids[0], ids[k], ids[k + 1]);
                else
                    cow.AddTriangle(ids[0], ids[k + 1], ids[k]);
            }
        }
}

std::vector<CVec3d> sBezier(const CVec3d& p0, const CVec3d& p1, const CVec3d& p2, int points)
{
    std::vector<CVec3d> out;
    for (int k = 0; k < points; ++k) {
        const double t = static_cast<double>(k) / (points - 1);
        out.push_back(p0 * ((1 - t) * (1 - t)) + p1 * (2 * t * (1 - t)) + p2 * (t * t));
    }
    return out;
}

void sLegs(CMesh& cow)
{
    const double xs[2] = {-0.33, 0.33};
    const double ys[2] = {-0.64, 0.80};
    for (double y : ys)
        for (double x : xs) {
            // Fore legs lean a little forward, hind legs a little back.
            const double lean = y < 0 ? -0.03 : 0.05;
            const std::vector<CVec3d> c = {CVec3d(x, y, 1.05), CVec3d(x * 1.02, y + lean, 0.48),
                                           CVec3d(x * 1.03, y + lean, 0.13), CVec3d(x * 1.03, y + lean, -0.01)};
            sEmit(cow, sTube(c, {0.17, 0.10, 0.09, 0.115}, 5));
        }
}

void sHead(CMesh& cow)
{
    const CVec3d headCentre(0, -1.66, 1.36);
    // The skull points forward and down.
    const double tilt = 56.0 * kPi / 180.0;
    const CVec3d forward(0, -std::cos(tilt), -std::sin(tilt));
    const CVec3d up(0, -std::sin(tilt), std::cos(tilt));
    sEmit(cow, sEllipsoid(headCentre, up, CVec3d(1, 0, 0), forward * -1.0, 0.26, 0.28, 0.37, 0.8, 8, 5));
    sEmit(cow, sEllipsoid(headCentre + forward * 0.36 + up * -0.04, up, CVec3d(1, 0, 0), forward * -1.0, 0.19, 0.25,
                          0.16, 0.75, 8, 3));
    // The neck starts well inside the chest, so that no step shows where it leaves.
    sEmit(cow, sTube({CVec3d(0, -0.62, 1.30), CVec3d(0, -1.10, 1.40), CVec3d(0, -1.50, 1.48)}, {0.42, 0.35, 0.25}, 6));
    for (double side : {-1.0, 1.0}) {
        // Ears stick out sideways, horns curve out and up above them.
        sEmit(cow, sEllipsoid(headCentre + CVec3d(side * 0.43, 0.14, 0.10), CVec3d(0, 0, 1), CVec3d(0, 1, 0),
                              CVec3d(side, 0, 0), 0.08, 0.035, 0.19, 1.0, 4, 3));
        sEmit(cow, sTube(sBezier(headCentre + CVec3d(side * 0.12, 0.16, 0.20), headCentre + CVec3d(side * 0.38, 0.18, 0.22),
                                 headCentre + CVec3d(side * 0.44, 0.10, 0.60), 3),
                         {0.065, 0.04, 0.012}, 3));
    }
}

void sUdderAndTail(CMesh& cow)
{
    sEmit(cow, sAxisEllipsoid(CVec3d(0, 0.56, 0.86), CVec3d(0.22, 0.25, 0.17), 1.0, 6, 4));
    for (double x : {-0.09, 0.09})
        for (double y : {0.47, 0.65})
            sEmit(cow, sTube({CVec3d(x, y, 0.78), CVec3d(x * 1.15, y, 0.61)}, {0.04, 0.028}, 3));
    // The tail leaves the top of the rump and hangs down behind the hind legs.
    const std::vector<CVec3d> tail = sBezier(CVec3d(0, 1.14, 1.52), CVec3d(0.0, 1.44, 1.48), CVec3d(-0.06, 1.38, 0.66), 4);
    sEmit(cow, sTube(tail, {0.055, 0.04, 0.032, 0.03}, 3));
    sEmit(cow, sAxisEllipsoid(tail.back() + CVec3d(0, 0, -0.08), CVec3d(0.07, 0.07, 0.13), 1.0, 4, 3));
}

} // namespace

CMesh CCowShape::Build()
{
    CMesh cow;
    // The barrel of the body: boxy, its poles at chest and rump.
    sEmit(cow, sAxisEllipsoid(CVec3d(0, 0.12, 1.22), CVec3d(0.58, 1.12, 0.46), 0.72, 10, 6));
    sLegs(cow);
    sHead(cow);
    sUdderAndTail(cow);
    cow.FitToBox(CVec3d(-24.61, -90.45, -0.37), CVec3d(19.45, 36.02, 70.04));
    return cow;
}
