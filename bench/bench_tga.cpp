// TGA decoding and encoding beside their references in one run: ReadMem
// followed by SwapRedBlue (top row first, red green blue: what stb_image
// returns) against stbi_load_from_memory of the same bytes and against a
// memcpy of the decoded size; Compress against the same memcpy. Files stored
// top row first and bottom row first (the common case) are both measured.
#include "CGraflibTga.h"
#include "CRatioReporter.h"

#include <stb/stb_image.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A picture with flat areas, smooth gradients and noisy patches in 16 x 16
// blocks, the mix that run-length coding meets in real images.
Bytes Picture(int width, int height, int pixelSize)
{
    Bytes pixels(static_cast<size_t>(width) * height * pixelSize);
    unsigned state = 2024;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned block = ((x / 16) * 7919u + (y / 16) * 104729u) % 5;
            unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * pixelSize];
            for (int c = 0; c < pixelSize; ++c) {
                state = state * 1103515245u + 12345u;
                unsigned value;
                if (block < 2)
                    value = 40 + 60 * c + block * 30;                 // flat
                else if (block < 4)
                    value = (x / 3 + y / 5 + c * 50) & 0xFF;          // gradient: short runs
                else
                    value = state >> 24;                              // noise
                p[c] = static_cast<unsigned char>(value);
            }
        }
    }
    return pixels;
}

// A finely banded picture: bands 2 and 3 pixels wide by turns, each of its own
// colour, so that every packet is a run of 2 or 3 pixels (2.5 on average, as
// in dithered or noisy pictures) in a pattern that a per-pixel decoder
// predicts well.
Bytes FineBands(int width, int height, int pixelSize)
{
    Bytes pixels(static_cast<size_t>(width) * height * pixelSize);
    unsigned state = 5;
    bool narrow = true;
    for (size_t i = 0; i < pixels.size(); narrow = !narrow) {
        state = state * 1103515245u + 12345u;
        for (int k = 0; k < (narrow ? 2 : 3) && i < pixels.size(); ++k, i += pixelSize)
            for (int c = 0; c < pixelSize; ++c)
                pixels[i + c] = static_cast<unsigned char>(state >> (8 * c + 4));
    }
    return pixels;
}

// Packets in a run-length stream of pixels of pixelSize bytes.
size_t PacketCount(const unsigned char* packets, size_t length, int pixelSize)
{
    size_t count = 0;
    for (size_t at = 0; at < length; ++count)
        at += 1 + pixelSize * (packets[at] & 0x80 ? 1 : (packets[at] & 0x7F) + 1);
    return count;
}

// A TGA file image as CGraflibTga::Write lays it out, but for the origin: top
// left (descriptor 0x20) or bottom left (0). The rows are the same bytes
// either way; only the place the decoders put them differs.
Bytes TgaFile(const Bytes& pixels, int width, int height, int bits, bool rle, bool bottomUp)
{
    Bytes file(18, 0);
    file[2] = static_cast<unsigned char>((bits == 8 ? 3 : 2) + (rle ? 8 : 0));
    file[12] = static_cast<unsigned char>(width & 0xFF);
    file[13] = static_cast<unsigned char>(width >> 8);
    file[14] = static_cast<unsigned char>(height & 0xFF);
    file[15] = static_cast<unsigned char>(height >> 8);
    file[16] = static_cast<unsigned char>(bits);
    file[17] = bottomUp ? 0x00 : 0x20;
    if (!rle) {
        file.insert(file.end(), pixels.begin(), pixels.end());
        return file;
    }
    Bytes packets(2 * pixels.size());
    unsigned char* source = const_cast<unsigned char*>(pixels.data());
    const int n = bits == 8 ? CTgaKompressor<unsigned char>().Compress(source, packets.data(), width, height, 0)
                            : CTgaKompressor<CPixel24>().Compress(source, packets.data(), width, height, 0);
    file.insert(file.end(), packets.begin(), packets.begin() + n);
    return file;
}

struct SCase {
    const char* name;
    int width;
    int height;
    int bits;
    bool rle;
    bool bottomUp;
    // ours / stb_image at most this (the table's text and the figure line's bound).
    const char* target;
    Bytes pixels;
    Bytes file;
    // Pixels per packet of a run-length file, on average.
    double packetPixels;
};

std::vector<SCase>& Cases()
{
    static std::vector<SCase> cases;
    if (cases.empty()) {
        const struct {
            const char* name;
            int width, height, bits;
            bool rle, bottomUp, banded;
            const char* target;
        } list[] = {
            {"rle24_256", 256, 256, 24, true, false, false, "0.25"},
            {"rle8_2048", 2048, 2048, 8, true, false, false, "0.25"},
            {"raw24_4096", 4096, 4096, 24, false, false, false, "1.0"},
            {"raw24_4096", 4096, 4096, 24, false, true, false, "1.0"},
            {"rle24_256_short", 256, 256, 24, true, true, true, "0.35"},
        };
        for (const auto& c : list) {
            const int pixelSize = c.bits / 8;
            SCase item{c.name, c.width, c.height, c.bits, c.rle, c.bottomUp, c.target,
                       c.banded ? FineBands(c.width, c.height, pixelSize)
                                        : Picture(c.width, c.height, pixelSize),
                       {}, 0};
            item.file = TgaFile(item.pixels, c.width, c.height, c.bits, c.rle, c.bottomUp);
            if (c.rle)
                item.packetPixels = static_cast<double>(c.width) * c.height /
                                    PacketCount(item.file.data() + 18, item.file.size() - 18, pixelSize);
            cases.push_back(std::move(item));
        }
    }
    return cases;
}

const char* Origin(const SCase& c)
{
    return c.bottomUp ? "bottom-left" : "top-left";
}

// The name under which a case's benchmarks are registered.
std::string Key(const SCase& c)
{
    return std::string(c.name) + (c.bottomUp ? "_bl" : "");
}

void Ours(benchmark::State& state, int index)
{
    const SCase& c = Cases()[index];
    for (auto _ : state) {
        CGraflibTga image;
        image.ReadMem(reinterpret_cast<const char*>(c.file.data()), static_cast<unsigned int>(c.file.size()));
        image.SwapRedBlue();
        benchmark::DoNotOptimize(image.data);
        delete[] image.data;
    }
}

void Stb(benchmark::State& state, int index)
{
    const SCase& c = Cases()[index];
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        unsigned char* pixels = stbi_load_from_memory(c.file.data(), static_cast<int>(c.file.size()), &w, &h, &n, 0);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

// The decoded size copied into a fresh allocation, as both decoders allocate theirs.
void Memcpy(benchmark::State& state, int index)
{
    const SCase& c = Cases()[index];
    for (auto _ : state) {
        unsigned char* copy = new unsigned char[c.pixels.size()];
        std::memcpy(copy, c.pixels.data(), c.pixels.size());
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        delete[] copy;
    }
}

void Compress(benchmark::State& state, int index)
{
    const SCase& c = Cases()[index];
    Bytes packets(2 * c.pixels.size());
    unsigned char* source = const_cast<unsigned char*>(c.pixels.data());
    CTgaKompressor<CPixel24> encoder;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder.Compress(source, packets.data(), c.width, c.height, 0));
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    auto each = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
    };
    for (size_t i = 0; i < Cases().size(); ++i) {
        const std::string name = Key(Cases()[i]);
        const int index = static_cast<int>(i);
        each(benchmark::RegisterBenchmark((name + "/ours").c_str(), Ours, index));
        each(benchmark::RegisterBenchmark((name + "/stb").c_str(), Stb, index));
        each(benchmark::RegisterBenchmark((name + "/memcpy").c_str(), Memcpy, index));
    }
    each(benchmark::RegisterBenchmark("rle24_256/compress", Compress, 0));

    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-16s %-12s %10s %10s %10s %8s %12s %10s %10s\n", "case", "origin", "ours ns/px", "stb ns/px",
                "ours/stb", "target", "ours/memcpy", "file bytes", "px/packet");
    struct SFigure {
        std::string label;
        double ratio;
        const char* target;
    };
    std::vector<SFigure> figures;
    for (const SCase& c : Cases()) {
        const std::string name = Key(c);
        const double pixels = static_cast<double>(c.width) * c.height;
        const double ours = reporter.Time(name + "/ours") * 1e9;
        const double stb = reporter.Time(name + "/stb") * 1e9;
        const double copy = reporter.Time(name + "/memcpy") * 1e9;
        if (ours == 0 || stb == 0 || copy == 0)
            continue;
        const std::string target = std::string("<= ") + c.target;
        std::printf("%-16s %-12s %10.3f %10.3f %10.3f %8s %12.2f %10zu %10.2f\n", c.name, Origin(c), ours / pixels,
                    stb / pixels, ours / stb, target.c_str(), ours / copy, c.file.size(), c.packetPixels);
        figures.push_back({std::string("tga ") + c.name + " " + Origin(c) + ": ReadMem+SwapRedBlue / stb_image",
                           ours / stb, c.target});
    }
    const double compress = reporter.Time("rle24_256/compress") * 1e9;
    const double copy = reporter.Time("rle24_256/memcpy") * 1e9;
    if (compress > 0 && copy > 0)
        std::printf("compress rle24_256: %.3f ns/px, compress/memcpy %.2f\n", compress / (256.0 * 256.0),
                    compress / copy);
    // The machine-readable figures, one line per ratio with a target, after the tables.
    for (const SFigure& f : figures)
        CRatioReporter::PrintFigure(f.label.c_str(), f.ratio, "x", "stb_image", {"<=", f.target});
    benchmark::Shutdown();
    return reporter.HadError() ? 1 : 0;
}
