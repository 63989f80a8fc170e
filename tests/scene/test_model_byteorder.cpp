// qmv numbers are little-endian whatever the host. The fixture here is written
// byte by byte, so it is the same file on every host, and its numbers have four
// (or two) different bytes, so a reader that skips a conversion, or converts
// twice, gets other numbers on a big-endian host. scripts/bigendian.sh runs this
// program on s390x under qemu; loading makes no OpenGL call.

#include "CGL_3DObject.h"
#include "HostByteOrder.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using CBytes = std::vector<unsigned char>;

// Folds the bytes in order, XOR then multiply per byte, so a single changed or moved byte gives
// another value; it is compared against a constant that this file's layout must reproduce on every
// host.
uint64_t sChecksum(const CBytes& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Copies the float's bits into an integer, so comparisons see -0.0f and 0.0f as different and the
// writer can emit a float like any 32-bit number.
uint32_t sBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Writes numbers low byte first, whatever the host.
class CLittleEndianWriter
{
public:
    // Exactly four bytes, with no terminator, as tags lie in the file.
    void Tag(const char* tag) { mBytes.insert(mBytes.end(), tag, tag + 4); }
    // Shifting picks bytes by value rather than by memory position, so the output is low byte
    // first on any host.
    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            mBytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void F32(float value) { U32(sBits(value)); }
    void U16(uint16_t value)
    {
        mBytes.push_back(static_cast<unsigned char>(value & 0xFF));
        mBytes.push_back(static_cast<unsigned char>(value >> 8));
    }
    void Text(const std::string& text) { mBytes.insert(mBytes.end(), text.begin(), text.end()); }

    CBytes mBytes;
};

// Mirrors the 60-byte material record: tag 4 + size 4 + reserved 4 + nine colours 36 + param 4 +
// transparency 4 + name length 4; the name's bytes follow the record.
struct CMaterialValues
{
    int32_t size;
    int32_t reserved;
    float colours[9];
    float param;
    float transparency;
    std::string name;
};

// Mirrors the 24-byte chunk header (tag, size, flags, material, index count, vertex count),
// followed by the arrays in the order sWriteChunk writes them.
struct CChunkValues
{
    int32_t flags;
    int32_t material;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> texCoords;
    std::vector<uint16_t> indices;
};

void sWriteMaterial(CLittleEndianWriter& out, const CMaterialValues& m)
{
    out.Tag("MATL");
    out.I32(m.size);
    out.I32(m.reserved);
    for (float c : m.colours)
        out.F32(c);
    out.F32(m.param);
    out.F32(m.transparency);
    // The length is written from the string itself, and the name is written without a terminator.
    out.I32(static_cast<int32_t>(m.name.size()));
    out.Text(m.name);
}

void sWriteChunk(CLittleEndianWriter& out, const CChunkValues& c)
{
    out.Tag("CHNK");
    out.I32(0x01020318); // size: not interpreted, but converted with the rest
    out.I32(c.flags);
    out.I32(c.material);
    // Index count comes before vertex count, and the vertex count is the number of float triples:
    // 9 positions give 3.
    out.I32(static_cast<int32_t>(c.indices.size()));
    out.I32(static_cast<int32_t>(c.positions.size() / 3));
    for (float v : c.positions)
        out.F32(v);
    for (float v : c.normals)
        out.F32(v);
    for (float v : c.texCoords)
        out.F32(v);
    for (uint16_t i : c.indices)
        out.U16(i);
}

struct CModelFixture
{
    std::vector<CMaterialValues> materials;
    std::vector<CChunkValues> chunks;
    CBytes file;
};

// Two materials (the first with a texture name of odd length, so everything
// after it lies at odd offsets) and two chunks, one with texture coordinates and
// one with indices above 255.
const CModelFixture& sFixture()
{
    // Built once on first use, so every test compares against the same values and the same bytes.
    static const CModelFixture fixture = [] {
        CModelFixture f;
        // Size and reserved are expected back unchanged by sExpectMaterial, so each must survive
        // conversion as written.
        f.materials.push_back({0x3C000000, 0x04030201,
                               {0.25f, 0.5f, 0.75f, 1.0e-3f, -2.5f, 3.0e7f, 0.1f, 0.2f, 0.3f},
                               23.921568f, 0.5f, "no-such-texture.tga"});
        f.materials.push_back({60, -2, {0.6117647f, 0.4823529f, 0.2941177f, 0, 0, 0, 1, 1, 1}, 1.5f, 0.0f, ""});

        CChunkValues textured;
        textured.flags = 7;
        textured.material = 1;
        // Bit-exact comparison makes -0.0f and the smallest normal float meaningful: a reader that
        // loses the sign or flushes the value fails.
        textured.positions = {-1.125f, 2.0625f, -0.0f, 3.3333333f, -4.75f, 1.17549435e-38f, 7.0f, -7.0f, 0.1f};
        textured.normals = {0.0f, 0.0f, 1.0f, 0.57735026f, 0.57735026f, -0.57735026f, -1.0f, 0.0f, 0.0f};
        textured.texCoords = {0.0f, 1.0f, 0.123f, 0.987f, 1.0f, 0.5f};
        textured.indices = {2, 0, 1};

        CChunkValues wide;
        wide.flags = 3;
        wide.material = 0;
        for (int i = 0; i < 300; ++i) {
            // Exact in binary, so no host's rounding (or fused multiply-add) changes them.
            wide.positions.push_back((i - 150) * 0.375f + 0.0078125f);
            wide.positions.push_back(i * -0.0625f - 1.5f);
            // A single division is correctly rounded under IEEE 754, so this too gives the same
            // float on every conforming host.
            wide.positions.push_back(1000.0f / (i + 1));
            wide.normals.push_back(0.5f);
            wide.normals.push_back(-0.25f * (i % 3));
            wide.normals.push_back(0.8660254f);
        }
        // All indices are below 300, the vertex count; 0x0102 and 0x012B have two different
        // nonzero bytes, so a skipped swap reads 0x0201 or 0x2B01 instead.
        wide.indices = {0x0102, 0x0001, 0x012B, 0x0100, 0x00FF, 0x0080};
        f.chunks = {textured, wide};

        CLittleEndianWriter out;
        out.Tag("QMVF");
        out.I32(20);
        out.I32(static_cast<int32_t>(f.chunks.size()));
        out.I32(static_cast<int32_t>(f.materials.size()));
        // Not interpreted by the loader, but sExpectFixtureLoaded expects it back exactly, so it
        // must be converted with the rest of the header.
        out.I32(0x7F000102);
        for (const CMaterialValues& m : f.materials)
            sWriteMaterial(out, m);
        for (const CChunkValues& c : f.chunks)
            sWriteChunk(out, c);
        f.file = out.mBytes;
        return f;
    }();
    return fixture;
}

// The same floats, bit for bit.
void sExpectFloats(const float* actual, const std::vector<float>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sBits(actual[i]), sBits(expected[i])) << "value " << i << ": " << actual[i] << " vs " << expected[i];
}

// A material record holding these values, field by field.
void sExpectMaterial(const C3DChunkMaterial& record, const CMaterialValues& values)
{
    EXPECT_EQ(0, std::memcmp(record.tag, "MATL", 4));
    EXPECT_EQ(record.size, values.size);
    EXPECT_EQ(record.reserved, values.reserved);
    sExpectFloats(record.color, {values.colours[0], values.colours[1], values.colours[2]});
    sExpectFloats(record.color2, {values.colours[3], values.colours[4], values.colours[5]});
    sExpectFloats(record.color3, {values.colours[6], values.colours[7], values.colours[8]});
    EXPECT_EQ(sBits(record.param), sBits(values.param));
    EXPECT_EQ(sBits(record.transparency), sBits(values.transparency));
    EXPECT_EQ(record.nameLength, static_cast<int>(values.name.size()));
}

void sExpectFixtureLoaded(const CGL_3DObject& model)
{
    const CModelFixture& f = sFixture();
    // Header numbers are checked field by field after loading, showing that each was converted
    // exactly once.
    EXPECT_EQ(model.mHeader.headerSize, 20);
    EXPECT_EQ(model.mHeader.chunkCount, 2);
    EXPECT_EQ(model.mHeader.materialCount, 2);
    EXPECT_EQ(model.mHeader.reserved, 0x7F000102);
    EXPECT_EQ(0, std::memcmp(model.mHeader.magic, "QMVF", 4));

    ASSERT_NE(model.mMaterials, nullptr);
    for (size_t i = 0; i < f.materials.size(); ++i) {
        SCOPED_TRACE("material " + std::to_string(i));
        sExpectMaterial(model.mMaterials[i], f.materials[i]);
    }
    ASSERT_NE(model.mTextureIds, nullptr);
    // An empty name gives -1, as in the built-in models, while a name that fails to load gives 0.
    EXPECT_EQ(model.mTextureIds[0], 0) << "the named texture does not exist";
    EXPECT_EQ(model.mTextureIds[1], -1);
    // The fixture's textured chunk has flags 7 and the loaded mask is expected as 7, where the
    // built-in models have flags 3 and mask 3.
    EXPECT_EQ(model.mArrayMask, 7);

    ASSERT_EQ(model.mChunks.size(), f.chunks.size());
    // Same layout as mBox: min then max for x, y and z; each starts at the opposite extreme, so
    // the first position sets both.
    float box[6] = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
    for (size_t c = 0; c < f.chunks.size(); ++c) {
        SCOPED_TRACE("chunk " + std::to_string(c));
        const C3DArrayData& chunk = model.mChunks[c];
        const CChunkValues& e = f.chunks[c];
        EXPECT_EQ(chunk.flags, e.flags);
        EXPECT_EQ(chunk.material, e.material);
        ASSERT_EQ(chunk.vertexCount, static_cast<int>(e.positions.size() / 3));
        ASSERT_EQ(chunk.indexCount, static_cast<int>(e.indices.size()));
        // Reads vertexCount triples from the first vertex on, compared against the flat list the
        // writer used.
        sExpectFloats(&chunk.vertices[0].x, e.positions);
        sExpectFloats(&chunk.normals[0].x, e.normals);
        if (e.texCoords.empty()) {
            EXPECT_EQ(chunk.texCoords, nullptr);
        } else {
            ASSERT_NE(chunk.texCoords, nullptr);
            sExpectFloats(chunk.texCoords, e.texCoords);
        }
        EXPECT_EQ(std::vector<uint16_t>(chunk.indices, chunk.indices + chunk.indexCount), e.indices);
        const CMaterialValues& m = f.materials[e.material];
        sExpectFloats(chunk.color, {m.colours[0], m.colours[1], m.colours[2]});
        // Material 0 has transparency 0.5 and expects alpha 0.98611110; material 1 has 0 and
        // expects 1.
        EXPECT_EQ(chunk.color[3], m.transparency == 0.5f ? 0.98611110f : 1.0f);
        // The box spans both chunks' positions; i % 3 picks the axis, so position 4 of a chunk is
        // a y.
        for (size_t i = 0; i < e.positions.size(); ++i) {
            const int axis = static_cast<int>(i % 3);
            box[2 * axis] = std::min(box[2 * axis], e.positions[i]);
            box[2 * axis + 1] = std::max(box[2 * axis + 1], e.positions[i]);
        }
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(model.mBox[i], box[i]) << "box entry " << i;
}

TEST(ModelByteOrder, FixtureIsTheSameBytesOnEveryHost)
{
    const CBytes& file = sFixture().file;
    // 20 header + 2 × 60 materials + 19 name bytes ("no-such-texture.tga") + chunk one (24 + 3
    // vertices × 32 bytes of position, normal and coordinates + 3 × 2) + chunk two (24 + 300 × 24
    // + 6 × 2) = 7573.
    EXPECT_EQ(file.size(), 20u + 2 * 60 + 19 + (24 + 3 * 32 + 3 * 2) + (24 + 300 * 24 + 6 * 2));
    EXPECT_EQ(sChecksum(file), 0x1701e1575166aaa3ull) << std::hex << "0x" << sChecksum(file);
}

TEST(ModelByteOrder, MemoryImageLoadsTheLittleEndianNumbers)
{
    CGL_3DObject model;
    // Mode 1 treats the pointer as an image in memory; the next test writes the same bytes to disk
    // and opens them with mode 0.
    ASSERT_TRUE(model.OpenFile3D(reinterpret_cast<const char*>(sFixture().file.data()), 1));
    model.Load();
    sExpectFixtureLoaded(model);
}

TEST(ModelByteOrder, FileLoadsTheLittleEndianNumbers)
{
    CTempDir dir;
    const std::string path = dir.Path("fixture.qmv");
    WriteWholeFile(path, sFixture().file);
    CGL_3DObject model;
    ASSERT_TRUE(model.OpenFile3D(path.c_str(), 0));
    model.Load();
    sExpectFixtureLoaded(model);
}

// A record as it lies in the file, in memory before any conversion.
template <class T>
T sRecordFromFileBytes(const CBytes& bytes)
{
    T record;
    // The bytes must be one whole record: 60 for a material and 24 for a chunk header.
    EXPECT_EQ(bytes.size(), sizeof record);
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

// Gives the record's memory as bytes, so it can be compared with the file's bytes after swapping.
template <class T>
CBytes sRecordBytes(const T& record)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&record);
    return CBytes(p, p + sizeof record);
}

TEST(ModelByteOrder, MaterialSwapConvertsOnceAndRestoresWhenAppliedTwice)
{
    const CMaterialValues& values = sFixture().materials[0];
    CLittleEndianWriter out;
    sWriteMaterial(out, values);
    // The name bytes follow the record; its length is the record's last number.
    const CBytes fileBytes(out.mBytes.begin(), out.mBytes.begin() + 60);

    // The record holds the file's byte order until SwapBigEndian runs; the values are checked only
    // after it.
    C3DChunkMaterial record = sRecordFromFileBytes<C3DChunkMaterial>(fileBytes);
    record.SwapBigEndian();
    sExpectMaterial(record, values);
    // Every number here has distinct bytes, so on a big-endian host a real conversion must change
    // the memory.
    if (HostIsBigEndian())
        EXPECT_NE(sRecordBytes(record), fileBytes);
    else
        EXPECT_EQ(sRecordBytes(record), fileBytes) << "a little-endian host changes nothing";

    // Reversing the bytes of each field is its own inverse, so a second call must give back the
    // file's layout.
    record.SwapBigEndian();
    EXPECT_EQ(sRecordBytes(record), fileBytes) << "twice is the identity";
}

TEST(ModelByteOrder, ChunkSwapConvertsOnceAndRestoresWhenAppliedTwice)
{
    CLittleEndianWriter out;
    out.Tag("CHNK");
    // Each value has four different bytes; -3 checks that a negative number keeps its sign through
    // conversion.
    out.I32(0x01020318);
    out.I32(0x00000407);
    out.I32(0x7FFEFDFC);
    out.I32(-3);
    out.I32(0x00012C01);
    const CBytes fileBytes = out.mBytes;

    // Only the 24-byte header is converted by this record; the arrays that follow in the file are
    // not part of it.
    C3DChunkVertex record = sRecordFromFileBytes<C3DChunkVertex>(fileBytes);
    record.SwapBigEndian();
    EXPECT_EQ(0, std::memcmp(record.tag, "CHNK", 4));
    EXPECT_EQ(record.size, 0x01020318);
    EXPECT_EQ(record.flags, 0x00000407);
    EXPECT_EQ(record.material, 0x7FFEFDFC);
    EXPECT_EQ(record.indexCount, -3);
    EXPECT_EQ(record.vertexCount, 0x00012C01);
    if (HostIsBigEndian())
        EXPECT_NE(sRecordBytes(record), fileBytes);
    else
        EXPECT_EQ(sRecordBytes(record), fileBytes) << "a little-endian host changes nothing";

    record.SwapBigEndian();
    EXPECT_EQ(sRecordBytes(record), fileBytes) << "twice is the identity";
}

} // namespace
