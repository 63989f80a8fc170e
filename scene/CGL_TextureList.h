#ifndef CGL_TEXTURELIST_H
#define CGL_TEXTURELIST_H

#include "CGL_Texture.h"

#include <set>
#include <string>

// A listed texture: the texture and the file name that is its key.
class CTextureElem : public CGL_Texture
{
public:
    // Byte-wise over unsigned bytes; a name that is a prefix of another is the lesser.
    bool operator<(const CTextureElem& other) const;

    std::string mFileName;
};

// The texture cache of the models: each file is loaded once, as a 2D texture,
// and its name is handed to every later request for the same file name.
class CGL_TextureList
{
public:
    CGL_Texture* SearchTexture(const char* name);
    GLuint NewTexture(const char* name);

    std::set<CTextureElem> mTextures;
};

#endif
