// Writes the built-in file images of the viewer as data-only C++ sources:
//   qmv_gen_data <output directory> [<directory for the raw .qmv and .tga files>]
// Everything is computed from fixed numbers, so every run writes the same bytes.
#include "CCowShape.h"
#include "CLogoShape.h"
#include "CQmvWriter.h"
#include "CSourceEmitter.h"
#include "CSphereMap.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> sLogo()
{
    // Fields in order: color, color2, color3, param, transparency.
    const CQmvMaterial material = {{0.6f, 0.6f, 0.8f}, {1, 1, 1}, {1, 1, 1}, 0.0f, 0.0f};
    return CQmvWriter::Write(material, CLogoShape::Build());
}

std::vector<unsigned char> sCow()
{
    const CQmvMaterial material = {{156.0f / 255.0f, 123.0f / 255.0f, 75.0f / 255.0f}, {0, 0, 0}, {1, 1, 1},
                                   23.921568f, 1.0f};
    return CQmvWriter::Write(material, CCowShape::Build());
}

bool sWriteRaw(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // trunc replaces any earlier file of that name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close, so failures in both the write and the close show up.
    return static_cast<bool>(out);
}

// One output: the source file name, the header it names, the array name, the raw file name and the
// file image.
struct COutput
{
    const char* source;
    const char* header;
    const char* array;
    const char* raw;
    std::vector<unsigned char> bytes;
};

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means bad usage, 1 means a file could not be written.
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <source directory> [<raw file directory>]\n", argv[0]);
        return 2;
    }
    const std::string sourceDir = argv[1];
    // All three images are built before any file is written.
    COutput outputs[] = {
        {"zir-ozizEro.cpp", "zir-ozizEro.h", "vevuroz_qmv", "vevuroz.qmv", sLogo()},
        {"KuhFld.cpp", "KuhFld.h", "kuh_qmv", "kuh.qmv", sCow()},
        {"emap04Fld.cpp", "emap04Fld.h", "emap04_tga", "emap04.tga", CSphereMap::TgaImage()},
    };
    for (const COutput& o : outputs) {
        const std::string path = sourceDir + "/" + o.source;
        // Stops at the first failure and leaves files already written in place.
        if (!CSourceEmitter::WriteFile(path, CSourceEmitter::Source(o.header, o.array, o.bytes))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        // Raw copies are written only when the second directory is given.
        if (argc == 3 && !sWriteRaw(std::string(argv[2]) + "/" + o.raw, o.bytes)) {
            std::fprintf(stderr, "cannot write %s/%s\n", argv[2], o.raw);
            return 1;
        }
    }
    return 0;
}
