#ifndef TEST_JPEG_HELPERS_H
#define TEST_JPEG_HELPERS_H

// Oracles and fixtures shared by the JPEG tests: djpeg and stb_image decodings of
// the same file, synthetic images, flat files with a chosen scan layout, and a
// count of open file descriptors.

#include "TestFiles.h"

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

using Bytes = std::vector<unsigned char>;

// A decoded image: width × height pixels of channels bytes, top row first.
struct SDecoded
{
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes pixels;
};

inline std::string JpegSample(const std::string& name)
{
    return TestDataPath("jpeg/" + name);
}

inline std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Parses the binary PGM (P5) or PPM (P6) with 8-bit samples that djpeg writes.
inline SDecoded ParsePnm(const Bytes& file)
{
    SDecoded image;
    std::string text(file.begin(), file.end());
    std::istringstream in(text);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    if ((magic != "P5" && magic != "P6") || maxValue != 255)
        return SDecoded();
    image.channels = magic == "P5" ? 1 : 3;
    size_t start = static_cast<size_t>(in.tellg()) + 1;
    size_t bytes = static_cast<size_t>(image.width) * image.height * image.channels;
    if (file.size() < start + bytes)
        return SDecoded();
    image.pixels.assign(file.begin() + static_cast<std::ptrdiff_t>(start),
                        file.begin() + static_cast<std::ptrdiff_t>(start + bytes));
    return image;
}

// libjpeg-turbo's own command-line decoder, with its defaults. It exits with 2
// after a warning, having written the image all the same.
inline SDecoded Djpeg(const std::string& jpeg, const CTempDir& dir)
{
    std::string out = dir.Path("djpeg.pnm");
    int status = RunCommand("djpeg -outfile " + Quoted(out) + " " + Quoted(jpeg) + " 2>/dev/null");
    if (status != 0 && status != 2)
        return SDecoded();
    return ParsePnm(ReadWholeFile(out));
}

// stb_image, a decoder that shares no code with libjpeg, in the file's own channel count.
inline SDecoded Stb(const std::string& jpeg)
{
    SDecoded image;
    int channels = 0;
    unsigned char* pixels = stbi_load(jpeg.c_str(), &image.width, &image.height, &channels, 0);
    if (!pixels)
        return SDecoded();
    image.channels = channels;
    image.pixels.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * channels);
    stbi_image_free(pixels);
    return image;
}

// One sample file of each kind that a reading gives, with the components that
// libjpeg puts out for it: colour, grey and four-component (Adobe CMYK).
struct SJpegSampleDepth
{
    const char* file;
    int components;
};

inline const SJpegSampleDepth sJpegSampleDepths[] = {
    {"libjpeg-turbo/testorig.jpg", 3},
    {"pillow/hopper_gray.jpg", 1},
    {"image-rs/cat.jpg", 3},
    {"pillow/pil_sample_cmyk.jpg", 4},
};

// djpeg writes a four-component image as RGB with this conversion of Adobe's
// inverted CMYK; the samples of the other kinds as they are.
inline Bytes AsDjpegWritesThem(const Bytes& samples, int components)
{
    if (components != 4)
        return samples;
    Bytes rgb;
    for (size_t i = 0; i + 3 < samples.size(); i += 4) {
        double k = samples[i + 3];
        for (int c = 0; c < 3; c++)
            rgb.push_back(static_cast<unsigned char>(samples[i + c] * k / 255.0 + 0.5));
    }
    return rgb;
}

inline double MeanAbsDiff(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

// Smooth colour gradients with a little structure: what JPEG keeps well.
inline Bytes SyntheticRgb(int width, int height)
{
    Bytes pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            size_t i = (static_cast<size_t>(y) * width + x) * 3;
            pixels[i] = static_cast<unsigned char>(x * 255 / (width > 1 ? width - 1 : 1));
            pixels[i + 1] = static_cast<unsigned char>(y * 255 / (height > 1 ? height - 1 : 1));
            pixels[i + 2] = static_cast<unsigned char>(128 + 100 * std::sin((x + y) / 9.0));
        }
    }
    return pixels;
}

inline Bytes Concat(const Bytes& a, const Bytes& b)
{
    Bytes joined(a);
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

inline Bytes Filler(size_t count, unsigned char seed)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; i++)
        bytes[i] = static_cast<unsigned char>(seed + i * 7);
    return bytes;
}

// Walks the marker segments to the frame header and gives it a new size.
inline Bytes WithFrameSize(Bytes jpeg, int width, int height)
{
    size_t at = 2;
    while (at + 9 < jpeg.size() && jpeg[at] == 0xFF) {
        unsigned char marker = jpeg[at + 1];
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            jpeg[at + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[at + 6] = static_cast<unsigned char>(height);
            jpeg[at + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[at + 8] = static_cast<unsigned char>(width);
            return jpeg;
        }
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// How a file lays out its scans: all components in one scan, one scan for each
// component in turn (still sequential), or libjpeg's own progressive script.
enum class EJpegScans
{
    single,
    perComponent,
    progressive,
};

// The components of a file: luma and two chroma at full resolution (4:4:4),
// the chroma at half the width and height (4:2:0), or luma alone.
enum class EJpegSampling
{
    yuv444,
    yuv420,
    grey,
};

// A flat grey-blue image, or its luma alone, written by libjpeg itself with
// the scans and the sampling asked for. A grey file has one component, so a
// scan for each component makes it a single-scan file.
inline void WriteFlatJpeg(const std::string& path, int width, int height, EJpegScans scans,
                          EJpegSampling sampling = EJpegSampling::yuv444)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    jpeg_compress_struct compressor;
    jpeg_error_mgr errorManager;
    compressor.err = jpeg_std_error(&errorManager);
    jpeg_create_compress(&compressor);
    jpeg_stdio_dest(&compressor, file);
    compressor.image_width = static_cast<JDIMENSION>(width);
    compressor.image_height = static_cast<JDIMENSION>(height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    if (sampling == EJpegSampling::grey)
        jpeg_set_colorspace(&compressor, JCS_GRAYSCALE);
    const int lumaSampling = sampling == EJpegSampling::yuv420 ? 2 : 1;
    compressor.comp_info[0].h_samp_factor = lumaSampling;
    compressor.comp_info[0].v_samp_factor = lumaSampling;
    jpeg_scan_info perComponent[3] = {};
    if (scans == EJpegScans::perComponent) {
        for (int i = 0; i < compressor.num_components; i++) {
            perComponent[i].comps_in_scan = 1;
            perComponent[i].component_index[0] = i;
            perComponent[i].Se = 63;
        }
        compressor.scan_info = perComponent;
        compressor.num_scans = compressor.num_components;
    }
    if (scans == EJpegScans::progressive)
        jpeg_simple_progression(&compressor);
    jpeg_start_compress(&compressor, TRUE);
    Bytes row(static_cast<size_t>(width) * 3);
    for (size_t i = 0; i < row.size(); i += 3) {
        row[i] = 90;
        row[i + 1] = 120;
        row[i + 2] = 200;
    }
    JSAMPROW rows[1] = {row.data()};
    while (compressor.next_scanline < compressor.image_height)
        jpeg_write_scanlines(&compressor, rows, 1);
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::fclose(file);
}


#endif
