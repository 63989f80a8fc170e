/*
 * Runs the viewer. StartUp reads the options, opens the GLUT window, loads the model into Object3d
 * and loads the environment texture, and InitApplication then hands control to the GLUT loop. Each
 * frame, Draw3DObjects turns the model by the user's view angles, the scale and the automatic
 * per-axis angles, draws it, then advances those angles. The key, wheel and drag handlers change
 * the same state: the file-scope view angles, mScale, mAnimate and the flags in mOpenGL. Nothing
 * is drawn until the first reshape has called SetResolution.
 */
#include "CGLApplication.h"

#include "COpenGL.h"
#include "KuhFld.h"
#include "emap04Fld.h"
#include "zir-ozizEro.h"

#include <GL/freeglut.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

// Built after the texture list that its materials fill and before gApp (see main.cpp).
CGL_3DObject Object3d __attribute__((init_priority(1001)));

namespace {

// The user's turn of the view, in degrees.
float sXrot = 0;
float sYrot = 0;
float sZrot = 0;

// The start view; 135.3333 and not the float nearest 135.33333.
const float sStartXrot = -35.666668f;
const float sStartYrot = 135.3333f;

const float sLogoScale = 2.0f;
const float sCowScale = 0.3f;
const float sMinScale = 0.1f;
const float sMaxScale = 10.0f;
const float sWheelForward = 1.05f;
// The float nearest 1/1.05, so that a notch back undoes a notch forward; 1 / 1.05f is another float.
const float sWheelBackward = 0.95238096f;
// Pixels of drag per degree, and per percent of zoom.
const float sDragPerDegree = 3.0f;
const float sDragPerPercent = 100.0f;

// Degrees per drawn pass: the default turn, and the turn of an axis named on the command line.
const float sDefaultStepX = 0.02f;
const float sDefaultStepY = 0.04f;
const float sDefaultStepZ = 0.2f;
const float sOptionStep = 0.2f;

const float sEyeZ = -80;
const int sWindowWidth = 512;
const int sWindowHeight = 512;
const int sTimerInterval = 10;

const unsigned char sKeyEscape = 27;

// Steps are positive, so only the upper bound is wrapped: 359.9 + 0.2 gives 360.1, which becomes
// 0.1.
void sAdvance(float& angle, float step)
{
    angle += step;
    if (angle > 360) {
        angle -= 360;
    }
}

// Only opens the file: whether it holds a TGA image shows when the texture is loaded.
bool sFileOpens(const char* name)
{
    std::ifstream file(name, std::ios::in | std::ios::binary);
    return file.good();
}

} // namespace

CGLApplication::CGLApplication()
    : mFullScreen(false), mOpenGL(nullptr), mScreen(nullptr), mScale(0), mReady(false), mAnimate(true),
      mRotX(false), mRotY(false), mRotZ(false), mStepX(0), mStepY(0), mStepZ(0), mAngleX(0), mAngleY(0),
      mAngleZ(0), mMapFile(nullptr), mModelData(nullptr)
{
}

void CGLApplication::InitApplication(int argc, char** argv)
{
    // On failure the callbacks are never installed and the GLUT loop never starts, so control
    // comes back to the caller.
    if (!StartUp(argc, argv)) {
        return;
    }
    mOpenGL->InitGLUTCallback(sTimerInterval);
}

bool CGLApplication::StartUp(int argc, char** argv)
{
    mOpenGL = new COpenGL;
    mScreen = new CScreen{0, 0};
    // Options come first because they decide whether the window opens full-screen.
    ReadOptions(argc, argv);
    // Overrides the -60 that the camera's constructor set through Reset.
    mOpenGL->mCamera.eye.z = sEyeZ;
    mOpenGL->InitWindowGLUT(argc, argv, "qmv Viewer", sWindowWidth, sWindowHeight, mFullScreen);
    if (!Object3d.OpenFile3D(mModelData, 1)) {
        std::cout << "***** Datei nicht gefunden! " << std::endl;
        return false;
    }
    Object3d.Load();
    sXrot = sStartXrot;
    sYrot = sStartYrot;
    // Environment mapping starts on and anaglyph off, so the texture is loaded in colour to match.
    mOpenGL->mFlags = COpenGL::kEnvMap;
    LoadEnvTexture(false);
    return true;
}

void CGLApplication::ReadOptions(int argc, char** argv)
{
    // Every run starts from the same defaults: full-screen, the embedded map and the default model
    // at logo scale. An option changes only what it names.
    mFullScreen = true;
    mMapFile = nullptr;
    mModelData = vevuroz_qmv;
    mScale = sLogoScale;
    mRotX = false;
    mRotY = false;
    mRotZ = false;

    // Naming any axis turns only the named axes, each at 0.2 degrees per pass; naming none turns
    // all three at their separate defaults.
    bool rotationSeen = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-window") == 0) {
            mFullScreen = false;
        } else if (std::strcmp(arg, "-xrot") == 0) {
            mRotX = true;
            mStepX = sOptionStep;
            rotationSeen = true;
        } else if (std::strcmp(arg, "-yrot") == 0) {
            mRotY = true;
            mStepY = sOptionStep;
            rotationSeen = true;
        } else if (std::strcmp(arg, "-zrot") == 0) {
            mRotZ = true;
            mStepZ = sOptionStep;
            rotationSeen = true;
        } else if (std::strcmp(arg, "-map") == 0) {
            // The name is not skipped: it is examined as an argument in its own turn.
            if (i + 1 >= argc) {
                continue;
            }
            mMapFile = argv[i + 1];
            if (!sFileOpens(mMapFile)) {
                std::cout << "***** File not found: " << mMapFile << std::endl;
                std::exit(1);
            }
        } else if (std::strcmp(arg, "-itsacow") == 0) {
            mModelData = kuh_qmv;
            mScale = sCowScale;
        }
    }

    if (!rotationSeen) {
        mRotX = true;
        mRotY = true;
        mRotZ = true;
        mStepX = sDefaultStepX;
        mStepY = sDefaultStepY;
        mStepZ = sDefaultStepZ;
    }
}

void CGLApplication::SetResolution(int width, int height)
{
    mScreen->width = width;
    mScreen->height = height;
    mReady = true;
}

void CGLApplication::InitResources()
{
}

void CGLApplication::Draw3DObjects()
{
    // mReady is set by the first reshape; until then the screen size is unknown.
    if (!mReady) {
        return;
    }
    glPushMatrix();
    // The automatic X and Z turns come before the user's view, so they turn about the viewer's
    // axes. The automatic Y turn comes last, after scaling, so the model spins about its own Y
    // axis.
    if (mRotX) {
        glRotatef(mAngleX, 1, 0, 0);
    }
    if (mRotZ) {
        glRotatef(mAngleZ, 0, 0, 1);
    }
    glRotatef(sXrot, 1, 0, 0);
    glRotatef(sZrot, 0, 0, 1);
    glRotatef(sYrot, 0, 1, 0);
    glScalef(mScale, mScale, mScale);
    if (mRotY) {
        glRotatef(mAngleY, 0, 1, 0);
    }

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // Sphere mapping makes texture coordinates from the normals, so the model needs no texture
    // coordinates of its own.
    const bool envMap = (mOpenGL->mFlags & COpenGL::kEnvMap) != 0;
    if (envMap) {
        glBindTexture(GL_TEXTURE_2D, mEnvTexture.mHandle);
        glEnable(GL_TEXTURE_2D);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }
    Object3d.DrawArray();
    if (envMap) {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_2D);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glPopMatrix();

    // The angles advance once per call and after drawing, so the pass just drawn used the old
    // values; while paused, the model holds its pose.
    if (!mAnimate) {
        return;
    }
    if (mRotX) {
        sAdvance(mAngleX, mStepX);
    }
    if (mRotY) {
        sAdvance(mAngleY, mStepY);
    }
    if (mRotZ) {
        sAdvance(mAngleZ, mStepZ);
    }
}

void CGLApplication::LoadEnvTexture(bool grey)
{
    // The old texture is dropped first, so switching anaglyph mode replaces the texture rather
    // than adding another.
    mEnvTexture.DeleteTexture();
    if (mMapFile) {
        mEnvTexture.LoadTextureTga(mMapFile, false, grey);
        return;
    }
    mEnvTexture.LoadTextureTgaMem(emap04_tga, emap04_tga_size, false, grey);
}

void CGLApplication::ManageInterface(CGL_Mouse*)
{
}

void CGLApplication::Draw2DObjects()
{
}

void CGLApplication::KeyboardAction(unsigned char key)
{
    switch (key) {
    case sKeyEscape:
    case 'q':
        std::exit(0);
    case 'e':
        mOpenGL->mFlags ^= COpenGL::kEnvMap;
        break;
    case 'a':
        mOpenGL->mFlags ^= COpenGL::kAnaglyph;
        // Entering anaglyph mode reloads the map in grey; leaving it reloads it in colour.
        LoadEnvTexture((mOpenGL->mFlags & COpenGL::kAnaglyph) != 0);
        break;
    case 'r':
        // The first press stops the animation and restores the start view and angles; the next
        // press only restarts it from there.
        if (!mAnimate) {
            mAnimate = true;
            break;
        }
        mAnimate = false;
        sXrot = sStartXrot;
        sYrot = sStartYrot;
        mAngleX = 0;
        mAngleY = 0;
        mAngleZ = 0;
        break;
    default:
        break;
    }
}

// The scale is clamped to 0.1 through 10. At 2, one forward notch gives 2.1, and a factor that
// makes it negative gives 0.1.
void CGLApplication::Zoom(float factor)
{
    mScale *= factor;
    if (mScale > sMaxScale) {
        mScale = sMaxScale;
    } else if (mScale < sMinScale) {
        mScale = sMinScale;
    }
}

void CGLApplication::MouseWheel(int direction)
{
    // Direction 0, the wheel forward, enlarges by 5%; any other value shrinks by the inverse
    // factor.
    Zoom(direction == 0 ? sWheelForward : sWheelBackward);
}

void CGLApplication::MouseMotionLeft(int dx, int dy)
{
    // dx and dy are the previous position minus the current one. A 6-pixel drag to the left gives
    // dx = 6 and turns sYrot by -2 degrees.
    sXrot += dy / sDragPerDegree;
    sYrot += dx / -sDragPerDegree;
}

void CGLApplication::MouseMotionRight(int, int dy)
{
    // A dy of 10 gives a factor of 1.1. A dy of -150 gives -0.5, a negative scale that Zoom clamps
    // to 0.1.
    Zoom(dy / sDragPerPercent + 1);
}

void CGLApplication::LeftMouseButtonDown()
{
}

void CGLApplication::RightMouseButtonDown()
{
}
