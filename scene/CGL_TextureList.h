#ifndef CGL_TEXTURELIST_H
#define CGL_TEXTURELIST_H

#include "CGL_Texture.h"

#include <set>
#include <string>

// A listed texture: the texture and the file name that is its key.
// Exactly one element owns a texture: an element can be moved (the source gives
// up its name) but not copied, so the list's copy is the only one that deletes it.
class CTextureElem : public CGL_Texture
{
public:
    CTextureElem() = default;
    CTextureElem(CTextureElem&& other) noexcept;
    CTextureElem(const CTextureElem&) = delete;
    CTextureElem& operator=(const CTextureElem&) = delete;
    CTextureElem& operator=(CTextureElem&&) = delete;

    // Byte-wise over unsigned bytes; a name that is a prefix of another is the lesser.
    bool operator<(const CTextureElem& other) const;

    std::string mFileName;
};

// The texture cache of the models: each file is loaded once, as a 2D texture,
// and its name is handed to every later request for the same file name.
class CGL_TextureList
{
public:
    CGL_TextureList() = default;
    CGL_TextureList(const CGL_TextureList&) = delete;
    CGL_TextureList& operator=(const CGL_TextureList&) = delete;

    CGL_Texture* SearchTexture(const char* name);
    GLuint NewTexture(const char* name);

    std::set<CTextureElem> mTextures;
};

#endif
