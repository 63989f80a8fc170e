// The 1D loader ends the process when an image is missing. These tests open no
// OpenGL context: the loader exits before its first OpenGL call.
#include "CGL_Texture.h"
#include "TestFiles.h"
#include "TextureFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

enum EAlphaFile
{
    kNoFile,
    kValid,
    kJunk
};

struct CMissingCase
{
    const char* what;
    bool colourExists;
    EAlphaFile alphaFile;
    const char* line;
    bool namesColour;
};

TEST(Texture1DExit, MissingImageEndsTheProcessWithStatusOne)
{
    // The child is a fork, so it writes its stdout where this process reads it.
    GTEST_FLAG_SET(death_test_style, "fast");
    const CMissingCase cases[] = {
        {"colour missing", false, kValid, "***** cannot load TGA file:", true},
        {"both missing: the colour image is tested first", false, kNoFile, "***** cannot load TGA file:", true},
        {"alpha missing", true, kNoFile, "***** cannot load TGA-Alpha file:", false},
        {"alpha without pixels", true, kJunk, "***** cannot load TGA-Alpha file:", false},
    };
    CTempDir dir;
    const std::string out = dir.Path("stdout.txt");
    int index = 0;
    for (const CMissingCase& c : cases) {
        const std::string colour = dir.Path("c" + std::to_string(index) + ".tga");
        const std::string alpha = dir.Path("a" + std::to_string(index) + ".tga");
        ++index;
        if (c.colourExists)
            WriteWholeFile(colour, Tga24(MakePattern(4, 2, 0), false, 0x20));
        if (c.alphaFile == kValid)
            WriteWholeFile(alpha, Tga8(4, 2, Bytes(8, 7), false));
        if (c.alphaFile == kJunk)
            WriteWholeFile(alpha, Bytes{1, 2, 3});
        EXPECT_EXIT(
            {
                if (!std::freopen(out.c_str(), "w", stdout))
                    std::_Exit(3);
                CGL_Texture texture;
                texture.LoadTextureTga1D(colour.c_str(), alpha.c_str(), false);
                std::_Exit(2);
            },
            ::testing::ExitedWithCode(1), "")
            << c.what;
        const Bytes written = ReadWholeFile(out);
        const std::string expected = std::string(c.line) + (c.namesColour ? colour : alpha) + "\n";
        EXPECT_EQ(std::string(written.begin(), written.end()), expected) << c.what;
    }
}

} // namespace
