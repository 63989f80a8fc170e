// qmv model files of any content, opened and loaded from a file. After every
// load each stored chunk must only name vertices and a material that it has.

#include "CGL_3DObject.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

static std::string sInputPath;

static void sRemoveInput()
{
    std::remove(sInputPath.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Texture names in the inputs are looked up in an empty working directory, so
    // they find no file and no texture upload is tried: there is no OpenGL context.
    static char directory[] = "/tmp/qmv-fuzz-model-XXXXXX";
    if (!mkdtemp(directory) || chdir(directory) != 0)
        std::abort();
    sInputPath = std::string(directory) + "/.input";
    std::atexit(sRemoveInput);
    // The loader's damage reports would flood the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(sInputPath.c_str(), "wb");
    if (!file)
        std::abort();
    if (size && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);

    CGL_3DObject model;
    if (!model.OpenFile3D(sInputPath.c_str(), 0))
        std::abort();
    model.Load();
    for (const C3DArrayData& chunk : model.mChunks) {
        if (chunk.vertexCount < 0 || chunk.indexCount < 0)
            std::abort();
        if (chunk.material >= model.mHeader.materialCount)
            std::abort();
        if ((chunk.texCoords != nullptr) != ((chunk.flags & 4) != 0))
            std::abort();
        for (int i = 0; i < chunk.indexCount; ++i) {
            if (chunk.indices[i] >= chunk.vertexCount)
                std::abort();
        }
    }
    return 0;
}
