#ifndef GLTESTCONTEXT_H
#define GLTESTCONTEXT_H

#include <vector>

// A real OpenGL context (Mesa's software renderer under the test display),
// opened once per test program through freeglut in a small window and kept
// current for the program's life. Rendering goes to the back buffer.
class CGLTestContext
{
public:
    // Opens the window on the first call; later calls only make it current.
    static void Ensure(int width = 256, int height = 256);
    static int Width();
    static int Height();
    // The back buffer as RGBA bytes, bottom row first, as glReadPixels gives it.
    static std::vector<unsigned char> ReadBack();
    // Unbinds textures and puts the state the tests touch back to OpenGL's defaults.
    static void ResetState();
    // Mesa unloads its driver at exit, before the leak check runs; the driver's
    // own allocations then carry no module that tests/lsan.supp could name.
    // Keeps every library loaded by now mapped to the end.
    static void KeepLibrariesLoaded();
};

#endif
