#ifndef CSWEEP_H
#define CSWEEP_H

#include "CMesh.h"

#include <vector>

// A cross-section swept along a path in the xy plane, z being the depth axis.
// The profile is given in (u, v): u along the path's left-hand normal, v along z,
// its corners counter-clockwise. It is split into faces; within a face the
// normals blend smoothly, between faces the edge stays sharp.
struct CProfileFace
{
    std::vector<int> corners;    // indices into CProfile::points
    std::vector<double> nu, nv;  // one profile normal per corner of the face
    bool closed = false;         // the last corner joins the first (a round tube)
};

struct CProfile
{
    std::vector<double> u, v;
    std::vector<CProfileFace> faces;

    // A rectangle of half sizes a (u) and c (v) with 45-degree bevels of width k.
    static CProfile Bevelled(double a, double c, double k);
    // A circle of radius r in n points, one smooth face.
    static CProfile Round(double r, int n);
};

// One point of a path; a sharp point starts a new face in the sweep direction.
struct CPathPoint
{
    double x;
    double y;
    bool sharp;
};

class CSweep
{
public:
    // An open path gets flat caps at both ends; a closed one joins its ends.
    static CMesh Build(const CProfile& profile, const std::vector<CPathPoint>& path, bool closed, double z);
};

#endif
