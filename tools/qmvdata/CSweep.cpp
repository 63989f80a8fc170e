#include "CSweep.h"

#include <cmath>

CProfile CProfile::Bevelled(double a, double c, double k)
{
    CProfile p;
    p.u = {a, a, a - k, -a + k, -a, -a, -a + k, a - k};
    p.v = {-c + k, c - k, c, c, c - k, -c + k, -c, -c};
    for (int i = 0; i < 8; ++i) {
        const int j = (i + 1) % 8;
        // Outward normal of a counter-clockwise edge: the edge turned clockwise.
        const double du = p.u[j] - p.u[i];
        const double dv = p.v[j] - p.v[i];
        const double l = std::sqrt(du * du + dv * dv);
        CProfileFace face;
        face.corners = {i, j};
        face.nu = {dv / l, dv / l};
        face.nv = {-du / l, -du / l};
        p.faces.push_back(face);
    }
    return p;
}

CProfile CProfile::Round(double r, int n)
{
    CProfile p;
    CProfileFace face;
    face.closed = true;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * kPi * i / n;
        p.u.push_back(r * std::cos(a));
        p.v.push_back(r * std::sin(a));
        face.corners.push_back(i);
        face.nu.push_back(std::cos(a));
        face.nv.push_back(std::sin(a));
    }
    p.faces.push_back(face);
    return p;
}

namespace {

// The frame of the section at one path point: where the u axis points, how far
// a unit of u reaches along it (the mitre), and the normals on both sides.
struct CStation
{
    CVec3d centre;
    CVec3d miter;     // u axis, already scaled by the mitre factor
    CVec3d normalIn;  // left-hand normal of the segment before
    CVec3d normalOut; // and after
    CVec3d tangent;
    bool sharp;
};

CVec3d sLeft(const CVec3d& t) { return CVec3d(-t.y, t.x, 0); }

std::vector<CStation> sStations(const std::vector<CPathPoint>& path, bool closed, double z)
{
    const int n = static_cast<int>(path.size());
    std::vector<CStation> stations(n);
    for (int i = 0; i < n; ++i) {
        const int prev = closed ? (i + n - 1) % n : (i > 0 ? i - 1 : i);
        const int next = closed ? (i + 1) % n : (i + 1 < n ? i + 1 : i);
        const CVec3d p(path[i].x, path[i].y, z);
        const CVec3d tin = (p - CVec3d(path[prev].x, path[prev].y, z)).Normalized();
        const CVec3d tout = (CVec3d(path[next].x, path[next].y, z) - p).Normalized();
        CStation& s = stations[i];
        s.centre = p;
        s.sharp = path[i].sharp;
        const CVec3d nin = prev == i ? sLeft(tout) : sLeft(tin);
        const CVec3d nout = next == i ? sLeft(tin) : sLeft(tout);
        const CVec3d m = (nin + nout).Normalized();
        s.miter = m * (1.0 / m.Dot(nin));
        s.tangent = (prev == i ? tout : next == i ? tin : (tin + tout)).Normalized();
        s.normalIn = s.sharp ? nin : m;
        s.normalOut = s.sharp ? nout : m;
    }
    return stations;
}

CVec3d sPoint(const CProfile& profile, const CStation& s, int corner)
{
    return s.centre + s.miter * profile.u[corner] + CVec3d(0, 0, profile.v[corner]);
}

CVec3d sNormal(const CVec3d& left, double nu, double nv)
{
    return left * nu + CVec3d(0, 0, nv);
}

// One strip of quads for one profile face between consecutive stations.
void sFace(CMesh& mesh, const CProfile& profile, const CProfileFace& face, const std::vector<CStation>& stations,
           bool closed)
{
    const int count = static_cast<int>(stations.size());
    const int segments = closed ? count : count - 1;
    const int corners = static_cast<int>(face.corners.size());
    const int edges = face.closed ? corners : corners - 1;
    // Each station emits its ring of this face once per side that needs it: a
    // sharp station ends the strip before it and starts the one after it.
    std::vector<int> ringOut(count, -1), ringIn(count, -1);
    for (int i = 0; i < count; ++i) {
        const CStation& s = stations[i];
        const bool needIn = closed || i > 0;
        const bool needOut = closed || i + 1 < count;
        auto ring = [&](const CVec3d& left) {
            const int first = mesh.VertexCount();
            for (int c = 0; c < corners; ++c)
                mesh.AddVertex(sPoint(profile, s, face.corners[c]), sNormal(left, face.nu[c], face.nv[c]));
            return first;
        };
        if (s.sharp) {
            if (needIn)
                ringIn[i] = ring(s.normalIn);
            if (needOut)
                ringOut[i] = ring(s.normalOut);
        } else {
            const int r = ring(s.normalIn);
            ringIn[i] = r;
            ringOut[i] = r;
        }
    }
    for (int i = 0; i < segments; ++i) {
        const int j = (i + 1) % count;
        const int a = ringOut[i];
        const int b = ringIn[j];
        for (int e = 0; e < edges; ++e) {
            const int f = (e + 1) % corners;
            mesh.AddTriangle(a + e, a + f, b + f);
            mesh.AddTriangle(a + e, b + f, b + e);
        }
    }
}

// The flat end of an open sweep, a fan over the convex section.
void sCap(CMesh& mesh, const CProfile& profile, const CStation& s, bool atEnd)
{
    const int n = static_cast<int>(profile.u.size());
    const CVec3d normal = atEnd ? s.tangent : -s.tangent;
    const int first = mesh.VertexCount();
    for (int c = 0; c < n; ++c)
        mesh.AddVertex(sPoint(profile, s, c), normal);
    for (int c = 1; c + 1 < n; ++c) {
        if (atEnd)
            mesh.AddTriangle(first, first + c, first + c + 1);
        else
            mesh.AddTriangle(first, first + c + 1, first + c);
    }
}

} // namespace

CMesh CSweep::Build(const CProfile& profile, const std::vector<CPathPoint>& path, bool closed, double z)
{
    CMesh mesh;
    const std::vector<CStation> stations = sStations(path, closed, z);
    for (const CProfileFace& face : profile.faces)
        sFace(mesh, profile, face, stations, closed);
    if (!closed) {
        sCap(mesh, profile, stations.front(), false);
        sCap(mesh, profile, stations.back(), true);
    }
    return mesh;
}
