/*
 * Sets the camera's start pose, with the eye 60 units along -z looking at the origin and +y up,
 * and marks every mouse button up.
 */
#include "CGL_Camera.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

CGL_Camera::CGL_Camera()
{
    Reset();
}

void CGL_Camera::Reset()
{
    eye.Set(0, 0, -60);
    center.Set(0, 0, 0);
    up.Set(0, 1, 0);
}

void CGL_Camera::LookAt()
{
    gluLookAt(eye.x, eye.y, eye.z, center.x, center.y, center.z, up.x, up.y, up.z);
}

CGL_Mouse::CGL_Mouse() : x(0), y(0), button(0)
{
    for (int i = 0; i < kButtons; ++i) {
        state[i] = GLUT_UP;
    }
}
