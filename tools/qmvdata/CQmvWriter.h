#ifndef CQMVWRITER_H
#define CQMVWRITER_H

#include "CMesh.h"

#include <vector>

struct CQmvMaterial
{
    float color[3];
    float color2[3];
    float color3[3];
    float param;
    float transparency;
};

// Writes a complete qmv file image: one material without texture and the mesh
// as one chunk with positions and normals.
class CQmvWriter
{
public:
    static std::vector<unsigned char> Write(const CQmvMaterial& material, const CMesh& mesh);
};

#endif
