#ifndef CVECTOR3_H
#define CVECTOR3_H

// Three coordinates, read and written directly by their users. Kept a plain
// aggregate of three T so that an array of them is a packed OpenGL client array.
template <class T>
class CVector3
{
public:
    CVector3() : x(0), y(0), z(0) {}

    void Set(T nx, T ny, T nz)
    {
        x = nx;
        y = ny;
        z = nz;
    }

    CVector3& operator*=(T factor)
    {
        x *= factor;
        y *= factor;
        z *= factor;
        return *this;
    }

    T x;
    T y;
    T z;
};

#endif
