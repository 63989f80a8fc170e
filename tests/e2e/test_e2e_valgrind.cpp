// The viewer's start-up and its two shutdowns, `q` and a window close, under
// valgrind memcheck in an Xvfb of the test's own. QMV_VIEWER_PATH is the
// qmv-memcheck wrapper, which runs the built viewer under memcheck with
// tests/valgrind.supp (Mesa, X and freeglut only) and makes every unsuppressed
// error, a definite leak included, end the program with status 99.

#include "CXSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Memcheck slows the start-up down many times over.
unsigned long sWaitForSlowWindow(CXSession& x)
{
    for (int i = 0; i < 1500; ++i) {
        const std::string id = x.ClientOutput("xdotool search --name '^qmv Viewer$' 2>/dev/null | head -n 1");
        if (!id.empty())
            return std::strtoul(id.c_str(), nullptr, 10);
        CXSession::Pause(100);
    }
    return 0;
}

enum class EShutdown { Key, WindowClose };

void sRunUnderMemcheck(EShutdown shutdown)
{
    CXSession x;
    ASSERT_FALSE(x.Display().empty()) << "no Xvfb";
    const std::string log = x.Dir() + "/memcheck.log";
    setenv("QMV_MEMCHECK_LOG", log.c_str(), 1);
    ASSERT_TRUE(x.StartViewer({"-window"}));
    const unsigned long window = sWaitForSlowWindow(x);
    ASSERT_NE(window, 0u) << x.ViewerStderr();
    // Some frames drawn, through the frame timer and the first reshape.
    CXSession::Pause(3000);

    if (shutdown == EShutdown::Key)
        EXPECT_EQ(x.Client("xdotool mousemove 100 100 key q"), 0);
    else
        x.SendDeleteWindow(window);
    const int status = x.WaitForExit(200);

    std::string report;
    {
        const std::vector<unsigned char> bytes = ReadWholeFile(log);
        report.assign(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(status, 0) << "99 is memcheck's own status for an error or a definite leak\n" << report;
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
    const size_t summary = report.find("LEAK SUMMARY");
    if (summary != std::string::npos) {
        EXPECT_NE(report.find("definitely lost: 0 bytes", summary), std::string::npos) << report;
    }
}

TEST(ViewerMemcheck, QuitKeyLeavesNoDefiniteLeak)
{
    sRunUnderMemcheck(EShutdown::Key);
}

TEST(ViewerMemcheck, WindowCloseLeavesNoDefiniteLeak)
{
    sRunUnderMemcheck(EShutdown::WindowClose);
}

} // namespace
