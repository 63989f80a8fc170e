#include "CGL_TextureList.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <utility>

CTextureElem::CTextureElem(CTextureElem&& other) noexcept
    : CGL_Texture(other)
    , mFileName(std::move(other.mFileName))
{
    other.mHandle = 0;
}

bool CTextureElem::operator<(const CTextureElem& other) const
{
    const size_t common = std::min(mFileName.size(), other.mFileName.size());
    // memcmp compares as unsigned char, so bytes of 0x80 and above sort last.
    const int order = std::memcmp(mFileName.data(), other.mFileName.data(), common);
    if (order != 0)
        return order < 0;
    return mFileName.size() < other.mFileName.size();
}

CGL_Texture* CGL_TextureList::SearchTexture(const char* name)
{
    CTextureElem key;
    key.mFileName = name;
    auto found = mTextures.find(key);
    if (found == mTextures.end())
        return nullptr;
    std::cout << "Texture found!" << std::endl;
    // Set elements are const only to protect the order; the texture part holds no
    // part of the key, so handing it out writable cannot disturb the set.
    return const_cast<CTextureElem*>(&*found);
}

GLuint CGL_TextureList::NewTexture(const char* name)
{
    if (CGL_Texture* listed = SearchTexture(name))
        return listed->mHandle;
    CTextureElem element;
    if (!element.LoadTextureTga(name, false, false)) {
        std::cout << "***** CGL_TextureList::NewTexture file not found:" << name << std::endl;
        return 0;
    }
    std::cout << "Texture loaded file=" << name << std::endl;
    std::cout << "  w=" << element.mWidth << " h=" << element.mHeight << std::endl;
    std::cout << "  handle=" << element.mHandle << std::endl;
    element.mFileName = name;
    const GLuint handle = element.mHandle;
    // The move leaves the local element without a texture, so only the listed one deletes it.
    mTextures.insert(std::move(element));
    return handle;
}
