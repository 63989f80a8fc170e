#ifndef CXSESSION_H
#define CXSESSION_H

#include "TestFiles.h"

#include <string>
#include <vector>

// An RGB screenshot.
struct CShot
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    bool operator==(const CShot& other) const
    {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
    bool operator!=(const CShot& other) const { return !(*this == other); }
};

// Pixels that are not black.
int CountLit(const CShot& shot);

// A private Xvfb and the viewer running in it, driven by real X clients
// (xdotool, xwininfo, xprop, ImageMagick's import). Everything is ended and
// removed when the object goes.
class CXSession
{
public:
    CXSession();
    ~CXSession();
    CXSession(const CXSession&) = delete;
    CXSession& operator=(const CXSession&) = delete;

    // Starts the viewer with these arguments; false when the server is not up.
    bool StartViewer(const std::vector<std::string>& args);
    // Waits for the window titled "qmv Viewer"; its id, or 0.
    unsigned long WaitForWindow();
    // Runs an X client command line against this display; its exit status.
    int Client(const std::string& command);
    // The standard output of an X client command line.
    std::string ClientOutput(const std::string& command);
    CShot Shot();
    // Waits for the viewer to end; its exit status, or -1 when it does not end.
    int WaitForExit(int seconds = 10);
    // Sends WM_DELETE_WINDOW to the window, as a window manager's close does.
    void SendDeleteWindow(unsigned long window);
    static void Pause(int milliseconds);

    std::string ViewerStdout() const;
    std::string ViewerStderr() const;
    const std::string& Display() const { return mDisplay; }
    const std::string& Dir() const { return mDir.mPath; }

private:
    CTempDir mDir;
    std::string mDisplay;
    int mServer = -1;
    int mViewer = -1;
    int mShots = 0;
};

// The standard output of a shell command line, without the trailing line ends and blanks.
std::string CommandOutput(const std::string& command);

// Runs the viewer without any X server; its exit status, standard output and error.
int RunViewerWithoutDisplay(const std::vector<std::string>& args, std::string& out, std::string& err);

#endif
