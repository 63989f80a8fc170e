// Loading qmv models: records, tables, draw colours, the box, object ids and
// damaged files. Texture names in these files resolve to no file.

#include "CGL_3DObject.h"
#include "TestFiles.h"
#include "test_model_bytes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// What every loaded model must keep, damaged file or not.
void ExpectSoundChunks(const CGL_3DObject& model)
{
    // Each chunk's indices must stay below its vertex count and its material below the header's
    // count, so a renderer can index its arrays. For example, "index = vertex count" would put
    // index 4 into a four-vertex chunk and break this check.
    for (const C3DArrayData& chunk : model.mChunks) {
        ASSERT_GE(chunk.vertexCount, 0);
        ASSERT_GE(chunk.indexCount, 0);
        EXPECT_LT(chunk.material, model.mHeader.materialCount);
        // Bit 4 of the chunk flags and the presence of texture coordinates must agree: flags 7
        // carries coordinates and flags 3 does not.
        EXPECT_EQ(chunk.texCoords != nullptr, (chunk.flags & 4) != 0);
        for (int i = 0; i < chunk.indexCount; ++i)
            ASSERT_LT(chunk.indices[i], chunk.vertexCount) << "index " << i;
    }
}

// The hand-made file: two materials, the first naming a texture (odd length, no
// such file) and two chunks, the first with texture coordinates. The magic, the
// header size and the reserved word are not what a writer puts there: the reader
// must not care. Junk follows the last chunk.
std::vector<unsigned char> HandMadeFile()
{
    CTestMaterial m0 = TestColour(0.25f, 0.5f, 0.75f, 0.5f);
    m0.color2[0] = 0.1f;
    m0.color2[1] = 0.2f;
    m0.color2[2] = 0.3f;
    m0.color3[0] = 0.4f;
    m0.color3[1] = 0.5f;
    m0.color3[2] = 0.6f;
    m0.param = 7.5f;
    m0.name = "missing.tga";
    CTestMaterial m1 = TestColour(1, 0, 0, 1.0f);

    CTestChunk c0;
    c0.flags = 7;
    c0.material = 0;
    c0.positions = {{1, 2, 3}, {4, 5, 6}, {-7, 8, 9}};
    c0.normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    c0.texCoords = {0, 0, 1, 0, 0.5f, 1};
    c0.indices = {2, 0, 1};
    CTestChunk c1;
    c1.flags = 3;
    c1.material = 1;
    c1.positions = {{10, -1, 0}, {11, -2, 0}, {12, -3, 0}};
    c1.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    c1.indices = {0, 1, 2, 1};

    // The header is a four-byte tag and four ints, 20 bytes in all. The materials follow it, and
    // then the chunks.
    CModelBytes bytes;
    bytes.Tag("qmv!");
    bytes.Int(0);
    bytes.Int(2);
    bytes.Int(2);
    // A reserved word that no writer would use. The test passes only if the reader skips this word
    // without checking it.
    bytes.Int(12345);
    bytes.Material(m0);
    bytes.Material(m1);
    bytes.Chunk(c0);
    bytes.Chunk(c1);
    // Trailing bytes after the last chunk. The test expects no "Damaged" report, so Load must stop
    // after the header's chunk count and must not treat these bytes as an error.
    bytes.Tag("JUNK");
    return bytes.mBytes;
}

class ModelHandMade : public testing::TestWithParam<int>
{
};

TEST_P(ModelHandMade, LoadsTheRecordsTheFileDescribes)
{
    const std::vector<unsigned char> file = HandMadeFile();
    CTempDir dir;
    const std::string path = dir.Path("hand.qmv");
    WriteWholeFile(path, file);
    // Parameter 0 opens by path and parameter 1 opens a memory image. The same pointer argument
    // carries either a file name or the bytes themselves.
    const bool fromFile = GetParam() == 0;

    CGL_3DObject model;
    // Stdout is captured across both calls so that any damage report from OpenFile3D or Load can
    // be searched afterwards.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(model.OpenFile3D(fromFile ? path.c_str() : reinterpret_cast<const char*>(file.data()), GetParam()));
    model.Load();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Damaged"), std::string::npos) << out;

    ASSERT_NE(model.mMaterials, nullptr);
    const C3DChunkMaterial& m0 = model.mMaterials[0];
    EXPECT_EQ(m0.color[2], 0.75f);
    EXPECT_EQ(m0.color2[1], 0.2f);
    EXPECT_EQ(m0.color3[2], 0.6f);
    EXPECT_EQ(m0.param, 7.5f);
    EXPECT_EQ(m0.transparency, 0.5f);
    EXPECT_EQ(m0.nameLength, 11);
    EXPECT_EQ(model.mMaterials[1].nameLength, 0);
    // The texture cannot be loaded: 0, not -1, and the texture array is asked for.
    EXPECT_EQ(model.mTextureIds[0], 0);
    EXPECT_EQ(model.mTextureIds[1], -1);
    // Bit 4 is set on top of the base mask 3 because material 0 names a texture and chunk 0
    // carries coordinates.
    EXPECT_EQ(model.mArrayMask, 7);

    ASSERT_EQ(model.mChunks.size(), 2u);
    const C3DArrayData& c0 = model.mChunks[0];
    EXPECT_EQ(c0.flags, 7);
    EXPECT_EQ(c0.material, 0);
    EXPECT_EQ(c0.vertexCount, 3);
    EXPECT_EQ(c0.indexCount, 3);
    EXPECT_EQ(c0.vertices[2].x, -7.0f);
    EXPECT_EQ(c0.vertices[2].z, 9.0f);
    EXPECT_EQ(c0.normals[1].y, 1.0f);
    ASSERT_NE(c0.texCoords, nullptr);
    EXPECT_EQ(c0.texCoords[4], 0.5f);
    EXPECT_EQ(c0.texCoords[5], 1.0f);
    EXPECT_EQ(c0.indices[0], 2);
    EXPECT_EQ(c0.color[0], 0.25f);
    EXPECT_EQ(c0.color[2], 0.75f);
    // Transparency 0.5 gives alpha 1 - 0.5 / 36 = 0.9861111.
    EXPECT_FLOAT_EQ(c0.color[3], 0.98611110f);

    const C3DArrayData& c1 = model.mChunks[1];
    EXPECT_EQ(c1.flags, 3);
    EXPECT_EQ(c1.material, 1);
    EXPECT_EQ(c1.texCoords, nullptr);
    EXPECT_EQ(c1.indexCount, 4);
    EXPECT_EQ(c1.indices[3], 1);
    EXPECT_EQ(c1.normals[0].z, -1.0f);
    // t = 1 lies above the loading path's bound: opaque.
    EXPECT_EQ(c1.color[3], 1.0f);

    // The box is stored as min and max per axis: x from -7 (c0 vertex 2) to 12 (c1 vertex 2), y
    // from -3 to 8, z from 0 to 9. Both chunks feed the same box.
    const float box[6] = {-7, 12, -3, 8, 0, 9};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(model.mBox[i], box[i]) << i;
    ExpectSoundChunks(model);

    // Load closes the file it read. A second Load then has no stream, and it leaves the two chunks
    // as they were rather than adding or clearing any.
    EXPECT_FALSE(model.mFile.mOpenRead);
    model.Load();
    EXPECT_EQ(model.mChunks.size(), 2u);
}

// Each test runs twice: 0 reads the temporary file and 1 reads the same bytes from memory.
INSTANTIATE_TEST_SUITE_P(FileAndMemory, ModelHandMade, testing::Values(0, 1));

TEST(ModelLoad, LoadWithoutOpenChangesNothing)
{
    CGL_3DObject model;
    model.Load();
    EXPECT_TRUE(model.mChunks.empty());
    // With no open, the box keeps its zero start. A loaded model with no vertices instead ends at
    // ±FLT_MAX, as in the BoundingBox test.
    for (float b : model.mBox)
        EXPECT_EQ(b, 0.0f);
    EXPECT_STREQ(model.GetName(), "???");
}

TEST(ModelLoad, GetNameIsThePointerGivenToOpen)
{
    // A model with no materials and no chunks is enough for OpenFile3D to succeed in both modes.
    const std::vector<unsigned char> image = TestModel({}, {});
    CGL_3DObject memory;
    ASSERT_TRUE(memory.OpenFile3D(reinterpret_cast<const char*>(image.data()), 1));
    // The name is compared by pointer, not by text. GetName returns the caller's own pointer, so
    // it is only valid while the caller keeps that storage.
    EXPECT_EQ(memory.GetName(), reinterpret_cast<const char*>(image.data()));

    CTempDir dir;
    const std::string path = dir.Path("empty.qmv");
    WriteWholeFile(path, image);
    CGL_3DObject file;
    ASSERT_TRUE(file.OpenFile3D(path.c_str(), 0));
    EXPECT_EQ(file.GetName(), path.c_str());
}

// Object ids count the successful opens of the process, so the check runs in a
// fresh process of its own.
TEST(ModelLoad, ObjectIdsCountSuccessfulOpensFrom500000)
{
    // The threadsafe style re-executes the test binary for the child. The child's open counter
    // then starts fresh, whereas a forked child would inherit the opens made by earlier tests in
    // the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::vector<unsigned char> image = TestModel({}, {});
            const char* data = reinterpret_cast<const char*>(image.data());
            CGL_3DObject missing;
            CGL_3DObject otherMode;
            CGL_3DObject first;
            CGL_3DObject second;
            bool ok = !missing.OpenFile3D("/nonexistent/model.qmv", 0) && missing.GetName() == std::string("???");
            ok = ok && !otherMode.OpenFile3D(data, 2);
            ok = ok && first.OpenFile3D(data, 1) && first.mObjectId == 500000;
            ok = ok && second.OpenFile3D(data, 1) && second.mObjectId == 500001;
            ok = ok && missing.mObjectId == 0 && first.mMaterials && first.mTextureIds;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

struct CAlphaCase
{
    float t;
    float alpha;
};

TEST(ModelLoad, MakeMaterialAlpha)
{
    // The largest float below 0.99f, so it falls inside the range where alpha depends on t.
    const float below099 = std::nextafter(0.99f, 0.0f);
    const CAlphaCase cases[] = {
        {0.0f, 1.0f},
        {-1.0f, 1.0f},
        {1.0f, 1.0f},
        {NAN, 1.0f},
        {INFINITY, 1.0f},
        {0.5f, 0.98611110f},
        // The float nearest 0.99 lies just above the double 0.99.
        {0.99f, 1.0f},
        {below099, 0.9725f},
    };
    CGL_3DObject model;
    float rgb[3] = {0.1f, 0.2f, 0.3f};
    for (const CAlphaCase& c : cases) {
        float out[4] = {};
        model.MakeMaterial(out, rgb, c.t);
        EXPECT_EQ(out[0], 0.1f);
        EXPECT_EQ(out[1], 0.2f);
        EXPECT_EQ(out[2], 0.3f);
        EXPECT_FLOAT_EQ(out[3], c.alpha) << "t = " << c.t;
    }
    float out[4];
    model.MakeMaterial(out, rgb, below099);
    // The exact alpha is 1 - t / 36 computed in double and then rounded to float. For t just under
    // 0.99 this is about 0.9725, the value checked loosely in the table above.
    EXPECT_EQ(out[3], static_cast<float>(1.0 - static_cast<double>(below099) / 36.0));
}

struct CBoxCase
{
    const char* name;
    std::vector<CTestVertex> positions;
    float box[6];
};

TEST(ModelLoad, BoundingBox)
{
    // A chunk with no vertices leaves the box at its start values FLT_MAX and -FLT_MAX. So min is
    // not reset to a vertex, and an empty chunk does not produce a zero box.
    const CBoxCase cases[] = {
        {"all y negative", {{1, -5, 2}, {-3, -0.5f, 4}, {2, -2, -1}}, {-3, 2, -5, -0.5f, -1, 4}},
        {"one vertex", {{1, 2, 3}}, {1, 1, 2, 2, 3, 3}},
        {"no vertices", {}, {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX}},
    };
    for (const CBoxCase& c : cases) {
        CTestChunk chunk;
        chunk.positions = c.positions;
        // The normals reuse the positions only so that every vertex has one. Their values do not
        // affect the box.
        chunk.normals = c.positions;
        const std::vector<unsigned char> image = TestModel({TestColour(1, 1, 1)}, {chunk});
        CGL_3DObject model;
        model.OpenFile3D(reinterpret_cast<const char*>(image.data()), 1);
        model.Load();
        ASSERT_EQ(model.mChunks.size(), 1u) << c.name;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(model.mBox[i], c.box[i]) << c.name << " box[" << i << "]";
    }
}

struct CArrayMaskCase
{
    const char* name;
    bool namesTexture;
    bool texCoords;
    int opened;
    int loaded;
};

// The texture-coordinate array (bit 2) is asked for by a material that names a
// texture, as soon as the model is opened, and by a chunk that carries
// coordinates, once it is loaded.
TEST(ModelLoad, TextureArrayIsAskedForByANamedTextureOrAChunksCoordinates)
{
    // Base mask 3 always holds. Bit 4 is added either at open time by a named material, or at load
    // time by a chunk with coordinates.
    const CArrayMaskCase cases[] = {
        {"neither", false, false, 3, 3},
        {"a material names a texture", true, false, 7, 7},
        {"a chunk has coordinates", false, true, 3, 7},
    };
    for (const CArrayMaskCase& c : cases) {
        CTestMaterial material = TestColour(1, 1, 1);
        if (c.namesTexture)
            material.name = "missing.tga";
        // A flags value of 7 marks coordinates, so four pairs are supplied to match the square's
        // four vertices.
        CTestChunk chunk = TestSquare(1, 0);
        if (c.texCoords) {
            chunk.flags = 7;
            chunk.texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
        }
        const std::vector<unsigned char> image = TestModel({material}, {chunk});
        CGL_3DObject model;
        testing::internal::CaptureStdout();
        model.OpenFile3D(reinterpret_cast<const char*>(image.data()), 1);
        EXPECT_EQ(model.mArrayMask, c.opened) << c.name;
        model.Load();
        // The capture must be ended before the next iteration starts a new one. The output itself
        // is not needed here.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(model.mArrayMask, c.loaded) << c.name;
    }
}

TEST(ModelLoad, NegativeMaterialIndexLoadsWithTheDefaultColour)
{
    // A chunk with material index -1 and no materials at all still loads; only an index at or
    // above the count counts as damage.
    const std::vector<unsigned char> image = TestModel({}, {TestSquare(1, -1)});
    CGL_3DObject model;
    model.OpenFile3D(reinterpret_cast<const char*>(image.data()), 1);
    model.Load();
    ASSERT_EQ(model.mChunks.size(), 1u);
    // Grey with full alpha is the colour a chunk gets when it names no material.
    const float grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(model.mChunks[0].color[i], grey[i]);
}

// ---- Damaged files: the chunks before the damage, and one "***** " line.

std::vector<CTestMaterial> IntactMaterials()
{
    return {TestColour(1, 0, 0), TestColour(0, 1, 0)};
}

std::vector<CTestChunk> IntactChunks()
{
    return {TestSquare(1, 0), TestSquare(2, 1)};
}

std::vector<unsigned char> WithChunk1(const std::function<void(CTestChunk&)>& damage)
{
    std::vector<CTestChunk> chunks = IntactChunks();
    damage(chunks[1]);
    // Passing counts of 2 and 2 keeps the header intact, so only the damaged record can explain a
    // report.
    return TestModel(IntactMaterials(), chunks, 2, 2);
}

std::vector<unsigned char> WithMaterial1(const std::function<void(CTestMaterial&)>& damage)
{
    std::vector<CTestMaterial> materials = IntactMaterials();
    damage(materials[1]);
    return TestModel(materials, IntactChunks(), 2, 2);
}

std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, size_t keep)
{
    // Truncating to `keep` bytes models a file that ends early at a known offset.
    bytes.resize(keep);
    return bytes;
}

struct CDamageCase
{
    const char* name;
    std::function<std::vector<unsigned char>()> bytes;
    size_t chunksKept;
    // Only a file has a known end; a memory image is read as its owner vouches.
    bool fileOnly;
};

// The offset where chunk 0 ends: the 20-byte header, two material records with empty names, chunk
// 0's header, its four vertices and six indices. Adding 10 lands inside chunk 1's header.
const size_t kChunk0End = 20 + 2 * 60 + 24 + 4 * 24 + 12;

// chunksKept counts the chunks that come before the damage. Damage in the header or the material
// table keeps none, damage in chunk 1 keeps chunk 0, and a chunk count of 3 with only two chunks
// present keeps both.
const CDamageCase kDamageCases[] = {
    {"negative material count", [] { return TestModel(IntactMaterials(), IntactChunks(), 2, -1); }, 0, false},
    {"material count beyond the file", [] { return TestModel(IntactMaterials(), IntactChunks(), 2, 0x7fffffff); }, 0,
     false},
    {"negative chunk count", [] { return TestModel(IntactMaterials(), IntactChunks(), -2, 2); }, 0, false},
    {"name length 256", [] { return WithMaterial1([](CTestMaterial& m) { m.nameLength = 256; }); }, 0, false},
    {"name length -1", [] { return WithMaterial1([](CTestMaterial& m) { m.nameLength = -1; }); }, 0, false},
    {"material index = material count", [] { return WithChunk1([](CTestChunk& c) { c.material = 2; }); }, 1, false},
    {"index = vertex count", [] { return WithChunk1([](CTestChunk& c) { c.indices[4] = 4; }); }, 1, false},
    {"index 65535", [] { return WithChunk1([](CTestChunk& c) { c.indices[0] = 65535; }); }, 1, false},
    {"no vertices, some indices", [] { return WithChunk1([](CTestChunk& c) { c.vertexCount = 0; }); }, 1, false},
    {"negative vertex count", [] { return WithChunk1([](CTestChunk& c) { c.vertexCount = -5; }); }, 1, false},
    {"negative index count", [] { return WithChunk1([](CTestChunk& c) { c.indexCount = -5; }); }, 1, false},
    {"two-billion vertex count", [] { return WithChunk1([](CTestChunk& c) { c.vertexCount = 2000000000; }); }, 1,
     false},
    {"one-billion index count", [] { return WithChunk1([](CTestChunk& c) { c.indexCount = 1000000000; }); }, 1,
     true},
    {"texture coordinates missing", [] { return WithChunk1([](CTestChunk& c) { c.flags = 7; }); }, 1, true},
    {"ends inside the last index",
     [] {
         std::vector<unsigned char> bytes = TestModel(IntactMaterials(), IntactChunks(), 2, 2);
         return Cut(bytes, bytes.size() - 1);
     },
     1, true},
    {"ends inside a chunk header", [] { return Cut(TestModel(IntactMaterials(), IntactChunks(), 2, 2), kChunk0End + 10); }, 1,
     true},
    {"more chunks than the file holds", [] { return TestModel(IntactMaterials(), IntactChunks(), 3, 2); }, 2, true},
    {"ends inside a texture name",
     [] { return Cut(WithMaterial1([](CTestMaterial& m) { m.name = "b.tga"; }), 20 + 2 * 60 + 2); }, 0, true},
    {"ends inside the material table", [] { return Cut(TestModel(IntactMaterials(), IntactChunks(), 2, 2), 100); }, 0, true},
    {"ends inside the header", [] { return Cut(TestModel(IntactMaterials(), IntactChunks(), 2, 2), 10); }, 0, true},
    {"empty file", [] { return std::vector<unsigned char>(); }, 0, true},
};

class ModelDamaged : public testing::TestWithParam<int>
{
};

TEST_P(ModelDamaged, KeepsTheChunksBeforeTheDamageAndSaysSo)
{
    const bool fromFile = GetParam() == 0;
    CTempDir dir;
    for (const CDamageCase& c : kDamageCases) {
        // Truncation and oversized counts can only be caught where the reader knows the end of the
        // data, so memory images skip these cases.
        if (c.fileOnly && !fromFile)
            continue;
        const std::vector<unsigned char> bytes = c.bytes();
        const std::string path = dir.Path("damaged.qmv");
        WriteWholeFile(path, bytes);
        CGL_3DObject model;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(model.OpenFile3D(fromFile ? path.c_str() : reinterpret_cast<const char*>(bytes.data()), GetParam()))
            << c.name;
        model.Load();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(model.mChunks.size(), c.chunksKept) << c.name;
        // Every damaged case must print exactly one report starting with this text. For a file,
        // the report also names the path.
        const size_t report = out.find("***** Damaged qmv model ");
        EXPECT_NE(report, std::string::npos) << c.name;
        // Searching again from just past the first report checks that neither OpenFile3D nor Load
        // reported a second time.
        EXPECT_EQ(out.find("***** Damaged", report + 1), std::string::npos) << c.name << ": one report only";
        EXPECT_FALSE(model.mFile.mOpenRead) << c.name;
        ExpectSoundChunks(model);
        // A memory image has no path to name, so only file runs check for it.
        if (fromFile) {
            EXPECT_NE(out.find(path), std::string::npos) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, ModelDamaged, testing::Values(0, 1));

TEST(ModelDamaged, ReopeningReplacesTheFirstModel)
{
    // Reopening with a smaller model must drop the first model's chunks and rebuild the box from
    // the second model alone.
    const std::vector<unsigned char> first = TestModel(IntactMaterials(), IntactChunks(), 2, 2);
    const std::vector<unsigned char> second = TestModel({TestColour(0, 0, 1)}, {TestSquare(3, 0)});
    CGL_3DObject model;
    model.OpenFile3D(reinterpret_cast<const char*>(first.data()), 1);
    model.Load();
    ASSERT_EQ(model.mChunks.size(), 2u);
    model.OpenFile3D(reinterpret_cast<const char*>(second.data()), 1);
    model.Load();
    ASSERT_EQ(model.mChunks.size(), 1u);
    EXPECT_EQ(model.mChunks[0].color[2], 1.0f);
    EXPECT_EQ(model.mBox[1], 3.0f);
}

// A table damaged in its second record keeps the header's count: the record read
// whole, then zeroes without a texture.
TEST(ModelDamaged, DamagedTableKeepsItsCountWithTheRestZero)
{
    CTempDir dir;
    const std::string path = dir.Path("table.qmv");
    // A name length of 256 is damage in material 1. Material 0 was read in full before it.
    WriteWholeFile(path, WithMaterial1([](CTestMaterial& m) { m.nameLength = 256; }));
    CGL_3DObject model;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(model.OpenFile3D(path.c_str(), 0));
    model.Load();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("***** Damaged qmv model " + path), std::string::npos);
    EXPECT_TRUE(model.mChunks.empty());
    // The table keeps the header's count of 2. Material 1 is zeroed and left without a name, so
    // neither texture id is loaded.
    ASSERT_EQ(model.mHeader.materialCount, 2);
    EXPECT_EQ(model.mMaterials[0].color[0], 1.0f);
    EXPECT_EQ(model.mMaterials[1].color[1], 0.0f);
    EXPECT_EQ(model.mMaterials[1].nameLength, 0);
    EXPECT_EQ(model.mTextureIds[0], -1);
    EXPECT_EQ(model.mTextureIds[1], -1);
}

// ---- File streams: once the file is open, Load reads what that stream holds
// and never goes back to the path.

std::vector<unsigned char> IntactFile()
{
    return TestModel(IntactMaterials(), IntactChunks(), 2, 2);
}

void ExpectIntactChunks(const CGL_3DObject& model, const char* name)
{
    ASSERT_EQ(model.mChunks.size(), 2u) << name;
    EXPECT_EQ(model.mChunks[0].color[0], 1.0f) << name;
    EXPECT_EQ(model.mChunks[1].color[1], 1.0f) << name;
    EXPECT_EQ(model.mChunks[1].vertices[2].x, 2.0f) << name;
    EXPECT_EQ(model.mChunks[1].indices[5], 3) << name;
    const float box[6] = {-2, 2, -2, 2, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(model.mBox[i], box[i]) << name << " box[" << i << "]";
}

std::unique_ptr<char[]> HeapCopy(const std::string& text)
{
    // The path is copied to the heap, one byte longer for the terminator, so the test can scribble
    // over it and free it after the open.
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

// Scribbled over before it is freed, so that a read of the old name finds
// another one even where the freed memory keeps its bytes.
void FreeThePath(std::unique_ptr<char[]>& path)
{
    // Every byte of the old path is overwritten before it is freed, so a later read of that memory
    // would find a different name.
    std::memset(path.get(), 'x', std::strlen(path.get()));
    path.reset();
}

void RenameTheFile(std::unique_ptr<char[]>& path)
{
    const std::string from = path.get();
    // Renaming keeps the open stream valid but makes the original path point at nothing.
    ASSERT_EQ(std::rename(from.c_str(), (from + ".moved").c_str()), 0);
}

void RemoveTheFile(std::unique_ptr<char[]>& path)
{
    ASSERT_EQ(std::remove(path.get()), 0);
}

struct CAfterOpenCase
{
    const char* name;
    // Done between OpenFile3D and Load, to the file or to the caller's path string.
    void (*after)(std::unique_ptr<char[]>& path);
};

TEST(ModelFileStream, LoadReadsTheOpenFileWhateverBecameOfItsPath)
{
    const CAfterOpenCase cases[] = {
        {"path string freed", FreeThePath},
        {"file renamed", RenameTheFile},
        {"file removed", RemoveTheFile},
    };
    for (const CAfterOpenCase& c : cases) {
        CTempDir dir;
        const std::string path = dir.Path("model.qmv");
        WriteWholeFile(path, IntactFile());
        std::unique_ptr<char[]> name = HeapCopy(path);
        CGL_3DObject model;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(model.OpenFile3D(name.get(), 0)) << c.name;
        // This happens after the open and before Load, so Load succeeds only if it reads the
        // stream it already holds.
        c.after(name);
        model.Load();
        // Empty output means Load found no damage in any of the three cases.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        ExpectIntactChunks(model, c.name);
        EXPECT_FALSE(model.mFile.mOpenRead) << c.name;
    }
}

TEST(ModelFileStream, DamageFoundByLoadNamesThePathGivenToTheOpen)
{
    CTempDir dir;
    const std::string path = dir.Path("short.qmv");
    const std::vector<unsigned char> bytes = IntactFile();
    // Cutting one byte ends the file inside the last index of chunk 1, so chunk 0 is kept.
    WriteWholeFile(path, Cut(bytes, bytes.size() - 1));
    std::unique_ptr<char[]> name = HeapCopy(path);
    CGL_3DObject model;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(model.OpenFile3D(name.get(), 0));
    FreeThePath(name);
    model.Load();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(model.mChunks.size(), 1u);
    // rfind with position 0 checks that the report begins the output. It also checks that the
    // report names the path text as it was at open time, even though that string has since been
    // freed.
    EXPECT_EQ(out.rfind("***** Damaged qmv model " + path + ": ", 0), 0u) << out;
}

// Whether any descriptor of this process refers to the file.
bool IsOpenInThisProcess(const std::string& path)
{
    // The path is made canonical so it can be compared with the targets of the /proc/self/fd
    // links, which are absolute.
    const std::filesystem::path file = std::filesystem::canonical(path);
    for (const std::filesystem::directory_entry& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        // The error code absorbs links that fail to resolve, such as the descriptor the iterator
        // itself uses. A failed read gives an empty path, which never matches.
        std::error_code gone;
        if (std::filesystem::read_symlink(fd.path(), gone) == file)
            return true;
    }
    return false;
}

TEST(ModelFileStream, SecondOpenClosesTheFileOfTheFirst)
{
    CTempDir dir;
    const std::string path = dir.Path("first.qmv");
    WriteWholeFile(path, IntactFile());
    const std::vector<unsigned char> image = TestModel({TestColour(0, 0, 1)}, {TestSquare(3, 0)});
    CGL_3DObject model;
    ASSERT_TRUE(model.OpenFile3D(path.c_str(), 0));
    // After the open, the file stays held by a descriptor until Load or another open closes it.
    ASSERT_TRUE(IsOpenInThisProcess(path));
    ASSERT_TRUE(model.OpenFile3D(reinterpret_cast<const char*>(image.data()), 1));
    // A second open must close the first model's file even though Load was never called for it.
    EXPECT_FALSE(IsOpenInThisProcess(path));
    model.Load();
    ASSERT_EQ(model.mChunks.size(), 1u);
    EXPECT_EQ(model.mBox[1], 3.0f);
}

} // namespace
