// CGraflibJpeg::Read of a 3-megapixel colour JPEG beside a direct libjpeg decode
// of the same file (same library, same defaults, one row per call straight into
// one buffer) in the same run. The wrapper adds one row copy to libjpeg's work.
#include "CGraflibJpeg.h"
#include "CRatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <jpeglib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int sWidth = 2048;
const int sHeight = 1536;
const int sRounds = 5;

// Set once in main before any benchmark runs, then read by both Ours and Direct, so both decode
// the same file.
std::string& JpegPath()
{
    static std::string path;
    return path;
}

// Gradients, edges and a little noise, so the coder meets a photograph's mix.
std::vector<unsigned char> Picture()
{
    // The product is taken in size_t: 2048 * 1536 * 3 = 9437184 bytes, one RGB triple per pixel.
    std::vector<unsigned char> pixels(static_cast<size_t>(sWidth) * sHeight * 3);
    unsigned state = 12345;
    for (int y = 0; y < sHeight; y++) {
        for (int x = 0; x < sWidth; x++) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * sWidth + x) * 3];
            // The state advances by one multiply-add per pixel, and its top four bits become noise
            // in 0..15.
            state = state * 1103515245u + 12345u;
            int noise = static_cast<int>(state >> 28);
            // This gives a checkerboard of 64 x 48 blocks, 32 across and 32 down. For example x =
            // 70, y = 10 gives 1 + 0, which is odd, so there is no edge.
            bool edge = ((x / 64) + (y / 48)) % 2 == 0;
            // The sum wraps at 256, e.g. x = 2047 gives 254, plus noise 15 is 269, which masks to
            // 13.
            p[0] = static_cast<unsigned char>((x * 255 / sWidth + noise) & 0xFF);
            p[1] = static_cast<unsigned char>((y * 255 / sHeight + (edge ? 60 : 0)) & 0xFF);
            p[2] = static_cast<unsigned char>(((x + y) / 16 + noise * 3) & 0xFF);
        }
    }
    return pixels;
}

// Encoded with libjpeg itself at start-up, into a temporary file.
bool WriteJpeg(const std::string& path)
{
    std::vector<unsigned char> pixels = Picture();
    FILE* file = std::fopen(path.c_str(), "wb");
    // If the file cannot be opened, main reports the path and exits with status 1.
    if (!file)
        return false;
    jpeg_compress_struct compressor;
    jpeg_error_mgr errorManager;
    compressor.err = jpeg_std_error(&errorManager);
    jpeg_create_compress(&compressor);
    jpeg_stdio_dest(&compressor, file);
    compressor.image_width = sWidth;
    compressor.image_height = sHeight;
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the image fields must be set before it.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 85, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    // One row per call, found from next_scanline, which libjpeg advances after each write.
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW row = &pixels[static_cast<size_t>(compressor.next_scanline) * sWidth * 3];
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    // Finishing flushes the compressed data before the compressor is destroyed and the file
    // closed.
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::fclose(file);
    return true;
}

void Ours(benchmark::State& state)
{
    for (auto _ : state) {
        CGraflibJpeg image;
        image.Read(JpegPath().c_str(), nullptr);
        // DoNotOptimize and ClobberMemory keep the decode from being optimised away; the buffer is
        // then freed with delete[], so that every iteration allocates afresh, as Direct does.
        benchmark::DoNotOptimize(image.data);
        benchmark::ClobberMemory();
        delete[] image.data;
    }
}

void Direct(benchmark::State& state)
{
    for (auto _ : state) {
        // The file is opened and closed inside the loop, so its cost falls in the timing here as
        // well as in Ours, which reads by path.
        FILE* file = std::fopen(JpegPath().c_str(), "rb");
        jpeg_decompress_struct decompressor;
        jpeg_error_mgr errorManager;
        decompressor.err = jpeg_std_error(&errorManager);
        jpeg_create_decompress(&decompressor);
        jpeg_stdio_src(&decompressor, file);
        jpeg_read_header(&decompressor, TRUE);
        jpeg_start_decompress(&decompressor);
        // For this file the stride is 2048 * 3 = 6144 bytes.
        size_t stride = static_cast<size_t>(decompressor.output_width) * decompressor.output_components;
        unsigned char* buffer = new unsigned char[stride * decompressor.output_height];
        while (decompressor.output_scanline < decompressor.output_height) {
            // The destination of each row is its offset in the one buffer, so no row copy is made.
            JSAMPROW row = buffer + decompressor.output_scanline * stride;
            jpeg_read_scanlines(&decompressor, &row, 1);
        }
        jpeg_finish_decompress(&decompressor);
        jpeg_destroy_decompress(&decompressor);
        std::fclose(file);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
        delete[] buffer;
    }
}

// The fastest round of a case, 0 when none ran.
double Best(const CRatioReporter& reporter, const std::string& kind)
{
    // Rounds with no time are skipped. For example 0.021, 0 and 0.019 give 0.019.
    double best = 0;
    for (int round = 1; round <= sRounds; round++) {
        const double seconds = reporter.Time(kind + "/round" + std::to_string(round));
        if (seconds > 0 && (best == 0 || seconds < best))
            best = seconds;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    // The process id in the name keeps runs that happen at the same time from sharing one file.
    JpegPath() = (std::filesystem::temp_directory_path() / ("bench_jpeg-" + std::to_string(getpid()) + ".jpg")).string();
    if (!WriteJpeg(JpegPath())) {
        std::fprintf(stderr, "cannot write %s\n", JpegPath().c_str());
        return 1;
    }
    // Alternating rounds, the fastest of each kept, so that a slow moment of the
    // machine does not land on one side only.
    for (int round = 1; round <= sRounds; round++) {
        std::string suffix = "/round" + std::to_string(round);
        benchmark::RegisterBenchmark(("read_ours" + suffix).c_str(), Ours)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_libjpeg" + suffix).c_str(), Direct)->Unit(benchmark::kMillisecond);
    }
    // Initialize takes the benchmark flags; rounds that a filter drops read as 0 and Best passes
    // over them.
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ours = Best(reporter, "read_ours");
    const double direct = Best(reporter, "read_libjpeg");
    // If no round of either kind ran, nothing is printed after the table.
    if (ours > 0 && direct > 0) {
        std::printf("\nCGraflibJpeg::Read %dx%d: %.3f ms, direct libjpeg loop %.3f ms, %ju bytes\n", sWidth, sHeight,
                    ours * 1e3, direct * 1e3, static_cast<uintmax_t>(std::filesystem::file_size(JpegPath())));
        const std::string label = "jpeg: CGraflibJpeg::Read " + std::to_string(sWidth) + "x" + std::to_string(sHeight) +
                                  " / direct libjpeg loop";
        // The ratio must stay at or below 1.03, e.g. 20.6 ms / 20.0 ms = 1.030 just meets it.
        CRatioReporter::PrintFigure(label.c_str(), ours / direct, "x", "direct libjpeg loop", {"<=", "1.03"});
    }
    // The temporary file is deleted on every path once main has got past writing it.
    std::remove(JpegPath().c_str());
    benchmark::Shutdown();
    // A failed case makes the exit status 1, even when the ratio was printed.
    return reporter.HadError() ? 1 : 0;
}
