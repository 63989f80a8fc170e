#include "COpenGL.h"

#include "CGLApplication.h"

#include <GL/freeglut.h>

CMousePos MousePos = {0, 0};

namespace {

const GLfloat sWhite[4] = {1, 1, 1, 1};
const GLfloat sCyan[4] = {0, 1, 1, 1};
const GLfloat sRed[4] = {1, 0, 0, 1};

// Each eye stands 2 units off the centre line and looks at a point 0.3 off it, on its own side.
const float sEyeOffset = 2;
const float sCenterOffset = 0.3f;
const float sEyeDistance = 4;
const float sCenterDistance = 0.6f;

} // namespace

void COpenGL::Action()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    StartModelView();
    glMaterialfv(GL_FRONT, GL_DIFFUSE, sWhite);
    glLoadIdentity();
    mCamera.LookAt();
    if (mFlags & kAnaglyph) {
        DrawAnaglyphMode();
    } else {
        gApp.Draw3DObjects();
    }
    StartProjectionView();
    gApp.ManageInterface(&mMouse);
    glutSwapBuffers();
}

void COpenGL::DrawAnaglyphMode()
{
    const float eyeX = mCamera.eye.x;
    const float centerX = mCamera.center.x;
    mCamera.eye.x = eyeX - sEyeOffset;
    mCamera.center.x = centerX - sCenterOffset;

    // The camera's right-hand side is world -x: this is the right eye, into green and blue.
    glLoadIdentity();
    glClear(GL_DEPTH_BUFFER_BIT);
    mCamera.LookAt();
    mCamera.eye.x += sEyeDistance;
    mCamera.center.x += sCenterDistance;
    glDisable(GL_BLEND);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, sCyan);
    glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_FALSE);
    gApp.Draw3DObjects();

    // The left eye, into red.
    glLoadIdentity();
    glClear(GL_DEPTH_BUFFER_BIT);
    mCamera.LookAt();
    glDisable(GL_BLEND);
    glColor3f(1, 0, 0);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, sRed);
    glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
    gApp.Draw3DObjects();

    // The saved values, not the sums, so that the camera comes back exactly.
    mCamera.eye.x = eyeX;
    mCamera.center.x = centerX;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void COpenGL::KeyboardAction(unsigned char key)
{
    gApp.KeyboardAction(key);
}

void COpenGL::MouseMotionAction()
{
    const int dx = MousePos.x - mMouse.x;
    const int dy = MousePos.y - mMouse.y;
    MousePos.x = mMouse.x;
    MousePos.y = mMouse.y;
    if (mMouse.state[0] == GLUT_DOWN) {
        gApp.MouseMotionLeft(dx, dy);
        return;
    }
    if (mMouse.state[2] == GLUT_DOWN) {
        gApp.MouseMotionRight(dx, dy);
    }
}

void COpenGL::MouseButtonAction()
{
    switch (mMouse.button) {
    case 0:
        if (mMouse.state[0] == GLUT_DOWN) {
            gApp.LeftMouseButtonDown();
        }
        break;
    case 2:
        if (mMouse.state[2] == GLUT_DOWN) {
            gApp.RightMouseButtonDown();
        }
        break;
    case 3:
        if (mMouse.state[3] == GLUT_DOWN) {
            gApp.MouseWheel(0);
        }
        break;
    case 4:
        if (mMouse.state[4] == GLUT_DOWN) {
            gApp.MouseWheel(1);
        }
        break;
    default:
        break;
    }
}
