#ifndef COPENGL_H
#define COPENGL_H

#include "CGL_Camera.h"
#include "CVector3.h"

// The window object: the GLUT window, its size, the frame timer, the mouse
// record, the camera, the light and the display switches.
class COpenGL
{
public:
    // mFlags bits.
    static const int kEnvMap = 1;
    static const int kAnaglyph = 2;

    COpenGL();
    COpenGL(const COpenGL&) = delete;
    COpenGL& operator=(const COpenGL&) = delete;

    void SetupLighting();
    void StartModelView();
    void StartProjectionView();
    void SaveGLStrings(const char* path);

    bool InitWindowGLUT(int argc, char** argv, const char* title, int width, int height, bool fullScreen);
    void InitGLUTCallback(int interval);
    void SetViewport(int width, int height);
    void ViewportAction(int width, int height);

    void Action();
    void DrawAnaglyphMode();

    void KeyboardAction(unsigned char key);
    void MouseMotionAction();
    void MouseButtonAction();

    int mTimerInterval;
    CGL_Mouse mMouse;
    CVector3<float> mLightPos;
    CGL_Camera mCamera;
    int mFlags;
    int mWindowId;
    int mWidth;
    int mHeight;
    float mAspect;
};

// A pointer position in window pixels.
struct CMousePos
{
    int x;
    int y;
};

// The window object that the GLUT callbacks work on; set by InitGLUTCallback.
extern COpenGL* sOpenGL;
// The pointer position of the previous motion event, (0, 0) before the first.
extern CMousePos MousePos;

// The GLUT callbacks.
void sReshapeWindow(int width, int height);
void sDisplayWindow();
void sTimefunc(int value);
void sKeyboard(unsigned char key, int x, int y);
void sMouseMotion(int x, int y);
void sMouseButton(int button, int state, int x, int y);

#endif
