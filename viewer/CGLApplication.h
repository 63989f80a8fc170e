#ifndef CGLAPPLICATION_H
#define CGLAPPLICATION_H

#include "CGL_3DObject.h"
#include "CGL_Texture.h"

class COpenGL;
class CGL_Mouse;

// The window size as the last reshape reported it.
struct CScreen
{
    int width;
    int height;
};

// The application object: what is shown and how it moves.
class CGLApplication
{
public:
    CGLApplication();
    CGLApplication(const CGLApplication&) = delete;
    CGLApplication& operator=(const CGLApplication&) = delete;

    // Returns only when start-up has failed; otherwise the event loop ends the process.
    void InitApplication(int argc, char** argv);
    // Everything of start-up before the event loop; false when the model cannot be opened.
    bool StartUp(int argc, char** argv);
    // The defaults and the command-line options.
    void ReadOptions(int argc, char** argv);
    void SetResolution(int width, int height);
    void InitResources();

    void Draw3DObjects();
    void LoadEnvTexture(bool grey);
    void ManageInterface(CGL_Mouse* mouse);
    void Draw2DObjects();

    void KeyboardAction(unsigned char key);
    void Zoom(float factor);
    void MouseWheel(int direction);
    void MouseMotionLeft(int dx, int dy);
    void MouseMotionRight(int dx, int dy);
    void LeftMouseButtonDown();
    void RightMouseButtonDown();

    bool mFullScreen;
    COpenGL* mOpenGL;
    CScreen* mScreen;
    float mScale;
    bool mReady;
    bool mAnimate;
    CGL_Texture mEnvTexture;
    bool mRotX;
    bool mRotY;
    bool mRotZ;
    float mStepX;
    float mStepY;
    float mStepZ;
    float mAngleX;
    float mAngleY;
    float mAngleZ;
    const char* mMapFile;
    const char* mModelData;
};

extern CGLApplication gApp;
extern CGL_3DObject Object3d;

#endif
