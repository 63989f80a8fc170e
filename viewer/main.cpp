#include "CGLApplication.h"

// The globals are built texture list first, then the model, then the application,
// and torn down in reverse, whatever order the linker puts the objects in: lower
// init_priority values are built first (sTextureList 1000, Object3d 1001).
CGLApplication gApp __attribute__((init_priority(1002)));

int main(int argc, char** argv)
{
    gApp.InitApplication(argc, argv);
    // The event loop ends the process itself; coming back here means start-up failed.
    return 1;
}
