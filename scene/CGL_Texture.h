#ifndef CGL_TEXTURE_H
#define CGL_TEXTURE_H

#include <GL/gl.h>

class CGraflib;

// One OpenGL texture made from TGA (or, for tiles, JPEG) images. The object owns
// the texture named by mHandle; a copy copies the name, not the texture.
class CGL_Texture
{
public:
    CGL_Texture();
    ~CGL_Texture();

    bool LoadTextureTga(const char* file, bool mipmap, bool grey);
    bool LoadTextureTgaMem(const char* block, unsigned int length, bool mipmap, bool grey);
    bool LoadTextureTga2D(const char* colourFile, const char* alphaFile, bool mipmap, bool grey);
    bool LoadTextureTga1D(const char* colourFile, const char* alphaFile, bool mipmap);
    void DeleteTexture();

    // A new image of the class that the name's extension picks, read from the file, or null.
    CGraflib* CreateGlib(const char* name);
    // A new array of nx × ny texture names, one per tile, top row of tiles first, or null.
    GLuint* CreateSplitTextures(const char* name, int nx, int ny, bool grey);

    GLuint mHandle;
    int mWidth;
    int mHeight;
    int mBits;

private:
    // Swap, optional grey step and RGB upload of an image just read; frees its buffers.
    bool LoadRgb(CGraflib& image, bool mipmap, bool grey);
    // A new texture of the image's pixels (components 3: RGB, 4: RGBA) bound to target;
    // false, with this object unchanged, when OpenGL or GLU refused it.
    bool Upload(GLenum target, int components, const CGraflib& image, bool mipmap);
};

#endif
