/*
 * Serialises one material and one mesh into a qmv file image through CByteImage. It writes a QMVF
 * header with one chunk and one material, then a MATL block with three colours, a parameter and
 * transparency, and no texture name. A CHNK block follows, holding every position, then every
 * normal, then 16-bit indices. A mesh with more than 65535 vertices ends the process.
 */
#include "CQmvWriter.h"

#include "CByteImage.h"

#include <cstdio>
#include <cstdlib>

static void sVectors(CByteImage& out, const std::vector<CVec3d>& vectors)
{
    for (const CVec3d& v : vectors) {
        out.F32(static_cast<float>(v.x));
        out.F32(static_cast<float>(v.y));
        out.F32(static_cast<float>(v.z));
    }
}

std::vector<unsigned char> CQmvWriter::Write(const CQmvMaterial& material, const CMesh& mesh)
{
    // Indices are 16 bits wide in the file.
    if (mesh.VertexCount() > 65535) {
        std::fprintf(stderr, "qmv chunk has %d vertices, more than 16-bit indices reach\n", mesh.VertexCount());
        // Ends the whole process instead of returning, so callers never see a partial image.
        std::exit(1);
    }
    CByteImage out;
    out.Tag("QMVF");
    out.I32(20);
    out.I32(1); // chunks
    out.I32(1); // materials
    out.I32(0);

    out.Tag("MATL");
    out.I32(60);
    out.I32(0);
    for (float c : material.color)
        out.F32(c);
    for (float c : material.color2)
        out.F32(c);
    for (float c : material.color3)
        out.F32(c);
    out.F32(material.param);
    out.F32(material.transparency);
    out.I32(0); // no texture name

    out.Tag("CHNK");
    out.I32(24);
    out.I32(3); // positions and normals, no texture coordinates
    out.I32(0);
    // The count of index entries, three per triangle, not the triangle count.
    out.I32(static_cast<int32_t>(mesh.mIndices.size()));
    out.I32(mesh.VertexCount());
    // All positions precede all normals, not interleaved, and each double is rounded to float only
    // here.
    sVectors(out, mesh.mPositions);
    sVectors(out, mesh.mNormals);
    for (int index : mesh.mIndices)
        out.U16(static_cast<unsigned int>(index));
    return out.mBytes;
}
