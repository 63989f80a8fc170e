// The built program in a real X server, driven by real X clients.
#include "CXSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CGeometry
{
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
};

CGeometry WindowGeometry(CXSession& x, unsigned long id)
{
    std::istringstream lines(x.ClientOutput("xwininfo -id " + std::to_string(id)));
    CGeometry g;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, colon);
        const int value = std::atoi(line.c_str() + colon + 1);
        if (key.find("Absolute upper-left X") != std::string::npos) {
            g.x = value;
        } else if (key.find("Absolute upper-left Y") != std::string::npos) {
            g.y = value;
        } else if (key.find("Width") != std::string::npos) {
            g.width = value;
        } else if (key.find("Height") != std::string::npos) {
            g.height = value;
        }
    }
    return g;
}

void ExpectGeometry(const CGeometry& g, int x, int y, int width, int height)
{
    EXPECT_EQ(g.x, x);
    EXPECT_EQ(g.y, y);
    EXPECT_EQ(g.width, width);
    EXPECT_EQ(g.height, height);
}

// The geometry once it is not the opening 512 x 512, for a few seconds at most:
// the viewer asks for full screen only after creating its 512 x 512 window, and on
// a busy machine that resize can land after the first frames.
CGeometry ResizedGeometry(CXSession& x, unsigned long id)
{
    CGeometry g;
    for (int i = 0; i < 20; ++i) {
        g = WindowGeometry(x, id);
        if (g.width != 512 || g.height != 512) {
            break;
        }
        CXSession::Pause(250);
    }
    return g;
}

// Keys go to the window under the pointer: the server has no window manager to give focus.
void Key(CXSession& x, const std::string& key)
{
    ASSERT_EQ(x.Client("xdotool mousemove 100 100 key " + key), 0);
    // A few frames, so the next picture shows the change.
    CXSession::Pause(400);
}

// Screenshots until one satisfies the condition, for a few seconds at most: a
// busy machine may take a while to show the effect of an event. The last one.
template <class Condition>
CShot ShotWhen(CXSession& x, Condition condition)
{
    CShot shot;
    for (int i = 0; i < 20; ++i) {
        shot = x.Shot();
        if (condition(shot)) {
            break;
        }
        CXSession::Pause(250);
    }
    return shot;
}

// Two screenshots a moment apart that are the same, if the picture stands still.
bool StandsStill(CXSession& x)
{
    for (int i = 0; i < 10; ++i) {
        const CShot a = x.Shot();
        CXSession::Pause(400);
        if (a == x.Shot()) {
            return true;
        }
    }
    return false;
}

// A file of one colour as an uncompressed 24-bit TGA, made by ImageMagick.
std::string MakeMap(CXSession& x, const std::string& colour)
{
    const std::string path = x.Dir() + "/map.tga";
    EXPECT_EQ(RunCommand("convert -size 64x64 xc:'" + colour + "' -type TrueColor -compress None " + path), 0);
    return path;
}

struct CChannels
{
    int lit = 0;
    int greenOrBlue = 0;
    int redOnly = 0;
    int cyanOnly = 0;
    int redNotGreen = 0;
    int greenBlueApart = 0; // one of green and blue is 0 and the other not
    // Mean pixel position of the red-only and the cyan-only pixels, y down.
    double redOnlyX = 0;
    double redOnlyY = 0;
    double cyanOnlyX = 0;
    double cyanOnlyY = 0;
};

CChannels Channels(const CShot& shot)
{
    CChannels c;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
        const int r = shot.rgb[i];
        const int g = shot.rgb[i + 1];
        const int b = shot.rgb[i + 2];
        c.lit += (r || g || b) ? 1 : 0;
        c.greenOrBlue += (g || b) ? 1 : 0;
        c.redOnly += (r && !g && !b) ? 1 : 0;
        c.cyanOnly += (!r && g && b) ? 1 : 0;
        c.redNotGreen += (r != g) ? 1 : 0;
        c.greenBlueApart += ((g == 0) != (b == 0)) ? 1 : 0;
        const int pixel = static_cast<int>(i / 3);
        const int x = shot.width ? pixel % shot.width : 0;
        const int y = shot.width ? pixel / shot.width : 0;
        if (r && !g && !b) {
            c.redOnlyX += x;
            c.redOnlyY += y;
        }
        if (!r && g && b) {
            c.cyanOnlyX += x;
            c.cyanOnlyY += y;
        }
    }
    if (c.redOnly) {
        c.redOnlyX /= c.redOnly;
        c.redOnlyY /= c.redOnly;
    }
    if (c.cyanOnly) {
        c.cyanOnlyX /= c.cyanOnly;
        c.cyanOnlyY /= c.cyanOnly;
    }
    return c;
}

const int kEnoughPixels = 2000;

TEST(CViewerEndToEnd, DefaultWindowIsFullScreenAndQEndsWithZero)
{
    CXSession x;
    ASSERT_TRUE(x.StartViewer({}));
    const unsigned long id = x.WaitForWindow();
    ASSERT_NE(id, 0u);
    ExpectGeometry(ResizedGeometry(x, id), 0, 0, 1024, 768);
    EXPECT_EQ(x.ClientOutput("xprop -id " + std::to_string(id) + " WM_NAME"), "WM_NAME(STRING) = \"qmv Viewer\"");
    EXPECT_GT(CountLit(ShotWhen(x, [](const CShot& s) { return CountLit(s) > kEnoughPixels; })), kEnoughPixels);
    Key(x, "q");
    EXPECT_EQ(x.WaitForExit(), 0);
    EXPECT_EQ(x.ViewerStdout(), "");
}

// freeglut reads -geometry in glutInit; the size and position set after it win.
TEST(CViewerEndToEnd, WindowOptionGives512SquareAtTopLeftOverAnyGeometryAndEscapeEndsWithZero)
{
    const std::vector<std::string> cases[] = {{"-window"}, {"-geometry", "300x200+40+30", "-window"}};
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.front());
        CXSession x;
        ASSERT_TRUE(x.StartViewer(args));
        const unsigned long id = x.WaitForWindow();
        ASSERT_NE(id, 0u);
        ExpectGeometry(WindowGeometry(x, id), 0, 0, 512, 512);
        EXPECT_EQ(x.ClientOutput("xprop -id " + std::to_string(id) + " WM_NAME"),
                  "WM_NAME(STRING) = \"qmv Viewer\"");
        Key(x, "Escape");
        EXPECT_EQ(x.WaitForExit(), 0);
    }
}

TEST(CViewerEndToEnd, ClosingTheWindowEndsWithZero)
{
    CXSession x;
    ASSERT_TRUE(x.StartViewer({"-window"}));
    const unsigned long id = x.WaitForWindow();
    ASSERT_NE(id, 0u);
    x.SendDeleteWindow(id);
    EXPECT_EQ(x.WaitForExit(), 0);
}

// With a red map every lit pixel is red only; with the map off the model's own colour shows.
class CViewerModels : public testing::TestWithParam<bool>
{
};

TEST_P(CViewerModels, ModelIsDrawnWithTheMapFileAndTurns)
{
    CXSession x;
    std::vector<std::string> args = {"-window", "-map", MakeMap(x, "#ff0000")};
    if (GetParam()) {
        args.push_back("-itsacow");
    }
    ASSERT_TRUE(x.StartViewer(args));
    ASSERT_NE(x.WaitForWindow(), 0u);
    const CShot first = ShotWhen(x, [](const CShot& s) { return CountLit(s) > kEnoughPixels; });
    CXSession::Pause(700);
    const CShot second = x.Shot();
    EXPECT_NE(first, second);
    const CChannels c = Channels(second);
    EXPECT_GT(c.lit, kEnoughPixels);
    EXPECT_EQ(c.greenOrBlue, 0);

    Key(x, "e");
    EXPECT_GT(Channels(ShotWhen(x, [](const CShot& s) { return Channels(s).greenOrBlue > kEnoughPixels; }))
                  .greenOrBlue,
              kEnoughPixels);
    Key(x, "q");
    EXPECT_EQ(x.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(LogoAndCow, CViewerModels, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Cow" : "Logo"; });

// The logo's material has red = green, so without the map red and green agree everywhere.
TEST(CViewerEndToEnd, KeyETurnsTheBuiltInMapOffAndOn)
{
    CXSession x;
    ASSERT_TRUE(x.StartViewer({"-window"}));
    ASSERT_NE(x.WaitForWindow(), 0u);
    EXPECT_GT(Channels(ShotWhen(x, [](const CShot& s) { return Channels(s).redNotGreen > kEnoughPixels; }))
                  .redNotGreen,
              kEnoughPixels);
    Key(x, "e");
    const CChannels off = Channels(ShotWhen(x, [](const CShot& s) { return Channels(s).redNotGreen == 0; }));
    EXPECT_GT(off.lit, kEnoughPixels);
    EXPECT_EQ(off.redNotGreen, 0);
    Key(x, "e");
    EXPECT_GT(Channels(ShotWhen(x, [](const CShot& s) { return Channels(s).redNotGreen > kEnoughPixels; }))
                  .redNotGreen,
              kEnoughPixels);
    Key(x, "q");
    EXPECT_EQ(x.WaitForExit(), 0);
}

// A red map turned grey lights green and blue in the right eye's pass; in colour it cannot.
TEST(CViewerEndToEnd, KeyAShowsTwoEyesWithAGreyMapAndAgainRestoresColour)
{
    CXSession x;
    ASSERT_TRUE(x.StartViewer({"-window", "-map", MakeMap(x, "#ff0000")}));
    ASSERT_NE(x.WaitForWindow(), 0u);
    const CChannels start = Channels(ShotWhen(x, [](const CShot& s) { return CountLit(s) > kEnoughPixels; }));
    EXPECT_GT(start.lit, kEnoughPixels);
    EXPECT_EQ(start.greenOrBlue, 0);

    // Standing still at the start view, so that both eyes see one pose.
    Key(x, "r");
    Key(x, "a");
    const CChannels stereo = Channels(ShotWhen(x, [](const CShot& s) { return Channels(s).cyanOnly > 200; }));
    EXPECT_GT(stereo.redOnly, 200);
    EXPECT_GT(stereo.cyanOnly, 200);
    EXPECT_GT(stereo.greenOrBlue, kEnoughPixels);
    // Green and blue come from the same pass: where one is lit, so is the other.
    EXPECT_EQ(stereo.greenBlueApart, 0);
    // The eyes stand side by side, the red one on the left: the red image lies
    // right of the cyan one, so the model's right edges show red only and its
    // left edges cyan only, at one height.
    const double apart = stereo.redOnlyX - stereo.cyanOnlyX;
    EXPECT_GT(apart, 20);
    EXPECT_LT(std::fabs(stereo.redOnlyY - stereo.cyanOnlyY), apart / 2);

    Key(x, "a");
    const CChannels plain = Channels(ShotWhen(x, [](const CShot& s) { return Channels(s).greenOrBlue == 0; }));
    EXPECT_GT(plain.lit, kEnoughPixels);
    EXPECT_EQ(plain.greenOrBlue, 0);
    Key(x, "q");
    EXPECT_EQ(x.WaitForExit(), 0);
}

TEST(CViewerEndToEnd, KeyRStopsAndRestartsTheTurn)
{
    CXSession x;
    ASSERT_TRUE(x.StartViewer({"-window"}));
    ASSERT_NE(x.WaitForWindow(), 0u);
    Key(x, "r");
    EXPECT_TRUE(StandsStill(x));
    Key(x, "r");
    const CShot b = x.Shot();
    CXSession::Pause(700);
    EXPECT_NE(b, x.Shot());
    Key(x, "q");
    EXPECT_EQ(x.WaitForExit(), 0);
}

TEST(CViewerEndToEnd, LeftDragTurnsAndTheWheelZooms)
{
    CXSession x;
    ASSERT_TRUE(x.StartViewer({"-window"}));
    ASSERT_NE(x.WaitForWindow(), 0u);
    Key(x, "r");
    ASSERT_TRUE(StandsStill(x));
    const CShot still = x.Shot();

    ASSERT_EQ(x.Client("xdotool mousemove --sync 200 200 mousedown 1 mousemove --sync 260 240 mouseup 1"), 0);
    const CShot turned = ShotWhen(x, [&](const CShot& s) { return s != still; });
    EXPECT_NE(turned, still);
    EXPECT_TRUE(StandsStill(x));

    // X buttons 4 and 5 are the wheel; they reach the viewer as its buttons 3 and 4.
    ASSERT_EQ(x.Client("xdotool mousemove 100 100 click --repeat 8 --delay 30 4"), 0);
    const int before = CountLit(turned);
    const int bigger = CountLit(ShotWhen(x, [&](const CShot& s) { return CountLit(s) > before * 5 / 4; }));
    EXPECT_GT(bigger, before * 5 / 4);
    ASSERT_EQ(x.Client("xdotool click --repeat 20 --delay 30 5"), 0);
    EXPECT_LT(CountLit(ShotWhen(x, [&](const CShot& s) { return CountLit(s) * 5 / 4 < bigger; })) * 5 / 4, bigger);
    Key(x, "q");
    EXPECT_EQ(x.WaitForExit(), 0);
}

// A server is there, so freeglut can only be ending on the option itself.
TEST(CViewerEndToEnd, FreeglutOptionWithoutItsValueEndsWithOne)
{
    for (const char* option : {"-display", "-geometry"}) {
        SCOPED_TRACE(option);
        CXSession x;
        ASSERT_TRUE(x.StartViewer({"-window", option}));
        EXPECT_EQ(x.WaitForExit(), 1);
        EXPECT_NE(x.ViewerStderr().find(option), std::string::npos) << x.ViewerStderr();
        EXPECT_EQ(x.ViewerStdout(), "");
    }
}

// The program's own constructors and destructors of the globals, as gdb sees them
// hit in the built viewer: "<function> <object>" for each, in the order they ran.
std::vector<std::string> GlobalLifetimes(const std::string& dir)
{
    const std::string script = dir + "/order.gdb";
    const std::string text = "set pagination off\n"
                             "set breakpoint pending on\n"
                             "set disable-randomization off\n"
                             "break CGL_TextureList::CGL_TextureList\n"
                             "break CGL_3DObject::CGL_3DObject\n"
                             "break CGLApplication::CGLApplication\n"
                             "break CGLApplication::~CGLApplication\n"
                             "break CGL_3DObject::~CGL_3DObject\n"
                             "break CGL_TextureList::~CGL_TextureList\n"
                             "run\n"
                             "while $_isvoid($_exitcode)\n"
                             "  bt 1\n"
                             "  continue\n"
                             "end\n";
    WriteWholeFile(script, std::vector<unsigned char>(text.begin(), text.end()));
    // A missing map file ends the program before any window: no display is needed,
    // and the exit runs the static destructors. gdb's ptrace rules out the leak check.
    const std::string output =
        CommandOutput("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" timeout 60 gdb -batch -nx -x " + script +
                      " --args " QMV_VIEWER_PATH " -map " + dir + "/missing.tga 2>&1");
    const std::regex frame(R"(^#0\s+(?:0x[0-9a-f]+ in )?(\S+) \(this=[^<]*<(sTextureList|Object3d|gApp)>)");
    std::vector<std::string> events;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, frame)) {
            events.push_back(m.str(1) + " " + m.str(2));
        }
    }
    if (events.empty()) {
        ADD_FAILURE() << "gdb gave no frames:\n" << output;
    }
    return events;
}

TEST(CViewerEndToEnd, GlobalsAreBuiltTextureListModelApplicationAndTornDownInReverse)
{
    ASSERT_EQ(RunCommand("gdb --version >/dev/null 2>&1"), 0) << "gdb is needed (scripts/deps.sh installs it)";
    CTempDir dir;
    const std::vector<std::string> expected = {
        "CGL_TextureList::CGL_TextureList sTextureList", "CGL_3DObject::CGL_3DObject Object3d",
        "CGLApplication::CGLApplication gApp",           "CGLApplication::~CGLApplication gApp",
        "CGL_3DObject::~CGL_3DObject Object3d",          "CGL_TextureList::~CGL_TextureList sTextureList",
    };
    EXPECT_EQ(GlobalLifetimes(dir.mPath), expected);
}

TEST(CViewerEndToEnd, MissingMapFilePrintsOneLineAndEndsWithOneBeforeAnyWindow)
{
    std::string out;
    std::string err;
    EXPECT_EQ(RunViewerWithoutDisplay({"-window", "-map", "/nonexistent/qmv-map.tga"}, out, err), 1);
    EXPECT_EQ(out, "***** File not found: /nonexistent/qmv-map.tga\n");
    // Opening a window on a display that nobody serves would have made freeglut complain.
    EXPECT_EQ(err, "");
}

} // namespace
