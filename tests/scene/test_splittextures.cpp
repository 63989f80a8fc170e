/*
 * Tests CGL_Texture::CreateSplitTextures and CreateGlib against a live OpenGL context. Each image
 * is written as a TGA fixture, or encoded to JPEG by the external cjpeg tool, then cut into a grid
 * of tiles. The size, parameters and texels of each tile are read back and compared with the
 * matching rectangle of the source image. A link-time wrapper around glTexImage2D records the
 * texture bound at every upload and can refuse a chosen one, so a test can check what a split
 * leaves behind when a later tile fails. Other tests fix which file names pick the TGA or JPEG
 * reader, and how unusable or unreadable files end.
 */
#include "CGL_Texture.h"
#include "CTextureTest.h"
#include "CGraflibJpeg.h"
#include "CGraflibTga.h"
#include "GLTestContext.h"
#include "TestFiles.h"
#include "TextureFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The tiles of a split all have one size, so no file can make only a later one
// fail: every glTexImage2D of this program comes here first (it is linked with
// --wrap=glTexImage2D), and the upload numbered sFailingUpload, counting from
// 1, is passed on with a width of -1, which the real OpenGL refuses with
// GL_INVALID_VALUE. Each upload's bound texture is noted in sUploadedTo.
extern "C" void __real_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                    GLint border, GLenum format, GLenum type, const void* pixels);

namespace {
// Zero refuses nothing: the wrapper compares after its push, so the count it sees is at least 1.
int sFailingUpload = 0;
// Only the refused-tile test clears and reads this; every other upload in the program just adds to
// it.
std::vector<GLuint> sUploadedTo;
} // namespace

// The binding is recorded before the call is passed on, so the refused upload is counted too; the
// refused-tile test relies on this when it expects exactly as many entries as the number of the
// refused upload.
extern "C" void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                    GLint border, GLenum format, GLenum type, const void* pixels)
{
    GLint bound = 0;
    // glTexImage2D names no texture, so the current 2D binding is the only way to learn which
    // texture the upload went to.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    sUploadedTo.push_back(static_cast<GLuint>(bound));
    // The nth upload sees a size of n here, so sFailingUpload = 1 refuses the first tile.
    if (static_cast<int>(sUploadedTo.size()) == sFailingUpload)
        width = -1;
    __real_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

namespace {

// Adds to CTextureTest a helper that makes JPEG fixtures with the cjpeg and djpeg tools.
class SplitTexturesTest : public CTextureTest
{
protected:
    // A JPEG of the image made by cjpeg, and the pixels djpeg decodes from it.
    std::string WriteJpeg(const std::string& name, const CRgbImage& image, bool grey, CRgbImage* decoded)
    {
        // A binary PPM, header then raw R G B rows, is the input handed to cjpeg.
        std::ostringstream ppm;
        ppm << "P6\n" << image.width << " " << image.height << "\n255\n";
        std::string text = ppm.str();
        Bytes bytes(text.begin(), text.end());
        bytes.insert(bytes.end(), image.rgb.begin(), image.rgb.end());
        const std::string source = Write("source.ppm", bytes);
        const std::string path = mDir.Path(name);
        // -grayscale makes a one-component JPEG, which the greyscale test expects to be refused.
        const std::string options = grey ? "-grayscale -quality 95" : "-quality 95";
        EXPECT_EQ(RunCommand("cjpeg " + options + " '" + source + "' > '" + path + "'"), 0);
        // JPEG is lossy, so tests compare tiles with djpeg's decoding of the file, not with the
        // source pattern.
        if (decoded) {
            const std::string back = mDir.Path("back.ppm");
            EXPECT_EQ(RunCommand("djpeg -pnm '" + path + "' > '" + back + "'"), 0);
            const Bytes file = ReadWholeFile(back);
            // Header: P6, width, height, 255, each ended by one blank.
            size_t pos = 0;
            // The four header fields each end in one blank byte: for "P6\n8 4\n255\n" the blanks
            // follow P6, 8, 4 and 255, and pos then stands on the first pixel byte.
            int fields = 0;
            while (pos < file.size() && fields < 4) {
                if (file[pos] == '\n' || file[pos] == ' ')
                    ++fields;
                ++pos;
            }
            // The size is taken from the source, not parsed; callers check that the pixel byte
            // count matches it.
            decoded->width = image.width;
            decoded->height = image.height;
            decoded->rgb.assign(file.begin() + pos, file.end());
        }
        return path;
    }
};

// The bytes of one tile of the image, top row first.
Bytes Tile(const CRgbImage& image, int x0, int y0, int w, int h)
{
    // Rows y0 to y0 + h - 1, w pixels each from column x0; tile 1,0 of a 100 x 64 image cut 3 x 2
    // starts at column 33.
    Bytes tile;
    for (int y = y0; y < y0 + h; ++y)
        tile.insert(tile.end(), image.Pixel(x0, y), image.Pixel(x0, y) + w * 3);
    return tile;
}

// count must be the number of tiles asked for; the handle array is freed with delete[] after its
// textures.
void DeleteTiles(GLuint* handles, int count)
{
    glDeleteTextures(count, handles);
    delete[] handles;
}

TEST_F(SplitTexturesTest, HundredBySixtyFourCutThreeByTwo)
{
    // 100 / 3 = 33 and 64 / 2 = 32 by integer division, so column 99 is in no tile.
    const CRgbImage image = MakePattern(100, 64, 6);
    const std::string path = Write("tiles.tga", Tga24(image, true, 0x00));
    // The owner's handle and width are preset so the test can show the split leaves them as they
    // were.
    CGL_Texture owner;
    owner.mHandle = 0;
    owner.mWidth = 7;
    // REPLACE is set first so that reading GL_MODULATE afterwards shows the split set the mode
    // itself.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    GLuint* handles = owner.CreateSplitTextures(path.c_str(), 3, 2, false);
    ASSERT_NE(handles, nullptr);
    EXPECT_EQ(owner.mHandle, 0u);
    EXPECT_EQ(owner.mWidth, 7);
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(handles[5])) << "the last tile stays bound";
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    for (int ty = 0; ty < 2; ++ty) {
        for (int tx = 0; tx < 3; ++tx) {
            // Handles come row by row: tile tx, ty is at ty * 3 + tx.
            const GLuint handle = handles[ty * 3 + tx];
            ASSERT_TRUE(glIsTexture(handle));
            glBindTexture(GL_TEXTURE_2D, handle);
            EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 33);
            EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 32);
            EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
            EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
            EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
            EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
            EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
            EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == Tile(image, tx * 33, ty * 32, 33, 32))
                << "tile " << tx << "," << ty;
        }
    }
    DeleteTiles(handles, 6);
}

// 11 x 8 cut 3 x 3 gives 3 x 2 tiles: columns 9 and 10 and rows 6 and 7 belong to no tile.
TEST_F(SplitTexturesTest, UnevenSplitLeavesOutTheLastColumnsAndRows)
{
    const int width = 11, height = 8, tileWidth = 3, tileHeight = 2;
    // A marker colour for pixels outside every tile; no in-tile pixel has blue other than 100, so
    // none matches it.
    const unsigned char leftOver[3] = {255, 0, 255};
    CRgbImage image{width, height, Bytes(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
            // With tiles of 3 x 2, the tiles cover columns 0 to 8 and rows 0 to 5.
            const bool inTile = x < 3 * tileWidth && y < 3 * tileHeight;
            p[0] = inTile ? static_cast<unsigned char>(x * 20) : leftOver[0];
            p[1] = inTile ? static_cast<unsigned char>(y * 30) : leftOver[1];
            p[2] = inTile ? 100 : leftOver[2];
        }
    }
    // Stored bottom row first, so the reader's flip decides which rows are the last.
    const std::string path = Write("uneven.tga", Tga24(image, false, 0x00));
    CGL_Texture owner;
    GLuint* handles = owner.CreateSplitTextures(path.c_str(), 3, 3, false);
    ASSERT_NE(handles, nullptr);
    for (int ty = 0; ty < 3; ++ty) {
        for (int tx = 0; tx < 3; ++tx) {
            glBindTexture(GL_TEXTURE_2D, handles[ty * 3 + tx]);
            EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), tileWidth);
            EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), tileHeight);
            const Bytes texels = TexImage(GL_TEXTURE_2D, GL_RGB);
            EXPECT_TRUE(texels == Tile(image, tx * tileWidth, ty * tileHeight, tileWidth, tileHeight))
                << "tile " << tx << "," << ty;
            // A marker texel would show a tile drawn from the left-over columns or from rows at
            // the wrong end after the flip.
            for (size_t i = 0; i + 2 < texels.size(); i += 3) {
                EXPECT_FALSE(texels[i] == leftOver[0] && texels[i + 1] == leftOver[1] && texels[i + 2] == leftOver[2])
                    << "a left-over pixel in tile " << tx << "," << ty;
            }
        }
    }
    DeleteTiles(handles, 9);
}

TEST_F(SplitTexturesTest, UploadErrorsAreTheSplitsOwn)
{
    const std::string good = Write("good.tga", Tga24(MakePattern(8, 4, 1), false, 0x20));
    CGL_Texture owner;
    // An unpack alignment of 3 is not allowed, so GL_INVALID_VALUE is pending before the split
    // begins.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 3);
    GLuint* handles = owner.CreateSplitTextures(good.c_str(), 2, 2, false);
    EXPECT_NE(handles, nullptr) << "an error from before the call is not the split's";
    // The test expects the split to have consumed the pending error rather than report it or leave
    // it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (handles)
        DeleteTiles(handles, 4);

    // One pixel wider than OpenGL takes; a TGA width field holds at most 0xFFFF.
    const int wide = GetInt(GL_MAX_TEXTURE_SIZE) + 1;
    if (wide > 0xFFFF)
        GTEST_SKIP() << "a TGA file cannot be wider than the limit";
    const std::string path = Write("wide.tga", Tga24(MakePattern(wide, 2, 1), false, 0x20));
    const int before = LiveTextureCount();
    // Cut 1 x 2, each tile is the full width and one row high, so OpenGL refuses every tile.
    handles = owner.CreateSplitTextures(path.c_str(), 1, 2, false);
    EXPECT_EQ(handles, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "left for a later caller";
    EXPECT_EQ(LiveTextureCount(), before) << "the tiles made are deleted";
    if (handles)
        DeleteTiles(handles, 2);
}

// A tile that OpenGL refuses after others were made: the split returns null,
// leaves no error behind, and no texture of it stays alive, the refused one
// and those made before it alike.
TEST_F(SplitTexturesTest, TileRefusedAfterOthersLeavesNoTextureOfTheSplit)
{
    const std::string path = Write("split.tga", Tga24(MakePattern(8, 4, 3), false, 0x20));
    // Each of the four uploads of a 2 x 2 split is refused in turn, from the first to the last.
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE("upload " + std::to_string(failing) + " of 4 refused");
        CGL_Texture owner;
        const int before = LiveTextureCount();
        sUploadedTo.clear();
        sFailingUpload = failing;
        GLuint* handles = owner.CreateSplitTextures(path.c_str(), 2, 2, false);
        // Reset at once so no later upload in the program is refused.
        sFailingUpload = 0;
        EXPECT_EQ(handles, nullptr);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(sUploadedTo.size(), static_cast<size_t>(failing)) << "the split stops at the refused tile";
        // Both the refused texture and every one made before it must be deleted.
        for (GLuint name : sUploadedTo)
            EXPECT_FALSE(glIsTexture(name)) << "texture " << name;
        EXPECT_EQ(LiveTextureCount(), before);
        if (handles)
            DeleteTiles(handles, 4);
    }
}

// Integer average, truncated: 10, 20 and 31 give 20 in all three bytes.
CRgbImage Greyed(CRgbImage image)
{
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        const int g = (image.rgb[i] + image.rgb[i + 1] + image.rgb[i + 2]) / 3;
        image.rgb[i] = image.rgb[i + 1] = image.rgb[i + 2] = static_cast<unsigned char>(g);
    }
    return image;
}

// Of a TGA and of a colour JPEG alike: the JPEG greyed from the pixels djpeg decodes.
TEST_F(SplitTexturesTest, GreyFlagMakesGreyTiles)
{
    const CRgbImage image = MakePattern(8, 4, 2);
    CRgbImage decoded;
    // The upper-case .JPG still picks the JPEG reader, as the extension test fixes.
    const std::string jpeg = WriteJpeg("grey.JPG", image, false, &decoded);
    ASSERT_EQ(decoded.rgb.size(), image.rgb.size());
    const struct
    {
        std::string path;
        CRgbImage grey;
    } cases[] = {
        {Write("grey.TGA", Tga24(image, false, 0x20)), Greyed(image)},
        {jpeg, Greyed(decoded)},
    };
    CGL_Texture owner;
    for (const auto& c : cases) {
        GLuint* handles = owner.CreateSplitTextures(c.path.c_str(), 2, 2, true);
        ASSERT_NE(handles, nullptr) << c.path;
        for (int i = 0; i < 4; ++i) {
            glBindTexture(GL_TEXTURE_2D, handles[i]);
            // An 8 x 4 image cut 2 x 2 gives 4 x 2 tiles: tile i is column i % 2, row i / 2, so
            // tile 3 starts at 4,2.
            EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == Tile(c.grey, (i % 2) * 4, (i / 2) * 2, 4, 2))
                << c.path << ", tile " << i;
        }
        DeleteTiles(handles, 4);
    }
}

TEST_F(SplitTexturesTest, NarrowImageGivesEmptyTiles)
{
    const std::string path = Write("narrow.tga", Tga24(MakePattern(2, 3, 0), false, 0x20));
    CGL_Texture owner;
    // 2 / 4 = 0, so every tile is zero pixels wide, yet a texture is still made for each.
    GLuint* handles = owner.CreateSplitTextures(path.c_str(), 4, 1, false);
    ASSERT_NE(handles, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(glIsTexture(handles[i])) << i;
        glBindTexture(GL_TEXTURE_2D, handles[i]);
        EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 0) << i;
    }
    DeleteTiles(handles, 4);
}

TEST_F(SplitTexturesTest, UnusableImagesGiveNullWithoutAnyOpenGLCall)
{
    const std::string grey = Write("grey.tga", Tga8(4, 4, Bytes(16, 50), false));
    const std::string mapped = Write("mapped.tga", Tga8(4, 4, Bytes(16, 50), true));
    const std::string deep = Write("deep.tga", Tga16(4, 4));
    // TGA bytes under a .bmp name and under no extension: only the name can make these fail.
    const std::string other = Write("image.bmp", Tga24(MakePattern(4, 4, 0), false, 0x20));
    const std::string dotless = Write("image", Tga24(MakePattern(4, 4, 0), false, 0x20));
    const std::string missing = mDir.Path("missing.tga");
    // A texture of the test's own is bound so that any bind by a failed call would show.
    GLuint bound = 0;
    glGenTextures(1, &bound);
    glBindTexture(GL_TEXTURE_2D, bound);
    CGL_Texture owner;
    for (const std::string& name : {grey, mapped, deep, other, dotless, missing})
        EXPECT_EQ(owner.CreateSplitTextures(name.c_str(), 2, 2, false), nullptr) << name;
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(bound));
    glDeleteTextures(1, &bound);
}

// Which reader CreateGlib should pick for a name, or none.
enum EKind
{
    kNone,
    kTga,
    kJpeg
};

// Every name gets a file of the type that it names (or a TGA when it names none),
// so a null result shows the name alone decided.
TEST_F(SplitTexturesTest, CreateGlibGoesByTheWholeExtension)
{
    // jpegFile gives each JPEG-like name real JPEG bytes, so a null result comes from the name
    // alone.
    struct
    {
        const char* name;
        EKind kind;
        bool jpegFile;
    } cases[] = {
        {"x.tga", kTga, false},        {"x.TGA", kTga, false},   {"x.jpg", kJpeg, true},
        {"x.JPG", kJpeg, true},        {"x.Tga", kNone, false},  {"x.Jpg", kNone, true},
        {"x.jpeg", kNone, true},       {"x.JPEG", kNone, true},  {"x.tga.bak", kNone, false},
        {"x.jpg ", kNone, true},       {"xtga", kNone, false},   {"maps.old/photo", kNone, false},
        {"a.b.tga", kTga, false},      {"x.", kNone, false},
    };
    const CRgbImage image = MakePattern(4, 2, 3);
    const Bytes tga = Tga24(image, false, 0x20);
    // The directory for the case whose only dot is in a directory name.
    std::filesystem::create_directories(mDir.Path("maps.old"));
    CGL_Texture owner;
    for (const auto& c : cases) {
        const std::string name = c.name;
        const std::string path = c.jpegFile ? WriteJpeg(name, image, false, nullptr) : Write(name, tga);
        // The unique_ptr frees the reader object only; its data and palette arrays are freed by
        // hand below.
        std::unique_ptr<CGraflib> read(owner.CreateGlib(path.c_str()));
        if (c.kind == kNone) {
            EXPECT_EQ(read, nullptr) << name;
            continue;
        }
        ASSERT_NE(read, nullptr) << name;
        EXPECT_EQ(dynamic_cast<CGraflibTga*>(read.get()) != nullptr, c.kind == kTga) << name;
        EXPECT_EQ(dynamic_cast<CGraflibJpeg*>(read.get()) != nullptr, c.kind == kJpeg) << name;
        EXPECT_EQ(read->width, 4) << name;
        EXPECT_EQ(read->height, 2) << name;
        EXPECT_EQ(read->bits, 24) << name;
        ASSERT_NE(read->data, nullptr) << name;
        if (c.kind == kTga) {
            // 4 x 2 pixels of 3 bytes are 24 bytes; TGA stores B G R, and the reader must return R
            // G B.
            EXPECT_TRUE(Bytes(read->data, read->data + 24) == image.rgb) << "TGA pixels arrive R G B: " << name;
        }
        // delete[] of a null pointer does nothing, so a reader with no palette is fine here.
        delete[] read->data;
        delete[] read->palette;
    }
}

TEST_F(SplitTexturesTest, MissingTgaGivesAnImageWithoutPixels)
{
    CGL_Texture owner;
    std::unique_ptr<CGraflib> read(owner.CreateGlib(mDir.Path("missing.tga").c_str()));
    // A missing TGA still yields a reader, with no pixels; a missing JPEG throws, as the last test
    // shows.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->data, nullptr);
}

TEST_F(SplitTexturesTest, JpegTilesHoldTheDecodedPixels)
{
    CRgbImage decoded;
    const std::string path = WriteJpeg("photo.jpg", MakePattern(20, 12, 4), false, &decoded);
    ASSERT_EQ(decoded.rgb.size(), 20u * 12 * 3);
    CGL_Texture owner;
    // 20 x 12 cut 2 x 3 gives tiles of 10 x 4.
    GLuint* handles = owner.CreateSplitTextures(path.c_str(), 2, 3, false);
    ASSERT_NE(handles, nullptr);
    for (int i = 0; i < 6; ++i) {
        glBindTexture(GL_TEXTURE_2D, handles[i]);
        EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 10);
        EXPECT_EQ(TexLevel(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 4);
        EXPECT_TRUE(TexImage(GL_TEXTURE_2D, GL_RGB) == Tile(decoded, (i % 2) * 10, (i / 2) * 4, 10, 4))
            << "JPEG pixels arrive R G B, unswapped: tile " << i;
    }
    DeleteTiles(handles, 6);
}

TEST_F(SplitTexturesTest, GreyscaleJpegIsRefused)
{
    const std::string path = WriteJpeg("grey.jpg", MakePattern(8, 8, 1), true, nullptr);
    CGL_Texture owner;
    std::unique_ptr<CGraflib> read(owner.CreateGlib(path.c_str()));
    ASSERT_NE(read, nullptr);
    // The grey JPEG reads as 8 bits; the split must refuse it even when asked for grey tiles.
    EXPECT_EQ(read->bits, 8);
    delete[] read->data;
    EXPECT_EQ(owner.CreateSplitTextures(path.c_str(), 2, 2, true), nullptr);
}

TEST_F(SplitTexturesTest, UnreadableJpegThrowsToTheCaller)
{
    // The upper-case .JPG picks the JPEG reader for a file that does not exist.
    const std::string path = mDir.Path("missing.JPG");
    CGL_Texture owner;
    // Both paths must throw a CGraflibException with code 1 that names the file.
    auto expectReadFailure = [&path](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const CGraflibException& e) {
            EXPECT_EQ(e.code, 1);
            EXPECT_EQ(e.fileName, path);
        }
    };
    // Should the split return an array after all, delete[] frees it before the failure is
    // recorded.
    expectReadFailure([&] { delete[] owner.CreateSplitTextures(path.c_str(), 1, 1, false); });
    expectReadFailure([&] { delete owner.CreateGlib(path.c_str()); });
}

} // namespace
