// Texture making beside its references in one run, in a freeglut window on the
// software renderer (run under Xvfb):
// - LoadTextureTgaMem of the built-in environment map against stb_image decoding
//   the same block followed by the same glTexImage2D upload;
// - CreateSplitTextures of a 1024 x 512 TGA file into 4 x 4 tiles (each tile copied
//   into a buffer, then uploaded) against reading the file once and letting OpenGL
//   take each tile straight out of the image with GL_UNPACK_ROW_LENGTH.
// Prints the ratios after the table.
#include "BenchGLWindow.h"
#include "CGL_Texture.h"
#include "CGraflibTga.h"
#include "CRatioReporter.h"
#include "emap04Fld.h"

#include <GL/gl.h>
#include <stb/stb_image.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// The window only provides the context: nothing is drawn into it.
const int kWindowSize = 64;
const int kSplitWidth = 1024;
const int kSplitHeight = 512;
const int kTiles = 4;
std::string sSplitFile;

// A raw 24-bit TGA, origin top left, of a gradient with some structure.
void WriteSplitFile()
{
    sSplitFile = (std::filesystem::temp_directory_path() / ("qmv-bench-split-" + std::to_string(getpid()) + ".tga")).string();
    std::vector<unsigned char> file(18, 0);
    file[2] = 2;
    file[12] = kSplitWidth & 0xFF;
    file[13] = kSplitWidth >> 8;
    file[14] = kSplitHeight & 0xFF;
    file[15] = kSplitHeight >> 8;
    file[16] = 24;
    file[17] = 0x20;
    for (int y = 0; y < kSplitHeight; ++y) {
        for (int x = 0; x < kSplitWidth; ++x) {
            file.push_back(static_cast<unsigned char>(x));
            file.push_back(static_cast<unsigned char>(y));
            file.push_back(static_cast<unsigned char>(x ^ y));
        }
    }
    std::ofstream out(sSplitFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

void UploadLinearRgb(GLuint* handle, int width, int height, const void* pixels)
{
    glGenTextures(1, handle);
    glBindTexture(GL_TEXTURE_2D, *handle);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
}

void BM_LoadEnvTexture(benchmark::State& state)
{
    for (auto _ : state) {
        CGL_Texture texture;
        texture.LoadTextureTgaMem(emap04_tga, emap04_tga_size, false, false);
        glFinish();
        texture.DeleteTexture();
    }
}

void BM_LoadEnvReference(benchmark::State& state)
{
    const stbi_uc* block = reinterpret_cast<const stbi_uc*>(emap04_tga);
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(block, static_cast<int>(emap04_tga_size), &w, &h, &n, 3);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLuint handle = 0;
        UploadLinearRgb(&handle, w, h, pixels);
        glFinish();
        glDeleteTextures(1, &handle);
        stbi_image_free(pixels);
    }
}

void BM_SplitTextures(benchmark::State& state)
{
    CGL_Texture owner;
    for (auto _ : state) {
        GLuint* handles = owner.CreateSplitTextures(sSplitFile.c_str(), kTiles, kTiles, false);
        glFinish();
        glDeleteTextures(kTiles * kTiles, handles);
        delete[] handles;
    }
}

void BM_SplitReference(benchmark::State& state)
{
    for (auto _ : state) {
        CGraflibTga image;
        image.Read(sSplitFile.c_str(), nullptr);
        image.SwapRedBlue();
        const int tileWidth = image.width / kTiles;
        const int tileHeight = image.height / kTiles;
        GLuint handles[kTiles * kTiles];
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, image.width);
        for (int ty = 0; ty < kTiles; ++ty) {
            for (int tx = 0; tx < kTiles; ++tx) {
                glPixelStorei(GL_UNPACK_SKIP_PIXELS, tx * tileWidth);
                glPixelStorei(GL_UNPACK_SKIP_ROWS, ty * tileHeight);
                UploadLinearRgb(&handles[ty * kTiles + tx], tileWidth, tileHeight, image.data);
            }
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glFinish();
        glDeleteTextures(kTiles * kTiles, handles);
        delete[] image.data;
    }
}

// The renderer works on threads of its own: wall-clock time is what a load costs.
BENCHMARK(BM_LoadEnvTexture)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LoadEnvReference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SplitTextures)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SplitReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    OpenBenchWindow(&argc, argv, kWindowSize);
    WriteSplitFile();
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTimeRatio("texture: environment map, LoadTextureTgaMem / stb_image + upload", "BM_LoadEnvTexture",
                            "BM_LoadEnvReference", "stb_image decode, same upload", kNoTarget);
    reporter.PrintTimeRatio("texture: 4 x 4 tiles of 1024 x 512, CreateSplitTextures / row-length upload",
                            "BM_SplitTextures", "BM_SplitReference", "one read, tiles unpacked by OpenGL", kNoTarget);
    benchmark::Shutdown();
    std::filesystem::remove(sSplitFile);
    return reporter.HadError() ? 1 : 0;
}
