/*
 * Runs the viewer inside the test process and checks its frames against references drawn here.
 * StartViewer starts the application once, without its event loop, and must run before any frame
 * is drawn. Linker wraps of glutSwapBuffers and glDrawElements record the swapped pixels and the
 * GL state at each draw into fixed static storage. DrawAppFrame and TakeDrawStates hand that
 * storage out. The reference functions push and pop all the state they change, so the
 * application's next frame sees only its own.
 */
#include "ViewerFixture.h"

#include "CGLApplication.h"
#include "COpenGL.h"
#include "GLTestContext.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>

// The application object; in the program it lives with main.
CGLApplication gApp;

namespace {

// Filled once, straight after StartUp and before the fixture's reshape; sStarted keeps StartViewer
// from running twice.
CStartValues sStart;
bool sStarted = false;

// What the frame showed at its swap, and the state at each draw. Filled inside
// the frame, so kept in fixed storage: a frame must allocate nothing.
unsigned char sSwapped[kViewSize * kViewSize * 4];
// Draws past this count are still counted but not recorded, so TakeDrawStates can report that some
// were lost.
const int kMaxDraws = 1024;
CDrawState sDraws[kMaxDraws];
int sDrawCount = 0;

void sReadPixels(unsigned char* out)
{
    // Tightly packed rows, so the read fills exactly kViewSize * kViewSize * 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kViewSize, kViewSize, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

// Into the current projection matrix.
void sReferencePerspective(double aspect)
{
    gluPerspective(45, aspect, 0.1, 2000);
}

void sReferenceCamera(float eyeX, float centerX)
{
    gluLookAt(eyeX, 0, -80, centerX, 0, 0, 0, 1, 0);
}

void sReferenceTransform(const CPose& pose)
{
    glRotatef(pose.angleX, 1, 0, 0);
    glRotatef(pose.angleZ, 0, 0, 1);
    glRotatef(pose.xrot, 1, 0, 0);
    glRotatef(0, 0, 0, 1);
    glRotatef(pose.yrot, 0, 1, 0);
    glScalef(pose.scale, pose.scale, pose.scale);
    glRotatef(pose.angleY, 0, 1, 0);
}

} // namespace

// The linker sends the viewer's calls here (--wrap).
extern "C" void __real_glutSwapBuffers();
extern "C" void __wrap_glutSwapBuffers()
{
    // Read before the real swap, because the back buffer's contents are undefined after a swap.
    sReadPixels(sSwapped);
    __real_glutSwapBuffers();
}

extern "C" void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices);
extern "C" void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    if (sDrawCount < kMaxDraws) {
        CDrawState& s = sDraws[sDrawCount];
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelView);
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
        s.lighting = glIsEnabled(GL_LIGHTING);
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        s.blend = glIsEnabled(GL_BLEND);
        s.texture2D = glIsEnabled(GL_TEXTURE_2D);
        s.genS = glIsEnabled(GL_TEXTURE_GEN_S);
        s.genT = glIsEnabled(GL_TEXTURE_GEN_T);
        glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &s.genModeS);
        glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &s.genModeT);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    }
    // Counted even when the storage is full, so that an overflow shows as a count above kMaxDraws.
    ++sDrawCount;
    __real_glDrawElements(mode, count, type, indices);
}

void StartViewer()
{
    if (sStarted) {
        return;
    }
    sStarted = true;
    // Static, so the strings and the array stay valid for the program's life, whatever StartUp
    // keeps of them; argc 2 leaves out the trailing null.
    static char name[] = "qmv";
    static char window[] = "-window";
    static char* argv[] = {name, window, nullptr};
    gApp.StartUp(2, argv);
    // Called after StartUp, so the driver that the window's context loaded is among the libraries
    // kept mapped.
    CGLTestContext::KeepLibrariesLoaded();
    const COpenGL& gl = *gApp.mOpenGL;
    // Captured before the reshape below overwrites the width, height and aspect.
    sStart = {gApp.mReady, gl.mWidth, gl.mHeight, gl.mAspect, gApp.mAngleX, gApp.mAngleY, gApp.mAngleZ};
    sOpenGL = gApp.mOpenGL;
    sReshapeWindow(kViewSize, kViewSize);
    // Both reads and draws go to the back buffer, so references and captured swaps look at the
    // same pixels.
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_BACK);
}

const CStartValues& StartValues()
{
    StartViewer();
    return sStart;
}

std::vector<unsigned char> DrawAppFrame()
{
    gApp.mOpenGL->Action();
    // Copies what the wrapped swap captured at the end of Action.
    return std::vector<unsigned char>(sSwapped, sSwapped + sizeof sSwapped);
}

std::vector<unsigned char> DrawReferenceFrame(const CPose& pose, const CReferenceView& view)
{
    // Leaves no state behind, so that the application's next frame has only its own.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Saves both matrix stacks; the matching pops come after the read-back, in reverse order.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, kViewSize, kViewSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    sReferencePerspective(1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    sReferenceCamera(view.eyeX, view.centerX);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    // Over a pushed matrix, as a frame draws: the renderer's sphere-map
    // coordinates otherwise differ in the last bit at a few pixels.
    glPushMatrix();
    sReferenceTransform(pose);
    if (view.envMap) {
        glBindTexture(GL_TEXTURE_2D, gApp.mEnvTexture.mHandle);
        glEnable(GL_TEXTURE_2D);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }
    Object3d.DrawArray();
    // Read before any pop, while the reference drawing is still in the buffer.
    std::vector<unsigned char> pixels(sizeof sSwapped);
    sReadPixels(pixels.data());
    glPopMatrix();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    return pixels;
}

std::vector<unsigned char> DrawReferenceFrame(float xrot, float yrot, float scale)
{
    // Fields in CPose order: angleX 0, angleZ 0, xrot, yrot, scale, angleY 0; the default view has
    // the eye and the centre at x 0 and no environment map.
    return DrawReferenceFrame(CPose{0, 0, xrot, yrot, scale, 0});
}

void ReferenceModelView(const CPose& pose, float eyeX, float centerX, GLfloat out[16])
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    sReferenceCamera(eyeX, centerX);
    sReferenceTransform(pose);
    glGetFloatv(GL_MODELVIEW_MATRIX, out);
    // Restores the caller's model-view matrix and leaves model-view mode current.
    glPopMatrix();
}

void ReferencePerspective(double aspect, GLfloat out[16])
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    sReferencePerspective(aspect);
    glGetFloatv(GL_PROJECTION_MATRIX, out);
    glPopMatrix();
    // Switches back to model-view mode, the mode in which frames end.
    glMatrixMode(GL_MODELVIEW);
}

int CountLit(const std::vector<unsigned char>& rgba)
{
    int lit = 0;
    // Stops before a trailing partial pixel and ignores alpha: for {0,0,0,255, 10,0,0,0} the
    // result is 1.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i] || rgba[i + 1] || rgba[i + 2]) {
            ++lit;
        }
    }
    return lit;
}

std::vector<CDrawState> TakeDrawStates()
{
    // A count above kMaxDraws means some draws were not recorded; the recorded ones are still
    // returned, and the count is reset either way.
    EXPECT_LE(sDrawCount, kMaxDraws) << "draws beyond the fixture's room";
    std::vector<CDrawState> draws(sDraws, sDraws + std::min(sDrawCount, kMaxDraws));
    sDrawCount = 0;
    return draws;
}
