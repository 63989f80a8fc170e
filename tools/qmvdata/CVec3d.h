#ifndef CVEC3D_H
#define CVEC3D_H

#include <cmath>

constexpr double kPi = 3.14159265358979323846;

// Double-precision vector for building the geometry; only the finished mesh is
// rounded to float, once, so the written bytes do not depend on evaluation order.
struct CVec3d
{
    double x = 0;
    double y = 0;
    double z = 0;

    CVec3d() {}
    CVec3d(double nx, double ny, double nz) : x(nx), y(ny), z(nz) {}

    CVec3d operator+(const CVec3d& o) const { return CVec3d(x + o.x, y + o.y, z + o.z); }
    CVec3d operator-(const CVec3d& o) const { return CVec3d(x - o.x, y - o.y, z - o.z); }
    CVec3d operator*(double f) const { return CVec3d(x * f, y * f, z * f); }
    CVec3d operator-() const { return CVec3d(-x, -y, -z); }
    double Dot(const CVec3d& o) const { return x * o.x + y * o.y + z * o.z; }
    CVec3d Cross(const CVec3d& o) const { return CVec3d(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    double Length() const { return std::sqrt(Dot(*this)); }
    CVec3d Normalized() const
    {
        const double l = Length();
        return l > 0 ? *this * (1.0 / l) : CVec3d(0, 0, 1);
    }
};

#endif
