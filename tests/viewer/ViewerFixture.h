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

// The back buffer, RGBA, bottom row first.
std::vector<unsigned char> ReadBackBuffer();
// Action's steps up to the model, without the swap: black clear, 3D view, camera.
void BeginFrame();
// One plain pass of the model as the application draws it, into a fresh frame.
std::vector<unsigned char> DrawAppFrame();
// The model drawn into a fresh frame with the user's rotation given here and the
// application's own automatic angles, scale and axes, by the transform chain
// C · Rx(angleX) · Rz(angleZ) · Rx(xrot) · Rz(0) · Ry(yrot) · S(scale) · Ry(angleY).
// Environment map off.
std::vector<unsigned char> DrawReferenceFrame(float xrot, float yrot);
// Pixels that are not black.
int CountLit(const std::vector<unsigned char>& rgba);

// The view rotation after key r has stopped the animation.
const float kStartXrot = -35.666668f;
const float kStartYrot = 135.3333f;

#endif
