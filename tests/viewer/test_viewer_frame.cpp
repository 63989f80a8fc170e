// Start-up, reshape, the frame and the anaglyph view, on the real renderer.
// Framebuffer objects are newer than OpenGL 1.1; Mesa has them.
#define GL_GLEXT_PROTOTYPES 1
#include "CGLApplication.h"
#include "COpenGL.h"
#include "TestFiles.h"
#include "ViewerFixture.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

// Every C++ allocation of this program is counted, so that a frame can be seen to
// make none. Not under AddressSanitizer, whose own operators the driver's code
// mixes with these.
namespace {
long sNews = 0;
}

#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t size)
{
    ++sNews;
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace {

class CViewerFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        StartViewer();
        COpenGL& gl = *gApp.mOpenGL;
        mFlags = gl.mFlags;
        mAnimate = gApp.mAnimate;
        gApp.mAngleX = gApp.mAngleY = gApp.mAngleZ = 0;
    }
    void TearDown() override
    {
        gApp.mOpenGL->mFlags = mFlags;
        gApp.mAnimate = mAnimate;
        gApp.mReady = true;
        gApp.mRotX = gApp.mRotY = gApp.mRotZ = true;
    }

    // Key r from wherever the animation stands: the start view, angles 0, then
    // running again when asked.
    static void AtStartView(bool animate)
    {
        if (!gApp.mAnimate) {
            gApp.KeyboardAction('r');
        }
        gApp.KeyboardAction('r');
        if (animate) {
            gApp.KeyboardAction('r');
        }
    }

    int mFlags = 0;
    bool mAnimate = true;
};

GLint ModelViewDepth()
{
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    return depth;
}

TEST_F(CViewerFrame, StartUpValues)
{
    const CStartValues& start = StartValues();
    EXPECT_FALSE(start.ready);
    EXPECT_EQ(start.width, 512);
    EXPECT_EQ(start.height, 512);
    EXPECT_EQ(start.aspect, 1.0f);
    EXPECT_EQ(start.angleX, 0);
    EXPECT_EQ(start.angleY, 0);
    EXPECT_EQ(start.angleZ, 0);

    const COpenGL& gl = *gApp.mOpenGL;
    EXPECT_TRUE(gApp.mReady);
    EXPECT_EQ(mFlags, 1);
    EXPECT_FALSE(gApp.mFullScreen);
    EXPECT_EQ(gApp.mScale, 2.0f);
    EXPECT_TRUE(gApp.mRotX && gApp.mRotY && gApp.mRotZ);
    EXPECT_EQ(gApp.mStepX, 0.02f);
    EXPECT_EQ(gApp.mStepY, 0.04f);
    EXPECT_EQ(gApp.mStepZ, 0.2f);
    EXPECT_EQ(gl.mCamera.eye.x, 0);
    EXPECT_EQ(gl.mCamera.eye.y, 0);
    EXPECT_EQ(gl.mCamera.eye.z, -80);
    EXPECT_EQ(gl.mCamera.center.z, 0);
    EXPECT_EQ(gl.mCamera.up.y, 1);
    EXPECT_EQ(gl.mWindowId, glutGetWindow());
    EXPECT_EQ(gApp.mScreen->width, 512);
    EXPECT_EQ(gApp.mScreen->height, 512);
    ASSERT_NE(gApp.mEnvTexture.mHandle, 0u);
    EXPECT_TRUE(glIsTexture(gApp.mEnvTexture.mHandle));

    // The reshape set up the light: directional, from (-3000, 0, 6000), no specular material.
    EXPECT_EQ(gl.mLightPos.x, -3000);
    EXPECT_EQ(gl.mLightPos.y, 0);
    EXPECT_EQ(gl.mLightPos.z, 6000);
    GLfloat light[4] = {};
    glGetLightfv(GL_LIGHT0, GL_POSITION, light);
    EXPECT_EQ(light[0], -3000);
    EXPECT_EQ(light[2], 6000);
    EXPECT_EQ(light[3], 0);
    GLfloat specular[4] = {1, 1, 1, 0};
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    EXPECT_EQ(specular[0] + specular[1] + specular[2], 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0) && glIsEnabled(GL_NORMALIZE));
}

// Without key r: start-up sets the start view itself, and the turn begins from it.
TEST_F(CViewerFrame, FirstFramesAfterStartUpShowTheStartView)
{
    gApp.mOpenGL->mFlags = 0;
    const std::vector<unsigned char> first = DrawAppFrame();
    EXPECT_GT(CountLit(first), 1000);
    EXPECT_EQ(first, DrawReferenceFrame(CPose{0, 0, kStartXrot, kStartYrot, 2.0f, 0}));
    EXPECT_EQ(DrawAppFrame(), DrawReferenceFrame(CPose{0.02f, 0.2f, kStartXrot, kStartYrot, 2.0f, 0.04f}));
}

TEST_F(CViewerFrame, StartViewFollowsTheTransformChain)
{
    gApp.mOpenGL->mFlags = 0;
    gApp.mAnimate = true;
    gApp.KeyboardAction('r');
    ASSERT_FALSE(gApp.mAnimate);
    const std::vector<unsigned char> drawn = DrawAppFrame();
    EXPECT_GT(CountLit(drawn), 1000);
    EXPECT_EQ(drawn, DrawReferenceFrame(kStartXrot, kStartYrot));
    EXPECT_NE(drawn, DrawReferenceFrame(kStartXrot + 5, kStartYrot));
}

// The automatic turns about x and z act in the world frame, outside the start
// view; the one about y spins the model about its own axis, inside the scale.
TEST_F(CViewerFrame, AutomaticTurnsWrapTheStartViewInTheirOrder)
{
    gApp.mOpenGL->mFlags = 0;
    gApp.KeyboardAction('r');
    ASSERT_FALSE(gApp.mAnimate);
    gApp.mAngleX = 30;
    gApp.mAngleY = 50;
    gApp.mAngleZ = 70;
    const std::vector<unsigned char> drawn = DrawAppFrame();
    EXPECT_GT(CountLit(drawn), 1000);
    EXPECT_EQ(drawn, DrawReferenceFrame(CPose{30, 70, kStartXrot, kStartYrot, 2.0f, 50}));
}

struct CStepCase
{
    float start;
    float expected;
};

TEST_F(CViewerFrame, AnimationStepsAndWrapsAbove360)
{
    // 359.8 + 0.2 lands on 360 exactly: kept, wrapped only by the next step.
    ASSERT_EQ(359.8f + 0.2f, 360.0f);
    const CStepCase z[] = {{0, 0.2f}, {359.8f, 360.0f}, {360.0f, 360.0f + 0.2f - 360.0f}};
    for (const CStepCase& c : z) {
        gApp.mAngleX = 10;
        gApp.mAngleY = 359.98f;
        gApp.mAngleZ = c.start;
        DrawAppFrame();
        EXPECT_EQ(gApp.mAngleX, 10 + 0.02f);
        EXPECT_EQ(gApp.mAngleY, 359.98f + 0.04f - 360);
        EXPECT_EQ(gApp.mAngleZ, c.expected) << "from " << c.start;
    }
    gApp.mAngleZ = 359.9f;
    DrawAppFrame();
    EXPECT_NEAR(gApp.mAngleZ, 0.1f, 1e-4);
}

TEST_F(CViewerFrame, AnglesStandStillWhenStoppedOffOrNotReady)
{
    gApp.mAngleX = gApp.mAngleY = gApp.mAngleZ = 5;
    gApp.mAnimate = false;
    DrawAppFrame();
    EXPECT_EQ(gApp.mAngleX + gApp.mAngleY + gApp.mAngleZ, 15);

    gApp.mAnimate = true;
    gApp.mRotY = false;
    DrawAppFrame();
    EXPECT_EQ(gApp.mAngleY, 5);
    EXPECT_EQ(gApp.mAngleX, 5 + 0.02f);
    gApp.mRotY = true;

    // Before the first reshape nothing is drawn and nothing moves, plain or anaglyph.
    gApp.mReady = false;
    gApp.mAngleX = gApp.mAngleY = gApp.mAngleZ = 5;
    EXPECT_EQ(CountLit(DrawAppFrame()), 0);
    gApp.mOpenGL->mFlags = 3;
    gApp.mOpenGL->Action();
    gApp.mOpenGL->mFlags = 1;
    gApp.mOpenGL->Action();
    EXPECT_EQ(gApp.mAngleX + gApp.mAngleY + gApp.mAngleZ, 15);
}

// A framebuffer of the window's size with alpha bits, which the window lacks,
// bound while the object lives.
class CAlphaTarget
{
public:
    CAlphaTarget()
    {
        glGenRenderbuffers(2, mBuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, mBuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kViewSize, kViewSize);
        glBindRenderbuffer(GL_RENDERBUFFER, mBuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kViewSize, kViewSize);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, mBuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mBuffers[1]);
    }
    ~CAlphaTarget()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteRenderbuffers(2, mBuffers);
    }
    CAlphaTarget(const CAlphaTarget&) = delete;
    CAlphaTarget& operator=(const CAlphaTarget&) = delete;

    bool Complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

private:
    GLuint mFramebuffer = 0;
    GLuint mBuffers[2] = {};
};

// Every pixel of the anaglyph frame takes red from a plain frame seen by the left
// eye and green and blue from one seen by the right eye one step earlier, and
// keeps the alpha of the clear, which a plain frame overwrites. The two plain
// frames are the reference's, from the eyes' positions written out here.
TEST_F(CViewerFrame, AnaglyphComposesTwoMaskedPassesAndRestoresTheCamera)
{
    CAlphaTarget target;
    ASSERT_TRUE(target.Complete());
    COpenGL& gl = *gApp.mOpenGL;
    CGL_Camera& cam = gl.mCamera;
    // Off the centre line, so that the restore shows.
    const float ex = 0.1f;
    const float cx = 0.7f;
    AtStartView(true);

    // The right eye 2 to the camera's right (world -x), looking 0.3 off centre on
    // its side; the left eye moved from there by 4 and 0.6, one animation step on.
    const float rightEyeX = ex - 2;
    const float rightCenterX = cx - 0.3f;
    const std::vector<unsigned char> right =
        DrawReferenceFrame(CPose{30, 70, kStartXrot, kStartYrot, 2.0f, 50}, {rightEyeX, rightCenterX, true});
    const std::vector<unsigned char> left =
        DrawReferenceFrame(CPose{30 + 0.02f, 70 + 0.2f, kStartXrot, kStartYrot, 2.0f, 50 + 0.04f},
                           {rightEyeX + 4, rightCenterX + 0.6f, true});
    // The target holds alpha: the corner keeps the clear's 0, the model writes its own.
    ASSERT_EQ(left[3], 0);
    size_t alphaWritten = 0;
    for (size_t i = 3; i < left.size(); i += 4) {
        alphaWritten += left[i] != 0 ? 1 : 0;
    }
    ASSERT_GT(alphaWritten, 1000u);
    ASSERT_NE(right, left);

    gApp.mAngleX = 30;
    gApp.mAngleY = 50;
    gApp.mAngleZ = 70;
    cam.eye.x = ex;
    cam.center.x = cx;
    gl.mFlags = 3;
    const GLint depth = ModelViewDepth();
    const std::vector<unsigned char> both = DrawAppFrame();

    // Alpha is masked in both passes: it keeps the clear's 0.
    size_t mismatches = 0;
    for (size_t i = 0; i < both.size(); i += 4) {
        const bool same =
            both[i] == left[i] && both[i + 1] == right[i + 1] && both[i + 2] == right[i + 2] && both[i + 3] == 0;
        mismatches += same ? 0 : 1;
    }
    EXPECT_EQ(mismatches, 0u);

    EXPECT_EQ(std::memcmp(&cam.eye.x, &ex, sizeof ex), 0);
    EXPECT_EQ(std::memcmp(&cam.center.x, &cx, sizeof cx), 0);
    EXPECT_EQ(cam.eye.y, 0);
    EXPECT_EQ(cam.eye.z, -80);
    EXPECT_EQ(cam.center.y, 0);
    EXPECT_EQ(cam.center.z, 0);
    EXPECT_EQ(cam.up.x, 0);
    EXPECT_EQ(cam.up.y, 1);
    EXPECT_EQ(cam.up.z, 0);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    EXPECT_EQ(gApp.mAngleX, (30 + 0.02f) + 0.02f);
    EXPECT_EQ(gApp.mAngleY, (50 + 0.04f) + 0.04f);
    EXPECT_EQ(gApp.mAngleZ, (70 + 0.2f) + 0.2f);
    EXPECT_EQ(ModelViewDepth(), depth);

    cam.eye.x = 0;
    cam.center.x = 0;
}

// Element by element and exact: the same calls with the same floats give the
// same matrix, and a start angle one float away shows only there.
testing::AssertionResult MatrixEqual(const GLfloat* actual, const GLfloat* expected)
{
    for (int i = 0; i < 16; ++i) {
        if (actual[i] != expected[i]) {
            return testing::AssertionFailure()
                   << "element " << i << ": " << actual[i] << " where " << expected[i] << " is expected";
        }
    }
    return testing::AssertionSuccess();
}

// Each draw of the model, in each mode, against the state written out here: the
// perspective and the camera from GLU with the viewer's numbers, the transform
// chain, the environment map's texture and sphere-map generation, the colour
// mask of each anaglyph pass. The texture state the frame must set is left
// otherwise before it.
TEST_F(CViewerFrame, EveryDrawOfTheModelSeesTheViewAndTheStateOfItsMode)
{
    COpenGL& gl = *gApp.mOpenGL;
    const size_t chunks = Object3d.mChunks.size();
    ASSERT_GT(chunks, 0u);
    GLfloat projection[16];
    ReferencePerspective(1.0, projection);
    // Per anaglyph pass: the eye's and the centre's x, and the channels written.
    const float eyeX[2] = {-2, 2};
    const float centerX[2] = {-0.3f, 0.3f};
    const GLboolean passMask[2][4] = {{GL_FALSE, GL_TRUE, GL_TRUE, GL_FALSE}, {GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE}};
    const GLboolean plainMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};

    for (int flags : {0, 1, 2, 3}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        const bool envMap = (flags & 1) != 0;
        const bool anaglyph = (flags & 2) != 0;
        AtStartView(true);
        gApp.mAngleX = 30;
        gApp.mAngleY = 50;
        gApp.mAngleZ = 70;
        gl.mFlags = flags;
        glBindTexture(GL_TEXTURE_2D, 0);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        TakeDrawStates();
        gl.Action();
        const std::vector<CDrawState> draws = TakeDrawStates();
        ASSERT_EQ(draws.size(), (anaglyph ? 2 : 1) * chunks);

        for (size_t i = 0; i < draws.size() && !HasFailure(); ++i) {
            SCOPED_TRACE("draw " + std::to_string(i));
            const CDrawState& s = draws[i];
            const int pass = static_cast<int>(i / chunks);
            // The second anaglyph pass draws one animation step on.
            const CPose pose = {pass ? 30 + 0.02f : 30, pass ? 70 + 0.2f : 70, kStartXrot, kStartYrot, 2.0f,
                                pass ? 50 + 0.04f : 50};
            GLfloat modelView[16];
            ReferenceModelView(pose, anaglyph ? eyeX[pass] : 0, anaglyph ? centerX[pass] : 0, modelView);
            EXPECT_TRUE(MatrixEqual(s.modelView, modelView)) << "model view";
            EXPECT_TRUE(MatrixEqual(s.projection, projection)) << "projection";
            EXPECT_EQ(s.viewport[0], 0);
            EXPECT_EQ(s.viewport[1], 0);
            EXPECT_EQ(s.viewport[2], kViewSize);
            EXPECT_EQ(s.viewport[3], kViewSize);
            const GLboolean* mask = anaglyph ? passMask[pass] : plainMask;
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(s.colorMask[c], mask[c]) << "channel " << c;
            }
            EXPECT_TRUE(s.lighting && s.depthTest && s.blend);
            EXPECT_EQ(s.texture2D, envMap);
            EXPECT_EQ(s.genS, envMap);
            EXPECT_EQ(s.genT, envMap);
            EXPECT_EQ(static_cast<GLuint>(s.texture), envMap ? gApp.mEnvTexture.mHandle : 0u);
            if (envMap) {
                EXPECT_EQ(s.genModeS, GL_SPHERE_MAP);
                EXPECT_EQ(s.genModeT, GL_SPHERE_MAP);
            }
        }
    }
}

TEST_F(CViewerFrame, ActionLeavesAnIdentityModelViewInEitherMode)
{
    const GLint depth = ModelViewDepth();
    for (int flags : {0, 1, 2, 3}) {
        gApp.mOpenGL->mFlags = flags;
        gApp.mOpenGL->Action();
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f);
        }
        EXPECT_EQ(ModelViewDepth(), depth);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_LIGHTING));
    }
}

TEST_F(CViewerFrame, FramesAllocateNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
#endif
    for (int flags : {1, 3}) {
        gApp.mOpenGL->mFlags = flags;
        gApp.mOpenGL->Action();
        const long before = sNews;
        for (int i = 0; i < 5; ++i) {
            gApp.mOpenGL->Action();
        }
        EXPECT_EQ(sNews, before) << "flags " << flags;
    }
}

TEST_F(CViewerFrame, EnvironmentMapIsBoundOnlyWhenOn)
{
    gApp.mOpenGL->mFlags = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
    DrawAppFrame();
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D) || glIsEnabled(GL_TEXTURE_GEN_S) || glIsEnabled(GL_TEXTURE_GEN_T));

    gApp.mOpenGL->mFlags = 1;
    DrawAppFrame();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), gApp.mEnvTexture.mHandle);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D) || glIsEnabled(GL_TEXTURE_GEN_S) || glIsEnabled(GL_TEXTURE_GEN_T));
}

// Whether every texel of the environment texture has red = green = blue.
bool EnvTextureIsGrey()
{
    glBindTexture(GL_TEXTURE_2D, gApp.mEnvTexture.mHandle);
    GLint w = 0;
    GLint h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<unsigned char> texels(static_cast<size_t>(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_GT(w, 0);
    for (size_t i = 0; i < texels.size(); i += 3) {
        if (texels[i] != texels[i + 1] || texels[i] != texels[i + 2]) {
            return false;
        }
    }
    return true;
}

TEST_F(CViewerFrame, KeyATogglesAnaglyphWithGreyMapAndKeyEOnlyTheMap)
{
    COpenGL& gl = *gApp.mOpenGL;
    ASSERT_FALSE(EnvTextureIsGrey());
    gApp.KeyboardAction('a');
    EXPECT_EQ(gl.mFlags, 3);
    EXPECT_TRUE(EnvTextureIsGrey());
    const GLuint grey = gApp.mEnvTexture.mHandle;
    gApp.KeyboardAction('e');
    EXPECT_EQ(gl.mFlags, 2);
    gApp.KeyboardAction('e');
    EXPECT_EQ(gl.mFlags, 3);
    EXPECT_EQ(gApp.mEnvTexture.mHandle, grey);
    EXPECT_TRUE(EnvTextureIsGrey());
    gApp.KeyboardAction('a');
    EXPECT_EQ(gl.mFlags, 1);
    EXPECT_FALSE(EnvTextureIsGrey());
    EXPECT_TRUE(glIsTexture(gApp.mEnvTexture.mHandle));
}

TEST_F(CViewerFrame, ReshapeSetsAspectAndKeepsItFinite)
{
    COpenGL& gl = *gApp.mOpenGL;
    gl.SetViewport(800, 600);
    EXPECT_EQ(gl.mAspect, 1.3333334f);
    EXPECT_EQ(gApp.mScreen->width, 800);
    EXPECT_EQ(gApp.mScreen->height, 600);

    gl.SetViewport(512, 0);
    EXPECT_TRUE(std::isfinite(gl.mAspect));
    gl.Action();
    gl.StartModelView();
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    for (GLfloat v : m) {
        EXPECT_TRUE(std::isfinite(v));
    }

    gl.SetViewport(kViewSize, kViewSize);
    EXPECT_EQ(gl.mAspect, 1.0f);
}

// The perspective matrix of a 45 degree field of view from 0.1 to 2000, built
// here from those numbers, against what the reshape leaves in OpenGL.
TEST_F(CViewerFrame, ReshapeSetsThePerspectiveOf45DegreesFromPointOneTo2000)
{
    const double near = 0.1;
    const double far = 2000;
    const double f = 1 / std::tan(45.0 / 2 * 3.14159265358979323846 / 180);
    const int sizes[][2] = {{kViewSize, kViewSize}, {800, 600}, {300, 700}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        sReshapeWindow(size[0], size[1]);
        const double aspect = static_cast<float>(size[0]) / static_cast<float>(size[1]);
        const double expected[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + near) / (near - far), -1,
                                     0, 0, 2 * far * near / (near - far), 0};
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(m[i], expected[i], 1e-6 * std::max(1.0, std::fabs(expected[i]))) << "element " << i;
        }
        GLint view[4];
        glGetIntegerv(GL_VIEWPORT, view);
        EXPECT_EQ(view[2], size[0]);
        EXPECT_EQ(view[3], size[1]);
    }
    sReshapeWindow(kViewSize, kViewSize);
}

struct CLightCase
{
    const char* label;
    GLenum pname;
    float expected[4];
    int count;
};

// The reshape sets every value of the light and the material, over values that
// are neither these nor OpenGL's defaults.
TEST_F(CViewerFrame, ReshapeSetsTheWhiteLightAndGreyAmbient)
{
    const GLfloat other[4] = {0.5f, 0.25f, 0.75f, 0.5f};
    const GLfloat position[4] = {1, 2, 3, 1};
    const GLfloat shininess[1] = {5};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, other);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, other);
    glLightfv(GL_LIGHT0, GL_SPECULAR, other);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, other);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, other);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    glShadeModel(GL_FLAT);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    for (GLenum cap : {GL_NORMALIZE, GL_LIGHTING, GL_LIGHT0}) {
        glDisable(cap);
    }
    // As every frame leaves it.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    sReshapeWindow(kViewSize, kViewSize);

    const CLightCase light[] = {
        {"position", GL_POSITION, {-3000, 0, 6000, 0}, 4},
        {"ambient", GL_AMBIENT, {0.2f, 0.2f, 0.2f, 1}, 4},
        {"diffuse", GL_DIFFUSE, {1, 1, 1, 1}, 4},
        {"specular", GL_SPECULAR, {1, 1, 1, 1}, 4},
    };
    for (const CLightCase& c : light) {
        GLfloat v[4] = {};
        glGetLightfv(GL_LIGHT0, c.pname, v);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(v[i], c.expected[i]) << "light " << c.label << " [" << i << "]";
        }
    }
    const CLightCase material[] = {
        {"specular", GL_SPECULAR, {0, 0, 0, 1}, 4},
        {"shininess", GL_SHININESS, {30}, 1},
    };
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        for (const CLightCase& c : material) {
            GLfloat v[4] = {};
            glGetMaterialfv(face, c.pname, v);
            for (int i = 0; i < c.count; ++i) {
                EXPECT_EQ(v[i], c.expected[i]) << "material " << c.label << " [" << i << "] face " << face;
            }
        }
    }
    GLfloat ambient[4] = {};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ambient[i], i < 3 ? 0.2f : 1.0f) << "light model ambient [" << i << "]";
    }
    GLint twoSide = -1;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSide);
    EXPECT_EQ(twoSide, 0);
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_SMOOTH);
    GLint hint = 0;
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
    EXPECT_EQ(hint, GL_NICEST);
    GLfloat clear[4] = {1, 1, 1, 1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0);
    for (GLenum cap : {GL_NORMALIZE, GL_LIGHTING, GL_LIGHT0}) {
        EXPECT_TRUE(glIsEnabled(cap)) << cap;
    }
}

// The frame ends in the 2D view over the whole window, whose sides differ here.
TEST_F(CViewerFrame, FrameEndsOnePixelPerUnitFromBottomLeft)
{
    const int width = 800;
    const int height = 600;
    sReshapeWindow(width, height);
    gApp.mOpenGL->Action();
    GLdouble model[16];
    GLdouble proj[16];
    GLint view[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, view);
    sReshapeWindow(kViewSize, kViewSize);
    EXPECT_EQ(view[0], 0);
    EXPECT_EQ(view[1], 0);
    EXPECT_EQ(view[2], width);
    EXPECT_EQ(view[3], height);
    const GLdouble corners[][2] = {{0, 0}, {width, height}, {width, 0}};
    for (const auto& c : corners) {
        GLdouble wx, wy, wz;
        gluProject(c[0], c[1], 0, model, proj, view, &wx, &wy, &wz);
        EXPECT_NEAR(wx, c[0], 1e-3);
        EXPECT_NEAR(wy, c[1], 1e-3);
    }
}

TEST_F(CViewerFrame, SaveGLStringsWritesFourAlignedLines)
{
    CTempDir dir;
    gApp.mOpenGL->SaveGLStrings(dir.Path("gl.txt").c_str());
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    std::ostringstream expected;
    expected << "VENDOR:     " << glGetString(GL_VENDOR) << "\n"
             << "RENDERER:   " << glGetString(GL_RENDERER) << "\n"
             << "VERSION:    " << glGetString(GL_VERSION) << "\n"
             << "MAXTEXTURE: " << maxTexture << "\n";
    const std::vector<unsigned char> bytes = ReadWholeFile(dir.Path("gl.txt"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected.str());
    EXPECT_GT(maxTexture, 0);
}

} // namespace
