// The built-in models load as the viewer loads them: from memory, one record,
// no texture, opaque, in the colour of their one material.

#include "CGL_3DObject.h"
#include "KuhFld.h"
#include "TestFiles.h"
#include "zir-ozizEro.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CBuiltinCase
{
    const char* name;
    const char* image;
    unsigned int size;
    float color[3];
};

const CBuiltinCase kBuiltins[] = {
    {"logo", vevuroz_qmv, vevuroz_qmv_size, {0.6f, 0.6f, 0.8f}},
    {"cow", kuh_qmv, kuh_qmv_size, {156.0f / 255, 123.0f / 255, 75.0f / 255}},
};

void ExpectBuiltinRecord(const CBuiltinCase& c, const CGL_3DObject& model)
{
    ASSERT_EQ(model.mChunks.size(), 1u) << c.name;
    EXPECT_EQ(model.mArrayMask, 3) << c.name;
    ASSERT_NE(model.mTextureIds, nullptr);
    EXPECT_EQ(model.mTextureIds[0], -1) << c.name;
    const C3DArrayData& chunk = model.mChunks[0];
    EXPECT_EQ(chunk.flags, 3) << c.name;
    EXPECT_EQ(chunk.material, 0) << c.name;
    EXPECT_EQ(chunk.texCoords, nullptr) << c.name;
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(chunk.color[i], c.color[i]) << c.name;
    EXPECT_EQ(chunk.color[3], 1.0f) << c.name;
    EXPECT_EQ(chunk.indexCount % 3, 0) << c.name;
}

TEST(ModelBuiltin, LoadsFromMemoryAsOneOpaqueUntexturedRecord)
{
    for (const CBuiltinCase& c : kBuiltins) {
        CGL_3DObject model;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(model.OpenFile3D(c.image, 1)) << c.name;
        model.Load();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        ExpectBuiltinRecord(c, model);
        EXPECT_EQ(model.GetName(), c.image);
    }
}

TEST(ModelBuiltin, LogoBoxIsSevenEachWay)
{
    CGL_3DObject model;
    model.OpenFile3D(vevuroz_qmv, 1);
    model.Load();
    const float box[6] = {-7, 7, -7, 7, -7, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(model.mBox[i], box[i]) << i;
}

// As a file the loader knows where the image ends and checks every count and
// index against it: the images must pass without a damage report.
TEST(ModelBuiltin, PassesTheChecksOfAFile)
{
    CTempDir dir;
    for (const CBuiltinCase& c : kBuiltins) {
        const std::string path = dir.Path(std::string(c.name) + ".qmv");
        WriteWholeFile(path, std::vector<unsigned char>(c.image, c.image + c.size));
        CGL_3DObject model;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(model.OpenFile3D(path.c_str(), 0)) << c.name;
        model.Load();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        ExpectBuiltinRecord(c, model);
    }
}

} // namespace
