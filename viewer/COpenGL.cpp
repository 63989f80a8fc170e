/*
 * Wraps GLUT and fixed-function OpenGL for the viewer: it opens the window, installs the
 * callbacks, enters the event loop, and sets the projections and the light. The free callbacks
 * reach the window object only through sOpenGL, which InitGLUTCallback sets before the loop
 * starts. A reshape stores the size, redoes the light and the perspective, and reports the size to
 * gApp. Each display and timer tick redraws through Action, and the timer re-arms itself. The
 * mouse callbacks record pointer and button state in mMouse before the handlers read it.
 */
#include "COpenGL.h"

#include "CGLApplication.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <fstream>

COpenGL* sOpenGL = nullptr;

namespace {

const GLfloat sLightPosition[4] = {-3000, 0, 6000, 0};
const GLfloat sBlack[4] = {0, 0, 0, 1};
const GLfloat sWhite[4] = {1, 1, 1, 1};
const GLfloat sAmbientGrey[4] = {0.2f, 0.2f, 0.2f, 1};
const GLfloat sShininess[1] = {30};

// The size the window is opened with; the projections use it until the first
// reshape reports the real size.
const int sStartWidth = 512;
const int sStartHeight = 512;

// A window 0 pixels tall shows nothing; taking its height as 1 keeps the
// perspective finite until the next reshape.
float sAspectOf(int width, int height)
{
    return static_cast<float>(width) / static_cast<float>(height > 0 ? height : 1);
}

// glGetString gives no string without a current context.
const char* sGLString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

COpenGL::COpenGL()
    : mTimerInterval(0), mFlags(0), mWindowId(0), mWidth(sStartWidth), mHeight(sStartHeight),
      mAspect(sAspectOf(sStartWidth, sStartHeight))
{
}

void COpenGL::SetupLighting()
{
    glClearColor(0, 0, 0, 0);
    glShadeModel(GL_SMOOTH);
    // A black specular material gives no highlights, whatever the light's specular colour.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, sBlack);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, sShininess);
    mLightPos.Set(sLightPosition[0], sLightPosition[1], sLightPosition[2]);
    // w = 0: a directional light, given under the identity so it stays fixed to the viewer.
    glLightfv(GL_LIGHT0, GL_POSITION, sLightPosition);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sWhite);
    glLightfv(GL_LIGHT0, GL_SPECULAR, sWhite);
    glLightfv(GL_LIGHT0, GL_AMBIENT, sAmbientGrey);
    glEnable(GL_NORMALIZE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, sAmbientGrey);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void COpenGL::StartModelView()
{
    // The aspect is recomputed on every call, so a reshape takes effect on the next frame.
    mAspect = sAspectOf(mWidth, mHeight);
    glViewport(0, 0, mWidth, mHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, mAspect, 0.1, 2000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
}

void COpenGL::StartProjectionView()
{
    glViewport(0, 0, mWidth, mHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel, with the origin at the window's lower left, for 2D overlays.
    gluOrtho2D(0, mWidth, 0, mHeight);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
}

void COpenGL::SaveGLStrings(const char* path)
{
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) {
        return;
    }
    // Without a current context the strings come out empty.
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    out << "VENDOR:     " << sGLString(GL_VENDOR) << '\n';
    out << "RENDERER:   " << sGLString(GL_RENDERER) << '\n';
    out << "VERSION:    " << sGLString(GL_VERSION) << '\n';
    out << "MAXTEXTURE: " << maxTexture << '\n';
}

bool COpenGL::InitWindowGLUT(int argc, char** argv, const char* title, int width, int height, bool fullScreen)
{
    glutInit(&argc, argv);
    glutInitWindowSize(width, height);
    glutInitWindowPosition(0, 0);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    mWindowId = glutCreateWindow(title);
    if (fullScreen) {
        glutFullScreen();
    }
    return true;
}

void COpenGL::InitGLUTCallback(int interval)
{
    mTimerInterval = interval;
    // sOpenGL must be set before any callback can fire, and under GLUT's default behaviour
    // glutMainLoop does not return here.
    sOpenGL = this;
    glutReshapeFunc(sReshapeWindow);
    glutDisplayFunc(sDisplayWindow);
    // sTimefunc ignores the timer value, so 10 here and 1 later make no difference.
    glutTimerFunc(interval, sTimefunc, 10);
    glutMouseFunc(sMouseButton);
    glutMotionFunc(sMouseMotion);
    // Motion with and without a button pressed goes to the same handler, which keeps MousePos
    // current between drags.
    glutPassiveMotionFunc(sMouseMotion);
    glutKeyboardFunc(sKeyboard);
    glutMainLoop();
}

void COpenGL::SetViewport(int width, int height)
{
    mWidth = width;
    mHeight = height;
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Sets the clear colour; StartModelView sets the viewport, the aspect and the depth test.
    SetupLighting();
    StartModelView();
    glClear(GL_COLOR_BUFFER_BIT);
    // The application learns the size last, after the GL state for it is set.
    ViewportAction(width, height);
}

void COpenGL::ViewportAction(int width, int height)
{
    gApp.SetResolution(width, height);
}

void sReshapeWindow(int width, int height)
{
    sOpenGL->SetViewport(width, height);
}

void sDisplayWindow()
{
    sOpenGL->Action();
}

void sTimefunc(int)
{
    sOpenGL->Action();
    // A GLUT timer fires once, so each tick arms the next; frames come every interval plus the
    // drawing time.
    glutTimerFunc(sOpenGL->mTimerInterval, sTimefunc, 1);
}

void sKeyboard(unsigned char key, int, int)
{
    sOpenGL->KeyboardAction(key);
}

void sMouseMotion(int x, int y)
{
    sOpenGL->mMouse.x = x;
    sOpenGL->mMouse.y = y;
    sOpenGL->MouseMotionAction();
}

void sMouseButton(int button, int state, int x, int y)
{
    CGL_Mouse& mouse = sOpenGL->mMouse;
    // The button is recorded even when it is outside the table's range, so MouseButtonAction sees
    // it and does nothing.
    mouse.button = button;
    // Modified wheel notches come as buttons above 4; the table has no room for them.
    if (button >= 0 && button < CGL_Mouse::kButtons) {
        mouse.state[button] = state;
    }
    mouse.x = x;
    mouse.y = y;
    sOpenGL->MouseButtonAction();
}
