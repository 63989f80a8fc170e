// The reference of the viewer's start-up and memory figures: the least a
// freeglut program does to show one frame in a 512 x 512 window, then it keeps
// showing that frame as the viewer keeps drawing.
#include <GL/freeglut.h>

namespace {

void sDisplay()
{
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

} // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitWindowSize(512, 512);
    glutInitWindowPosition(0, 0);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("minimal");
    glutDisplayFunc(sDisplay);
    glutMainLoop();
    return 0;
}
