// Drawing qmv models on real OpenGL: the vertex-array path, the display list,
// the bounding box, read back with glReadPixels, glGet and feedback mode.

#include "CGL_3DObject.h"
#include "GLTestContext.h"
#include "TestFiles.h"
#include "TextureFixtures.h"
#include "test_model_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace {

const int kSize = 256;

class ModelDraw : public testing::Test
{
protected:
    void SetUp() override
    {
        CGLTestContext::Ensure(kSize, kSize);
        CGLTestContext::ResetState();
        glMatrixMode(GL_PROJECTION);
        glOrtho(-1, 1, -1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        // One white light from the viewer and no ambient term: a face towards
        // the viewer shows exactly its diffuse colour.
        const float noAmbient[4] = {0, 0, 0, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
        glDisable(GL_LIGHT1);
        glColor4f(1, 1, 1, 1);
    }

    void TearDown() override
    {
        glDisable(GL_LIGHT0);
        CGLTestContext::ResetState();
    }

    static void Lighting(bool on)
    {
        if (on) {
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
        } else {
            glDisable(GL_LIGHTING);
        }
    }

    static std::vector<unsigned char> Frame(CGL_3DObject& model, bool displayList)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        if (displayList)
            model.Draw();
        else
            model.DrawArray();
        glFinish();
        return CGLTestContext::ReadBack();
    }
};

// Pixels [lo, hi) on both axes within 1 of rgb, every other pixel black; the
// number of pixels that break the rule.
int SquareMismatches(const std::vector<unsigned char>& pixels, int lo, int hi, const int rgb[3])
{
    int wrong = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const unsigned char* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
            const bool inside = x >= lo && x < hi && y >= lo && y < hi;
            for (int c = 0; c < 3; ++c) {
                const int want = inside ? rgb[c] : 0;
                if (std::abs(p[c] - want) > 1) {
                    ++wrong;
                    break;
                }
            }
        }
    }
    return wrong;
}

const char* Image(const std::vector<unsigned char>& bytes)
{
    return reinterpret_cast<const char*>(bytes.data());
}

struct CPixelCase
{
    const char* name;
    bool lighting;
    int material;
    float transparency;
    int rgb[3];
};

// The square of half-width 0.5 covers pixels 64 to 191 of the 256-pixel window.
TEST_F(ModelDraw, ColoursExactlyThePixelsTheModelCovers)
{
    const CPixelCase cases[] = {
        {"lit: the material colour", true, 0, 0, {64, 128, 191}},
        // Blending runs with the default factors, so alpha changes nothing.
        {"lit, transparent material", true, 0, 20, {64, 128, 191}},
        {"unlit: the current colour", false, 0, 0, {0, 255, 0}},
        {"lit, negative material index: default grey", true, -1, 0, {204, 204, 204}},
    };
    for (const CPixelCase& c : cases) {
        const std::vector<unsigned char> image =
            TestModel({TestColour(0.25f, 0.5f, 0.75f, c.transparency)}, {TestSquare(0.5f, c.material)});
        Lighting(c.lighting);
        glColor3f(0, 1, 0);

        CGL_3DObject arrays;
        ASSERT_TRUE(arrays.OpenFile3D(Image(image), 1));
        arrays.Load();
        const std::vector<unsigned char> drawn = Frame(arrays, false);
        EXPECT_EQ(SquareMismatches(drawn, 64, 192, c.rgb), 0) << c.name;
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << c.name;
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << c.name;
        EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY)) << c.name;

        CGL_3DObject list;
        ASSERT_TRUE(list.OpenFile3D(Image(image), 1));
        list.Init();
        EXPECT_EQ(list.mFlags & 3, 3);
        EXPECT_EQ(list.mMaterials, nullptr);
        EXPECT_EQ(list.mTextureIds, nullptr);
        EXPECT_FALSE(list.mFile.mOpenRead);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(list.mBox[i], arrays.mBox[i]) << c.name;
        EXPECT_TRUE(Frame(list, true) == drawn) << c.name << ": the display list draws other pixels";
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << c.name;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
    }
}

// A material names a texture, so the texture-coordinate array is switched on,
// but the chunk has no coordinates: nothing may read an array it does not have.
TEST_F(ModelDraw, ChunkWithoutTexCoordsUnderTheTextureMask)
{
    CTestMaterial named = TestColour(0.25f, 0.5f, 0.75f);
    named.name = "missing.tga";
    const std::vector<unsigned char> image = TestModel({named}, {TestSquare(0.5f, 0)});
    Lighting(true);
    const int rgb[3] = {64, 128, 191};

    CGL_3DObject arrays;
    testing::internal::CaptureStdout();
    arrays.OpenFile3D(Image(image), 1);
    arrays.Load();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(arrays.mArrayMask, 7);
    ASSERT_EQ(arrays.mTextureIds[0], 0);
    const std::vector<unsigned char> drawn = Frame(arrays, false);
    EXPECT_EQ(SquareMismatches(drawn, 64, 192, rgb), 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

    CGL_3DObject list;
    testing::internal::CaptureStdout();
    list.OpenFile3D(Image(image), 1);
    testing::internal::GetCapturedStdout();
    list.Init();
    EXPECT_TRUE(Frame(list, true) == drawn);
}

// A white material that names a red 2 x 2 TGA file, written into dir.
CTestMaterial RedTextureMaterial(const CTempDir& dir)
{
    const std::string texture = dir.Path("red.tga");
    CRgbImage red{2, 2, Bytes(12, 0)};
    for (int i = 0; i < 4; ++i)
        red.rgb[i * 3] = 255;
    WriteWholeFile(texture, Tga24(red, false, 0));
    CTestMaterial named = TestColour(1, 1, 1);
    named.name = texture;
    return named;
}

TEST_F(ModelDraw, TexturedChunkBindsItsTextureAndSwitchesTexturingOff)
{
    CTempDir dir;
    const CTestMaterial named = RedTextureMaterial(dir);
    CTestChunk square = TestSquare(0.5f, 0);
    square.flags = 7;
    square.texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
    const std::vector<unsigned char> image = TestModel({named}, {square});
    Lighting(false);
    glColor3f(1, 1, 1);

    CGL_3DObject arrays;
    testing::internal::CaptureStdout();
    arrays.OpenFile3D(Image(image), 1);
    arrays.Load();
    testing::internal::GetCapturedStdout();
    ASSERT_GT(arrays.mTextureIds[0], 0);
    const std::vector<unsigned char> drawn = Frame(arrays, false);
    const int rgb[3] = {255, 0, 0};
    EXPECT_EQ(SquareMismatches(drawn, 64, 192, rgb), 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, arrays.mTextureIds[0]);

    // The same file resolves to the same texture through the shared list.
    CGL_3DObject list;
    testing::internal::CaptureStdout();
    list.OpenFile3D(Image(image), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(list.mTextureIds[0], arrays.mTextureIds[0]);
    list.Init();
    EXPECT_TRUE(Frame(list, true) == drawn);
}

// A rectangle from (x0, y0) to (x1, y1) at z = 0 facing +z, with texture
// coordinates when asked.
CTestChunk TestRect(float x0, float y0, float x1, float y1, int material, bool texCoords)
{
    CTestChunk c;
    c.material = material;
    c.positions = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    c.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    c.indices = {0, 1, 2, 0, 2, 3};
    if (texCoords) {
        c.flags = 7;
        c.texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
    }
    return c;
}

// Three squares side by side: the left one untextured, the middle one with a
// material that names a red texture, the right one untextured again, each with
// a material colour of its own. Drawn lit over a green texture that the caller
// bound and enabled, the left square shows the caller's texture, the middle one
// its own, and the right one no texture at all.
class ModelDrawOverCallersTexture : public ModelDraw
{
protected:
    void SetUp() override
    {
        ModelDraw::SetUp();
        mImage = TestModel({TestColour(0.25f, 0.5f, 0.75f), RedTextureMaterial(mDir), TestColour(1, 0.5f, 0)},
                           {TestRect(-0.9f, -0.25f, -0.4f, 0.25f, 0, false), TestRect(-0.25f, -0.25f, 0.25f, 0.25f, 1, true),
                            TestRect(0.4f, -0.25f, 0.9f, 0.25f, 2, false)});

        const unsigned char green[3] = {0, 255, 0};
        glGenTextures(1, &mCallersTexture);
        glBindTexture(GL_TEXTURE_2D, mCallersTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, green);
        Lighting(true);
    }

    void TearDown() override
    {
        glDeleteTextures(1, &mCallersTexture);
        ModelDraw::TearDown();
    }

    // The model as Load or Init leaves it, the texture list's message swallowed.
    void Open(CGL_3DObject& model, bool displayList)
    {
        testing::internal::CaptureStdout();
        ASSERT_TRUE(model.OpenFile3D(Image(mImage), 1));
        if (displayList)
            model.Init();
        else
            model.Load();
        testing::internal::GetCapturedStdout();
    }

    // A frame drawn over the caller's texture, bound and enabled.
    std::vector<unsigned char> FrameOverCallersTexture(CGL_3DObject& model, bool displayList)
    {
        glBindTexture(GL_TEXTURE_2D, mCallersTexture);
        glEnable(GL_TEXTURE_2D);
        return Frame(model, displayList);
    }

    static void ExpectSquares(const std::vector<unsigned char>& pixels, const char* path)
    {
        struct CSquare
        {
            const char* name;
            int x;
            int rgb[3];
        };
        const CSquare squares[] = {
            {"left: the caller's green texture, modulated", 44, {0, 128, 0}},
            {"middle: its own red texture", 128, {255, 0, 0}},
            {"right: no texture", 211, {255, 128, 0}},
        };
        for (const CSquare& square : squares) {
            const unsigned char* p = &pixels[(static_cast<size_t>(128) * kSize + square.x) * 4];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], square.rgb[c], 1) << path << ", " << square.name << ", channel " << c;
        }
    }

    CTempDir mDir;
    std::vector<unsigned char> mImage;
    GLuint mCallersTexture = 0;
};

TEST_F(ModelDrawOverCallersTexture, TexturedChunkReplacesTheCallersBindingAndLaterChunksDrawUntextured)
{
    CGL_3DObject model;
    Open(model, false);
    ASSERT_GT(model.mTextureIds[1], 0);
    ASSERT_NE(static_cast<GLuint>(model.mTextureIds[1]), mCallersTexture);
    ExpectSquares(FrameOverCallersTexture(model, false), "DrawArray");
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), model.mTextureIds[1]) << "the caller's binding is not restored";
}

TEST_F(ModelDrawOverCallersTexture, DisplayListOfSeveralChunksDrawsWhatTheArraysDraw)
{
    CGL_3DObject arrays;
    Open(arrays, false);
    const std::vector<unsigned char> drawn = FrameOverCallersTexture(arrays, false);

    CGL_3DObject list;
    Open(list, true);
    EXPECT_TRUE(list.mChunks.empty());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list.mBox[i], arrays.mBox[i]) << "box[" << i << "]";
    const std::vector<unsigned char> replayed = FrameOverCallersTexture(list, true);
    ExpectSquares(replayed, "display list");
    EXPECT_TRUE(replayed == drawn) << "the display list draws other pixels than DrawArray";
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), arrays.mTextureIds[1]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

struct CListAlphaCase
{
    float t;
    float arrayAlpha;
    float listAlpha;
};

TEST_F(ModelDraw, DisplayListAlphaHasNoUpperBound)
{
    const CListAlphaCase cases[] = {
        {0, 1, 1},
        {-2, 1, 1},
        {0.5f, 0.98611110f, 0.98611110f},
        {1, 1, 0.97222222f},
        {72, 1, -1},
    };
    for (const CListAlphaCase& c : cases) {
        const std::vector<unsigned char> image = TestModel({TestColour(0.25f, 0.5f, 0.75f, c.t)}, {TestSquare(0.5f, 0)});
        CGL_3DObject arrays;
        arrays.OpenFile3D(Image(image), 1);
        arrays.Load();
        EXPECT_FLOAT_EQ(arrays.mChunks[0].color[3], c.arrayAlpha) << "t = " << c.t;

        CGL_3DObject list;
        list.OpenFile3D(Image(image), 1);
        list.Init();
        const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, grey);
        list.Draw();
        float diffuse[4];
        float ambient[4];
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
        glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
        EXPECT_FLOAT_EQ(diffuse[3], c.listAlpha) << "t = " << c.t;
        EXPECT_FLOAT_EQ(diffuse[2], 0.75f);
        EXPECT_EQ(ambient[0], 0.0f);
        EXPECT_EQ(ambient[3], 1.0f);
    }
}

TEST_F(ModelDraw, OnlyTheFirstOfLoadAndInitGetsTheChunks)
{
    const std::vector<unsigned char> image = TestModel({TestColour(1, 1, 1)}, {TestSquare(0.5f, 0)});
    Lighting(true);
    const int black[3] = {0, 0, 0};

    CGL_3DObject loadedFirst;
    loadedFirst.OpenFile3D(Image(image), 1);
    EXPECT_EQ(SquareMismatches(Frame(loadedFirst, true), 0, 0, black), 0) << "Draw before Init";
    loadedFirst.Load();
    loadedFirst.Init();
    EXPECT_EQ(SquareMismatches(Frame(loadedFirst, true), 0, 0, black), 0) << "Init after Load";

    CGL_3DObject initFirst;
    initFirst.OpenFile3D(Image(image), 1);
    initFirst.Init();
    initFirst.Load();
    EXPECT_TRUE(initFirst.mChunks.empty());
    initFirst.Init();
    EXPECT_EQ(SquareMismatches(Frame(initFirst, true), 0, 0, black), 0) << "second Init";
}

TEST_F(ModelDraw, BoundingBoxIsTwelveEdgesAndLeavesWhiteDiffuse)
{
    CTestChunk chunk;
    chunk.positions = {{-0.5f, -0.25f, -0.75f}, {0.5f, 0.25f, 0.75f}};
    chunk.normals = chunk.positions;
    const std::vector<unsigned char> image = TestModel({TestColour(1, 1, 1)}, {chunk});
    CGL_3DObject model;
    model.OpenFile3D(Image(image), 1);
    model.Load();

    std::vector<GLfloat> feedback(1024);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    model.DrawBoundingBox();
    const GLint used = glRenderMode(GL_RENDER);
    ASSERT_GT(used, 0);

    using CPoint = std::tuple<float, float, float>;
    std::set<std::pair<CPoint, CPoint>> edges;
    std::set<CPoint> corners;
    int lines = 0;
    for (GLint i = 0; i < used;) {
        const GLfloat token = feedback[i];
        ASSERT_TRUE(token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) << token;
        const CPoint a{feedback[i + 1], feedback[i + 2], feedback[i + 3]};
        const CPoint b{feedback[i + 4], feedback[i + 5], feedback[i + 6]};
        // An edge of a box changes exactly one coordinate.
        const int changed = (std::get<0>(a) != std::get<0>(b)) + (std::get<1>(a) != std::get<1>(b)) +
                            (std::get<2>(a) != std::get<2>(b));
        EXPECT_EQ(changed, 1);
        edges.insert(std::minmax(a, b));
        corners.insert(a);
        corners.insert(b);
        ++lines;
        i += 7;
    }
    EXPECT_EQ(lines, 12);
    EXPECT_EQ(edges.size(), 12u);
    EXPECT_EQ(corners.size(), 8u);

    float front[4];
    float back[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, front);
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, back);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(front[c], 1.0f);
        EXPECT_EQ(back[c], 1.0f);
    }
}

TEST_F(ModelDraw, EmissionIsStoredAndFlagged)
{
    CGL_3DObject model;
    model.SetEmission(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(model.mFlags, 0x20000);
    EXPECT_EQ(model.mEmission[2], 0.3f);
    EXPECT_EQ(model.mEmission[3], 0.4f);
    model.Resize(10);
    EXPECT_EQ(model.mFlags, 0x20000);
}

} // namespace
