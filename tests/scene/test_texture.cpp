/*
 * Tests CGL_Texture's TGA loaders against a live OpenGL context: from a file, from a memory block,
 * and a colour file joined with an 8-bit alpha file as a 2D or a 1D texture. Each test reads back
 * levels, parameters and context state after a load. stb_image and GLU's own gluBuild2DMipmaps
 * serve as separate references for decoded pixels and mipmap levels. TextureLoaderTest puts the
 * four loaders for one image size in a table of callables, so the size-limit, pending-error and
 * environment tests run every loader. Other tests fix what a refused load leaves: no texture made,
 * no error pending, the binding and environment unchanged and the object's fields as they were.
 */
#include "CGL_Texture.h"
#include "CTextureTest.h"
#include "GLTestContext.h"
#include "TestFiles.h"
#include "TextureFixtures.h"
#include "emap04Fld.h"

#include <GL/glu.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using TextureTest = CTextureTest;

// What each texel of an RGBA texture should be: the colour with its alpha byte after it.
Bytes WithAlpha(const Bytes& rgb, const Bytes& alpha)
{
    // The alpha size decides the length, so rgb needs three bytes per alpha byte: rgb 1,2,3,4,5,6
    // with alpha 9,8 gives 1,2,3,9,4,5,6,8.
    Bytes rgba;
    for (size_t i = 0; i < alpha.size(); ++i) {
        rgba.insert(rgba.end(), rgb.begin() + i * 3, rgb.begin() + i * 3 + 3);
        rgba.push_back(alpha[i]);
    }
    return rgba;
}

Bytes AlphaRamp(int count)
{
    // Values wrap in unsigned char past i = 28: i = 29 gives 255 - 261 = -6, stored as 250.
    Bytes alpha(count);
    for (int i = 0; i < count; ++i)
        alpha[i] = static_cast<unsigned char>(255 - i * 9);
    return alpha;
}

TEST_F(TextureTest, EnvironmentSizedRunLengthImageFromMemory)
{
    // 256 x 256, the size of the built-in environment map.
    const CRgbImage image = MakePattern(256, 256, 3);
    const Bytes block = Tga24(image, true, 0x00);
    // A smaller block than the raw pixels proves the fixture really is run-length encoded.
    ASSERT_LT(block.size(), image.rgb.size()) << "the fixture should be run-length encoded";
    int w = 0, h = 0, n = 0;
    // stb_image checks the fixture on its own, so a later mismatch points at the loader, not at
    // the fixture.
    stbi_uc* decoded = stbi_load_from_memory(block.data(), static_cast<int>(block.size()), &w, &h, &n, 3);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(Bytes(decoded, decoded + image.rgb.size()), image.rgb) << "stb_image reads the fixture otherwise";
    stbi_image_free(decoded);
    // Kept to show the loader does not write into the block it is given.
    const Bytes copy = block;

    CGL_Texture texture;
    ASSERT_TRUE(texture.LoadTextureTgaMem(reinterpret_cast<const char*>(block.data()),
                                          static_cast<unsigned int>(block.size()), false, false));
    EXPECT_NE(texture.mHandle, 0u);
    EXPECT_EQ(texture.mWidth, 256);
    EXPECT_EQ(texture.mHeight, 256);
    EXPECT_EQ(texture.mBits, 24);
    EXPECT_EQ(block, copy);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture.mHandle));
    EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 256);
    EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 256);
    EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    // The loader leaves an unpack alignment of 1 behind.
    EXPECT_EQ(GetInt(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == image.rgb) << "texels are the image, R G B, top row first";
}

TEST_F(TextureTest, BuiltInEnvironmentMapMatchesStbImage)
{
    // Copied before the load so the built-in block can be checked unchanged afterwards.
    const Bytes copy(emap04_tga, emap04_tga + emap04_tga_size);
    int w = 0, h = 0, n = 0;
    stbi_uc* decoded = stbi_load_from_memory(copy.data(), static_cast<int>(copy.size()), &w, &h, &n, 3);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    // 256 x 256 pixels of 3 bytes each.
    const Bytes expected(decoded, decoded + 256 * 256 * 3);
    stbi_image_free(decoded);

    CGL_Texture texture;
    ASSERT_TRUE(texture.LoadTextureTgaMem(emap04_tga, emap04_tga_size, false, false));
    EXPECT_EQ(texture.mWidth, 256);
    EXPECT_EQ(texture.mHeight, 256);
    EXPECT_EQ(texture.mBits, 24);
    EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == expected);
    EXPECT_TRUE(Bytes(emap04_tga, emap04_tga + emap04_tga_size) == copy) << "the block stays as it was";
}

TEST_F(TextureTest, OddWidthRowsUploadWithoutSkew)
{
    // 15-byte rows: any unpack alignment but 1 would shear them.
    for (unsigned char descriptor : {0x00, 0x20}) {
        // Run once stored bottom row first (0x00) and once top row first (0x20).
        const CRgbImage image = MakePattern(5, 7, 11);
        const std::string path = Write("five.tga", Tga24(image, false, descriptor));
        CGL_Texture texture;
        ASSERT_TRUE(texture.LoadTextureTga(path.c_str(), false, false));
        EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 5);
        EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 7);
        EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == image.rgb) << int(descriptor);
    }
}

TEST_F(TextureTest, MipmapFlagChoosesTheFilters)
{
    struct
    {
        bool mipmap;
        GLint minFilter;
        // GLU is given the component count, glTexImage2D the format.
        GLint internalFormat;
    } cases[] = {{false, GL_LINEAR, GL_RGB}, {true, GL_LINEAR_MIPMAP_LINEAR, 3}};
    // Sides that are powers of two, so GLU does not rescale: level 0 is the image and level 1 is
    // 32 x 16.
    const CRgbImage image = MakePattern(64, 32, 5);
    const std::string path = Write("mip.tga", Tga24(image, true, 0x20));
    for (const auto& c : cases) {
        CGL_Texture texture;
        ASSERT_TRUE(texture.LoadTextureTga(path.c_str(), c.mipmap, false));
        EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR) << c.mipmap;
        EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.minFilter) << c.mipmap;
        EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat) << c.mipmap;
        EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == image.rgb) << c.mipmap;
        // Only a mipmapped texture has a level 1.
        EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH, 1), c.mipmap ? 32 : 0);
        EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT, 1), c.mipmap ? 16 : 0);
    }
}

// Every level of the bound texture, level 0 first.
std::vector<Bytes> TexLevels(GLenum format)
{
    // Stops at the first level whose width is 0, so a texture without mipmaps gives one entry.
    std::vector<Bytes> levels;
    for (int level = 0; TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH, level) > 0; ++level)
        levels.push_back(TexImage(GL_TEXTURE_2D, format, level));
    return levels;
}

// GLU scales to powers of two on its own: every level is what GLU itself makes
// of the image handed over at its own size, top row first, in rows without
// padding (15 bytes for the 5-pixel rows).
TEST_F(TextureTest, MipmapsOfANonPowerOfTwoImage)
{
    const struct
    {
        int width;
        int height;
        unsigned char descriptor;
    } cases[] = {{300, 200, 0x00}, {5, 7, 0x20}};
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
        const CRgbImage image = MakePattern(c.width, c.height, 1);
        GLuint reference = 0;
        glGenTextures(1, &reference);
        glBindTexture(GL_TEXTURE_2D, reference);
        // The reference is built from unpadded rows, as the loader should hand them over.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 3, c.width, c.height, GL_RGB, GL_UNSIGNED_BYTE, image.rgb.data()),
                  0);
        const std::vector<Bytes> expected = TexLevels(GL_RGB);
        glDeleteTextures(1, &reference);
        // More than one level proves GLU made mipmaps for the reference.
        ASSERT_GT(expected.size(), 1u) << size;
        // Back to the default of 4, so the loader must set the alignment of 1 itself.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

        const std::string path = Write("wide.tga", Tga24(image, false, c.descriptor));
        CGL_Texture texture;
        ASSERT_TRUE(texture.LoadTextureTga(path.c_str(), true, false)) << size;
        EXPECT_EQ(texture.mWidth, c.width);
        EXPECT_EQ(texture.mHeight, c.height);
        EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR) << size;
        const std::vector<Bytes> levels = TexLevels(GL_RGB);
        ASSERT_EQ(levels.size(), expected.size()) << size;
        for (size_t level = 0; level < levels.size(); ++level)
            EXPECT_TRUE(levels[level] == expected[level]) << size << ", level " << level;
    }
}

TEST_F(TextureTest, GreyFlagAveragesEveryPixel)
{
    const CRgbImage image = MakePattern(9, 6, 2);
    Bytes grey = image.rgb;
    for (size_t i = 0; i < grey.size(); i += 3)
        grey[i] = grey[i + 1] = grey[i + 2] = static_cast<unsigned char>((grey[i] + grey[i + 1] + grey[i + 2]) / 3);
    const Bytes block = Tga24(image, false, 0x00);
    const std::string path = Write("grey.tga", block);
    // The file and memory loaders must grey alike.
    for (bool fromFile : {true, false}) {
        CGL_Texture texture;
        ASSERT_TRUE(fromFile ? texture.LoadTextureTga(path.c_str(), false, true)
                             : texture.LoadTextureTgaMem(reinterpret_cast<const char*>(block.data()),
                                                         static_cast<unsigned int>(block.size()), false, true));
        EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == grey) << (fromFile ? "file" : "memory");
    }
}

// A failed load makes no OpenGL call: the binding and the texture environment stay.
TEST_F(TextureTest, UnusableImagesAreRefusedWithoutAnyOpenGLCall)
{
    struct
    {
        const char* what;
        Bytes file;
    } cases[] = {
        {"8-bit grey", Tga8(4, 2, Bytes(8, 100), false)},
        {"8-bit colour-mapped", Tga8(4, 2, Bytes(8, 100), true)},
        {"16-bit", Tga16(4, 2)},
        {"32-bit", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 0x20, 1, 2, 3, 4}},
        {"header only", {0, 0, 2, 0, 0}},
    };
    GLuint bound = 0;
    glGenTextures(1, &bound);
    glBindTexture(GL_TEXTURE_2D, bound);
    // REPLACE is set so a load that set the modulate mode would show.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (const auto& c : cases) {
        const std::string path = Write("bad.tga", c.file);
        CGL_Texture texture;
        texture.mHandle = 0;
        EXPECT_FALSE(texture.LoadTextureTga(path.c_str(), false, false)) << c.what;
        // The memory loader is asked for mipmaps and grey; the file must be refused whatever the
        // flags.
        EXPECT_FALSE(texture.LoadTextureTgaMem(reinterpret_cast<const char*>(c.file.data()),
                                               static_cast<unsigned int>(c.file.size()), true, true))
            << c.what;
        EXPECT_EQ(texture.mHandle, 0u) << c.what;
    }
    CGL_Texture texture;
    EXPECT_FALSE(texture.LoadTextureTga(mDir.Path("missing.tga").c_str(), false, false));
    EXPECT_EQ(texture.mHandle, 0u);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(bound));
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_REPLACE);
    glDeleteTextures(1, &bound);
}

TEST_F(TextureTest, LoadWithoutDeleteKeepsTheFirstTexture)
{
    const std::string path = Write("twice.tga", Tga24(MakePattern(4, 4, 0), false, 0x20));
    GLuint first = 0;
    {
        CGL_Texture texture;
        ASSERT_TRUE(texture.LoadTextureTga(path.c_str(), false, false));
        first = texture.mHandle;
        // A second load on the same object makes a new texture and leaves the first one alive.
        ASSERT_TRUE(texture.LoadTextureTga(path.c_str(), false, false));
        EXPECT_NE(texture.mHandle, first);
        EXPECT_TRUE(glIsTexture(first));
        const GLuint second = texture.mHandle;
        // DeleteTexture deletes the texture held and sets the handle to 0.
        texture.DeleteTexture();
        EXPECT_EQ(texture.mHandle, 0u);
        EXPECT_FALSE(glIsTexture(second));
        EXPECT_TRUE(glIsTexture(first));
        // A second call, with no texture held, still leaves the size fields alone.
        texture.DeleteTexture();
        EXPECT_EQ(texture.mWidth, 4);
        EXPECT_EQ(texture.mHeight, 4);
        EXPECT_EQ(texture.mBits, 24);
        // The first texture is handed back so the destructor deletes it.
        texture.mHandle = first;
    }
    EXPECT_FALSE(glIsTexture(first)) << "the destructor deletes the texture held";
}

TEST_F(TextureTest, AlphaImageBecomesTheFourthByte)
{
    struct
    {
        const char* what;
        bool grey;
        bool mipmap;
        // A colour-mapped alpha file: its map is freed but never used.
        bool mappedAlpha;
    } cases[] = {
        {"colour", false, false, false},
        {"grey, colour-mapped alpha", true, false, true},
        {"mipmapped", false, true, false},
    };
    // Sides of powers of two, so that GLU's level 0 is the image itself.
    const CRgbImage image = MakePattern(8, 4, 9);
    // One alpha byte for each of the 8 x 4 pixels.
    const Bytes alpha = AlphaRamp(32);
    const std::string colourPath = Write("colour.tga", Tga24(image, true, 0x00));
    for (const auto& c : cases) {
        // Rewritten each case, since only some cases want a colour-mapped alpha file.
        const std::string alphaPath = Write("alpha.tga", Tga8(8, 4, alpha, c.mappedAlpha));
        Bytes rgb = image.rgb;
        if (c.grey) {
            // Grey changes the colour bytes only; the alpha stays as the file has it.
            for (size_t i = 0; i < rgb.size(); i += 3)
                rgb[i] = rgb[i + 1] = rgb[i + 2] = static_cast<unsigned char>((rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3);
        }
        CGL_Texture texture;
        ASSERT_TRUE(texture.LoadTextureTga2D(colourPath.c_str(), alphaPath.c_str(), c.mipmap, c.grey)) << c.what;
        EXPECT_EQ(texture.mBits, 32) << c.what;
        EXPECT_EQ(texture.mWidth, 8) << c.what;
        EXPECT_EQ(texture.mHeight, 4) << c.what;
        // The mipmap path hands GLU the component count 4 instead of GL_RGBA.
        EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), c.mipmap ? 4 : GL_RGBA) << c.what;
        EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR)
            << c.what;
        EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE) << c.what;
        // Level 1 of an 8 x 4 image is 4 x 2.
        EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH, 1), c.mipmap ? 4 : 0) << c.what;
        EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGBA) == WithAlpha(rgb, alpha)) << c.what;
    }
}

struct CPairCase
{
    const char* what;
    Bytes colour;
    Bytes alpha;
};

std::vector<CPairCase> RefusedPairs()
{
    // One 6 x 5 colour file; each pair differs from a valid one in size or in depth.
    const Bytes colour = Tga24(MakePattern(6, 5, 1), false, 0x20);
    return {
        {"alpha one pixel wider", colour, Tga8(7, 5, AlphaRamp(35), false)},
        {"alpha one row shorter", colour, Tga8(6, 4, AlphaRamp(24), false)},
        {"24-bit alpha", colour, Tga24(MakePattern(6, 5, 2), false, 0x20)},
        {"8-bit colour", Tga8(6, 5, AlphaRamp(30), true), Tga8(6, 5, AlphaRamp(30), false)},
        {"16-bit colour", Tga16(6, 5), Tga8(6, 5, AlphaRamp(30), false)},
    };
}

TEST_F(TextureTest, RefusedAlphaMergeMakesNoTexture)
{
    // Both targets are bound so the refused 2D and 1D loads can be shown to leave each binding
    // alone.
    GLuint bound[2] = {0, 0};
    glGenTextures(2, bound);
    glBindTexture(GL_TEXTURE_2D, bound[0]);
    glBindTexture(GL_TEXTURE_1D, bound[1]);
    for (const CPairCase& c : RefusedPairs()) {
        const std::string colour = Write("c.tga", c.colour);
        const std::string alpha = Write("a.tga", c.alpha);
        CGL_Texture texture;
        EXPECT_FALSE(texture.LoadTextureTga2D(colour.c_str(), alpha.c_str(), false, true)) << c.what;
        EXPECT_EQ(texture.mHandle, 0u) << c.what;
        EXPECT_FALSE(texture.LoadTextureTga1D(colour.c_str(), alpha.c_str(), false)) << c.what;
        EXPECT_EQ(texture.mHandle, 0u) << c.what;
    }
    const std::string colour = Write("c.tga", Tga24(MakePattern(6, 5, 1), false, 0x20));
    CGL_Texture texture;
    // A missing alpha file and a missing colour file are each refused.
    EXPECT_FALSE(texture.LoadTextureTga2D(colour.c_str(), mDir.Path("none.tga").c_str(), false, false));
    EXPECT_FALSE(texture.LoadTextureTga2D(mDir.Path("none.tga").c_str(), colour.c_str(), false, false));
    EXPECT_EQ(texture.mHandle, 0u);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(bound[0]));
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_1D), static_cast<GLint>(bound[1]));
    glDeleteTextures(2, bound);
}

TEST_F(TextureTest, OneDimensionalTextureTakesTheTopRow)
{
    // Stored bottom row first, so the top row is the last row in the file.
    const CRgbImage image = MakePattern(8, 3, 4);
    const Bytes alpha = AlphaRamp(24);
    const std::string colour = Write("c.tga", Tga24(image, false, 0x00));
    const std::string alphaPath = Write("a.tga", Tga8(8, 3, alpha, false));
    // The first 24 bytes of image.rgb are the top row of 8 pixels; the first 8 alpha bytes go with
    // it.
    const Bytes topRow(image.rgb.begin(), image.rgb.begin() + 8 * 3);
    const Bytes expected = WithAlpha(topRow, Bytes(alpha.begin(), alpha.begin() + 8));

    CGL_Texture plain;
    ASSERT_TRUE(plain.LoadTextureTga1D(colour.c_str(), alphaPath.c_str(), false));
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_1D), static_cast<GLint>(plain.mHandle));
    EXPECT_EQ(plain.mWidth, 8);
    EXPECT_EQ(plain.mHeight, 3);
    EXPECT_EQ(plain.mBits, 32);
    EXPECT_EQ(TexLevel(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 8);
    EXPECT_EQ(TexLevel(GL_TEXTURE_1D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    EXPECT_EQ(TexParam(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(TexParam(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(TexParam(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S), GL_REPEAT) << "no wrap mode is set";
    EXPECT_TRUE(TexImage(GL_TEXTURE_1D, GL_RGBA) == expected);

    CGL_Texture mipmapped;
    ASSERT_TRUE(mipmapped.LoadTextureTga1D(colour.c_str(), alphaPath.c_str(), true));
    EXPECT_EQ(TexParam(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(TexParam(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(TexParam(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TexParam(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    // Level 1 of a width of 8 is 4.
    EXPECT_EQ(TexLevel(GL_TEXTURE_1D, GL_TEXTURE_WIDTH, 1), 4);
    EXPECT_TRUE(TexImage(GL_TEXTURE_1D, GL_RGBA) == expected);
}

// The widest image that OpenGL takes, plus one; 0 when a TGA file cannot hold it.
int WidthBeyondTheLimit()
{
    // A limit of 16384 gives 16385; a limit of 65536 gives 65537, over 0xFFFF, so 0; a limit of 0
    // gives 1, also 0.
    const int width = GetInt(GL_MAX_TEXTURE_SIZE) + 1;
    return width > 1 && width <= 0xFFFF ? width : 0;
}

// Every loader over images of one size: a TGA file, the same bytes from memory, and the
// file with an 8-bit alpha file as a 2D and as a 1D texture.
class TextureLoaderTest : public CTextureTest
{
protected:
    // The texture target and the mBits each loader should leave, with a callable doing the load.
    struct CLoader
    {
        const char* what;
        GLenum target;
        int bits;
        std::function<bool(CGL_Texture&, bool mipmap)> load;
    };

    // File names carry the size, so two calls in one test do not overwrite each other's files;
    // each lambda captures its path or bytes by value and so outlives the call.
    std::vector<CLoader> Loaders(int width, int height)
    {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const Bytes tga = Tga24(MakePattern(width, height, 7), false, 0x20);
        const std::string colour = Write("colour" + size + ".tga", tga);
        // One alpha byte per pixel; an image of width 0 gets none.
        const std::string alpha = Write("alpha" + size + ".tga", Tga8(width, height, AlphaRamp(width * height), false));
        return {
            {"file", GL_TEXTURE_2D, 24,
             [colour](CGL_Texture& t, bool mipmap) { return t.LoadTextureTga(colour.c_str(), mipmap, false); }},
            {"memory", GL_TEXTURE_2D, 24,
             [tga](CGL_Texture& t, bool mipmap) {
                 return t.LoadTextureTgaMem(reinterpret_cast<const char*>(tga.data()),
                                            static_cast<unsigned int>(tga.size()), mipmap, false);
             }},
            {"alpha 2D", GL_TEXTURE_2D, 32,
             [colour, alpha](CGL_Texture& t, bool mipmap) {
                 return t.LoadTextureTga2D(colour.c_str(), alpha.c_str(), mipmap, false);
             }},
            {"alpha 1D", GL_TEXTURE_1D, 32,
             [colour, alpha](CGL_Texture& t, bool mipmap) {
                 return t.LoadTextureTga1D(colour.c_str(), alpha.c_str(), mipmap);
             }},
        };
    }
};

TEST_F(TextureLoaderTest, UploadBeyondTheSizeLimitFailsAndKeepsWhatTheObjectHeld)
{
    const int wide = WidthBeyondTheLimit();
    if (wide == 0)
        GTEST_SKIP() << "a TGA file cannot be wider than the limit";
    const std::vector<CLoader> refused = Loaders(wide, 1);
    const std::vector<CLoader> small = Loaders(4, 2);
    for (size_t i = 0; i < refused.size(); ++i) {
        const CLoader& loader = refused[i];
        CGL_Texture fresh;
        // Values no load would set, so any write on failure shows.
        fresh.mWidth = 7;
        fresh.mHeight = 8;
        fresh.mBits = 9;
        const int before = LiveTextureCount();
        EXPECT_FALSE(loader.load(fresh, false)) << loader.what;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "left for a later caller: " << loader.what;
        EXPECT_EQ(LiveTextureCount(), before) << "the refused texture is deleted: " << loader.what;
        EXPECT_EQ(fresh.mHandle, 0u) << loader.what;
        EXPECT_EQ(fresh.mWidth, 7) << loader.what;
        EXPECT_EQ(fresh.mHeight, 8) << loader.what;
        EXPECT_EQ(fresh.mBits, 9) << loader.what;

        CGL_Texture holding;
        // The same loader at 4 x 2, so the object holds a texture before the refused load.
        ASSERT_TRUE(small[i].load(holding, false)) << loader.what;
        const GLuint held = holding.mHandle;
        EXPECT_FALSE(loader.load(holding, false)) << loader.what;
        EXPECT_EQ(holding.mHandle, held) << "a failed load leaves the object as it was: " << loader.what;
        EXPECT_TRUE(glIsTexture(held)) << loader.what;
        EXPECT_EQ(holding.mWidth, 4) << loader.what;
        EXPECT_EQ(holding.mHeight, 2) << loader.what;
        // 24 for the colour-only loaders, 32 for those joined with alpha.
        EXPECT_EQ(holding.mBits, loader.bits) << loader.what;
    }
}

// GLU fits an image that is too large into the largest size OpenGL takes.
TEST_F(TextureLoaderTest, MipmapsOfAnImageBeyondTheSizeLimitAreScaledDown)
{
    const int wide = WidthBeyondTheLimit();
    if (wide == 0)
        GTEST_SKIP() << "a TGA file cannot be wider than the limit";
    for (const CLoader& loader : Loaders(wide, 1)) {
        CGL_Texture texture;
        // With mipmaps the load succeeds, as GLU scales the image down to fit the limit.
        ASSERT_TRUE(loader.load(texture, true)) << loader.what;
        EXPECT_EQ(texture.mWidth, wide) << loader.what;
        EXPECT_EQ(texture.mBits, loader.bits) << loader.what;
        // Level 0 is narrower than the image, so the scaling happened.
        const GLint width = TexLevel(loader.target, GL_TEXTURE_WIDTH);
        EXPECT_GT(width, 0) << loader.what;
        EXPECT_LT(width, wide) << loader.what;
    }
}

// GLU refuses an image without columns by its result alone; OpenGL takes it as level 0.
TEST_F(TextureLoaderTest, MipmapsRefusedByGluFailTheLoad)
{
    // Zero columns with one row.
    for (const CLoader& loader : Loaders(0, 1)) {
        CGL_Texture texture;
        const int before = LiveTextureCount();
        EXPECT_FALSE(loader.load(texture, true)) << loader.what;
        EXPECT_EQ(texture.mHandle, 0u) << loader.what;
        EXPECT_EQ(LiveTextureCount(), before) << loader.what;
        // The same image loads without mipmaps, since OpenGL takes it as level 0.
        EXPECT_TRUE(loader.load(texture, false)) << loader.what;
        EXPECT_NE(texture.mHandle, 0u) << loader.what;
    }
}

TEST_F(TextureLoaderTest, ErrorPendingBeforeALoadDoesNotFailIt)
{
    for (const CLoader& loader : Loaders(4, 2)) {
        for (bool mipmap : {false, true}) {
            // Set anew each time, since every successful load sets its own alignment; 3 is not
            // allowed, so an error is pending.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 3);
            CGL_Texture texture;
            EXPECT_TRUE(loader.load(texture, mipmap)) << loader.what << " " << mipmap;
            EXPECT_NE(texture.mHandle, 0u) << loader.what << " " << mipmap;
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << loader.what << " " << mipmap;
        }
    }
}

// The environment mode is state of the context, not of the texture: each load sets it.
TEST_F(TextureLoaderTest, EveryLoadSetsTheModulateEnvironment)
{
    for (const CLoader& loader : Loaders(4, 2)) {
        for (bool mipmap : {false, true}) {
            // Set anew each time, since every successful load sets the mode back to GL_MODULATE.
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            CGL_Texture texture;
            ASSERT_TRUE(loader.load(texture, mipmap)) << loader.what << " " << mipmap;
            GLint mode = 0;
            glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
            EXPECT_EQ(mode, GL_MODULATE) << loader.what << " " << mipmap;
        }
    }
}

} // namespace
