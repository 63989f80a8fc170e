#ifndef VIEWERFIXTURE_H
#define VIEWERFIXTURE_H

#include <GL/gl.h>

#include <vector>

// What start-up left before the first reshape.
struct CStartValues
{
    bool ready;
    int width;
    int height;
    float aspect;
    float angleX;
    float angleY;
    float angleZ;
};

// Runs the viewer's start-up once per process with "-window", as main does,
// but without entering the event loop; then reports a first reshape of
// 512 x 512 through the reshape callback. The window's context stays current.
void StartViewer();
const CStartValues& StartValues();

const int kViewSize = 512;

// Frames are RGBA, bottom row first, read from the window's back buffer or from
// the framebuffer object that a test has bound.
// One whole frame of the application (its Action), as it stood when the buffers
// were swapped.
std::vector<unsigned char> DrawAppFrame();
// Where the model stands: the automatic angles, the user's rotation and the scale.
struct CPose
{
    float angleX;
    float angleZ;
    float xrot;
    float yrot;
    float scale;
    float angleY;
};
// Where the reference's camera stands: the eye at (eyeX, 0, -80) looking at
// (centerX, 0, 0), +y up; and whether the sphere-mapped environment texture wraps the model.
struct CReferenceView
{
    float eyeX = 0;
    float centerX = 0;
    bool envMap = false;
};
// The model drawn into a fresh frame by a view written out here with the
// viewer's numbers, none of it taken from the application: black
// clear, a 512 x 512 viewport, a perspective of 45 degrees from 0.1 to 2000,
// the camera above and the transform chain
// C · Rx(angleX) · Rz(angleZ) · Rx(xrot) · Rz(0) · Ry(yrot) · S(scale) · Ry(angleY).
// The light is the one the reshape gave, which a test of its own reads back.
std::vector<unsigned char> DrawReferenceFrame(const CPose& pose, const CReferenceView& view = CReferenceView());
// The same with the automatic angles at 0.
std::vector<unsigned char> DrawReferenceFrame(float xrot, float yrot, float scale = 2.0f);
// The model-view and projection matrices of that reference view, from GLU.
void ReferenceModelView(const CPose& pose, float eyeX, float centerX, GLfloat out[16]);
void ReferencePerspective(double aspect, GLfloat out[16]);
// Pixels that are not black.
int CountLit(const std::vector<unsigned char>& rgba);

// The OpenGL state at one glDrawElements.
struct CDrawState
{
    GLfloat modelView[16];
    GLfloat projection[16];
    GLint viewport[4];
    GLboolean colorMask[4];
    GLboolean lighting;
    GLboolean depthTest;
    GLboolean blend;
    GLboolean texture2D;
    GLboolean genS;
    GLboolean genT;
    GLint genModeS;
    GLint genModeT;
    GLint texture;
};
// The state at every glDrawElements since the last call, in order.
std::vector<CDrawState> TakeDrawStates();

// The start view: set by start-up, and again by key r stopping the animation.
const float kStartXrot = -35.666668f;
const float kStartYrot = 135.3333f;

#endif
