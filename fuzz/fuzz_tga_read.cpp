// CGraflibTga::Read on an arbitrary file, whole and through an SFileReadInfo.
#include "CFileIO.h"
#include "CGraflibTga.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void Check(CGraflibTga& image)
{
    if (image.data && image.width > 0 && image.height > 0) {
        const size_t last = static_cast<size_t>(image.width) * image.height * (image.bits / 8) - 1;
        volatile unsigned char touch = image.data[0] ^ image.data[last];
        (void)touch;
    }
    delete[] image.data;
    delete[] image.palette;
}

// The one scratch file of this process, removed when the fuzzer ends.
struct SScratchFile {
    SScratchFile() : path("/tmp/fuzz_tga_read-" + std::to_string(getpid()) + ".tga") {}
    ~SScratchFile() { std::remove(path.c_str()); }
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const SScratchFile scratch;
    const std::string& path = scratch.path;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);

    CGraflibTga whole;
    whole.Read(path.c_str(), nullptr);
    Check(whole);

    // The same bytes as an image that starts one byte into the file.
    CFileIO stream;
    if (size > 1 && stream.OpenFileRead(path.c_str(), 12)) {
        SFileReadInfo info = {&stream, 1, static_cast<int>(size - 1), nullptr};
        CGraflibTga part;
        part.Read(nullptr, &info);
        Check(part);
        stream.CloseFile();
    }
    return 0;
}
