// The command line, the keys that end the program, and the report of the
// OpenGL implementation without a context. No window is opened here.
#include "CGLApplication.h"
#include "COpenGL.h"
#include "KuhFld.h"
#include "TestFiles.h"
#include "zir-ozizEro.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Runs the option reader over "qmv" followed by the given arguments.
void ReadArgs(std::vector<std::string> args)
{
    // Both vectors are static so that the argument strings outlive the call; mMapFile is read
    // after ReadArgs returns. The trailing null matches a C argv.
    static std::vector<std::string> sKeep;
    static std::vector<char*> sArgv;
    sKeep = std::move(args);
    sKeep.insert(sKeep.begin(), "qmv");
    sArgv.clear();
    for (std::string& arg : sKeep) {
        sArgv.push_back(&arg[0]);
    }
    sArgv.push_back(nullptr);
    gApp.ReadOptions(static_cast<int>(sKeep.size()), sArgv.data());
}

struct COptionCase
{
    const char* label;
    std::vector<std::string> args;
    bool fullScreen;
    bool cow;
    bool rotX, rotY, rotZ;
    float stepX, stepY, stepZ;
};

const float kDefaultX = 0.02f;
const float kDefaultY = 0.04f;
const float kDefaultZ = 0.2f;

class COptions : public testing::TestWithParam<COptionCase>
{
};

TEST_P(COptions, SetWindowModelScaleAndRotation)
{
    const COptionCase& c = GetParam();
    // Zeroing the steps first shows that the cases expecting defaults get them from ReadOptions,
    // not from an earlier test.
    gApp.mStepX = gApp.mStepY = gApp.mStepZ = 0;
    ReadArgs(c.args);
    EXPECT_EQ(gApp.mFullScreen, c.fullScreen);
    EXPECT_EQ(gApp.mModelData, c.cow ? kuh_qmv : vevuroz_qmv);
    EXPECT_EQ(gApp.mScale, c.cow ? 0.3f : 2.0f);
    EXPECT_EQ(gApp.mRotX, c.rotX);
    EXPECT_EQ(gApp.mRotY, c.rotY);
    EXPECT_EQ(gApp.mRotZ, c.rotZ);
    EXPECT_EQ(gApp.mStepX, c.stepX);
    EXPECT_EQ(gApp.mStepY, c.stepY);
    EXPECT_EQ(gApp.mStepZ, c.stepZ);
    EXPECT_EQ(gApp.mMapFile, nullptr);
}

// Naming any of -xrot, -yrot or -zrot turns on only those axes at a step of 0.2, and a repeated
// option counts once. A -map with nothing after it is ignored. Options match exactly: case, a
// trailing space and an extra dash all miss.
INSTANTIATE_TEST_SUITE_P(
    Table, COptions,
    testing::Values(
        COptionCase{"None", {}, true, false, true, true, true, kDefaultX, kDefaultY, kDefaultZ},
        COptionCase{"Window", {"-window"}, false, false, true, true, true, kDefaultX, kDefaultY, kDefaultZ},
        COptionCase{"YrotAlone", {"-yrot"}, true, false, false, true, false, 0, 0.2f, 0},
        COptionCase{"XrotZrot", {"-zrot", "-xrot", "-zrot"}, true, false, true, false, true, 0.2f, 0, 0.2f},
        COptionCase{"WindowCow", {"-window", "-itsacow"}, false, true, true, true, true, kDefaultX, kDefaultY,
                    kDefaultZ},
        COptionCase{"CowFirst", {"-itsacow", "-yrot", "-window"}, false, true, false, true, false, 0, 0.2f, 0},
        COptionCase{"MapLast", {"-window", "-map"}, false, false, true, true, true, kDefaultX, kDefaultY, kDefaultZ},
        COptionCase{"NearMisses", {"-XROT", "-xrot2", "xrot", "-Window", "-itsacow ", "--yrot"}, true, false, true,
                    true, true, kDefaultX, kDefaultY, kDefaultZ}),
    [](const testing::TestParamInfo<COptionCase>& info) { return std::string(info.param.label); });

// Changes into a directory for the life of the object.
class CInDir
{
public:
    // getcwd with a null buffer and size 0 allocates the path with malloc (a glibc extension);
    // copying is deleted so that the path is freed only once.
    explicit CInDir(const std::string& dir) : mOld(getcwd(nullptr, 0)) { EXPECT_EQ(chdir(dir.c_str()), 0); }
    ~CInDir()
    {
        EXPECT_EQ(chdir(mOld), 0);
        free(mOld);
    }
    CInDir(const CInDir&) = delete;
    CInDir& operator=(const CInDir&) = delete;

private:
    char* mOld;
};

TEST(CMapOption, LastOfSeveralExistingFilesWins)
{
    CTempDir dir;
    WriteWholeFile(dir.Path("one.tga"), {1});
    WriteWholeFile(dir.Path("two.tga"), {2});
    ReadArgs({"-map", dir.Path("one.tga"), "-map", dir.Path("two.tga")});
    EXPECT_EQ(std::string(gApp.mMapFile), dir.Path("two.tga"));
    EXPECT_TRUE(gApp.mFullScreen);
}

// The argument after -map is used as the file name and is also read as the option itself.
TEST(CMapOption, FileNamedLikeAnOptionIsAlsoThatOption)
{
    CTempDir dir;
    WriteWholeFile(dir.Path("-window"), {1});
    CInDir in(dir.mPath);
    ReadArgs({"-map", "-window"});
    EXPECT_EQ(std::string(gApp.mMapFile), "-window");
    EXPECT_FALSE(gApp.mFullScreen);
}

TEST(CMapOption, MissingFileEndsWithStatusOne)
{
    // The threadsafe style runs the dying statement in a freshly started copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReadArgs({"-window", "-map", "/nonexistent/qmv-map.tga"}), testing::ExitedWithCode(1), "");
}

TEST(CKeys, EscapeAndQEndWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(gApp.KeyboardAction(27), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(gApp.KeyboardAction('q'), testing::ExitedWithCode(0), "");
}

TEST(CSaveGLStrings, WithoutContextWritesEmptyValues)
{
    CTempDir dir;
    COpenGL gl;
    gl.SaveGLStrings(dir.Path("gl.txt").c_str());
    const std::vector<unsigned char> bytes = ReadWholeFile(dir.Path("gl.txt"));
    // Each line has a label padded to one width and then the value; with no context the strings
    // are empty and the texture size is 0.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "VENDOR:     \nRENDERER:   \nVERSION:    \nMAXTEXTURE: 0\n");
}

TEST(CObjects, StartValuesBeforeStartUp)
{
    COpenGL gl;
    EXPECT_EQ(gl.mCamera.eye.z, -60);
    EXPECT_EQ(gl.mCamera.eye.x, 0);
    EXPECT_EQ(gl.mCamera.up.y, 1);
    EXPECT_EQ(gl.mCamera.center.z, 0);
    EXPECT_EQ(gl.mLightPos.x, 0);
    for (int state : gl.mMouse.state) {
        EXPECT_EQ(state, 1); // GLUT_UP
    }
    EXPECT_EQ(gl.mMouse.x, 0);
    EXPECT_EQ(gl.mMouse.y, 0);
    // Until a reshape reports the size, the projections use the size the window is opened with.
    EXPECT_EQ(gl.mWidth, 512);
    EXPECT_EQ(gl.mHeight, 512);
    EXPECT_EQ(gl.mAspect, 1.0f);

    CGLApplication app;
    EXPECT_FALSE(app.mFullScreen);
    EXPECT_FALSE(app.mReady);
    EXPECT_TRUE(app.mAnimate);
    EXPECT_EQ(app.mEnvTexture.mHandle, 0u);
    EXPECT_EQ(app.mOpenGL, nullptr);
    // The scale stays 0 until ReadOptions sets it.
    EXPECT_EQ(app.mScale, 0);
    EXPECT_EQ(app.mMapFile, nullptr);
}

} // namespace
