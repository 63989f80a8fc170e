// Keys, drags, buttons and the wheel, through the GLUT callbacks.
#include "CGLApplication.h"
#include "COpenGL.h"
#include "ViewerFixture.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

namespace {

// Each test starts with no button held, scale 2, all flags cleared and the animation stopped at
// the start view; TearDown puts back the saved flags and scale and leaves the viewer animating
// again.
class CViewerInput : public testing::Test
{
protected:
    void SetUp() override
    {
        StartViewer();
        COpenGL& gl = *gApp.mOpenGL;
        mFlags = gl.mFlags;
        // Releasing every button at (0, 0) keeps a press left over from an earlier test from
        // turning the next motion into a drag.
        for (int b = 0; b < CGL_Mouse::kButtons; ++b) {
            sMouseButton(b, GLUT_UP, 0, 0);
        }
        gApp.mScale = 2.0f;
        gl.mFlags = 0;
        StopAtStartView();
    }
    void TearDown() override
    {
        gApp.mOpenGL->mFlags = mFlags;
        gApp.mScale = 2.0f;
        // Key r restarts a stopped animation, so the next test finds the viewer in the state
        // StopAtStartView starts from.
        if (!gApp.mAnimate) {
            gApp.KeyboardAction('r');
        }
    }

    // Key r from a running animation: the start view, standing still.
    static void StopAtStartView()
    {
        // From a stopped view, r starts the animation, so the second r below always lands on the
        // stopping press.
        if (!gApp.mAnimate) {
            gApp.KeyboardAction('r');
        }
        gApp.KeyboardAction('r');
        ASSERT_FALSE(gApp.mAnimate);
    }
    // Press and release at one point; for the wheel buttons 3 and 4 only the press zooms.
    static void Notch(int button)
    {
        sMouseButton(button, GLUT_DOWN, 10, 10);
        sMouseButton(button, GLUT_UP, 10, 10);
    }

    int mFlags = 0;
};

// Each forward notch multiplies by 1.05: 2 × 1.05^32 is about 9.53, and 2 × 1.05^33 is about
// 10.006, which the clamp turns into exactly 10. The bound of 100 ends the loop if the scale never
// gets there.
TEST_F(CViewerInput, ThirtyThirdForwardNotchFromTwoReachesTen)
{
    int notch = 0;
    while (gApp.mScale < 10.0f && notch < 100) {
        Notch(3);
        ++notch;
    }
    EXPECT_EQ(notch, 33);
    EXPECT_EQ(gApp.mScale, 10.0f);
    Notch(3);
    EXPECT_EQ(gApp.mScale, 10.0f);
    Notch(4);
    // A backward notch multiplies by 0.95238096, the float nearest 1/1.05.
    EXPECT_EQ(gApp.mScale, 10.0f * 0.95238096f);
    Notch(4);
    EXPECT_EQ(gApp.mScale, 10.0f * 0.95238096f * 0.95238096f);
}

struct CZoomCase
{
    float start;
    float factor;
    float expected;
};

TEST_F(CViewerInput, ZoomClampsToPointOneAndTen)
{
    // Products are clamped to [0.1, 10]: 9.9 × 1.05 = 10.395 gives 10, and a zero or negative
    // factor gives 0.1.
    const CZoomCase cases[] = {
        {2.0f, 1.05f, 2.0f * 1.05f}, {9.9f, 1.05f, 10.0f}, {10.0f, 1.0f, 10.0f}, {0.1f, 1.0f, 0.1f},
        {0.2f, 0.5f, 0.1f},          {0.1f, 0.5f, 0.1f},   {1.0f, 0.0f, 0.1f},   {1.0f, -3.0f, 0.1f},
    };
    for (const CZoomCase& c : cases) {
        gApp.mScale = c.start;
        gApp.Zoom(c.factor);
        EXPECT_EQ(gApp.mScale, c.expected) << c.start << " x " << c.factor;
    }
}

TEST_F(CViewerInput, RightDragZoomsByOnePercentPerPixelUp)
{
    // A move with no button held only records the position the drag is measured from.
    sMouseMotion(200, 200);
    sMouseButton(2, GLUT_DOWN, 200, 200);
    sMouseMotion(200, 150);
    // Moving up 50 pixels gives a factor of 1 + 50/100, so 2 × 1.5 = 3; moving down 110 pixels
    // gives 1 − 1.1 = −0.1, and 3 × −0.1 clamps to 0.1.
    EXPECT_EQ(gApp.mScale, 2.0f * (50 / 100.0f + 1));
    sMouseMotion(200, 260);
    EXPECT_EQ(gApp.mScale, 0.1f);
    sMouseButton(2, GLUT_UP, 200, 260);
    sMouseMotion(200, 100);
    EXPECT_EQ(gApp.mScale, 0.1f);
}

TEST_F(CViewerInput, LeftDragTurnsByADegreePerThreePixels)
{
    const std::vector<unsigned char> before = DrawAppFrame();
    sMouseMotion(100, 100);
    sMouseButton(0, GLUT_DOWN, 100, 100);
    // The x angle gains dy/3 and the y angle gains dx/−3, with the deltas taken as old minus new.
    sMouseMotion(103, 94); // dx = -3, dy = 6
    const std::vector<unsigned char> after = DrawAppFrame();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, DrawReferenceFrame(kStartXrot + 6 / 3.0f, kStartYrot + -3 / -3.0f));

    // With the right button held as well the drag still turns and does not zoom.
    sMouseButton(2, GLUT_DOWN, 103, 94);
    sMouseMotion(103, 97); // dy = -3
    EXPECT_EQ(gApp.mScale, 2.0f);
    EXPECT_EQ(DrawAppFrame(), DrawReferenceFrame(kStartXrot + 6 / 3.0f + -3 / 3.0f, kStartYrot + 1));
}

// With MousePos at (0, 0) the first drag step counts from the corner: dx = −6 and dy = −9 turn x
// by −3 and y by +2 degrees.
TEST_F(CViewerInput, FirstMotionIsMeasuredFromTheTopLeftCorner)
{
    MousePos = {0, 0};
    sMouseButton(0, GLUT_DOWN, 6, 9);
    sMouseMotion(6, 9); // dx = -6, dy = -9
    EXPECT_EQ(DrawAppFrame(), DrawReferenceFrame(kStartXrot + -9 / 3.0f, kStartYrot + -6 / -3.0f));
}

// The middle button is recorded in the state table, but its drag neither turns nor zooms; passive
// motion still updates MousePos.
TEST_F(CViewerInput, MiddleDragAndPassiveMotionDoNothing)
{
    const std::vector<unsigned char> before = DrawAppFrame();
    sMouseMotion(50, 50);
    sMouseButton(1, GLUT_DOWN, 50, 50);
    EXPECT_EQ(gApp.mOpenGL->mMouse.state[1], GLUT_DOWN);
    sMouseMotion(90, 10);
    sMouseButton(1, GLUT_UP, 90, 10);
    sMouseMotion(20, 120);
    EXPECT_EQ(gApp.mScale, 2.0f);
    EXPECT_EQ(DrawAppFrame(), before);
    EXPECT_EQ(MousePos.x, 20);
    EXPECT_EQ(MousePos.y, 120);
}

// Buttons 5 to 8 update button, x and y but fall outside the kButtons-long state table, so button
// 2 stays down and every other entry stays up.
TEST_F(CViewerInput, ButtonsAboveFourLeaveTheStateTable)
{
    CGL_Mouse& mouse = gApp.mOpenGL->mMouse;
    sMouseButton(2, GLUT_DOWN, 1, 2);
    for (int button : {5, 6, 7, 8}) {
        sMouseButton(button, GLUT_DOWN, 11, 12);
        EXPECT_EQ(mouse.button, button);
        EXPECT_EQ(mouse.x, 11);
        EXPECT_EQ(mouse.y, 12);
        for (int b = 0; b < CGL_Mouse::kButtons; ++b) {
            EXPECT_EQ(mouse.state[b], b == 2 ? GLUT_DOWN : GLUT_UP) << "button " << button;
        }
    }
    EXPECT_EQ(gApp.mScale, 2.0f);
    // A release of a wheel button zooms nothing; only the press does.
    sMouseButton(3, GLUT_UP, 0, 0);
    sMouseButton(4, GLUT_UP, 0, 0);
    EXPECT_EQ(gApp.mScale, 2.0f);
}

// Stopping resets all three angles and discards the drag's turn but keeps the scale; restarting
// then advances the angles by the default steps on each drawn frame.
TEST_F(CViewerInput, KeyRStopsAtStartViewThenRestartsFromZero)
{
    gApp.KeyboardAction('r');
    ASSERT_TRUE(gApp.mAnimate);
    sMouseMotion(0, 0);
    sMouseButton(0, GLUT_DOWN, 0, 0);
    sMouseMotion(30, 30);
    sMouseButton(0, GLUT_UP, 30, 30);
    gApp.mScale = 3.0f;
    gApp.mAngleX = 40;
    gApp.mAngleY = 50;
    gApp.mAngleZ = 60;

    gApp.KeyboardAction('r');
    EXPECT_FALSE(gApp.mAnimate);
    EXPECT_EQ(gApp.mAngleX + gApp.mAngleY + gApp.mAngleZ, 0);
    EXPECT_EQ(gApp.mScale, 3.0f);
    EXPECT_EQ(DrawAppFrame(), DrawReferenceFrame(kStartXrot, kStartYrot, 3.0f));
    EXPECT_EQ(gApp.mAngleX, 0);

    gApp.KeyboardAction('r');
    EXPECT_TRUE(gApp.mAnimate);
    EXPECT_EQ(gApp.mAngleX + gApp.mAngleY + gApp.mAngleZ, 0);
    DrawAppFrame();
    EXPECT_EQ(gApp.mAngleX, 0.02f);
    EXPECT_EQ(gApp.mAngleY, 0.04f);
    EXPECT_EQ(gApp.mAngleZ, 0.2f);
}

TEST_F(CViewerInput, KeysEAndAFlipTheirBitsAndOtherKeysDoNothing)
{
    COpenGL& gl = *gApp.mOpenGL;
    gl.mFlags = 1;
    sKeyboard('e', 5, 5);
    EXPECT_EQ(gl.mFlags, 0);
    sKeyboard('e', 5, 5);
    EXPECT_EQ(gl.mFlags, 1);
    sKeyboard('a', 5, 5);
    EXPECT_EQ(gl.mFlags, 3);
    sKeyboard('a', 5, 5);
    EXPECT_EQ(gl.mFlags, 1);

    const GLuint texture = gApp.mEnvTexture.mHandle;
    // Key matching is case-sensitive, and NUL and 255 are handled like any other unknown key.
    const unsigned char others[] = {'Q', 'E', 'A', 'R', 'x', ' ', '\r', 0, 255};
    for (unsigned char key : others) {
        sKeyboard(key, 0, 0);
        EXPECT_EQ(gl.mFlags, 1) << int(key);
        EXPECT_FALSE(gApp.mAnimate) << int(key);
        EXPECT_EQ(gApp.mScale, 2.0f) << int(key);
        EXPECT_EQ(gApp.mEnvTexture.mHandle, texture) << int(key);
    }
}

} // namespace
