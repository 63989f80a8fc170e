#include "CGL_3DObject.h"

#include "CGL_TextureList.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iostream>

// The one texture list of all models: a file named by several materials is loaded once.
// Built before the program's globals that hold models (the lowest priority of
// the system's), torn down after them.
static CGL_TextureList sTextureList __attribute__((init_priority(1000)));
// Successful opens of all models; gives each model its object id.
static int sNameCount = 0;

// Drawn for a chunk whose material index is negative: the file gives it no colour,
// so it gets OpenGL's own default diffuse colour, opaque.
static const float sNoMaterialColour[4] = {0.8f, 0.8f, 0.8f, 1.0f};

// The remaining bytes of a stream that cannot be measured, such as a pipe: only
// the reads themselves tell where it ends.
static const long long sUnmeasured = -1;
// From such a stream an array is taken in steps of at least this size, growing
// with what has arrived, so that a count that lies costs little memory.
static const long long sStepBytes = 1 << 20;

static bool sIsBigEndianHost()
{
    const unsigned short probe = 0x1234;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 0x12;
}

static void sReverse4(unsigned char* bytes, int count)
{
    for (int i = 0; i < count; ++i, bytes += 4) {
        std::swap(bytes[0], bytes[3]);
        std::swap(bytes[1], bytes[2]);
    }
}

// The file is little-endian; only a big-endian host converts.
static void SwapFloats(float* values, int count)
{
    if (count <= 0 || !sIsBigEndianHost())
        return;
    sReverse4(reinterpret_cast<unsigned char*>(values), count);
}

static void SwapWords(unsigned short* values, int count)
{
    if (count <= 0 || !sIsBigEndianHost())
        return;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
    for (int i = 0; i < count; ++i, bytes += 2)
        std::swap(bytes[0], bytes[1]);
}

// The numbers of a record start after its 4-byte tag and run to its end.
template <class T>
static void sSwapAfterTag(T* record, int words)
{
    if (!sIsBigEndianHost())
        return;
    sReverse4(reinterpret_cast<unsigned char*>(record) + offsetof(T, size), words);
}

void C3DChunkMaterial::SwapBigEndian()
{
    sSwapAfterTag(this, 14);
}

void C3DChunkVertex::SwapBigEndian()
{
    sSwapAfterTag(this, 5);
}

static void sSwapHeader(C3DFileHeader& header)
{
    if (!sIsBigEndianHost())
        return;
    sReverse4(reinterpret_cast<unsigned char*>(&header) + offsetof(C3DFileHeader, headerSize), 4);
}

static void sFreeArrays(C3DArrayData& chunk)
{
    delete[] chunk.vertices;
    delete[] chunk.normals;
    delete[] chunk.texCoords;
    delete[] chunk.indices;
    chunk.vertices = nullptr;
    chunk.normals = nullptr;
    chunk.texCoords = nullptr;
    chunk.indices = nullptr;
}

// Four running maxima, so that the loop is not one long chain of dependent steps.
static unsigned int sHighestIndex(const unsigned short* indices, int count)
{
    unsigned int h0 = 0;
    unsigned int h1 = 0;
    unsigned int h2 = 0;
    unsigned int h3 = 0;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        h0 = std::max<unsigned int>(h0, indices[i]);
        h1 = std::max<unsigned int>(h1, indices[i + 1]);
        h2 = std::max<unsigned int>(h2, indices[i + 2]);
        h3 = std::max<unsigned int>(h3, indices[i + 3]);
    }
    for (; i < count; ++i)
        h0 = std::max<unsigned int>(h0, indices[i]);
    return std::max(std::max(h0, h1), std::max(h2, h3));
}

// A draw with the texture-coordinate array on would read past a chunk that has
// none, so such a chunk is drawn with that array switched off.
static bool sTexCoordArrayOffFor(int arrayMask, const C3DArrayData& chunk)
{
    return (arrayMask & 4) && !chunk.texCoords;
}

// Bits 1, 2 and 4 of an array mask: vertices, normals, texture coordinates.
static void sSetArrays(int arrayMask, decltype(&glEnableClientState) set)
{
    static const GLenum kArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY};
    for (int bit = 0; bit < 3; ++bit) {
        if (arrayMask & (1 << bit))
            set(kArrays[bit]);
    }
}

static void sEnableArrays(int arrayMask)
{
    sSetArrays(arrayMask, glEnableClientState);
}

static void sDisableArrays(int arrayMask)
{
    sSetArrays(arrayMask, glDisableClientState);
}

static void sDrawChunkArrays(int arrayMask, const C3DArrayData& chunk)
{
    glVertexPointer(3, GL_FLOAT, 0, chunk.vertices);
    glNormalPointer(GL_FLOAT, 0, chunk.normals);
    if (chunk.texCoords)
        glTexCoordPointer(2, GL_FLOAT, 0, chunk.texCoords);
    const bool texCoordsOff = sTexCoordArrayOffFor(arrayMask, chunk);
    if (texCoordsOff)
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDrawElements(GL_TRIANGLES, chunk.indexCount, GL_UNSIGNED_SHORT, chunk.indices);
    if (texCoordsOff)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

CGL_3DObject::CGL_3DObject()
    : mName(nullptr)
    , mMaterials(nullptr)
    , mTextureIds(nullptr)
    , mHeader()
    , mEmission{0.0f, 0.0f, 0.0f, 1.0f}
    , mArrayMask(3)
    , mObjectId(0)
    , mFlags(0)
    , mDisplayList(0)
    , mLoadScale(1.0f)
    , mBox{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}
{
}

CGL_3DObject::~CGL_3DObject()
{
    Release();
}

void CGL_3DObject::Release()
{
    for (C3DArrayData& chunk : mChunks)
        sFreeArrays(chunk);
    mChunks.clear();
    delete[] mMaterials;
    delete[] mTextureIds;
    mMaterials = nullptr;
    mTextureIds = nullptr;
    mArrayMask = 3;
}

long long CGL_3DObject::RemainingBytes()
{
    if (mFile.mMemMode)
        return LLONG_MAX;
    std::fstream* stream = mFile.mStream;
    if (!stream)
        return 0;
    const std::streamoff position = stream->tellg();
    if (position < 0)
        return sUnmeasured;
    stream->seekg(0, std::ios_base::end);
    const std::streamoff end = stream->fail() ? -1 : static_cast<std::streamoff>(stream->tellg());
    stream->clear();
    stream->seekg(position, std::ios_base::beg);
    if (stream->fail())
        return 0;
    if (end < position)
        return sUnmeasured;
    return end - position;
}

bool CGL_3DObject::ReadExact(void* buffer, long long count, long long& remaining)
{
    if (count < 0 || count > INT_MAX)
        return false;
    if (remaining != sUnmeasured) {
        if (count > remaining)
            return false;
        remaining -= count;
    }
    return mFile.ReadBytes(buffer, static_cast<int>(count));
}

template <class T>
bool CGL_3DObject::ReadArray(T*& array, long long count, long long& remaining)
{
    const long long bytes = count * static_cast<long long>(sizeof(T));
    if (count < 0 || bytes > INT_MAX)
        return false;
    if (remaining != sUnmeasured || bytes <= sStepBytes) {
        array = new T[count];
        return ReadExact(array, bytes, remaining);
    }
    // The count may lie: the array is made only once all its bytes have come.
    std::vector<unsigned char> arrived;
    while (static_cast<long long>(arrived.size()) < bytes) {
        const long long have = static_cast<long long>(arrived.size());
        const long long step = std::min(bytes - have, std::max(sStepBytes, have));
        arrived.resize(static_cast<size_t>(have + step));
        if (!ReadExact(arrived.data() + have, step, remaining))
            return false;
    }
    array = new T[count];
    std::memcpy(array, arrived.data(), static_cast<size_t>(bytes));
    return true;
}

void CGL_3DObject::ReportDamage(const char* why)
{
    std::cout << "***** Damaged qmv model " << mReportName << ": " << why << std::endl;
}

// Room is only a bound where the stream could be measured.
static bool sHolds(long long remaining, long long bytes)
{
    return remaining == sUnmeasured || bytes <= remaining;
}

bool CGL_3DObject::OpenFile3D(const char* name, int mode)
{
    // No caller has another mode; refusing it keeps a closed stream from being read.
    if (mode != 0 && mode != 1)
        return false;
    // A memory open alone would keep the file of a model opened before.
    mFile.CFileIO::CloseFile();
    if (mode == 0) {
        if (!mFile.OpenFileRead(name, 4))
            return false;
        mFile.mMemMode = 0;
    } else {
        mFile.OpenMemRead(name);
    }
    // One model per object: a second open replaces the first instead of leaking it.
    Release();
    mName = name;
    mReportName = mode == 0 ? name : "image in memory";

    long long remaining = RemainingBytes();
    const char* damage = nullptr;
    if (!ReadExact(&mHeader, sizeof mHeader, remaining))
        damage = "the data ends inside the header";
    sSwapHeader(mHeader);
    if (!damage && (mHeader.chunkCount < 0 || mHeader.materialCount < 0))
        damage = "negative count in the header";
    if (!damage && (!sHolds(remaining, 60LL * mHeader.materialCount) || 60LL * mHeader.materialCount > INT_MAX))
        damage = "more materials than the data can hold";
    if (damage) {
        // Nothing of the model can be trusted: it is opened empty.
        mHeader = C3DFileHeader();
        mHeader.materialCount = 0;
        mHeader.chunkCount = 0;
    }
    mObjectId = 500000 + sNameCount;
    ++sNameCount;

    // After damage in the header the count is 0, and the tables come out empty.
    const char* tableDamage = ReadMaterials(remaining);
    damage = damage ? damage : tableDamage;
    if (damage) {
        // The chunks cannot be found behind a damaged table: the model keeps the
        // materials read so far and no chunk.
        ReportDamage(damage);
        mFile.CloseFile();
    }
    return true;
}

// The records are kept as they arrive, so that a count that lies costs no
// memory before the data runs out.
const char* CGL_3DObject::ReadMaterials(long long& remaining)
{
    std::vector<C3DChunkMaterial> materials;
    std::vector<int> textureIds;
    const char* damage = nullptr;
    for (int i = 0; i < mHeader.materialCount && !damage; ++i) {
        C3DChunkMaterial material;
        int textureId = -1;
        damage = ReadMaterial(material, textureId, remaining);
        if (!damage) {
            materials.push_back(material);
            textureIds.push_back(textureId);
        }
    }
    // A measured stream has had the header's count checked against its bytes,
    // and the tables keep that count, zero and without texture after damage. A
    // pipe bounds nothing: its tables end with the materials read whole.
    if (remaining == sUnmeasured)
        mHeader.materialCount = static_cast<int>(materials.size());
    const size_t count = static_cast<size_t>(mHeader.materialCount);
    mMaterials = new C3DChunkMaterial[count]();
    mTextureIds = new int[count];
    std::fill(mTextureIds, mTextureIds + count, -1);
    std::copy(materials.begin(), materials.end(), mMaterials);
    std::copy(textureIds.begin(), textureIds.end(), mTextureIds);
    return damage;
}

const char* CGL_3DObject::ReadMaterial(C3DChunkMaterial& material, int& textureId, long long& remaining)
{
    if (!ReadExact(&material, sizeof material, remaining))
        return "the data ends inside the material table";
    material.SwapBigEndian();
    const int length = material.nameLength;
    if (length == 0)
        return nullptr;
    if (length < 0 || length > 255)
        return "a texture name length outside 0 to 255";
    char name[256];
    if (!ReadExact(name, length, remaining))
        return "the data ends inside a texture name";
    name[length] = 0;
    textureId = static_cast<int>(sTextureList.NewTexture(name));
    mArrayMask |= 4;
    return nullptr;
}

const char* CGL_3DObject::ReadChunk(C3DArrayData& chunk, long long& remaining)
{
    chunk = C3DArrayData();
    C3DChunkVertex header;
    if (!ReadExact(&header, sizeof header, remaining))
        return "the data ends inside a chunk header";
    header.SwapBigEndian();
    const int vertexCount = header.vertexCount;
    const int indexCount = header.indexCount;
    const bool hasTexCoords = (header.flags & 4) != 0;
    if (vertexCount < 0 || indexCount < 0)
        return "negative count in a chunk";
    if (header.material >= mHeader.materialCount || (header.material >= 0 && !mMaterials))
        return "a material index outside the table";
    const long long arrayBytes = 24LL * vertexCount + (hasTexCoords ? 8LL * vertexCount : 0) + 2LL * indexCount;
    if (!sHolds(remaining, arrayBytes) || 12LL * vertexCount > INT_MAX || 2LL * indexCount > INT_MAX)
        return "a chunk larger than the data left";

    chunk.material = header.material;
    chunk.flags = header.flags;
    chunk.indexCount = indexCount;
    chunk.vertexCount = vertexCount;
    const bool complete = ReadArray(chunk.vertices, vertexCount, remaining) &&
                          ReadArray(chunk.normals, vertexCount, remaining) &&
                          (!hasTexCoords || ReadArray(chunk.texCoords, 2LL * vertexCount, remaining)) &&
                          ReadArray(chunk.indices, indexCount, remaining);
    if (!complete) {
        sFreeArrays(chunk);
        return "the data ends inside a chunk";
    }
    SwapFloats(reinterpret_cast<float*>(chunk.vertices), 3 * vertexCount);
    SwapFloats(reinterpret_cast<float*>(chunk.normals), 3 * vertexCount);
    if (hasTexCoords)
        SwapFloats(chunk.texCoords, 2 * vertexCount);
    SwapWords(chunk.indices, indexCount);

    // OpenGL would read any vertex an index names, so every index must lie in the chunk.
    if (indexCount > 0 && sHighestIndex(chunk.indices, indexCount) >= static_cast<unsigned int>(vertexCount)) {
        sFreeArrays(chunk);
        return "an index not below the chunk's vertex count";
    }
    return nullptr;
}

// CheckMinMax for every scaled position, with the box held in locals: written
// through the member array, every store to a position could alias the box, and
// the loop would reload it for each vertex. A factor of 1 changes no position.
void CGL_3DObject::ScaleAndBound(C3DArrayData& chunk)
{
    CVector3<float>* v = chunk.vertices;
    const int count = chunk.vertexCount;
    const float scale = mLoadScale;
    if (scale != 1.0f) {
        for (int i = 0; i < count; ++i)
            v[i] *= scale;
    }
    float box[6];
    std::copy(mBox, mBox + 6, box);
    for (int i = 0; i < count; ++i) {
        box[0] = box[0] > v[i].x ? v[i].x : box[0];
        box[1] = v[i].x > box[1] ? v[i].x : box[1];
        box[2] = box[2] > v[i].y ? v[i].y : box[2];
        box[3] = v[i].y > box[3] ? v[i].y : box[3];
        box[4] = box[4] > v[i].z ? v[i].z : box[4];
        box[5] = v[i].z > box[5] ? v[i].z : box[5];
    }
    std::copy(box, box + 6, mBox);
}

void CGL_3DObject::Load()
{
    if (!mFile.mOpenRead)
        return;
    InitMinMax();
    long long remaining = RemainingBytes();
    for (int i = 0; i < mHeader.chunkCount; ++i) {
        C3DArrayData chunk;
        if (const char* damage = ReadChunk(chunk, remaining)) {
            // The chunks read so far stay; nothing behind the damage is trusted.
            ReportDamage(damage);
            break;
        }
        if (chunk.material >= 0) {
            C3DChunkMaterial& material = mMaterials[chunk.material];
            MakeMaterial(chunk.color, material.color, material.transparency);
        } else {
            std::copy(sNoMaterialColour, sNoMaterialColour + 4, chunk.color);
        }
        ScaleAndBound(chunk);
        if (chunk.texCoords)
            mArrayMask |= 4;
        mChunks.push_back(chunk);
    }
    mFile.CloseFile();
}

void CGL_3DObject::MakeMaterial(float* out, float* rgb, float t)
{
    out[0] = rgb[0];
    out[1] = rgb[1];
    out[2] = rgb[2];
    // t is compared as a double, so the float nearest 0.99 (just above it) gives 1.
    if (t > 0 && t < 0.99)
        out[3] = static_cast<float>(1.0 - static_cast<double>(t) / 36.0);
    else
        out[3] = 1.0f;
}

void CGL_3DObject::InitMinMax()
{
    mBox[0] = mBox[2] = mBox[4] = FLT_MAX;
    mBox[1] = mBox[3] = mBox[5] = -FLT_MAX;
}

void CGL_3DObject::CheckMinMax(CVector3<float>* v)
{
    const float coordinates[3] = {v->x, v->y, v->z};
    for (int axis = 0; axis < 3; ++axis) {
        const float c = coordinates[axis];
        if (mBox[2 * axis] > c)
            mBox[2 * axis] = c;
        if (c > mBox[2 * axis + 1])
            mBox[2 * axis + 1] = c;
    }
}

bool CGL_3DObject::IsTextured(int material) const
{
    // The tables are gone after Init, and a negative index names no material.
    return material >= 0 && mTextureIds && material < mHeader.materialCount && mTextureIds[material] >= 0;
}

void CGL_3DObject::DrawArray()
{
    sEnableArrays(mArrayMask);
    glEnable(GL_BLEND);
    for (const C3DArrayData& chunk : mChunks) {
        const bool textured = IsTextured(chunk.material);
        if (textured) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mTextureIds[chunk.material]));
        }
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, chunk.color);
        sDrawChunkArrays(mArrayMask, chunk);
        if (textured)
            glDisable(GL_TEXTURE_2D);
    }
    sDisableArrays(mArrayMask);
}

void CGL_3DObject::Init()
{
    sEnableArrays(mArrayMask);
    mDisplayList = glGenLists(1);
    glNewList(mDisplayList, GL_COMPILE);
    MakeObject();
    glEndList();
    sDisableArrays(mArrayMask);
    mFlags |= 3;
}

void CGL_3DObject::Draw()
{
    if ((mFlags & 3) == 3)
        glCallList(mDisplayList);
}

int CGL_3DObject::MakeObject()
{
    if (!mFile.mOpenRead)
        return 0;
    InitMinMax();
    glEnable(GL_BLEND);
    long long remaining = RemainingBytes();
    for (int i = 0; i < mHeader.chunkCount; ++i) {
        C3DArrayData chunk;
        if (const char* damage = ReadChunk(chunk, remaining)) {
            ReportDamage(damage);
            break;
        }
        ScaleAndBound(chunk);
        const bool textured = IsTextured(chunk.material);
        if (textured) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(mTextureIds[chunk.material]));
        }
        float colour[4];
        std::copy(sNoMaterialColour, sNoMaterialColour + 4, colour);
        if (chunk.material >= 0) {
            const C3DChunkMaterial& material = mMaterials[chunk.material];
            const float t = material.transparency;
            std::copy(material.color, material.color + 3, colour);
            // Unlike the loading path, no upper bound: t of 36 or more gives alpha 0 or less.
            colour[3] = static_cast<float>(t > 0 ? t / -36.0 + 1.0 : 1.0);
        }
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
        sDrawChunkArrays(mArrayMask, chunk);
        if (textured)
            glDisable(GL_TEXTURE_2D);
        sFreeArrays(chunk);
    }
    delete[] mTextureIds;
    delete[] mMaterials;
    mTextureIds = nullptr;
    mMaterials = nullptr;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, black);
    glDisable(GL_BLEND);
    mFile.CloseFile();
    return 1;
}

void CGL_3DObject::DrawBoundingBox()
{
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float xs[2] = {mBox[0], mBox[1]};
    const float ys[2] = {mBox[2], mBox[3]};
    const float zs[2] = {mBox[4], mBox[5]};
    // c0..c3 go round the face at minZ, c4..c7 the same way round at maxZ.
    float corners[8][3];
    const int xi[4] = {0, 1, 1, 0};
    const int yi[4] = {0, 0, 1, 1};
    for (int c = 0; c < 8; ++c) {
        corners[c][0] = xs[xi[c % 4]];
        corners[c][1] = ys[yi[c % 4]];
        corners[c][2] = zs[c / 4];
    }
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
    for (int face = 0; face < 2; ++face) {
        glBegin(GL_LINE_STRIP);
        for (int c = 0; c < 5; ++c)
            glVertex3fv(corners[4 * face + c % 4]);
        glEnd();
    }
    glBegin(GL_LINES);
    for (int c = 0; c < 4; ++c) {
        glVertex3fv(corners[c]);
        glVertex3fv(corners[c + 4]);
    }
    glEnd();
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
}

const char* CGL_3DObject::GetName()
{
    return mName ? mName : "???";
}

void CGL_3DObject::Resize(int)
{
}

void CGL_3DObject::SetEmission(float r, float g, float b, float a)
{
    mFlags |= 0x20000;
    mEmission[0] = r;
    mEmission[1] = g;
    mEmission[2] = b;
    mEmission[3] = a;
}
