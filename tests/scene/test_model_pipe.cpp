// Loading qmv models through named pipes, which cannot be measured: the whole
// model arrives, and counts that lie cost little memory. A program of its own,
// since it counts every allocation through operator new.

#include "CGL_3DObject.h"
#include "TestFiles.h"
#include "test_model_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The largest single request to operator new, of any form, since the last reset:
// a count that lies must not make the loader allocate what it asks for.
static std::atomic<size_t> sLargestAllocation{0};

static void* sAllocate(size_t size)
{
    size_t seen = sLargestAllocation.load();
    while (size > seen && !sLargestAllocation.compare_exchange_weak(seen, size)) {
    }
    return std::malloc(size ? size : 1);
}

static void* sAllocateOrThrow(size_t size)
{
    void* block = sAllocate(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new(size_t size)
{
    return sAllocateOrThrow(size);
}

void* operator new[](size_t size)
{
    return sAllocateOrThrow(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return sAllocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return sAllocate(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

namespace {

std::vector<CTestMaterial> TwoColours()
{
    return {TestColour(1, 0, 0), TestColour(0, 1, 0)};
}

// Writes bytes into a named pipe from a thread of its own, as a program at the
// other end would, and stops when the reader goes away.
class CFifoWriter
{
public:
    CFifoWriter(const std::string& path, std::vector<unsigned char> bytes) : mPath(path), mBytes(std::move(bytes))
    {
        std::signal(SIGPIPE, SIG_IGN);
        if (mkfifo(mPath.c_str(), 0600) != 0)
            ADD_FAILURE() << "mkfifo " << mPath << ": " << std::strerror(errno);
        mThread = std::thread([this] {
            WriteWholeFile(mPath, mBytes);
            mDone = true;
        });
    }

    ~CFifoWriter()
    {
        // Whatever the reader left, whether the writer still waits to open the
        // pipe or waits in a full one: a reader of our own takes it all.
        const int reader = open(mPath.c_str(), O_RDONLY | O_NONBLOCK);
        char scrap[4096];
        while (!mDone) {
            if (reader < 0 || read(reader, scrap, sizeof scrap) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (reader >= 0)
            close(reader);
        mThread.join();
    }

    CFifoWriter(const CFifoWriter&) = delete;
    CFifoWriter& operator=(const CFifoWriter&) = delete;

private:
    std::string mPath;
    std::vector<unsigned char> mBytes;
    std::atomic<bool> mDone{false};
    std::thread mThread;
};

// Far more than a pipe holds at once, with arrays of more than a megabyte.
const int kBigVertices = 100000;

std::vector<unsigned char> BigModel()
{
    CTestChunk big;
    big.flags = 7;
    for (int i = 0; i < kBigVertices; ++i) {
        const float f = static_cast<float>(i);
        big.positions.push_back({f, -f, 0.5f * f});
        big.normals.push_back({0, 0, 1});
        big.texCoords.push_back(f);
        big.texCoords.push_back(-0.25f * f);
    }
    big.indices = {0, 1, 65535};
    return TestModel({TestColour(1, 0, 0)}, {big, TestSquare(1, 0)});
}

TEST(ModelFileStream, NamedPipeDeliversTheWholeModel)
{
    CTempDir dir;
    const std::string path = dir.Path("model.pipe");
    CFifoWriter writer(path, BigModel());
    CGL_3DObject model;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(model.OpenFile3D(path.c_str(), 0));
    model.Load();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_EQ(model.mChunks.size(), 2u);
    const C3DArrayData& big = model.mChunks[0];
    ASSERT_EQ(big.vertexCount, kBigVertices);
    ASSERT_NE(big.texCoords, nullptr);
    int wrong = 0;
    for (int i = 0; i < kBigVertices; ++i) {
        const float f = static_cast<float>(i);
        wrong += big.vertices[i].x != f || big.vertices[i].y != -f || big.vertices[i].z != 0.5f * f;
        wrong += big.normals[i].z != 1.0f;
        wrong += big.texCoords[2 * i] != f || big.texCoords[2 * i + 1] != -0.25f * f;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(big.indices[2], 65535);
    EXPECT_EQ(model.mChunks[1].vertices[2].x, 1.0f);
    EXPECT_EQ(model.mBox[1], kBigVertices - 1.0f);
    EXPECT_EQ(model.mBox[2], 1.0f - kBigVertices);
}

struct CLyingPipeCase
{
    const char* name;
    std::function<std::vector<unsigned char>()> bytes;
};

// The counts ask for 1.8 GB of materials, 240 MB of positions and 1.2 GB of
// indices; the pipe carries a few hundred bytes.
const CLyingPipeCase kLyingPipeCases[] = {
    {"material count", [] { return TestModel(TwoColours(), {}, 0, 30000000); }},
    {"vertex count",
     [] {
         CTestChunk chunk = TestSquare(1, 0);
         chunk.vertexCount = 20000000;
         return TestModel(TwoColours(), {chunk}, 1, 2);
     }},
    {"index count",
     [] {
         CTestChunk chunk = TestSquare(1, 0);
         chunk.indexCount = 600000000;
         return TestModel(TwoColours(), {chunk}, 1, 2);
     }},
};

TEST(ModelFileStream, NamedPipeWithACountThatLiesCostsLittleMemory)
{
    for (const CLyingPipeCase& c : kLyingPipeCases) {
        CTempDir dir;
        const std::string path = dir.Path("lies.pipe");
        CFifoWriter writer(path, c.bytes());
        CGL_3DObject model;
        testing::internal::CaptureStdout();
        sLargestAllocation = 0;
        ASSERT_TRUE(model.OpenFile3D(path.c_str(), 0)) << c.name;
        model.Load();
        const size_t largest = sLargestAllocation;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_LT(largest, 16u << 20) << c.name;
        EXPECT_TRUE(model.mChunks.empty()) << c.name;
        EXPECT_NE(out.find("***** Damaged qmv model " + path + ": "), std::string::npos) << c.name << ": " << out;
    }
}

} // namespace
