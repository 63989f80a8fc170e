// The reference of the viewer's start-up and memory figures: the least a
// freeglut program does to show one frame in a 512 x 512 window; then it keeps
// showing frames as the viewer does. With "-lit" it draws one triangle with the
// viewer's kind of state (lighting, a sphere-mapped texture, depth test), which
// makes the OpenGL driver build the same kind of pipeline.
#include <GL/freeglut.h>

#include <cstring>
#include <vector>

namespace {

bool sLit = false;

void sDrawLitTriangle()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glEnable(GL_TEXTURE_2D);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glBegin(GL_TRIANGLES);
    glNormal3f(0, 0, 1);
    glVertex3f(-0.5f, -0.5f, 0);
    glVertex3f(0.5f, -0.5f, 0);
    glVertex3f(0, 0.5f, 0);
    glEnd();
}

void sDisplay()
{
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (sLit) {
        sDrawLitTriangle();
    }
    glutSwapBuffers();
}

void sTimer(int)
{
    sDisplay();
    glutTimerFunc(10, sTimer, 1);
}

void sMakeTexture()
{
    std::vector<unsigned char> texels(256 * 256 * 3, 200);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
}

} // namespace

int main(int argc, char** argv)
{
    sLit = argc > 1 && std::strcmp(argv[1], "-lit") == 0;
    glutInit(&argc, argv);
    glutInitWindowSize(512, 512);
    glutInitWindowPosition(0, 0);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("minimal");
    if (sLit) {
        sMakeTexture();
    }
    glutDisplayFunc(sDisplay);
    glutTimerFunc(10, sTimer, 1);
    glutMainLoop();
    return 0;
}
