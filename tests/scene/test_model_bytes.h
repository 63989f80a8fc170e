#ifndef TEST_MODEL_BYTES_H
#define TEST_MODEL_BYTES_H

// Writes qmv model files byte by byte, little-endian, as a test wants them,
// including damaged ones: every count is written as given.

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

struct CTestVertex
{
    float x, y, z;
};

struct CTestChunk
{
    int flags = 3;
    int material = 0;
    std::vector<CTestVertex> positions;
    std::vector<CTestVertex> normals;
    std::vector<float> texCoords;
    std::vector<uint16_t> indices;
    // -1 writes the true count; any other value is written in its place.
    int indexCount = -1;
    int vertexCount = -1;
};

struct CTestMaterial
{
    float color[3] = {1, 1, 1};
    float color2[3] = {0, 0, 0};
    float color3[3] = {0, 0, 0};
    float param = 0;
    float transparency = 0;
    std::string name;
    // Written in place of the name's length when not -1000.
    int nameLength = -1000;
};

class CModelBytes
{
public:
    std::vector<unsigned char> mBytes;

    void Tag(const char* tag) { mBytes.insert(mBytes.end(), tag, tag + 4); }
    void Int(int32_t value) { Raw(&value, 4); }
    void Float(float value) { Raw(&value, 4); }
    void Short(uint16_t value) { Raw(&value, 2); }

    void Header(int chunkCount, int materialCount)
    {
        Tag("QMVF");
        Int(20);
        Int(chunkCount);
        Int(materialCount);
        Int(0);
    }

    void Material(const CTestMaterial& m)
    {
        Tag("MATL");
        Int(60);
        Int(0);
        for (float c : m.color)
            Float(c);
        for (float c : m.color2)
            Float(c);
        for (float c : m.color3)
            Float(c);
        Float(m.param);
        Float(m.transparency);
        Int(m.nameLength != -1000 ? m.nameLength : static_cast<int>(m.name.size()));
        mBytes.insert(mBytes.end(), m.name.begin(), m.name.end());
    }

    void Chunk(const CTestChunk& c)
    {
        Tag("CHNK");
        Int(24);
        Int(c.flags);
        Int(c.material);
        Int(c.indexCount >= 0 || c.indexCount < -1 ? c.indexCount : static_cast<int>(c.indices.size()));
        Int(c.vertexCount >= 0 || c.vertexCount < -1 ? c.vertexCount : static_cast<int>(c.positions.size()));
        for (const CTestVertex& v : c.positions)
            Vertex(v);
        for (const CTestVertex& v : c.normals)
            Vertex(v);
        for (float t : c.texCoords)
            Float(t);
        for (uint16_t i : c.indices)
            Short(i);
    }

    const char* Data() const { return reinterpret_cast<const char*>(mBytes.data()); }

private:
    void Raw(const void* value, size_t size)
    {
        // The file is little-endian on every host (the tests also run on s390x).
        const unsigned char* p = static_cast<const unsigned char*>(value);
        const uint16_t probe = 1;
        unsigned char low;
        std::memcpy(&low, &probe, 1);
        if (low == 1)
            mBytes.insert(mBytes.end(), p, p + size);
        else
            mBytes.insert(mBytes.end(), std::reverse_iterator<const unsigned char*>(p + size),
                          std::reverse_iterator<const unsigned char*>(p));
    }

    void Vertex(const CTestVertex& v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
};

// A square from (-h, -h) to (h, h) at z = 0 facing +z: two triangles.
inline CTestChunk TestSquare(float h, int material)
{
    CTestChunk c;
    c.material = material;
    c.positions = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    c.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    c.indices = {0, 1, 2, 0, 2, 3};
    return c;
}

inline CTestMaterial TestColour(float r, float g, float b, float transparency = 0)
{
    CTestMaterial m;
    m.color[0] = r;
    m.color[1] = g;
    m.color[2] = b;
    m.transparency = transparency;
    return m;
}

// A whole file: header, materials, chunks; the header's counts may name other
// numbers than the records that follow, as in a damaged file.
inline std::vector<unsigned char> TestModel(const std::vector<CTestMaterial>& materials,
                                            const std::vector<CTestChunk>& chunks, int chunkCount, int materialCount)
{
    CModelBytes bytes;
    bytes.Header(chunkCount, materialCount);
    for (const CTestMaterial& m : materials)
        bytes.Material(m);
    for (const CTestChunk& c : chunks)
        bytes.Chunk(c);
    return bytes.mBytes;
}

inline std::vector<unsigned char> TestModel(const std::vector<CTestMaterial>& materials,
                                            const std::vector<CTestChunk>& chunks)
{
    return TestModel(materials, chunks, static_cast<int>(chunks.size()), static_cast<int>(materials.size()));
}

#endif
