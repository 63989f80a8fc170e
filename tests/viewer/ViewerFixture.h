#ifndef VIEWERFIXTURE_H
#define VIEWERFIXTURE_H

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

// The frame drawn so far, RGBA, bottom row first: the window's back buffer, or
// the framebuffer object that a test has bound.
std::vector<unsigned char> ReadBackBuffer();
// Action's steps up to the model, without the swap: black clear, 3D view, camera.
void BeginFrame();
// One plain pass of the model as the application draws it, into a fresh frame.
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
// The model drawn into a fresh frame, environment map off, by the transform chain
// C · Rx(angleX) · Rz(angleZ) · Rx(xrot) · Rz(0) · Ry(yrot) · S(scale) · Ry(angleY),
// written out here and not taken from the application.
std::vector<unsigned char> DrawReferenceFrame(const CPose& pose);
// The same with the automatic angles at 0 and the application's scale.
std::vector<unsigned char> DrawReferenceFrame(float xrot, float yrot);
// Pixels that are not black.
int CountLit(const std::vector<unsigned char>& rgba);

// The start view: set by start-up, and again by key r stopping the animation.
const float kStartXrot = -35.666668f;
const float kStartYrot = 135.3333f;

#endif
