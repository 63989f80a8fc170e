#include "BenchGLWindow.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cstdio>

namespace {

// freeglut insists on a display callback; the benchmarks draw outside the main loop.
void sDisplay()
{
}

} // namespace

void OpenBenchWindow(int* argc, char** argv, int size)
{
    glutInit(argc, argv);
    glutInitWindowSize(size, size);
    glutInitWindowPosition(0, 0);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("qmv bench");
    glutDisplayFunc(sDisplay);
    std::printf("OpenGL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}
