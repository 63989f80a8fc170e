// qmv model files of any content, opened and loaded from a file and from a
// named pipe. After every load each stored chunk must only name vertices and a
// material that it has, and the pipe, whose length the loader cannot measure,
// must give the same chunks as the file.
//
// Signals: libFuzzer's handlers (the -timeout alarm above all) are installed
// without SA_RESTART, so a blocking call that one interrupts fails with EINTR.
// Each input first makes every installed handler restart the calls it
// interrupts: the open of the pipe, which blocks until the other side opens it,
// and the reads and writes through it then never fail with EINTR. The handlers
// themselves still run, so the timeout still fires.
//
// Each input runs in an empty working directory of its own, so that the texture
// names in it find no file and no texture upload is tried: there is no OpenGL
// context. Between inputs the working directory is libFuzzer's again, where its
// relative paths (corpus folders, the program that -fork, -jobs and -merge start
// again) lead. A crash inside an input is written to the empty directory unless
// -artifact_prefix names an absolute path.

#include "CGL_3DObject.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

static std::string sDirectory;
static std::string sInputPath;
static std::string sPipePath;
static int sStartDirectory = -1;

static void sRemoveInput()
{
    std::remove(sInputPath.c_str());
    std::remove(sPipePath.c_str());
    std::remove(sDirectory.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char directory[] = "/tmp/qmv-fuzz-model-XXXXXX";
    if (!mkdtemp(directory))
        std::abort();
    sStartDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sStartDirectory < 0)
        std::abort();
    sDirectory = directory;
    sInputPath = sDirectory + "/.input";
    sPipePath = sDirectory + "/.pipe";
    if (mkfifo(sPipePath.c_str(), 0600) != 0)
        std::abort();
    std::atexit(sRemoveInput);
    // The loader closes the pipe as soon as it finds damage; the writer then
    // gets an error instead of the signal.
    std::signal(SIGPIPE, SIG_IGN);
    // The loader's damage reports would flood the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    return 0;
}

// Per input, not once: a handler installed after the first input is covered too.
static void sRestartInterruptedCalls()
{
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action;
        if (sigaction(signal, nullptr, &action) != 0)
            continue;
        const bool handled = (action.sa_flags & SA_SIGINFO) != 0 ||
                             (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
        if (!handled || (action.sa_flags & SA_RESTART) != 0)
            continue;
        action.sa_flags |= SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

static void sCheckChunks(const CGL_3DObject& model)
{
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
}

static bool sSameBytes(const void* a, const void* b, size_t size)
{
    return size == 0 || std::memcmp(a, b, size) == 0;
}

static bool sSameChunk(const C3DArrayData& a, const C3DArrayData& b)
{
    if (a.material != b.material || a.flags != b.flags || a.indexCount != b.indexCount ||
        a.vertexCount != b.vertexCount || !sSameBytes(a.color, b.color, sizeof a.color))
        return false;
    const size_t vectors = static_cast<size_t>(a.vertexCount) * sizeof(CVector3<float>);
    if (!sSameBytes(a.vertices, b.vertices, vectors) || !sSameBytes(a.normals, b.normals, vectors))
        return false;
    if (a.texCoords && !sSameBytes(a.texCoords, b.texCoords, 2 * static_cast<size_t>(a.vertexCount) * sizeof(float)))
        return false;
    return sSameBytes(a.indices, b.indices, static_cast<size_t>(a.indexCount) * sizeof(unsigned short));
}

// True when every byte reached the file. Also the writer end of the pipe, as
// another program would hold it: there a short write is the reader giving up.
static bool sWriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

static void sLoadFromFileAndPipe(const uint8_t* data, size_t size)
{
    if (!sWriteInput(sInputPath, data, size))
        std::abort();

    CGL_3DObject model;
    if (!model.OpenFile3D(sInputPath.c_str(), 0))
        std::abort();
    model.Load();
    sCheckChunks(model);

    CGL_3DObject piped;
    std::thread writer([data, size] { sWriteInput(sPipePath, data, size); });
    if (!piped.OpenFile3D(sPipePath.c_str(), 0))
        std::abort();
    piped.Load();
    writer.join();
    sCheckChunks(piped);
    if (piped.mChunks.size() != model.mChunks.size())
        std::abort();
    for (size_t i = 0; i < model.mChunks.size(); ++i) {
        if (!sSameChunk(model.mChunks[i], piped.mChunks[i]))
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sRestartInterruptedCalls();
    if (chdir(sDirectory.c_str()) != 0)
        std::abort();
    sLoadFromFileAndPipe(data, size);
    if (fchdir(sStartDirectory) != 0)
        std::abort();
    return 0;
}
