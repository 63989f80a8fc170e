/*
 * Keeps one freeglut window per process as the OpenGL context for the tests. Ensure creates it on
 * the first call and only makes it current again on later calls. ReadBack copies the back buffer,
 * and ResetState puts shared state back to known values between tests.
 */
#include "GLTestContext.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <dlfcn.h>
#include <link.h>

namespace {

int sWindow = 0;
int sWidth = 0;
int sHeight = 0;

void sDisplay()
{
}

// For each loaded shared object that has a name, reopens it with RTLD_NODELETE so that it stays
// loaded. RTLD_NOLOAD prevents this call from loading anything new, and returning 0 continues the
// iteration.
int sKeepLoaded(struct dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

} // namespace

void CGLTestContext::Ensure(int width, int height)
{
    // Any size passed to a later call is ignored; Width and Height keep reporting the first size.
    if (sWindow) {
        glutSetWindow(sWindow);
        return;
    }
    int argc = 1;
    char name[] = "qmv-test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitWindowSize(width, height);
    glutInitWindowPosition(0, 0);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    sWindow = glutCreateWindow("qmv test");
    glutDisplayFunc(sDisplay);
    sWidth = width;
    sHeight = height;
    glViewport(0, 0, width, height);
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_BACK);
    KeepLibrariesLoaded();
}

void CGLTestContext::KeepLibrariesLoaded()
{
    dl_iterate_phdr(sKeepLoaded, nullptr);
}

int CGLTestContext::Width()
{
    return sWidth;
}

int CGLTestContext::Height()
{
    return sHeight;
}

std::vector<unsigned char> CGLTestContext::ReadBack()
{
    // Four bytes per pixel. Pack alignment 1 leaves no row padding, so the rows fit this vector
    // exactly, starting from the bottom row.
    std::vector<unsigned char> pixels(static_cast<size_t>(sWidth) * sHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, sWidth, sHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void CGLTestContext::ResetState()
{
    glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Drains every pending error, so that a test's later glGetError reports only its own errors.
    while (glGetError() != GL_NO_ERROR) {
    }
}
