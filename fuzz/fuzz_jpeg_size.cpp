// CGraphicsJpeg::GetJpegSize on an arbitrary file, from its first byte and from an
// offset: libjpeg's fatal errors come back as 0 here, so the process goes on.
#include "CGraphicsJpeg.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

// A file in memory where there is a tmpfs: rewriting a disk file for every input is slow.
static const std::string& sInputPath()
{
    static const std::string path =
        std::string(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + "/fuzz_jpeg_size-" +
        std::to_string(getpid()) + ".jpg";
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string& path = sInputPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);

    CGraphicsJpeg jpeg;
    short width = 0;
    short height = 0;
    int components = 0;
    if (jpeg.GetJpegSize(path.c_str(), &width, &height, &components) == 1 && components <= 0)
        __builtin_trap();

    // The same bytes with a junk byte in front of them.
    if (size > 1) {
        jpeg.mOffset = 1;
        jpeg.GetJpegSize(path.c_str(), &width, &height, nullptr);
    }
    std::remove(path.c_str());
    return 0;
}
