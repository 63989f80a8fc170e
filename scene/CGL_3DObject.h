#ifndef CGL_3DOBJECT_H
#define CGL_3DOBJECT_H

#include "../common/CVector3.h"
#include "../imagelib/CFileIOMem.h"

#include <GL/gl.h>

#include <string>
#include <vector>

// The qmv file header, 20 bytes, little-endian.
struct C3DFileHeader
{
    char magic[4];
    int headerSize;
    int chunkCount;
    int materialCount;
    int reserved;
};

// A material record, 60 bytes, followed in the file by nameLength name bytes.
struct C3DChunkMaterial
{
    void SwapBigEndian();

    char tag[4];
    int size;
    int reserved;
    float color[3];
    float color2[3];
    float color3[3];
    float param;
    float transparency;
    int nameLength;
};

// A chunk header, 24 bytes, followed in the file by the chunk's arrays.
struct C3DChunkVertex
{
    void SwapBigEndian();

    char tag[4];
    int size;
    int flags;
    int material;
    int indexCount;
    int vertexCount;
};

static_assert(sizeof(C3DFileHeader) == 20, "the qmv header is 20 bytes");
static_assert(sizeof(C3DChunkMaterial) == 60, "a qmv material record is 60 bytes");
static_assert(sizeof(C3DChunkVertex) == 24, "a qmv chunk header is 24 bytes");

// One loaded chunk, its arrays laid out as OpenGL client arrays with stride 0.
struct C3DArrayData
{
    CVector3<float>* vertices;
    CVector3<float>* normals;
    float* texCoords;
    unsigned short* indices;
    int material;
    int flags;
    int indexCount;
    int vertexCount;
    float color[4];
};

// A model of the qmv format, read from a file or a memory image and drawn with
// client arrays or a display list in the current OpenGL context.
class CGL_3DObject
{
public:
    CGL_3DObject();
    ~CGL_3DObject();
    CGL_3DObject(const CGL_3DObject&) = delete;
    CGL_3DObject& operator=(const CGL_3DObject&) = delete;

    // Mode 0: name is a file path. Mode 1: name is a complete qmv image in memory.
    bool OpenFile3D(const char* name, int mode);
    void Load();
    void MakeMaterial(float* out, float* rgb, float t);
    void InitMinMax();
    void CheckMinMax(CVector3<float>* v);

    void DrawArray();
    void Init();
    void Draw();
    int MakeObject();
    virtual void DrawBoundingBox();
    virtual const char* GetName();
    virtual void Resize(int size);
    void SetEmission(float r, float g, float b, float a);

    std::vector<C3DArrayData> mChunks;
    const char* mName;
    C3DChunkMaterial* mMaterials;
    int* mTextureIds;
    CFileIOMem mFile;
    C3DFileHeader mHeader;
    float mEmission[4];
    int mArrayMask;
    int mObjectId;
    int mFlags;
    GLuint mDisplayList;
    float mLoadScale;
    float mBox[6];

private:
    // Frees the chunk arrays and the tables of a model held before.
    void Release();
    // Bytes the open stream can still deliver, measured through that stream and
    // never through the name, which may be gone by now; without bound for a
    // memory image, whose size its owner vouches for.
    long long RemainingBytes();
    // One read of exactly count bytes that the stream still holds.
    bool ReadExact(void* buffer, long long count, long long& remaining);
    // A new array of count elements filled from the stream.
    template <class T>
    bool ReadArray(T*& array, long long count, long long& remaining);
    // Reads the material table and resolves its texture names; null, or why it was refused.
    const char* ReadMaterials(long long& remaining);
    // One material record and its texture name: the texture list's name for it, or -1.
    const char* ReadMaterial(C3DChunkMaterial& material, int& textureId, long long& remaining);
    // Reads and checks the next chunk into new arrays; null, or why it was refused.
    const char* ReadChunk(C3DArrayData& chunk, long long& remaining);
    void ReportDamage(const char* why);
    bool IsTextured(int material) const;
    void ScaleAndBound(C3DArrayData& chunk);

    // What a damage report calls the model: the caller may free the path it gave
    // to OpenFile3D as soon as that returns, and Load reports later.
    std::string mReportName;
};

#endif
