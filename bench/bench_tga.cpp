// TGA decoding and encoding beside their references in one run: ReadMem
// followed by SwapRedBlue (top row first, red green blue: what stb_image
// returns) against stbi_load_from_memory of the same bytes and against a
// memcpy of the decoded size; Compress against the same memcpy.
#include "CGraflibTga.h"

#include <stb/stb_image.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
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

// A TGA file image as CGraflibTga::Write lays it out (origin top left).
Bytes TgaFile(const Bytes& pixels, int width, int height, int bits, bool rle)
{
    Bytes file(18, 0);
    file[2] = static_cast<unsigned char>((bits == 8 ? 3 : 2) + (rle ? 8 : 0));
    file[12] = static_cast<unsigned char>(width & 0xFF);
    file[13] = static_cast<unsigned char>(width >> 8);
    file[14] = static_cast<unsigned char>(height & 0xFF);
    file[15] = static_cast<unsigned char>(height >> 8);
    file[16] = static_cast<unsigned char>(bits);
    file[17] = 0x20;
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
    Bytes pixels;
    Bytes file;
};

std::vector<SCase>& Cases()
{
    static std::vector<SCase> cases;
    if (cases.empty()) {
        const struct {
            const char* name;
            int width, height, bits;
            bool rle;
        } list[] = {
            {"rle24_256", 256, 256, 24, true},
            {"rle8_2048", 2048, 2048, 8, true},
            {"raw24_4096", 4096, 4096, 24, false},
        };
        for (const auto& c : list) {
            SCase item{c.name, c.width, c.height, c.bits, c.rle, Picture(c.width, c.height, c.bits / 8), {}};
            item.file = TgaFile(item.pixels, c.width, c.height, c.bits, c.rle);
            cases.push_back(std::move(item));
        }
    }
    return cases;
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

// Keeps each run's time per iteration so that main can print the ratios.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The median of the repetitions: the machine may be busy with other work.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0)
                mNanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime() * 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const
    {
        auto found = mNanoseconds.find(name);
        return found == mNanoseconds.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> mNanoseconds;
};

} // namespace

int main(int argc, char** argv)
{
    auto each = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
    };
    for (size_t i = 0; i < Cases().size(); ++i) {
        const std::string name = Cases()[i].name;
        const int index = static_cast<int>(i);
        each(benchmark::RegisterBenchmark((name + "/ours").c_str(), Ours, index));
        each(benchmark::RegisterBenchmark((name + "/stb").c_str(), Stb, index));
        each(benchmark::RegisterBenchmark((name + "/memcpy").c_str(), Memcpy, index));
    }
    each(benchmark::RegisterBenchmark("rle24_256/compress", Compress, 0));

    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-12s %10s %10s %10s %12s %14s %10s\n", "case", "ours ns/px", "stb ns/px", "ours/stb", "target",
                "ours/memcpy", "file bytes");
    for (const SCase& c : Cases()) {
        const std::string name = c.name;
        const double pixels = static_cast<double>(c.width) * c.height;
        const double ours = reporter.Time(name + "/ours");
        const double stb = reporter.Time(name + "/stb");
        const double copy = reporter.Time(name + "/memcpy");
        if (ours == 0 || stb == 0 || copy == 0)
            continue;
        std::printf("%-12s %10.3f %10.3f %10.3f %12s %14.2f %10zu\n", c.name, ours / pixels, stb / pixels,
                    ours / stb, c.rle ? "<= 0.25" : "<= 1.0", ours / copy, c.file.size());
    }
    const double compress = reporter.Time("rle24_256/compress");
    const double copy = reporter.Time("rle24_256/memcpy");
    if (compress > 0 && copy > 0)
        std::printf("compress rle24_256: %.3f ns/px, compress/memcpy %.2f\n", compress / (256.0 * 256.0),
                    compress / copy);
    benchmark::Shutdown();
    return 0;
}
