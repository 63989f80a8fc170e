#ifndef CTEXTURETEST_H
#define CTEXTURETEST_H

#include "GLTestContext.h"
#include "TestFiles.h"
#include "TextureFixtures.h"

#include <gtest/gtest.h>

#include <string>

// A fixture for texture tests: a clean OpenGL context, a temporary folder for
// the files a case loads, and no OpenGL error left behind by the case.
class CTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CGLTestContext::Ensure();
        CGLTestContext::ResetState();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        std::string path = mDir.Path(name);
        WriteWholeFile(path, bytes);
        return path;
    }

    CTempDir mDir;
};

#endif
