// The viewer against references measured in the same run:
// - one frame (COpenGL::Action, 512 x 512) against a minimal renderer that draws
//   the same arrays with the same OpenGL state, in this process's window;
// - process start to first frame on screen, and peak memory, against the
//   minimal freeglut program minimal_glut, each in a private Xvfb;
// - resident memory of the viewer after a run of QMV_SOAK_SECONDS (60) seconds
//   against its size a few seconds after start.
// Run under an X display (xvfb-run) for the frame case.
#include "CGLApplication.h"
#include "COpenGL.h"
#include "CRatioReporter.h"

#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

CGLApplication gApp;

namespace {

const int kSize = 512;
// Far beyond a start on a loaded machine; a program that never draws must not hang the run.
const int kFrameWaitSeconds = 30;

void StartViewerWindow()
{
    static bool sStarted = false;
    if (sStarted) {
        return;
    }
    sStarted = true;
    static char name[] = "qmv";
    static char window[] = "-window";
    static char* argv[] = {name, window, nullptr};
    gApp.StartUp(2, argv);
    sOpenGL = gApp.mOpenGL;
    sReshapeWindow(kSize, kSize);
    // One pose for both cases.
    gApp.mAnimate = false;
}

// The frame cases draw in this process's window, on the display it is given.
bool HaveDisplay(benchmark::State& state)
{
    const char* display = std::getenv("DISPLAY");
    if (display && display[0]) {
        return true;
    }
    state.SkipWithError("no X display for the frame cases (run under xvfb-run)");
    return false;
}

void BM_ViewerFrame(benchmark::State& state)
{
    if (!HaveDisplay(state)) {
        return;
    }
    StartViewerWindow();
    for (auto _ : state) {
        gApp.mOpenGL->Action();
        glFinish();
    }
}
BENCHMARK(BM_ViewerFrame)->Unit(benchmark::kMicrosecond);

// The same picture with nothing but the calls that make it.
void BM_MinimalFrame(benchmark::State& state)
{
    if (!HaveDisplay(state)) {
        return;
    }
    StartViewerWindow();
    const COpenGL& gl = *gApp.mOpenGL;
    const CGL_Camera& cam = gl.mCamera;
    const GLfloat white[4] = {1, 1, 1, 1};
    for (auto _ : state) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45, 1.0, 0.1, 2000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
        gluLookAt(cam.eye.x, cam.eye.y, cam.eye.z, cam.center.x, cam.center.y, cam.center.z, cam.up.x, cam.up.y,
                  cam.up.z);
        glRotatef(gApp.mAngleX, 1, 0, 0);
        glRotatef(gApp.mAngleZ, 0, 0, 1);
        glRotatef(-35.666668f, 1, 0, 0);
        glRotatef(135.3333f, 0, 1, 0);
        glScalef(gApp.mScale, gApp.mScale, gApp.mScale);
        glRotatef(gApp.mAngleY, 0, 1, 0);
        glBindTexture(GL_TEXTURE_2D, gApp.mEnvTexture.mHandle);
        glEnable(GL_TEXTURE_2D);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glEnable(GL_BLEND);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        for (const C3DArrayData& chunk : Object3d.mChunks) {
            glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, chunk.color);
            glVertexPointer(3, GL_FLOAT, 0, chunk.vertices);
            glNormalPointer(GL_FLOAT, 0, chunk.normals);
            glDrawElements(GL_TRIANGLES, chunk.indexCount, GL_UNSIGNED_SHORT, chunk.indices);
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glutSwapBuffers();
        glFinish();
    }
}
BENCHMARK(BM_MinimalFrame)->Unit(benchmark::kMicrosecond);

// ---- Programs in a private X server.

int Spawn(const std::vector<std::string>& args, const std::string& display, int keepFd = -1)
{
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // A benchmark stopped by a signal leaves no server or program behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    setenv("DISPLAY", display.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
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
    _exit(127);
}

// A private Xvfb for the life of the object.
class CServer
{
public:
    CServer()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        mPid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                      "-noreset"},
                     ":0", fds[1]);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        mName = ":" + number;
        mDisplay = XOpenDisplay(mName.c_str());
    }
    ~CServer()
    {
        if (mDisplay) {
            XCloseDisplay(mDisplay);
        }
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
    }
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // Whether the top-left 512 x 512 of the screen shows anything but black.
    bool ShowsAFrame()
    {
        XImage* image = XGetImage(mDisplay, DefaultRootWindow(mDisplay), 0, 0, kSize, kSize, AllPlanes, ZPixmap);
        if (!image) {
            return false;
        }
        bool lit = false;
        for (int y = 0; y < kSize && !lit; y += 2) {
            for (int x = 0; x < kSize; x += 2) {
                if (XGetPixel(image, x, y) & 0xffffff) {
                    lit = true;
                    break;
                }
            }
        }
        XDestroyImage(image);
        return lit;
    }
    // Paints the screen black again for the next program.
    void Clear()
    {
        XClearWindow(mDisplay, DefaultRootWindow(mDisplay));
        XSync(mDisplay, False);
    }

    std::string mName;
    Display* mDisplay = nullptr;
    int mPid = -1;
};

// The private server, or null with the case failed when Xvfb did not start.
CServer* Server(benchmark::State& state)
{
    static CServer sServer;
    if (!sServer.mDisplay) {
        state.SkipWithError("the private Xvfb did not start");
        return nullptr;
    }
    XSetWindowBackground(sServer.mDisplay, DefaultRootWindow(sServer.mDisplay), 0);
    return &sServer;
}

// Ends the program; its peak resident size in kB.
long EndProgram(int pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

std::vector<std::string> ViewerCommand()
{
    return {QMV_VIEWER_PATH, "-window"};
}

std::vector<std::string> MinimalCommand()
{
    return {QMV_MINIMAL_PATH};
}

struct CStartFigures
{
    double seconds = 0;
    long peakKb = 0;
};

bool HasEnded(int pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// One start of the program: process start to the first frame on screen, and the
// peak resident size after it has run a little longer. All zero when it ended or
// showed nothing within kFrameWaitSeconds.
CStartFigures StartOnce(CServer& server, const std::vector<std::string>& command)
{
    server.Clear();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(kFrameWaitSeconds);
    const int pid = Spawn(command, server.mName);
    while (!server.ShowsAFrame()) {
        if (HasEnded(pid)) {
            return {};
        }
        if (std::chrono::steady_clock::now() > deadline) {
            EndProgram(pid);
            return {};
        }
        usleep(500);
    }
    const auto shown = std::chrono::steady_clock::now();
    // Let it run a little so its memory reaches its working size.
    usleep(300 * 1000);
    CStartFigures figures;
    figures.seconds = std::chrono::duration<double>(shown - start).count();
    figures.peakKb = EndProgram(pid);
    return figures;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The viewer and its references started in turn, so that a change in the load of
// the machine falls on all of them alike; medians over the iterations.
void BM_StartUp(benchmark::State& state)
{
    CServer* server = Server(state);
    if (!server) {
        return;
    }
    std::vector<std::string> lit = MinimalCommand();
    lit.push_back("-lit");
    std::vector<double> viewer;
    std::vector<double> minimal;
    std::vector<double> minimalLit;
    long viewerPeak = 0;
    long minimalPeak = 0;
    long litPeak = 0;
    for (auto _ : state) {
        const CStartFigures v = StartOnce(*server, ViewerCommand());
        const CStartFigures m = StartOnce(*server, MinimalCommand());
        const CStartFigures l = StartOnce(*server, lit);
        if (v.seconds == 0 || m.seconds == 0 || l.seconds == 0) {
            state.SkipWithError("a program ended or showed no frame in time");
            break;
        }
        state.SetIterationTime(v.seconds);
        viewer.push_back(v.seconds);
        minimal.push_back(m.seconds);
        minimalLit.push_back(l.seconds);
        viewerPeak = std::max(viewerPeak, v.peakKb);
        minimalPeak = std::max(minimalPeak, m.peakKb);
        litPeak = std::max(litPeak, l.peakKb);
    }
    state.counters["viewer_ms"] = Median(viewer) * 1000;
    state.counters["minimal_ms"] = Median(minimal) * 1000;
    state.counters["minimal_lit_ms"] = Median(minimalLit) * 1000;
    state.counters["viewer_peak_kB"] = static_cast<double>(viewerPeak);
    state.counters["minimal_peak_kB"] = static_cast<double>(minimalPeak);
    state.counters["minimal_lit_peak_kB"] = static_cast<double>(litPeak);
}
// The reference with "-lit" draws one lit, sphere-mapped triangle: it shows how much
// of the difference is the driver building its pipeline for that state.
BENCHMARK(BM_StartUp)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

long ResidentKb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return 0;
}

void BM_ViewerSoak(benchmark::State& state)
{
    const char* seconds = std::getenv("QMV_SOAK_SECONDS");
    const int soak = seconds ? std::atoi(seconds) : 60;
    CServer* server = Server(state);
    if (!server) {
        return;
    }
    for (auto _ : state) {
        const int pid = Spawn(ViewerCommand(), server->mName);
        sleep(5);
        const long early = ResidentKb(pid);
        sleep(static_cast<unsigned>(soak > 5 ? soak - 5 : 0));
        const long late = ResidentKb(pid);
        EndProgram(pid);
        if (early == 0 || late == 0) {
            state.SkipWithError("the viewer ended during the soak");
            break;
        }
        state.counters["rss_after_5s_kB"] = static_cast<double>(early);
        state.counters["rss_at_end_kB"] = static_cast<double>(late);
        state.counters["growth_kB"] = static_cast<double>(late - early);
    }
}
BENCHMARK(BM_ViewerSoak)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTimeRatio("viewer: frame, Action / minimal renderer", "BM_ViewerFrame", "BM_MinimalFrame",
                            "same arrays and state, nothing else", {"<=", "1.05"});
    const double viewerMs = reporter.Counter("BM_StartUp", "viewer_ms");
    const double minimalMs = reporter.Counter("BM_StartUp", "minimal_ms");
    const double litMs = reporter.Counter("BM_StartUp", "minimal_lit_ms");
    if (viewerMs > 0 && minimalMs > 0 && litMs > 0) {
        CRatioReporter::PrintFigure("viewer: start to first frame, viewer / minimal", viewerMs / minimalMs, "x",
                                    "minimal_glut", {"<=", "1.30"});
        CRatioReporter::PrintFigure("viewer: start to first frame, viewer / minimal lit", viewerMs / litMs, "x",
                                    "minimal_glut -lit", kNoTarget);
    }
    const double viewerPeak = reporter.Counter("BM_StartUp", "viewer_peak_kB");
    const double minimalPeak = reporter.Counter("BM_StartUp", "minimal_peak_kB");
    const double litPeak = reporter.Counter("BM_StartUp", "minimal_lit_peak_kB");
    if (viewerPeak > 0 && minimalPeak > 0 && litPeak > 0) {
        CRatioReporter::PrintFigure("viewer: peak memory, viewer - minimal", (viewerPeak - minimalPeak) / 1024.0, "MB",
                                    "minimal_glut", {"<=", "10"});
        CRatioReporter::PrintFigure("viewer: peak memory, viewer - minimal lit", (viewerPeak - litPeak) / 1024.0, "MB",
                                    "minimal_glut -lit", kNoTarget);
    }
    const double early = reporter.Counter("BM_ViewerSoak", "rss_after_5s_kB");
    const double late = reporter.Counter("BM_ViewerSoak", "rss_at_end_kB");
    if (early > 0 && late > 0) {
        // No growth at all: a frame allocates nothing.
        CRatioReporter::PrintFigure("viewer: resident memory growth over the soak", late - early, "kB",
                                    "resident size 5 s after start", {"<=", "0"});
    }
    benchmark::Shutdown();
    return reporter.HadError() ? 1 : 0;
}
