// Soak test: the built viewer, in a window and full screen, each in an Xvfb of
// its own, gets some 3000 random X input events from xdotool, a first 1000 and
// then 2000 more: the keys of the key table (but ESC and q) and others, pointer
// moves, drags with each button and with pairs of buttons, wheel notches and the
// buttons above them with and without modifier keys, and bursts of a and e. It
// must never end on its own, the 2000 must leave no more than 1 MB more resident
// than the first 1000 did, and q must then end it with status 0.
// The seed is printed; QMV_SOAK_SEED=<seed> replays the same events.

#include "CXSession.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kFirstEvents = 1000;
const int kSecondEvents = 2000;
const int kActionsPerBatch = 20;
const long kAllowedGrowthKb = 1024;

unsigned sSeed()
{
    if (const char* given = std::getenv("QMV_SOAK_SEED"))
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device()();
}

// The viewer is a child of this test program named "qmv"; Xvfb is the other one.
int sViewerPid()
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return -1;
    int found = -1;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(qmv)") == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        if (parent == getpid()) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

long sResidentKb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kb = -1;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

// The lowest of several samples: between two frames Mesa's software renderer
// may hold a transient window image (up to 3 MB full screen), so single samples
// jump by that much; memory that stays resident shows in the lowest.
long sSettledKb(int pid, int samples)
{
    long lowest = -1;
    for (int i = 0; i < samples; ++i) {
        const long now = sResidentKb(pid);
        if (now > 0 && (lowest < 0 || now < lowest))
            lowest = now;
        CXSession::Pause(50);
    }
    return lowest;
}

// Builds xdotool command words for random input inside a width × height area.
class CEventMaker
{
public:
    CEventMaker(unsigned seed, int width, int height) : mRandom(seed), mWidth(width), mHeight(height) {}

    // Appends one random action; returns the number of X input events it makes.
    int Add(std::string& words)
    {
        const int kind = Pick(100);
        if (kind < 20)
            return Key(words, Choose(kTableKeys));
        if (kind < 35)
            return Key(words, Choose(kOtherKeys));
        if (kind < 60) {
            words += " mousemove " + Position();
            return 1;
        }
        if (kind < 72)
            return Drag(words, {1 + Pick(3)});
        if (kind < 78) {
            static const std::vector<std::vector<int>> pairs = {{1, 3}, {1, 2}, {2, 3}, {3, 1}};
            return Drag(words, Choose(pairs));
        }
        if (kind < 88)
            return Wheel(words, 4 + Pick(2), "");
        if (kind < 94)
            return Wheel(words, 4 + Pick(2), Choose(kModifiers));
        if (kind < 98)
            return Wheel(words, 6 + Pick(4), Pick(2) ? Choose(kModifiers) : "");
        // a and e toggled in a burst.
        words += " key --delay 0 a e a e e a";
        return 12;
    }

private:
    static const std::vector<std::string> kTableKeys;
    static const std::vector<std::string> kOtherKeys;
    static const std::vector<std::string> kModifiers;

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(mRandom); }
    template <class T>
    const T& Choose(const std::vector<T>& list)
    {
        return list[static_cast<size_t>(Pick(static_cast<int>(list.size())))];
    }
    std::string Position() { return std::to_string(Pick(mWidth)) + " " + std::to_string(Pick(mHeight)); }

    int Key(std::string& words, const std::string& key)
    {
        words += " key --delay 0 " + key;
        return 2;
    }

    int Drag(std::string& words, const std::vector<int>& buttons)
    {
        words += " mousemove " + Position();
        for (int b : buttons)
            words += " mousedown " + std::to_string(b);
        const int moves = 2 + Pick(6);
        for (int i = 0; i < moves; ++i)
            words += " mousemove " + Position();
        for (auto b = buttons.rbegin(); b != buttons.rend(); ++b)
            words += " mouseup " + std::to_string(*b);
        return 1 + 2 * static_cast<int>(buttons.size()) + moves;
    }

    int Wheel(std::string& words, int button, const std::string& modifier)
    {
        const int notches = 1 + Pick(3);
        if (!modifier.empty())
            words += " keydown " + modifier;
        words += " click --repeat " + std::to_string(notches) + " --delay 1 " + std::to_string(button);
        if (!modifier.empty())
            words += " keyup " + modifier;
        return 2 * notches + (modifier.empty() ? 0 : 2);
    }

    std::mt19937 mRandom;
    int mWidth;
    int mHeight;
};

// ESC and q end the viewer, so they are never sent at random.
const std::vector<std::string> CEventMaker::kTableKeys = {"e", "a", "r"};
const std::vector<std::string> CEventMaker::kOtherKeys = {
    "x", "z", "w", "s", "1", "0", "space", "Return", "Tab", "BackSpace", "F1", "F12", "Left", "Right", "Up",
    "Down", "Home", "Page_Up", "A", "E", "R", "plus", "minus", "comma", "Shift_L", "Control_L", "shift+e",
    "ctrl+a", "alt+r"};
const std::vector<std::string> CEventMaker::kModifiers = {"shift", "ctrl", "alt"};

// Every mode once, and every kind of input, before memory is measured.
const char* const kWarmUp =
    "xdotool mousemove 100 100 key --delay 50 a e a e r a e a e"
    " mousedown 1 mousemove 200 200 mouseup 1 mousedown 3 mousemove 150 300 mouseup 3"
    " click --repeat 5 --delay 20 4 click --repeat 10 --delay 20 5 mousemove 100 100";

// What one phase of the input left resident for sure: the lowest of the last
// quarter of its batches' looks and of the look at rest after it.
struct SPhase
{
    std::vector<long> batches;
    long atRest = -1;
    int events = 0;

    long Left() const
    {
        long left = atRest;
        for (size_t i = batches.size() - batches.size() / 4; i < batches.size(); ++i)
            left = std::min(left, batches[i]);
        return left;
    }
};

// One phase of the random input, batch by batch, with a look after each batch
// and one at rest after the queue has drained.
void sPhase(CXSession& x, int pid, CEventMaker& maker, int events, SPhase& phase)
{
    std::string lastBatch;
    while (phase.events < events) {
        std::string words = "xdotool";
        for (int i = 0; i < kActionsPerBatch && phase.events < events; ++i)
            phase.events += maker.Add(words);
        lastBatch = words;
        ASSERT_EQ(x.Client(words + " >/dev/null 2>&1"), 0) << words;
        CXSession::Pause(100);
        ASSERT_EQ(x.WaitForExit(0), -1) << "the viewer ended during\n" << words << "\n" << x.ViewerStderr();
        phase.batches.push_back(sSettledKb(pid, 6));
    }
    CXSession::Pause(1000);
    ASSERT_EQ(x.WaitForExit(0), -1) << "the viewer ended after\n" << lastBatch << "\n" << x.ViewerStderr();
    phase.atRest = sSettledKb(pid, 20);
}

std::string sLooks(const SPhase& phase)
{
    std::string looks;
    for (long kb : phase.batches)
        looks += std::to_string(kb) + " ";
    return looks + "at rest " + std::to_string(phase.atRest);
}

void sSoak(const std::vector<std::string>& args, int width, int height)
{
    const unsigned seed = sSeed();
    std::cout << "soak seed: " << seed << " (replay with QMV_SOAK_SEED=" << seed << ")" << std::endl;
    ::testing::Test::RecordProperty("seed", std::to_string(seed));

    // glibc keeps freed large blocks in its heap for reuse, by a threshold that
    // it raises as it goes, which shows as resident memory that comes and goes by
    // megabytes; fixed thresholds give such blocks back at once.
    setenv("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072", 1);
    CXSession x;
    ASSERT_FALSE(x.Display().empty()) << "no Xvfb";
    ASSERT_TRUE(x.StartViewer(args));
    ASSERT_NE(x.WaitForWindow(), 0u) << x.ViewerStderr();
    const int pid = sViewerPid();
    ASSERT_GT(pid, 0);

    ASSERT_EQ(x.Client(kWarmUp), 0);
    CXSession::Pause(1000);
    const long baseline = sSettledKb(pid, 20);
    ASSERT_GT(baseline, 0);

    CEventMaker maker(seed, width, height);
    SPhase first;
    sPhase(x, pid, maker, kFirstEvents, first);
    if (::testing::Test::HasFatalFailure())
        return;
    SPhase second;
    sPhase(x, pid, maker, kSecondEvents, second);
    if (::testing::Test::HasFatalFailure())
        return;
    std::cout << first.events + second.events << " input events; resident memory at rest " << baseline
              << " kB after the warm-up, " << first.atRest << " kB after the first " << first.events << ", " << second.atRest
              << " kB at the end" << std::endl;
#ifdef QMV_SANITIZED_VIEWER
    // The sanitizers' allocator keeps freed blocks in quarantine and caches: there
    // resident memory says nothing about leaks, which LeakSanitizer checks at exit.
    std::cout << "sanitizer build: resident memory not bounded" << std::endl;
#else
    // Resident memory comes and goes between looks, on a loaded machine by over
    // a megabyte with nothing leaked. On a starved machine it can also settle
    // some megabytes higher once, and stay there: the renderer and the allocator
    // keep what a burst needed. A leak instead grows with the input, so the
    // second phase adds to what the first left, which has met such bursts.
    EXPECT_LE(second.Left() - first.Left(), kAllowedGrowthKb)
        << "resident memory in kB, batch by batch, after the warm-up at " << baseline << "\nfirst phase: "
        << sLooks(first) << "\nsecond phase: " << sLooks(second);
#endif

    // Nothing held down any more, then the quit key.
    EXPECT_EQ(x.Client("xdotool keyup shift ctrl alt mouseup 1 mouseup 2 mouseup 3 mousemove 100 100 key q"), 0);
    EXPECT_EQ(x.WaitForExit(10), 0) << x.ViewerStderr();
}

TEST(ViewerSoak, RandomInputInAWindow)
{
    sSoak({"-window"}, 512, 512);
}

TEST(ViewerSoak, RandomInputFullScreen)
{
    // CXSession's Xvfb screen is 1024 × 768.
    sSoak({}, 1024, 768);
}

} // namespace
