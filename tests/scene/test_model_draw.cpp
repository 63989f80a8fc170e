// Drawing qmv models on real OpenGL: the vertex-array path, the display list,
// the bounding box, read back with glReadPixels, glGet and feedback mode.

#include "CGL_3DObject.h"
#include "GLTestContext.h"
#include "TestFiles.h"
#include "TextureFixtures.h"
#include "test_model_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace {

const int kSize = 256;

// How a test lights the model. kDiffuseLight: one white light from the viewer
// and no ambient term, so a face towards the viewer shows exactly its diffuse
// colour. kAmbientLight: a white ambient term and no light, so every face shows
// exactly its ambient colour.
enum ELight
{
    kUnlit,
    kDiffuseLight,
    kAmbientLight
};

const ELight kLights[] = {kDiffuseLight, kAmbientLight};

const char* LightName(ELight light)
{
    return light == kUnlit ? "unlit" : light == kDiffuseLight ? "diffuse light" : "ambient light";
}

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
        glDisable(GL_LIGHT1);
        Light(kUnlit);
        glColor4f(1, 1, 1, 1);
    }

    void TearDown() override
    {
        glDisable(GL_LIGHT0);
        CGLTestContext::ResetState();
    }

    static void Light(ELight light)
    {
        const float black[4] = {0, 0, 0, 1};
        const float white[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, light == kAmbientLight ? white : black);
        if (light == kUnlit)
            glDisable(GL_LIGHTING);
        else
            glEnable(GL_LIGHTING);
        if (light == kDiffuseLight)
            glEnable(GL_LIGHT0);
        else
            glDisable(GL_LIGHT0);
    }

    // The caller's material, ambient and diffuse unlike each other and unlike any
    // chunk's, is set first: every chunk must show its own under either light.
    static std::vector<unsigned char> Frame(CGL_3DObject& model, bool displayList)
    {
        const float callersAmbient[4] = {0.5f, 0, 0.5f, 1};
        const float callersDiffuse[4] = {0, 0.5f, 0.5f, 1};
        glMaterialfv(GL_FRONT, GL_AMBIENT, callersAmbient);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, callersDiffuse);
        glClear(GL_COLOR_BUFFER_BIT);
        if (displayList)
            model.Draw();
        else
            model.DrawArray();
        glFinish();
        return CGLTestContext::ReadBack();
    }
};

// The number of pixels not within 1 of the colour want(x, y) gives for them;
// want gives null where any colour will do.
template <class FWant>
int Mismatches(const std::vector<unsigned char>& pixels, FWant want)
{
    int wrong = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const unsigned char* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
            const int* rgb = want(x, y);
            for (int c = 0; rgb && c < 3; ++c) {
                if (std::abs(p[c] - rgb[c]) > 1) {
                    ++wrong;
                    break;
                }
            }
        }
    }
    return wrong;
}

const int kBlack[3] = {0, 0, 0};

// Pixels [lo, hi) on both axes within 1 of rgb, every other pixel black.
int SquareMismatches(const std::vector<unsigned char>& pixels, int lo, int hi, const int rgb[3])
{
    return Mismatches(pixels, [&](int x, int y) {
        return x >= lo && x < hi && y >= lo && y < hi ? rgb : kBlack;
    });
}

const char* Image(const std::vector<unsigned char>& bytes)
{
    return reinterpret_cast<const char*>(bytes.data());
}

struct CPixelCase
{
    const char* name;
    ELight light;
    int material;
    float transparency;
    int rgb[3];
};

// The square of half-width 0.5 covers pixels 64 to 191 of the 256-pixel window.
TEST_F(ModelDraw, ColoursExactlyThePixelsTheModelCovers)
{
    const CPixelCase cases[] = {
        {"diffuse light: the material colour", kDiffuseLight, 0, 0, {64, 128, 191}},
        {"ambient light: the material colour", kAmbientLight, 0, 0, {64, 128, 191}},
        // Blending runs with the default factors, so alpha changes nothing.
        {"lit, transparent material", kDiffuseLight, 0, 20, {64, 128, 191}},
        {"unlit: the current colour", kUnlit, 0, 0, {0, 255, 0}},
        {"lit, negative material index: default grey", kDiffuseLight, -1, 0, {204, 204, 204}},
    };
    for (const CPixelCase& c : cases) {
        const std::vector<unsigned char> image =
            TestModel({TestColour(0.25f, 0.5f, 0.75f, c.transparency)}, {TestSquare(0.5f, c.material)});
        Light(c.light);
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

// A rectangle from (x0, y0) to (x1, y1) at z = 0 facing +z, with texture
// coordinates (0, 0) to (1, 1) when asked.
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

// The colours of a 4 x 4 texture, one per quadrant, [top or bottom][left or
// right] as the image shows them. A draw that takes one texel for the whole
// chunk, or coordinates that are not the chunk's, shows the wrong colour in
// at least three quadrants.
const int kQuadrants[2][2][3] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 0}}};

// A white material that names that texture, a TGA file written into dir.
CTestMaterial QuadrantTextureMaterial(const CTempDir& dir)
{
    const std::string texture = dir.Path("quadrants.tga");
    CRgbImage quadrants{4, 4, Bytes(48, 0)};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            std::copy(kQuadrants[y / 2][x / 2], kQuadrants[y / 2][x / 2] + 3, &quadrants.rgb[(y * 4 + x) * 3]);
    }
    WriteWholeFile(texture, Tga24(quadrants, false, 0));
    CTestMaterial named = TestColour(1, 1, 1);
    named.name = texture;
    return named;
}

// The quadrant colour at pixel (x, y) of the window, bottom row 0, for a chunk
// of TestRect with coordinates that covers pixels [x0, x1) x [y0, y1): t = 0,
// the image's top row, is at the bottom. Null where the linear filter blends
// two quadrants (between the texel centres 3/8 and 5/8).
const int* QuadrantAt(int x, int y, int x0, int x1, int y0, int y1)
{
    const float s = (x + 0.5f - x0) / (x1 - x0);
    const float t = (y + 0.5f - y0) / (y1 - y0);
    if (std::fabs(s - 0.5f) < 0.15f || std::fabs(t - 0.5f) < 0.15f)
        return nullptr;
    return kQuadrants[t > 0.5f][s > 0.5f];
}

TEST_F(ModelDraw, TexturedChunkBindsItsTextureAndSwitchesTexturingOff)
{
    CTempDir dir;
    const std::vector<unsigned char> image =
        TestModel({QuadrantTextureMaterial(dir)}, {TestRect(-0.5f, -0.5f, 0.5f, 0.5f, 0, true)});
    const auto quadrants = [](int x, int y) {
        return x >= 64 && x < 192 && y >= 64 && y < 192 ? QuadrantAt(x, y, 64, 192, 64, 192) : kBlack;
    };

    CGL_3DObject arrays;
    testing::internal::CaptureStdout();
    arrays.OpenFile3D(Image(image), 1);
    arrays.Load();
    testing::internal::GetCapturedStdout();
    ASSERT_GT(arrays.mTextureIds[0], 0);
    const std::vector<unsigned char> drawn = Frame(arrays, false);
    EXPECT_EQ(Mismatches(drawn, quadrants), 0) << "DrawArray";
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
    const std::vector<unsigned char> replayed = Frame(list, true);
    EXPECT_EQ(Mismatches(replayed, quadrants), 0) << "display list";
    EXPECT_TRUE(replayed == drawn);
}

// Three squares side by side: the left one untextured, the middle one with a
// material that names the quadrant texture, the right one untextured again,
// each with a material colour of its own. Drawn lit over a green texture that
// the caller bound and enabled, the left square shows the caller's texture, the
// middle one its own, and the right one no texture at all. Each test draws
// under the diffuse and under the ambient light, so that each chunk's colour
// shows as its diffuse and as its ambient colour.
class ModelDrawOverCallersTexture : public ModelDraw
{
protected:
    void SetUp() override
    {
        ModelDraw::SetUp();
        mImage = TestModel({TestColour(0.25f, 0.5f, 0.75f), QuadrantTextureMaterial(mDir), TestColour(1, 0.5f, 0)},
                           {TestRect(-0.9f, -0.25f, -0.4f, 0.25f, 0, false), TestRect(-0.25f, -0.25f, 0.25f, 0.25f, 1, true),
                            TestRect(0.4f, -0.25f, 0.9f, 0.25f, 2, false)});

        const unsigned char green[3] = {0, 255, 0};
        glGenTextures(1, &mCallersTexture);
        glBindTexture(GL_TEXTURE_2D, mCallersTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, green);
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
        struct CSample
        {
            const char* name;
            int x;
            int y;
            const int* rgb;
        };
        const int left[3] = {0, 128, 0};
        const int right[3] = {255, 128, 0};
        // The middle square covers pixels 96 to 159; 108 and 147 lie in its quadrants.
        const CSample samples[] = {
            {"left: the caller's green texture, modulated", 44, 128, left},
            {"middle, bottom left: its own texture's top left", 108, 108, QuadrantAt(108, 108, 96, 160, 96, 160)},
            {"middle, bottom right: its own texture's top right", 147, 108, QuadrantAt(147, 108, 96, 160, 96, 160)},
            {"middle, top left: its own texture's bottom left", 108, 147, QuadrantAt(108, 147, 96, 160, 96, 160)},
            {"middle, top right: its own texture's bottom right", 147, 147, QuadrantAt(147, 147, 96, 160, 96, 160)},
            {"right: no texture", 211, 128, right},
        };
        for (const CSample& sample : samples) {
            const unsigned char* p = &pixels[(static_cast<size_t>(sample.y) * kSize + sample.x) * 4];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], sample.rgb[c], 1) << path << ", " << sample.name << ", channel " << c;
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
    for (const ELight light : kLights) {
        SCOPED_TRACE(LightName(light));
        Light(light);
        ExpectSquares(FrameOverCallersTexture(model, false), "DrawArray");
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), model.mTextureIds[1]) << "the caller's binding is not restored";
    }
}

TEST_F(ModelDrawOverCallersTexture, DisplayListOfSeveralChunksDrawsWhatTheArraysDraw)
{
    CGL_3DObject arrays;
    Open(arrays, false);
    CGL_3DObject list;
    Open(list, true);
    EXPECT_TRUE(list.mChunks.empty());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list.mBox[i], arrays.mBox[i]) << "box[" << i << "]";
    for (const ELight light : kLights) {
        SCOPED_TRACE(LightName(light));
        Light(light);
        const std::vector<unsigned char> drawn = FrameOverCallersTexture(arrays, false);
        const std::vector<unsigned char> replayed = FrameOverCallersTexture(list, true);
        ExpectSquares(replayed, "display list");
        EXPECT_TRUE(replayed == drawn) << "the display list draws other pixels than DrawArray";
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), arrays.mTextureIds[1]);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A material names a texture that cannot be loaded, so the texture-coordinate
// array is switched on, but the chunk has no coordinates: nothing may read an
// array it does not have. The failed texture's name 0 is bound in place of the
// caller's texture, and 0 names no image: the chunk shows its colour alone.
TEST_F(ModelDrawOverCallersTexture, ChunkWithoutTexCoordsUnderTheTextureMask)
{
    CTestMaterial named = TestColour(0.25f, 0.5f, 0.75f);
    named.name = "missing.tga";
    mImage = TestModel({named}, {TestSquare(0.5f, 0)});
    Light(kDiffuseLight);
    const int rgb[3] = {64, 128, 191};

    CGL_3DObject arrays;
    Open(arrays, false);
    ASSERT_EQ(arrays.mArrayMask, 7);
    ASSERT_EQ(arrays.mTextureIds[0], 0);
    const std::vector<unsigned char> drawn = FrameOverCallersTexture(arrays, false);
    EXPECT_EQ(SquareMismatches(drawn, 64, 192, rgb), 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

    CGL_3DObject list;
    Open(list, true);
    EXPECT_TRUE(FrameOverCallersTexture(list, true) == drawn);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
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
    Light(kDiffuseLight);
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

    // Lit by the diffuse light along the current normal, so that a vertex's
    // colour is the diffuse material.
    Light(kDiffuseLight);
    std::vector<GLfloat> feedback(1024);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D_COLOR, feedback.data());
    glRenderMode(GL_FEEDBACK);
    model.DrawBoundingBox();
    const GLint used = glRenderMode(GL_RENDER);
    ASSERT_GT(used, 0);

    // Window coordinates, to a thousandth.
    using CPoint = std::tuple<float, float, float>;
    const auto point = [&feedback](GLint at) {
        const auto round = [](float v) { return std::round(v * 1000) / 1000; };
        return CPoint{round(feedback[at]), round(feedback[at + 1]), round(feedback[at + 2])};
    };
    std::set<std::pair<CPoint, CPoint>> edges;
    std::set<CPoint> corners;
    int lines = 0;
    // A token, then two vertices of x, y, z and red, green, blue, alpha.
    for (GLint i = 0; i + 15 <= used; i += 15) {
        const GLfloat token = feedback[i];
        ASSERT_TRUE(token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) << token;
        const CPoint a = point(i + 1);
        const CPoint b = point(i + 8);
        // An edge of a box changes exactly one coordinate.
        const int changed = (std::get<0>(a) != std::get<0>(b)) + (std::get<1>(a) != std::get<1>(b)) +
                            (std::get<2>(a) != std::get<2>(b));
        EXPECT_EQ(changed, 1);
        edges.insert(std::minmax(a, b));
        corners.insert(a);
        corners.insert(b);
        for (GLint vertex : {i + 1, i + 8}) {
            const float red[4] = {1, 0, 0, 1};
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(feedback[vertex + 3 + c], red[c], 1e-3) << "line " << lines << ", channel " << c;
        }
        ++lines;
    }
    EXPECT_EQ(lines, 12);
    EXPECT_EQ(edges.size(), 12u);
    // x -0.5 and 0.5, y -0.25 and 0.25 in the 256-pixel window; z -0.75 and 0.75
    // at depths 0.875 and 0.125 of the orthographic view.
    std::set<CPoint> expected;
    for (float x : {64.0f, 192.0f})
        for (float y : {96.0f, 160.0f})
            for (float z : {0.875f, 0.125f})
                expected.insert(CPoint{x, y, z});
    EXPECT_TRUE(corners == expected) << "the corners are not those of the model's box";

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
