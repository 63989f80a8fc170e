/*
 * Builds synthetic TGA files and reads OpenGL state back for texture tests. MakePattern makes a
 * top-row-first RGB image, and Tga24 writes it raw or run-length in the row order the descriptor
 * asks for. TexImage reads the bound texture back, so a loader's result can be compared with the
 * source image. The GL helpers need a current context, and CCoutCapture redirects std::cout only
 * while it lives.
 */
#include "TextureFixtures.h"

#include <iostream>

// Rows with y % 4 == 3 change at every pixel and become raw packets. Other rows are constant over
// each 8-pixel stretch of x, so x 0..7 of row 0 are all (seed, seed, 255 - seed) and encode as one
// run packet.
CRgbImage MakePattern(int width, int height, int seed)
{
    CRgbImage image{width, height, Bytes(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
            if (y % 4 == 3) {
                p[0] = static_cast<unsigned char>(x * 31 + y * 17 + seed);
                p[1] = static_cast<unsigned char>(x * 7 + y * 3 + seed * 5);
                p[2] = static_cast<unsigned char>((x ^ y) + seed * 11);
            } else {
                p[0] = static_cast<unsigned char>((x / 8) * 40 + y + seed);
                p[1] = static_cast<unsigned char>(y * 2 + seed);
                p[2] = static_cast<unsigned char>(255 - (x / 8) * 20 - seed);
            }
        }
    }
    return image;
}

// Byte 2 is the image type, bytes 12-15 hold width and height little-endian (300 gives 0x2C,
// 0x01), byte 16 is bits per pixel and byte 17 the descriptor. All other bytes stay zero, so there
// is no ID field and no colour map.
static Bytes sHeader(int type, int width, int height, int bits, unsigned char descriptor)
{
    Bytes header(18, 0);
    header[2] = static_cast<unsigned char>(type);
    header[12] = static_cast<unsigned char>(width & 0xFF);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height & 0xFF);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = static_cast<unsigned char>(bits);
    header[17] = descriptor;
    return header;
}

// One row of 3-byte pixels as run-length packets of at most 128 pixels.
static void sEncodeRow(const unsigned char* row, int width, Bytes& out)
{
    auto same = [row](int a, int b) {
        return row[a * 3] == row[b * 3] && row[a * 3 + 1] == row[b * 3 + 1] && row[a * 3 + 2] == row[b * 3 + 2];
    };
    int x = 0;
    while (x < width) {
        int n = 1;
        // A pixel equal to its neighbour starts a run packet: header 0x80 | (n - 1), then the
        // pixel once. Otherwise a raw packet grows until a pixel begins an equal pair, and that
        // pair starts the next run. A A A B C D D gives 0x82 A, 0x01 B C, 0x81 D.
        if (x + 1 < width && same(x, x + 1)) {
            while (n < 128 && x + n < width && same(x, x + n))
                ++n;
            out.push_back(static_cast<unsigned char>(0x80 | (n - 1)));
            out.insert(out.end(), row + x * 3, row + x * 3 + 3);
        } else {
            while (n < 128 && x + n < width && !(x + n + 1 < width && same(x + n, x + n + 1)))
                ++n;
            out.push_back(static_cast<unsigned char>(n - 1));
            out.insert(out.end(), row + x * 3, row + (x + n) * 3);
        }
        x += n;
    }
}

Bytes Tga24(const CRgbImage& image, bool rle, unsigned char descriptor)
{
    Bytes file = sHeader(rle ? 10 : 2, image.width, image.height, 24, descriptor);
    // With neither 0x10 nor 0x20 set, rows go bottom first: for height 4, i = 0 writes image row
    // 3.
    const bool bottomFirst = (descriptor & 0x30) == 0;
    Bytes row(static_cast<size_t>(image.width) * 3);
    for (int i = 0; i < image.height; ++i) {
        const int y = bottomFirst ? image.height - 1 - i : i;
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.Pixel(x, y);
            // TGA stores each pixel as B, G, R, so the image's R and B are swapped here.
            row[x * 3] = p[2];
            row[x * 3 + 1] = p[1];
            row[x * 3 + 2] = p[0];
        }
        if (rle)
            sEncodeRow(row.data(), image.width, file);
        else
            file.insert(file.end(), row.begin(), row.end());
    }
    return file;
}

Bytes Tga8(int width, int height, const Bytes& values, bool colourMapped)
{
    Bytes file = sHeader(colourMapped ? 1 : 3, width, height, 8, 0x20);
    if (colourMapped) {
        // Colour map type 1, with 256 entries (bytes 5-6 little-endian: 0, 1) of 24 bits each.
        // Entry i is (i, i, i), so each index reads as that grey level.
        file[1] = 1;
        file[5] = 0;
        file[6] = 1;
        file[7] = 24;
        for (int i = 0; i < 256; ++i)
            file.insert(file.end(), 3, static_cast<unsigned char>(i));
    }
    file.insert(file.end(), values.begin(), values.end());
    return file;
}

Bytes Tga16(int width, int height)
{
    Bytes file = sHeader(2, width, height, 16, 0x20);
    for (int i = 0; i < width * height; ++i) {
        // For i = 20 the two bytes are 4 (260 truncated to 8 bits) and 101.
        file.push_back(static_cast<unsigned char>(i * 13));
        file.push_back(static_cast<unsigned char>(i * 5 + 1));
    }
    return file;
}

Bytes TexImage(GLenum target, GLenum format, int level)
{
    const int components = format == GL_RGBA ? 4 : 3;
    const GLint width = TexLevel(target, GL_TEXTURE_WIDTH, level);
    const GLint height = target == GL_TEXTURE_1D ? 1 : TexLevel(target, GL_TEXTURE_HEIGHT, level);
    Bytes texels(static_cast<size_t>(width) * height * components + 16, 0xEE);
    // Alignment 1 keeps rows tight: a 5-texel RGB row is 15 bytes, not padded to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, texels.data());
    // The spare bytes show a read-back that wrote past the texels.
    for (size_t i = texels.size() - 16; i < texels.size(); ++i) {
        if (texels[i] != 0xEE)
            return Bytes();
    }
    texels.resize(texels.size() - 16);
    return texels;
}

GLint TexLevel(GLenum target, GLenum name, int level)
{
    // The caller gets -1 if the query writes nothing.
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

GLint TexParam(GLenum target, GLenum name)
{
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

GLint GetInt(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

int LiveTextureCount()
{
    // Counts the names below the next free one and 256 above it: enough unless
    // more than 256 live textures lie above the first free name.
    GLuint next = 0;
    // Generating a name and deleting it at once finds the next free name without leaving a texture
    // behind.
    glGenTextures(1, &next);
    glDeleteTextures(1, &next);
    int count = 0;
    for (GLuint name = 1; name < next + 256; ++name) {
        if (glIsTexture(name))
            ++count;
    }
    return count;
}

// mText is declared before mSaved, so it is built before its buffer is swapped into std::cout.
CCoutCapture::CCoutCapture()
    : mSaved(std::cout.rdbuf(mText.rdbuf()))
{
}

CCoutCapture::~CCoutCapture()
{
    // The destructor body runs before mText is destroyed, so std::cout is back on its old buffer
    // before the captured one goes away.
    std::cout.rdbuf(mSaved);
}
