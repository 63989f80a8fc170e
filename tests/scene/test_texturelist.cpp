/*
 * Tests for CGL_TextureList, which maps a file name to a loaded OpenGL texture. Each fixture test
 * writes TGA files into its temporary directory, captures std::cout with CCoutCapture and compares
 * the exact reports NewTexture prints, then reads back the texture bound to the returned handle.
 * Together the tests check that a name is loaded once and later requests return the same handle
 * with "Texture found!", and that the list keeps its own copy of each name. They also check that
 * keys compare as raw bytes, so case and "./" make different entries, that failed loads are
 * neither remembered nor listed, and that destroying the list deletes its textures.
 */
#include "CGL_TextureList.h"
#include "CTextureTest.h"
#include "GLTestContext.h"
#include "TestFiles.h"
#include "TextureFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

class TextureListTest : public CTextureTest
{
protected:
    using CTextureTest::Write;
    // A raw top-first 24-bit TGA of the image.
    std::string Write(const std::string& name, const CRgbImage& image)
    {
        return Write(name, Tga24(image, false, 0x20));
    }
};

// Runs the test from inside a directory, so that names can be relative.
class CWorkingDirectory
{
public:
    // The old working directory is saved before the change, and the destructor restores it, so
    // that later tests run in the original directory even when an ASSERT leaves the test early.
    explicit CWorkingDirectory(const std::string& path)
        : mSaved(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~CWorkingDirectory() { std::filesystem::current_path(mSaved); }

private:
    std::filesystem::path mSaved;
};

// Builds the exact three-line report NewTexture prints after a successful load; for example,
// LoadedReport("w.tga", 64, 32, 5) gives "Texture loaded file=w.tga\n  w=64 h=32\n  handle=5\n".
std::string LoadedReport(const std::string& name, int w, int h, GLuint handle)
{
    return "Texture loaded file=" + name + "\n  w=" + std::to_string(w) + " h=" + std::to_string(h) +
           "\n  handle=" + std::to_string(handle) + "\n";
}

TEST_F(TextureListTest, LoadsAFileOnceAndHandsOutItsName)
{
    const CRgbImage image = MakePattern(64, 32, 1);
    const std::string path = Write("wood.tga", image);
    CGL_TextureList list;
    GLuint handle = 0;
    {
        // The block ends this capture before the second request starts its own, so the later
        // capture sees only lines printed by requests answered from the list.
        CCoutCapture out;
        handle = list.NewTexture(path.c_str());
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(out.Text(), LoadedReport(path, 64, 32, handle));
    }
    EXPECT_TRUE(glIsTexture(handle));
    // The file's colours as they are, without mipmaps.
    glBindTexture(GL_TEXTURE_2D, handle);
    EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == image.rgb);
    EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    // A width of 0 at level 1 shows that no level beyond the base image was created.
    EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH, 1), 0);
    // Gone from disk: a second read could not succeed.
    std::filesystem::remove(path);
    // Everything printed from here on must come from the list, because the file no longer exists.
    CCoutCapture out;
    EXPECT_EQ(list.NewTexture(path.c_str()), handle);
    EXPECT_EQ(out.Text(), "Texture found!\n");
    // SearchTexture also prints "Texture found!" on a match, so the captured text below holds that
    // line twice.
    CGL_Texture* listed = list.SearchTexture(path.c_str());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->mHandle, handle);
    EXPECT_EQ(listed->mWidth, 64);
    EXPECT_EQ(listed->mHeight, 32);
    // The repeated request found the entry and added none.
    EXPECT_EQ(list.mTextures.size(), 1u);
    EXPECT_EQ(out.Text(), "Texture found!\nTexture found!\n");
}

TEST_F(TextureListTest, SearchWithoutAMatchSaysNothing)
{
    CGL_TextureList list;
    CCoutCapture out;
    EXPECT_EQ(list.SearchTexture("none.tga"), nullptr);
    EXPECT_EQ(out.Text(), "");
}

TEST_F(TextureListTest, KeepsItsOwnCopyOfEachName)
{
    const std::string first = Write("one.tga", MakePattern(2, 2, 1));
    const std::string second = Write("two.tga", MakePattern(3, 3, 2));
    CGL_TextureList list;
    CCoutCapture out;
    // One buffer for every request, overwritten in between, as the model reader does.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s", first.c_str());
    const GLuint one = list.NewTexture(buffer);
    std::snprintf(buffer, sizeof buffer, "%s", second.c_str());
    const GLuint two = list.NewTexture(buffer);
    // If the list had kept the buffer's pointer instead of a copy, its stored names would now be
    // all 'x' and neither lookup below would match.
    std::memset(buffer, 'x', sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    ASSERT_NE(one, 0u);
    ASSERT_NE(two, 0u);
    EXPECT_NE(one, two);
    EXPECT_EQ(list.NewTexture(first.c_str()), one);
    EXPECT_EQ(list.NewTexture(second.c_str()), two);
    ASSERT_EQ(list.mTextures.size(), 2u);
    // The entries come out in name order: the two paths differ first at "one" and "two", and 'o'
    // sorts before 't'.
    EXPECT_EQ(list.mTextures.begin()->mFileName, first);
    EXPECT_EQ(list.mTextures.rbegin()->mFileName, second);
}

TEST_F(TextureListTest, CaseAndDotSlashMakeDifferentKeys)
{
    Write("a.tga", MakePattern(4, 4, 1));
    Write("A.tga", MakePattern(4, 4, 2));
    // The relative names below resolve inside the temporary directory; the previous directory
    // returns when this object leaves scope.
    CWorkingDirectory inside(mDir.mPath);
    CGL_TextureList list;
    CCoutCapture out;
    const GLuint lower = list.NewTexture("a.tga");
    const GLuint upper = list.NewTexture("A.tga");
    // This names the same file as "a.tga", yet it gets its own entry and handle, because the key
    // is the string exactly as given.
    const GLuint dotted = list.NewTexture("./a.tga");
    EXPECT_NE(lower, 0u);
    EXPECT_NE(upper, 0u);
    EXPECT_NE(dotted, 0u);
    EXPECT_NE(lower, upper);
    EXPECT_NE(lower, dotted);
    EXPECT_NE(upper, dotted);
    EXPECT_EQ(list.mTextures.size(), 3u);
    EXPECT_EQ(out.Text().find("Texture found!"), std::string::npos);
    glBindTexture(GL_TEXTURE_2D, dotted);
    // The "./a.tga" texture holds pattern 1, the contents of a.tga, which confirms it is a second
    // load of the same file.
    EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == MakePattern(4, 4, 1).rgb);
    glBindTexture(GL_TEXTURE_2D, upper);
    EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == MakePattern(4, 4, 2).rgb);
}

// Each pair must be ordered in one direction only. A byte 0x80 or 0xff sorts above 0x41 or 0x7f,
// which holds only if bytes compare as unsigned. A proper prefix sorts first, so "" comes before
// "a" and "a.tga" before "a.tga2". 'B' sorts before 'a', and '.' sorts before 'a'.
TEST(TextureElemOrder, ComparesUnsignedBytesThenLength)
{
    struct
    {
        const char* lesser;
        const char* greater;
    } cases[] = {
        {"a.tga", "a.tga2"}, {"a.tga2", "b.tga"}, {"B.tga", "a.tga"}, {"a\x41.tga", "a\x80.tga"},
        {"", "a"},           {"./a.tga", "a.tga"}, {"a\x7f", "a\xff"},
    };
    for (const auto& c : cases) {
        CTextureElem lesser, greater;
        lesser.mFileName = c.lesser;
        greater.mFileName = c.greater;
        EXPECT_TRUE(lesser < greater) << c.lesser << " < " << c.greater;
        EXPECT_FALSE(greater < lesser) << c.lesser << " < " << c.greater;
    }
    // With equal names neither element is less than the other, so they count as one key.
    CTextureElem one, same;
    one.mFileName = "a.tga";
    same.mFileName = "a.tga";
    EXPECT_FALSE(one < same);
    EXPECT_FALSE(same < one);
}

TEST_F(TextureListTest, FailedLoadIsTriedAgainAndNotListed)
{
    std::string junk = mDir.Path("grey.tga");
    // An 8-bit TGA is a valid file that the list still fails to load, and it produces the same
    // "file not found" report as a name with no file.
    WriteWholeFile(junk, Tga8(4, 4, Bytes(16, 9), false));
    // Each name gets a fresh list. Two identical requests must print the failure line twice and
    // leave the list empty, which shows that a failure is never cached.
    for (const std::string& name : {mDir.Path("missing.tga"), junk}) {
        CGL_TextureList list;
        CCoutCapture out;
        EXPECT_EQ(list.NewTexture(name.c_str()), 0u);
        EXPECT_EQ(list.NewTexture(name.c_str()), 0u);
        const std::string line = "***** CGL_TextureList::NewTexture file not found:" + name + "\n";
        EXPECT_EQ(out.Text(), line + line);
        EXPECT_TRUE(list.mTextures.empty());
    }
}

// Nothing of a failure is remembered: once the file is good, the next request loads it.
TEST_F(TextureListTest, NameThatFailedLoadsOnceItsFileIsGood)
{
    // One pixel wider than GL_MAX_TEXTURE_SIZE, so the upload fails even though the TGA itself is
    // well formed.
    const int wide = GetInt(GL_MAX_TEXTURE_SIZE) + 1;
    struct
    {
        const char* what;
        Bytes first;
    } cases[] = {
        {"no file yet", {}},
        {"wider than OpenGL takes", wide <= 0xFFFF ? Tga24(MakePattern(wide, 1, 2), false, 0x20) : Bytes()},
    };
    for (const auto& c : cases) {
        // Only the first case is meant to be empty; an empty later case means its file could not
        // be built.
        if (c.first.empty() && &c != &cases[0]) {
            // A TGA side holds at most 65535 pixels.
            std::cout << "skipped " << c.what << ": no TGA is wider than this OpenGL's limit of " << wide - 1
                      << std::endl;
            continue;
        }
        const std::string path = mDir.Path("late.tga");
        // Removes the file left by the previous case, so that each case starts from its own first
        // state.
        std::filesystem::remove(path);
        if (!c.first.empty())
            Write("late.tga", c.first);
        CGL_TextureList list;
        {
            CCoutCapture out;
            EXPECT_EQ(list.NewTexture(path.c_str()), 0u) << c.what;
            EXPECT_EQ(out.Text(), "***** CGL_TextureList::NewTexture file not found:" + path + "\n") << c.what;
        }
        EXPECT_TRUE(list.mTextures.empty()) << c.what;
        const CRgbImage image = MakePattern(4, 2, 3);
        Write("late.tga", image);
        CCoutCapture out;
        const GLuint handle = list.NewTexture(path.c_str());
        ASSERT_NE(handle, 0u) << c.what;
        EXPECT_EQ(out.Text(), LoadedReport(path, 4, 2, handle)) << c.what;
        EXPECT_EQ(list.mTextures.size(), 1u) << c.what;
        glBindTexture(GL_TEXTURE_2D, handle);
        EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == image.rgb) << c.what;
    }
}

// The list lives only inside the inner block; once it is destroyed, glIsTexture must report both
// handles as no longer textures.
TEST_F(TextureListTest, DeletesItsTexturesWhenDestroyed)
{
    const std::string first = Write("one.tga", MakePattern(2, 2, 1));
    const std::string second = Write("two.tga", MakePattern(2, 2, 2));
    GLuint one = 0, two = 0;
    {
        CGL_TextureList list;
        CCoutCapture out;
        one = list.NewTexture(first.c_str());
        two = list.NewTexture(second.c_str());
        ASSERT_TRUE(glIsTexture(one));
        ASSERT_TRUE(glIsTexture(two));
    }
    EXPECT_FALSE(glIsTexture(one));
    EXPECT_FALSE(glIsTexture(two));
}

} // namespace
