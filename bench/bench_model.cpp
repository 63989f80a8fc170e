// Model loading and drawing with the built-in logo.
//   Loading: OpenFile3D in memory mode plus Load, against a reference that does
//   only the essential work (allocate the arrays, memcpy them out of the image,
//   take the bounds of the positions in one plain loop).
//   Drawing: DrawArray against the display list (Init once, Draw per pass) in a
//   512 x 512 freeglut window on the software renderer; run under Xvfb.
// Prints the ratios after the table (of the medians when run with
// --benchmark_repetitions).

#include "BenchGLWindow.h"
#include "CGL_3DObject.h"
#include "CRatioReporter.h"
#include "zir-ozizEro.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstring>

namespace {

const int kWindowSize = 512;

int ReadInt(const char*& cursor)
{
    int value;
    std::memcpy(&value, cursor, 4);
    cursor += 4;
    return value;
}

void BM_LoadLogo(benchmark::State& state)
{
    for (auto _ : state) {
        CGL_3DObject model;
        model.OpenFile3D(vevuroz_qmv, 1);
        model.Load();
        benchmark::DoNotOptimize(model.mChunks.data());
        benchmark::DoNotOptimize(model.mBox);
    }
}

// The same image walked with no checks and no conversions.
void BM_LoadReference(benchmark::State& state)
{
    for (auto _ : state) {
        const char* cursor = vevuroz_qmv + 8;
        const int chunkCount = ReadInt(cursor);
        const int materialCount = ReadInt(cursor);
        cursor += 4;
        for (int m = 0; m < materialCount; ++m) {
            cursor += 56;
            cursor += ReadInt(cursor);
        }
        float box[6] = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
        for (int c = 0; c < chunkCount; ++c) {
            cursor += 8;
            const int flags = ReadInt(cursor);
            cursor += 4;
            const int indexCount = ReadInt(cursor);
            const int vertexCount = ReadInt(cursor);
            CVector3<float>* vertices = new CVector3<float>[vertexCount];
            CVector3<float>* normals = new CVector3<float>[vertexCount];
            float* texCoords = (flags & 4) ? new float[2 * vertexCount] : nullptr;
            unsigned short* indices = new unsigned short[indexCount];
            std::memcpy(vertices, cursor, 12 * static_cast<size_t>(vertexCount));
            cursor += 12 * vertexCount;
            std::memcpy(normals, cursor, 12 * static_cast<size_t>(vertexCount));
            cursor += 12 * vertexCount;
            if (texCoords) {
                std::memcpy(texCoords, cursor, 8 * static_cast<size_t>(vertexCount));
                cursor += 8 * vertexCount;
            }
            std::memcpy(indices, cursor, 2 * static_cast<size_t>(indexCount));
            cursor += 2 * indexCount;
            for (int i = 0; i < vertexCount; ++i) {
                const CVector3<float>& v = vertices[i];
                box[0] = v.x < box[0] ? v.x : box[0];
                box[1] = v.x > box[1] ? v.x : box[1];
                box[2] = v.y < box[2] ? v.y : box[2];
                box[3] = v.y > box[3] ? v.y : box[3];
                box[4] = v.z < box[4] ? v.z : box[4];
                box[5] = v.z > box[5] ? v.z : box[5];
            }
            benchmark::DoNotOptimize(vertices);
            benchmark::DoNotOptimize(normals);
            benchmark::DoNotOptimize(indices);
            delete[] vertices;
            delete[] normals;
            delete[] texCoords;
            delete[] indices;
        }
        benchmark::DoNotOptimize(box);
    }
}

// A lit frame with the logo filling most of the window.
void BeginFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, -30, 0, 0, 0, 0, 1, 0);
    glRotatef(-35.666668f, 1, 0, 0);
    glRotatef(135.3333f, 0, 1, 0);
}

void EndFrame()
{
    glFinish();
}

// The logo's projection and lighting, set once before all the frames.
void SetUpScene()
{
    glViewport(0, 0, kWindowSize, kWindowSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.0, 0.1, 2000.0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glShadeModel(GL_SMOOTH);
}

void BM_DrawArray(benchmark::State& state)
{
    CGL_3DObject model;
    model.OpenFile3D(vevuroz_qmv, 1);
    model.Load();
    for (auto _ : state) {
        BeginFrame();
        model.DrawArray();
        EndFrame();
    }
}

void BM_DrawDisplayList(benchmark::State& state)
{
    CGL_3DObject model;
    model.OpenFile3D(vevuroz_qmv, 1);
    model.Init();
    for (auto _ : state) {
        BeginFrame();
        model.Draw();
        EndFrame();
    }
    glDeleteLists(model.mDisplayList, 1);
}

BENCHMARK(BM_LoadLogo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadReference)->Unit(benchmark::kMicrosecond);
// The renderer works on threads of its own: wall-clock time is what a frame costs.
BENCHMARK(BM_DrawArray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawDisplayList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    OpenBenchWindow(&argc, argv, kWindowSize);
    SetUpScene();
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTimeRatio("model: loading, OpenFile3D + Load / essential copy", "BM_LoadLogo", "BM_LoadReference",
                            "arrays copied out unchecked", {"<=", "1.5"});
    reporter.PrintTimeRatio("model: drawing, DrawArray / display list", "BM_DrawArray", "BM_DrawDisplayList",
                            "display list of the model", kNoTarget);
    benchmark::Shutdown();
    return reporter.HadError() ? 1 : 0;
}
