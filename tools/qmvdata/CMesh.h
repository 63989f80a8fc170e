#ifndef CMESH_H
#define CMESH_H

#include "CVec3d.h"

#include <vector>

// An indexed triangle mesh with one normal per vertex, the shape of one qmv chunk.
// Triangles are counter-clockwise seen from outside.
class CMesh
{
public:
    int AddVertex(const CVec3d& position, const CVec3d& normal);
    void AddTriangle(int a, int b, int c);
    void Append(const CMesh& other);
    // Rotates positions and normals; a rotation keeps the winding outward.
    void RotateX(double degrees);
    void Translate(const CVec3d& offset);
    void Scale(double factor);
    // Maps each axis affinely so that the bounds become exactly low..high, and
    // corrects the normals for the per-axis scale.
    void FitToBox(const CVec3d& low, const CVec3d& high);

    int VertexCount() const { return static_cast<int>(mPositions.size()); }
    int TriangleCount() const { return static_cast<int>(mIndices.size() / 3); }

    std::vector<CVec3d> mPositions;
    std::vector<CVec3d> mNormals;
    std::vector<int> mIndices;
};

#endif
