#include "CGLApplication.h"

CGLApplication gApp;

int main(int argc, char** argv)
{
    gApp.InitApplication(argc, argv);
    // The event loop ends the process itself; coming back here means start-up failed.
    return 1;
}
