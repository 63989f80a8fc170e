#include "CGL_Texture.h"

#include "CGraflibJpeg.h"
#include "CGraflibTga.h"

#include <GL/glu.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

// Frees what a reader left in an image; the image classes themselves free nothing.
static void sFreeImage(CGraflib& image)
{
    delete[] image.data;
    delete[] image.palette;
    image.data = nullptr;
    image.palette = nullptr;
}

// The swap, the grey step, the alpha merge and the RGB upload all walk 3 bytes
// per pixel: an 8- or 16-bit image would be read past its buffer.
static bool sIsRgbImage(const CGraflib& image)
{
    return image.data && image.bits == 24 && image.width >= 0 && image.height >= 0;
}

// False when GLU refused the mipmaps (no pixels, no memory); GLU fits an image larger
// than OpenGL takes into the largest size it takes. What OpenGL itself refuses shows
// only in its error flags, which sEndTexture reads.
static bool sUpload2D(int components, GLenum format, int width, int height, const unsigned char* pixels,
                      bool mipmap)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (mipmap)
        return gluBuild2DMipmaps(GL_TEXTURE_2D, components, width, height, format, GL_UNSIGNED_BYTE, pixels) == 0;
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    return true;
}

static bool sUpload1D(int width, const unsigned char* pixels, bool mipmap)
{
    if (mipmap) {
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        return gluBuild1DMipmaps(GL_TEXTURE_1D, 4, width, GL_RGBA, GL_UNSIGNED_BYTE, pixels) == 0;
    }
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, width, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return true;
}

// Reads and clears every error flag; true when one was set. Bounded, because a lost
// context may report an error on every call.
static bool sTakeErrors()
{
    const int kMostFlags = 16;
    bool any = false;
    for (int i = 0; i < kMostFlags && glGetError() != GL_NO_ERROR; ++i)
        any = true;
    return any;
}

// A new texture name, bound to target, with the texture environment the system draws with.
// Errors left by earlier calls are cleared first, so that sEndTexture sees only ours.
static void sBeginTexture(GLenum target, GLuint* handle)
{
    sTakeErrors();
    glGenTextures(1, handle);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(target, *handle);
}

// True when OpenGL took the texture; otherwise deletes it, since a texture without
// its level 0 would draw nothing, and sets *handle to 0.
static bool sEndTexture(GLuint* handle, bool uploaded)
{
    const bool clean = !sTakeErrors();
    if (clean && uploaded)
        return true;
    glDeleteTextures(1, handle);
    *handle = 0;
    return false;
}

// Makes the tile textures into handles, row after row; on a failure deletes those it
// made and returns false.
static bool sMakeTiles(const CGraflib& image, int nx, int ny, GLuint* handles)
{
    const int tileWidth = image.width / nx;
    const int tileHeight = image.height / ny;
    const size_t tileRow = static_cast<size_t>(tileWidth) * 3;
    const size_t imageRow = static_cast<size_t>(image.width) * 3;
    std::unique_ptr<unsigned char[]> tile(new unsigned char[tileRow * tileHeight]);
    for (int ty = 0; ty < ny; ++ty) {
        for (int tx = 0; tx < nx; ++tx) {
            const unsigned char* source = image.data + static_cast<size_t>(ty) * tileHeight * imageRow + tx * tileRow;
            for (int row = 0; row < tileHeight; ++row)
                std::memcpy(tile.get() + row * tileRow, source + row * imageRow, tileRow);
            const size_t made = static_cast<size_t>(ty) * nx + tx;
            sBeginTexture(GL_TEXTURE_2D, &handles[made]);
            const bool uploaded = sUpload2D(3, GL_RGB, tileWidth, tileHeight, tile.get(), false);
            if (!sEndTexture(&handles[made], uploaded)) {
                for (size_t i = 0; i < made; ++i)
                    glDeleteTextures(1, &handles[i]);
                return false;
            }
        }
    }
    return true;
}

// Ends the process: a 1D texture cannot be made without both of its images.
[[noreturn]] static void sExitMissingImage(const char* message, const char* name, CGraflib& colour,
                                           CGraflib& alpha)
{
    std::cout << message << name << std::endl;
    sFreeImage(colour);
    sFreeImage(alpha);
    std::exit(1);
}

CGL_Texture::CGL_Texture()
    : mHandle(0)
    , mWidth(0)
    , mHeight(0)
    , mBits(0)
{
}

CGL_Texture::~CGL_Texture()
{
    DeleteTexture();
}

void CGL_Texture::DeleteTexture()
{
    if (mHandle == 0)
        return;
    glDeleteTextures(1, &mHandle);
    mHandle = 0;
}

bool CGL_Texture::LoadTextureTga(const char* file, bool mipmap, bool grey)
{
    CGraflibTga image;
    image.Read(file, nullptr);
    return LoadRgb(image, mipmap, grey);
}

bool CGL_Texture::LoadTextureTgaMem(const char* block, unsigned int length, bool mipmap, bool grey)
{
    CGraflibTga image;
    image.ReadMem(block, length);
    return LoadRgb(image, mipmap, grey);
}

bool CGL_Texture::LoadRgb(CGraflib& image, bool mipmap, bool grey)
{
    if (!sIsRgbImage(image)) {
        sFreeImage(image);
        return false;
    }
    image.SwapRedBlue();
    if (grey)
        image.GreyScale24bit();
    const bool loaded = Upload(GL_TEXTURE_2D, 3, image, mipmap);
    sFreeImage(image);
    return loaded;
}

// A failed upload leaves the object as every other failed load does: the texture held
// before, if any, stays held, and the sizes stay those of its image.
bool CGL_Texture::Upload(GLenum target, int components, const CGraflib& image, bool mipmap)
{
    GLuint handle = 0;
    sBeginTexture(target, &handle);
    const GLenum format = components == 4 ? GL_RGBA : GL_RGB;
    const bool uploaded = target == GL_TEXTURE_1D
                              ? sUpload1D(image.width, image.data, mipmap)
                              : sUpload2D(components, format, image.width, image.height, image.data, mipmap);
    if (!sEndTexture(&handle, uploaded))
        return false;
    mHandle = handle;
    mWidth = image.width;
    mHeight = image.height;
    mBits = components * 8;
    return true;
}

bool CGL_Texture::LoadTextureTga2D(const char* colourFile, const char* alphaFile, bool mipmap, bool grey)
{
    CGraflibTga colour;
    colour.Read(colourFile, nullptr);
    if (sIsRgbImage(colour)) {
        colour.SwapRedBlue();
        if (grey)
            colour.GreyScale24bit();
    }
    CGraflibTga alpha;
    alpha.Read(alphaFile, nullptr);
    const bool merged = sIsRgbImage(colour) && alpha.data && colour.InterleaveAlpha(&alpha);
    const bool loaded = merged && Upload(GL_TEXTURE_2D, 4, colour, mipmap);
    sFreeImage(colour);
    sFreeImage(alpha);
    return loaded;
}

bool CGL_Texture::LoadTextureTga1D(const char* colourFile, const char* alphaFile, bool mipmap)
{
    CGraflibTga colour;
    colour.Read(colourFile, nullptr);
    if (sIsRgbImage(colour))
        colour.SwapRedBlue();
    CGraflibTga alpha;
    alpha.Read(alphaFile, nullptr);
    if (!colour.data)
        sExitMissingImage("***** cannot load TGA file:", colourFile, colour, alpha);
    if (!alpha.data)
        sExitMissingImage("***** cannot load TGA-Alpha file:", alphaFile, colour, alpha);
    // A refused merge leaves 3 bytes per pixel, which must not go up as RGBA.
    const bool merged = sIsRgbImage(colour) && colour.InterleaveAlpha(&alpha);
    const bool loaded = merged && Upload(GL_TEXTURE_1D, 4, colour, mipmap);
    sFreeImage(colour);
    sFreeImage(alpha);
    return loaded;
}

CGraflib* CGL_Texture::CreateGlib(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return nullptr;
    const bool tga = std::strcmp(dot, ".tga") == 0 || std::strcmp(dot, ".TGA") == 0;
    const bool jpg = std::strcmp(dot, ".jpg") == 0 || std::strcmp(dot, ".JPG") == 0;
    if (tga) {
        std::unique_ptr<CGraflib> image(new CGraflibTga);
        image->Read(name, nullptr);
        if (image->data)
            image->SwapRedBlue();
        return image.release();
    }
    if (jpg) {
        // Held so that the object is freed when Read throws on its way to our caller.
        std::unique_ptr<CGraflib> image(new CGraflibJpeg);
        image->Read(name, nullptr);
        return image.release();
    }
    return nullptr;
}

GLuint* CGL_Texture::CreateSplitTextures(const char* name, int nx, int ny, bool grey)
{
    if (nx < 1 || ny < 1)
        return nullptr;
    CGraflib* image = CreateGlib(name);
    if (!image)
        return nullptr;
    if (!sIsRgbImage(*image)) {
        sFreeImage(*image);
        delete image;
        return nullptr;
    }
    GLuint* handles = new GLuint[static_cast<size_t>(nx) * ny];
    if (grey)
        image->GreyScale24bit();
    const bool made = sMakeTiles(*image, nx, ny, handles);
    sFreeImage(*image);
    delete image;
    if (made)
        return handles;
    delete[] handles;
    return nullptr;
}
