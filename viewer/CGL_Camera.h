#ifndef CGL_CAMERA_H
#define CGL_CAMERA_H

#include "CVector3.h"

// The viewer's camera: where the eye stands, what it looks at, which way is up.
class CGL_Camera
{
public:
    CGL_Camera();
    CGL_Camera(const CGL_Camera&) = delete;
    CGL_Camera& operator=(const CGL_Camera&) = delete;

    void Reset();
    // Multiplies the current matrix by the look-at transform.
    void LookAt();

    CVector3<float> eye;
    CVector3<float> center;
    CVector3<float> up;
};

// What the GLUT callbacks last reported about the pointer and the buttons.
// Buttons 0 to 4: left, middle, right, wheel forward, wheel backward.
class CGL_Mouse
{
public:
    static const int kButtons = 5;

    CGL_Mouse();
    CGL_Mouse(const CGL_Mouse&) = delete;
    CGL_Mouse& operator=(const CGL_Mouse&) = delete;

    int x;
    int y;
    int button;
    int state[kButtons];
};

#endif
