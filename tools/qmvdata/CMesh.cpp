/*
 * Builds and reshapes an indexed triangle mesh. Positions and normals share one vertex index, and
 * each run of three entries in mIndices is one triangle. AddVertex, AddTriangle and Append grow
 * the mesh. RotateX turns both positions and normals, while Translate and Scale move positions
 * only. FitToBox stretches each axis separately so that the bounds land exactly on a target box,
 * and it corrects the normals for that stretch.
 */
#include "CMesh.h"

#include <algorithm>
#include <cmath>

// Returns the new vertex's index for AddTriangle. The normal is stored at unit length, and a zero
// normal becomes (0, 0, 1) through Normalized.
int CMesh::AddVertex(const CVec3d& position, const CVec3d& normal)
{
    mPositions.push_back(position);
    mNormals.push_back(normal.Normalized());
    return static_cast<int>(mPositions.size()) - 1;
}

void CMesh::AddTriangle(int a, int b, int c)
{
    mIndices.push_back(a);
    mIndices.push_back(b);
    mIndices.push_back(c);
}

void CMesh::Append(const CMesh& other)
{
    // Taken before inserting, so the other mesh's index 0 lands on its first copied vertex: with
    // 10 vertices here, its triangle (0, 1, 2) becomes (10, 11, 12).
    const int base = VertexCount();
    mPositions.insert(mPositions.end(), other.mPositions.begin(), other.mPositions.end());
    mNormals.insert(mNormals.end(), other.mNormals.begin(), other.mNormals.end());
    for (int index : other.mIndices)
        mIndices.push_back(base + index);
}

// Rotation about x given cosine c and sine s; a positive angle turns +y towards +z.
static CVec3d sRotateX(const CVec3d& v, double c, double s)
{
    return CVec3d(v.x, c * v.y - s * v.z, s * v.y + c * v.z);
}

// Exact values for the right angles, so that a part turned upright stays exactly
// as symmetric as it was built.
static void sCosSin(double degrees, double& c, double& s)
{
    // fmod keeps the sign, so 450 gives 90 and -90 stays -90, and both branches catch the
    // negatives.
    const double r = std::fmod(degrees, 360.0);
    if (r == 0) { c = 1; s = 0; return; }
    if (r == 90 || r == -270) { c = 0; s = 1; return; }
    if (r == 180 || r == -180) { c = -1; s = 0; return; }
    if (r == 270 || r == -90) { c = 0; s = -1; return; }
    const double a = degrees * kPi / 180.0;
    c = std::cos(a);
    s = std::sin(a);
}

void CMesh::RotateX(double degrees)
{
    double c, s;
    sCosSin(degrees, c, s);
    for (size_t i = 0; i < mPositions.size(); ++i) {
        mPositions[i] = sRotateX(mPositions[i], c, s);
        mNormals[i] = sRotateX(mNormals[i], c, s);
    }
}

void CMesh::Translate(const CVec3d& offset)
{
    for (CVec3d& p : mPositions)
        p = p + offset;
}

void CMesh::Scale(double factor)
{
    for (CVec3d& p : mPositions)
        p = p * factor;
}

static double sMapAxis(double v, double lo, double hi, double low, double high)
{
    // Endpoints are returned as given, so the extreme vertices hit low and high without rounding
    // error.
    if (v == lo)
        return low;
    if (v == hi)
        return high;
    return low + (v - lo) * ((high - low) / (hi - lo));
}

void CMesh::FitToBox(const CVec3d& low, const CVec3d& high)
{
    if (mPositions.empty())
        return;
    CVec3d lo = mPositions[0];
    CVec3d hi = mPositions[0];
    for (const CVec3d& p : mPositions) {
        lo = CVec3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = CVec3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const CVec3d scale((high.x - low.x) / (hi.x - lo.x), (high.y - low.y) / (hi.y - lo.y),
                       (high.z - low.z) / (hi.z - lo.z));
    for (size_t i = 0; i < mPositions.size(); ++i) {
        CVec3d& p = mPositions[i];
        p = CVec3d(sMapAxis(p.x, lo.x, hi.x, low.x, high.x), sMapAxis(p.y, lo.y, hi.y, low.y, high.y),
                   sMapAxis(p.z, lo.z, hi.z, low.z, high.z));
        const CVec3d& n = mNormals[i];
        // Normals scale by the inverse of each axis factor to stay perpendicular to the stretched
        // surface: stretching x by 2 halves a normal's x before renormalising.
        mNormals[i] = CVec3d(n.x / scale.x, n.y / scale.y, n.z / scale.z).Normalized();
    }
}
