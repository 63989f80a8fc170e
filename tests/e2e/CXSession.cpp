/*
 * Starts a private Xvfb and the viewer as forked children, drives them with shell X clients, and
 * collects screenshots and captured output. The constructor spawns Xvfb with -displayfd and reads
 * the display number back through a pipe. StartViewer, Client, ClientOutput, Shot and
 * SendDeleteWindow all use that display, so an empty mDisplay means nothing can run. mServer and
 * mViewer hold the child pids: WaitForExit clears mViewer once the child is reaped, and the
 * destructor kills the viewer before it terminates the server. Child output goes to files in mDir,
 * which ViewerStdout and ViewerStderr read back.
 */
#include "CXSession.h"

#include <X11/Xlib.h>
#include <stb/stb_image.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs program with args in a child, its output into the named files. The child's pid.
int Spawn(const std::vector<std::string>& args, const std::string& display, const std::string& out,
          const std::string& err, int keepFd = -1)
{
    // The parent gets the child's pid here, or -1 when fork failed, and returns it unchanged.
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // In a sanitizer build the programs run here end with OpenGL contexts and X
    // connections still open, as they must; the driver's and X's memory then left
    // would turn every status into a leak report's. Memory errors still count.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Adds to any options already set; with none set, the value starts with a colon.
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    if (!display.empty()) {
        setenv("DISPLAY", display.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    // Closes inherited descriptors above stderr except keepFd; Xvfb needs the pipe's write end to
    // report its display number.
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd) {
            close(fd);
        }
    }
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp failed; _exit skips the atexit handlers and stdio buffers that fork
    // copied from the parent.
    _exit(127);
}

// Waits up to the given time for the child; its exit status, -1 while it runs on.
int WaitChild(int pid, int milliseconds)
{
    // Polls every 20 ms; with 0 milliseconds it checks once without sleeping, so WaitForExit(0)
    // only asks whether the viewer is still running.
    for (int waited = 0; waited <= milliseconds; waited += 20) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // A child ended by a signal reports 128 plus the signal number, e.g. 137 for SIGKILL,
            // as a shell does.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (r < 0) {
            // waitpid fails, for instance when the pid was already reaped.
            return -2;
        }
        CXSession::Pause(20);
    }
    return -1;
}

void EndChild(int& pid, int signal)
{
    if (pid <= 0) {
        return;
    }
    kill(pid, signal);
    // If the child is still running 3 s after the signal, SIGKILL and a blocking wait reap it, so
    // no zombie is left.
    if (WaitChild(pid, 3000) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Marks the child as gone, so a later EndChild, such as the destructor's after WaitForExit,
    // does nothing.
    pid = -1;
}

std::string ReadText(const std::string& path)
{
    const std::vector<unsigned char> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

int CountLit(const CShot& shot)
{
    int lit = 0;
    // The i + 2 bound skips a trailing partial pixel.
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
        if (shot.rgb[i] || shot.rgb[i + 1] || shot.rgb[i + 2]) {
            ++lit;
        }
    }
    return lit;
}

CXSession::CXSession()
{
    // Xvfb picks a free display and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    mServer = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                     "tcp", "-noreset"},
                    "", mDir.Path("xvfb.out"), mDir.Path("xvfb.err"), fds[1]);
    // The parent closes its copy of the write end, so read sees end of file if Xvfb exits without
    // writing a line.
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    // With no number read, mDisplay stays empty and StartViewer returns false.
    if (!number.empty()) {
        mDisplay = ":" + number;
    }
}

CXSession::~CXSession()
{
    EndChild(mViewer, SIGKILL);
    EndChild(mServer, SIGTERM);
}

bool CXSession::StartViewer(const std::vector<std::string>& args)
{
    if (mDisplay.empty()) {
        return false;
    }
    std::vector<std::string> argv = {QMV_VIEWER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    mViewer = Spawn(argv, mDisplay, mDir.Path("viewer.out"), mDir.Path("viewer.err"));
    return true;
}

unsigned long CXSession::WaitForWindow()
{
    for (int i = 0; i < 200; ++i) {
        const std::string id = ClientOutput("xdotool search --name '^qmv Viewer$' 2>/dev/null | head -n 1");
        if (!id.empty()) {
            // Give the first reshape and a few frames time to arrive.
            Pause(500);
            return std::strtoul(id.c_str(), nullptr, 10);
        }
        Pause(100);
    }
    return 0;
}

int CXSession::Client(const std::string& command)
{
    return RunCommand("DISPLAY=" + mDisplay + " " + command);
}

std::string CXSession::ClientOutput(const std::string& command)
{
    return CommandOutput("DISPLAY=" + mDisplay + " " + command);
}

std::string CommandOutput(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return text;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, n);
    }
    pclose(pipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

CShot CXSession::Shot()
{
    CShot shot;
    // Each shot gets a file of its own: shot0.png, shot1.png and so on.
    const std::string path = mDir.Path("shot" + std::to_string(mShots++) + ".png");
    if (Client("import -window root " + path) != 0) {
        return shot;
    }
    int channels = 0;
    // Asking for 3 channels makes the buffer width × height × 3 bytes even when the PNG has alpha.
    unsigned char* pixels = stbi_load(path.c_str(), &shot.width, &shot.height, &channels, 3);
    if (!pixels) {
        return shot;
    }
    shot.rgb.assign(pixels, pixels + static_cast<size_t>(shot.width) * shot.height * 3);
    stbi_image_free(pixels);
    return shot;
}

int CXSession::WaitForExit(int seconds)
{
    const int status = WaitChild(mViewer, seconds * 1000);
    // Any reaped result, -2 included, clears the pid, so the destructor does not signal it again.
    if (status != -1) {
        mViewer = -1;
    }
    return status;
}

void CXSession::SendDeleteWindow(unsigned long window)
{
    ::Display* display = XOpenDisplay(mDisplay.c_str());
    if (!display) {
        return;
    }
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created the window; XSync flushes it
    // before the connection closes.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
}

void CXSession::Pause(int milliseconds)
{
    usleep(static_cast<useconds_t>(milliseconds) * 1000);
}

std::string CXSession::ViewerStdout() const
{
    return ReadText(mDir.Path("viewer.out"));
}

std::string CXSession::ViewerStderr() const
{
    return ReadText(mDir.Path("viewer.err"));
}

int RunViewerWithoutDisplay(const std::vector<std::string>& args, std::string& out, std::string& err)
{
    CTempDir dir;
    std::vector<std::string> argv = {QMV_VIEWER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // A display that no server serves: opening a window would fail loudly.
    int pid = Spawn(argv, ":4093", dir.Path("out"), dir.Path("err"));
    const int status = WaitChild(pid, 20000);
    // A viewer still running after 20 s is killed, and the -1 status is returned as it is.
    if (status == -1) {
        EndChild(pid, SIGKILL);
    }
    out = ReadText(dir.Path("out"));
    err = ReadText(dir.Path("err"));
    return status;
}
