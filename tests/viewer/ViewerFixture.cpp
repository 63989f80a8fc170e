#include "ViewerFixture.h"

#include "CGLApplication.h"
#include "COpenGL.h"
#include "GLTestContext.h"

#include <GL/freeglut.h>

// The application object; in the program it lives with main.
CGLApplication gApp;

namespace {

CStartValues sStart;
bool sStarted = false;

} // namespace

void StartViewer()
{
    if (sStarted) {
        return;
    }
    sStarted = true;
    static char name[] = "qmv";
    static char window[] = "-window";
    static char* argv[] = {name, window, nullptr};
    gApp.StartUp(2, argv);
    CGLTestContext::KeepLibrariesLoaded();
    const COpenGL& gl = *gApp.mOpenGL;
    sStart = {gApp.mReady, gl.mWidth, gl.mHeight, gl.mAspect, gApp.mAngleX, gApp.mAngleY, gApp.mAngleZ};
    sOpenGL = gApp.mOpenGL;
    sReshapeWindow(kViewSize, kViewSize);
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_BACK);
}

const CStartValues& StartValues()
{
    StartViewer();
    return sStart;
}

std::vector<unsigned char> ReadBackBuffer()
{
    std::vector<unsigned char> pixels(static_cast<size_t>(kViewSize) * kViewSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kViewSize, kViewSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void BeginFrame()
{
    COpenGL& gl = *gApp.mOpenGL;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.StartModelView();
    glLoadIdentity();
    gl.mCamera.LookAt();
}

std::vector<unsigned char> DrawAppFrame()
{
    BeginFrame();
    gApp.Draw3DObjects();
    return ReadBackBuffer();
}

std::vector<unsigned char> DrawReferenceFrame(const CPose& pose)
{
    BeginFrame();
    glPushMatrix();
    glRotatef(pose.angleX, 1, 0, 0);
    glRotatef(pose.angleZ, 0, 0, 1);
    glRotatef(pose.xrot, 1, 0, 0);
    glRotatef(0, 0, 0, 1);
    glRotatef(pose.yrot, 0, 1, 0);
    glScalef(pose.scale, pose.scale, pose.scale);
    glRotatef(pose.angleY, 0, 1, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    Object3d.DrawArray();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glPopMatrix();
    return ReadBackBuffer();
}

std::vector<unsigned char> DrawReferenceFrame(float xrot, float yrot)
{
    return DrawReferenceFrame(CPose{0, 0, xrot, yrot, gApp.mScale, 0});
}

int CountLit(const std::vector<unsigned char>& rgba)
{
    int lit = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i] || rgba[i + 1] || rgba[i + 2]) {
            ++lit;
        }
    }
    return lit;
}
