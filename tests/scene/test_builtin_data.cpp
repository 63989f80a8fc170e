// The built-in file images: walked by the format's own rules, checked for the
// values the viewer relies on, decoded by an independent TGA reader, and
// reproduced byte for byte by a fresh run of the generator.
#include "KuhFld.h"
#include "TestFiles.h"
#include "emap04Fld.h"
#include "zir-ozizEro.h"

#include "CGraflibTga.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numeric>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Views the char array as unsigned bytes, so shifts and comparisons see values 0..255.
const unsigned char* sBytes(const char* image)
{
    return reinterpret_cast<const unsigned char*>(image);
}

// Little-endian readers that never look past the image's end.
class CReader
{
public:
    CReader(const char* image, size_t size) : mData(sBytes(image)), mSize(size) {}

    // Compares count with the bytes left, mSize - mPos, so a huge count cannot wrap round and
    // pass.
    bool Has(size_t count) const { return mPos <= mSize && count <= mSize - mPos; }
    int32_t Int()
    {
        // On overrun the reader returns 0, leaves mPos where it was and sets mOverrun, which the
        // walk checks before reading further.
        if (!Has(4)) {
            mOverrun = true;
            return 0;
        }
        const unsigned char* p = mData + mPos;
        mPos += 4;
        // The top byte is widened to 32-bit unsigned before the shift by 24, so a byte of 0x80 or
        // more lands in the top bit without overflowing int. Bytes 20 0 0 0 read as 20.
        return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
    }
    float Float()
    {
        // Copies the four bytes into a float's bit pattern; memcpy avoids reading the integer
        // through a float pointer.
        const uint32_t bits = static_cast<uint32_t>(Int());
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    unsigned int Word()
    {
        if (!Has(2)) {
            mOverrun = true;
            return 0;
        }
        const unsigned char* p = mData + mPos;
        mPos += 2;
        return p[0] | (p[1] << 8);
    }
    std::string Tag()
    {
        if (!Has(4)) {
            mOverrun = true;
            return "";
        }
        std::string tag(reinterpret_cast<const char*>(mData + mPos), 4);
        mPos += 4;
        return tag;
    }
    void Skip(size_t count)
    {
        if (!Has(count)) {
            mOverrun = true;
            // A failed skip moves to the end, so every later read also fails.
            mPos = mSize;
            return;
        }
        mPos += count;
    }

    const unsigned char* mData;
    size_t mSize;
    size_t mPos = 0;
    bool mOverrun = false;
};

struct CVec
{
    double x, y, z;
    CVec operator-(const CVec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    double Dot(const CVec& o) const { return x * o.x + y * o.y + z * o.z; }
    CVec Cross(const CVec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
};

// Fields in the order sWalk reads them: 4 + 4 + 4 + 36 + 4 + 4 + 4 = 60 bytes, followed by
// nameLength name bytes.
struct CMaterialRecord
{
    std::string tag;
    int32_t size, reserved;
    float color[3], color2[3], color3[3];
    float param, transparency;
    int32_t nameLength;
};

// Six 4-byte fields make the 24-byte chunk header. After it come 12 bytes of position and 12 of
// normal per vertex, then 2 bytes per index.
struct CChunkRecord
{
    std::string tag;
    int32_t size, flags, material, indexCount, vertexCount;
    std::vector<float> positions, normals;
    std::vector<unsigned int> indices;
};

struct CModelImage
{
    std::string magic;
    int32_t headerSize = 0, chunkCount = 0, materialCount = 0, reserved = 0;
    std::vector<CMaterialRecord> materials;
    std::vector<CChunkRecord> chunks;
    // end is the reader's position when the walk stopped, so a complete, well-formed image gives
    // end equal to its size.
    size_t end = 0;
    bool overrun = false;
};

std::vector<float> sFloats(CReader& r, long count)
{
    std::vector<float> out;
    // Stops at the first overrun, so a truncated array comes back shorter than count.
    for (long i = 0; i < count && !r.mOverrun; ++i)
        out.push_back(r.Float());
    return out;
}

// Walks a whole qmv image by the layout rules: header, materials with their
// names, chunks with their arrays; stops at the first inconsistency.
CModelImage sWalk(const char* image, size_t size)
{
    CModelImage m;
    CReader r(image, size);
    // The header is the 4-byte magic tag and four ints, 20 bytes in all.
    m.magic = r.Tag();
    m.headerSize = r.Int();
    m.chunkCount = r.Int();
    m.materialCount = r.Int();
    m.reserved = r.Int();
    for (int i = 0; i < m.materialCount && !r.mOverrun; ++i) {
        CMaterialRecord mat;
        mat.tag = r.Tag();
        mat.size = r.Int();
        mat.reserved = r.Int();
        for (float& c : mat.color)
            c = r.Float();
        for (float& c : mat.color2)
            c = r.Float();
        for (float& c : mat.color3)
            c = r.Float();
        mat.param = r.Float();
        mat.transparency = r.Float();
        mat.nameLength = r.Int();
        // A name length outside 0..255 is taken as a broken image: the walk marks overrun and
        // stops.
        if (mat.nameLength < 0 || mat.nameLength > 255) {
            r.mOverrun = true;
            break;
        }
        r.Skip(mat.nameLength);
        m.materials.push_back(mat);
    }
    for (int i = 0; i < m.chunkCount && !r.mOverrun; ++i) {
        CChunkRecord c;
        c.tag = r.Tag();
        c.size = r.Int();
        c.flags = r.Int();
        c.material = r.Int();
        c.indexCount = r.Int();
        c.vertexCount = r.Int();
        // Negative counts, or more vertices than the 65536 that 16-bit indices can address, also
        // end the walk as an overrun.
        if (c.indexCount < 0 || c.vertexCount < 0 || c.vertexCount > 65536) {
            r.mOverrun = true;
            break;
        }
        c.positions = sFloats(r, 3L * c.vertexCount);
        c.normals = sFloats(r, 3L * c.vertexCount);
        // Flag bit 4 adds 8 bytes per vertex, which are skipped unread; flags 3, as the built-in
        // images use, have no such block.
        if (c.flags & 4)
            r.Skip(8L * c.vertexCount);
        for (int k = 0; k < c.indexCount && !r.mOverrun; ++k)
            c.indices.push_back(r.Word());
        m.chunks.push_back(c);
    }
    m.end = r.mPos;
    m.overrun = r.mOverrun;
    return m;
}

CVec sAt(const std::vector<float>& v, unsigned int i)
{
    return {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
}

// Groups the triangles into the closed parts of the model: triangles belong
// together when they share a vertex position exactly.
std::vector<std::vector<size_t>> sParts(const CChunkRecord& c)
{
    // firstAt keeps the first vertex found at each exact position, and every later vertex at that
    // position is joined to it.
    std::map<std::tuple<float, float, float>, unsigned int> firstAt;
    std::vector<unsigned int> parent(c.vertexCount);
    std::iota(parent.begin(), parent.end(), 0u);
    // Union-find over vertex indices; find halves the path as it climbs, so repeated lookups stay
    // short.
    auto find = [&](unsigned int v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    auto join = [&](unsigned int a, unsigned int b) { parent[find(a)] = find(b); };
    for (int v = 0; v < c.vertexCount; ++v) {
        const auto key = std::make_tuple(c.positions[3 * v], c.positions[3 * v + 1], c.positions[3 * v + 2]);
        const auto it = firstAt.emplace(key, v).first;
        join(v, it->second);
    }
    // Joining each triangle's corners links triangles that touch through shared positions. The t +
    // 2 < size test ignores an incomplete trailing triangle.
    for (size_t t = 0; t + 2 < c.indices.size(); t += 3) {
        join(c.indices[t], c.indices[t + 1]);
        join(c.indices[t], c.indices[t + 2]);
    }
    std::map<unsigned int, std::vector<size_t>> parts;
    // A part is the list of offsets t of its triangles, grouped by the root of each first corner.
    // The map orders the parts by root index.
    for (size_t t = 0; t + 2 < c.indices.size(); t += 3)
        parts[find(c.indices[t])].push_back(t);
    std::vector<std::vector<size_t>> out;
    for (auto& p : parts)
        out.push_back(p.second);
    return out;
}

struct CModelCase
{
    const char* name;
    const char* image;
    const unsigned int* size;
    float color[3], color2[3], color3[3];
    float param, transparency;
    int minVertices, maxVertices, minTriangles, maxTriangles;
    float low[3], high[3];
};

// Each case holds the exact material values, inclusive bounds on vertex and triangle counts, and
// the exact per-axis minimum and maximum of the positions.
const CModelCase kModels[] = {
    {"logo", vevuroz_qmv, &vevuroz_qmv_size, {0.6f, 0.6f, 0.8f}, {1, 1, 1}, {1, 1, 1}, 0.0f, 0.0f, 10000, 14000, 8500,
     12000, {-7, -7, -7}, {7, 7, 7}},
    {"cow", kuh_qmv, &kuh_qmv_size, {156.0f / 255.0f, 123.0f / 255.0f, 75.0f / 255.0f}, {0, 0, 0}, {1, 1, 1},
     23.921568f, 1.0f, 1000, 1400, 450, 650, {-24.61f, -90.45f, -0.37f}, {19.45f, 36.02f, 70.04f}},
};

// Google Test prints parameter values through PrintTo in failure messages, so a case shows as its
// name rather than raw struct bytes.
void PrintTo(const CModelCase& m, std::ostream* out)
{
    *out << m.name;
}

class BuiltinModel : public ::testing::TestWithParam<CModelCase>
{
};

TEST_P(BuiltinModel, WalksToItsExactEndWithTheTableValues)
{
    const CModelCase& m = GetParam();
    const CModelImage img = sWalk(m.image, *m.size);
    // After an overrun the later fields hold zeros, and every check below would fail for that
    // reason alone.
    ASSERT_FALSE(img.overrun);
    EXPECT_EQ(img.end, *m.size);
    EXPECT_EQ(img.magic, "QMVF");
    EXPECT_EQ(img.headerSize, 20);
    EXPECT_EQ(img.chunkCount, 1);
    EXPECT_EQ(img.materialCount, 1);
    EXPECT_EQ(img.reserved, 0);
    ASSERT_EQ(img.materials.size(), 1u);
    const CMaterialRecord& mat = img.materials[0];
    EXPECT_EQ(mat.tag, "MATL");
    EXPECT_EQ(mat.size, 60);
    EXPECT_EQ(mat.reserved, 0);
    for (int i = 0; i < 3; ++i) {
        // Exact float comparisons: the walk copies the stored bits, so the table must match them
        // to the last bit.
        EXPECT_EQ(mat.color[i], m.color[i]) << i;
        EXPECT_EQ(mat.color2[i], m.color2[i]) << i;
        EXPECT_EQ(mat.color3[i], m.color3[i]) << i;
    }
    EXPECT_EQ(mat.param, m.param);
    EXPECT_EQ(mat.transparency, m.transparency);
    EXPECT_EQ(mat.nameLength, 0);
    ASSERT_EQ(img.chunks.size(), 1u);
    const CChunkRecord& c = img.chunks[0];
    EXPECT_EQ(c.tag, "CHNK");
    EXPECT_EQ(c.size, 24);
    EXPECT_EQ(c.flags, 3);
    EXPECT_EQ(c.material, 0);
    EXPECT_EQ(c.indexCount % 3, 0);
    // The size is the 20-byte header, one 60-byte material with an empty name, a 24-byte chunk
    // header, 24 bytes per vertex and 2 per index. For 1000 vertices and 1500 indices: 104 + 24000
    // + 3000 = 27104.
    EXPECT_EQ(*m.size, 20u + 60u + 24u + 24u * c.vertexCount + 2u * c.indexCount);
    EXPECT_GE(c.vertexCount, m.minVertices);
    EXPECT_LE(c.vertexCount, m.maxVertices);
    EXPECT_GE(c.indexCount / 3, m.minTriangles);
    EXPECT_LE(c.indexCount / 3, m.maxTriangles);
    // sAt and sParts look up positions by these indices, so each must name an existing vertex.
    for (unsigned int index : c.indices)
        ASSERT_LT(index, static_cast<unsigned int>(c.vertexCount));
}

TEST_P(BuiltinModel, ReachesItsBoxOnEveryAxis)
{
    const CModelCase& m = GetParam();
    const CChunkRecord c = sWalk(m.image, *m.size).chunks.at(0);
    for (int axis = 0; axis < 3; ++axis) {
        // Starting from vertex 0's value keeps the minimum and maximum within the data, whatever
        // its range.
        float lo = c.positions[axis], hi = c.positions[axis];
        for (int v = 0; v < c.vertexCount; ++v) {
            lo = std::min(lo, c.positions[3 * v + axis]);
            hi = std::max(hi, c.positions[3 * v + axis]);
        }
        EXPECT_EQ(lo, m.low[axis]) << "axis " << axis;
        EXPECT_EQ(hi, m.high[axis]) << "axis " << axis;
    }
}

TEST_P(BuiltinModel, NormalsAreUnitAndPointOutward)
{
    const CModelCase& m = GetParam();
    const CChunkRecord c = sWalk(m.image, *m.size).chunks.at(0);
    for (int v = 0; v < c.vertexCount; ++v) {
        const CVec n = sAt(c.normals, v);
        // Each normal must have unit length to within 1e-5.
        ASSERT_NEAR(std::sqrt(n.Dot(n)), 1.0, 1e-5) << "vertex " << v;
    }
    // Every triangle turns counter-clockwise seen from the side its normals face.
    for (size_t t = 0; t + 2 < c.indices.size(); t += 3) {
        const CVec a = sAt(c.positions, c.indices[t]);
        // face is the cross product of two edges. It points to the side from which a, b, d run
        // counter-clockwise, and each corner normal must have a positive dot product with it.
        const CVec face = (sAt(c.positions, c.indices[t + 1]) - a).Cross(sAt(c.positions, c.indices[t + 2]) - a);
        for (int k = 0; k < 3; ++k)
            ASSERT_GT(face.Dot(sAt(c.normals, c.indices[t + k])), 0.0) << "triangle " << t / 3;
    }
    // Each closed part encloses a positive volume (so the winding faces out),
    // and most of its normals point away from its centre.
    const std::vector<std::vector<size_t>> parts = sParts(c);
    EXPECT_GT(parts.size(), 3u);
    size_t outward = 0, total = 0;
    for (const std::vector<size_t>& part : parts) {
        double volume = 0;
        CVec centre = {0, 0, 0};
        for (size_t t : part) {
            const CVec a = sAt(c.positions, c.indices[t]);
            const CVec b = sAt(c.positions, c.indices[t + 1]);
            const CVec d = sAt(c.positions, c.indices[t + 2]);
            // a · (b × d) / 6 is the signed volume of the tetrahedron from the origin to the
            // triangle. Over a closed surface the origin's share cancels, leaving the enclosed
            // volume, which is positive when triangles turn counter-clockwise seen from outside.
            volume += a.Dot(b.Cross(d)) / 6.0;
            // Every corner of every triangle is summed, so a vertex shared by k triangles weighs k
            // times. f divides by 3 per triangle: 4 triangles give 1/12.
            centre = {centre.x + a.x + b.x + d.x, centre.y + a.y + b.y + d.y, centre.z + a.z + b.z + d.z};
        }
        const double f = 1.0 / (3.0 * part.size());
        centre = {centre.x * f, centre.y * f, centre.z * f};
        EXPECT_GT(volume, 0.0);
        for (size_t t : part)
            for (int k = 0; k < 3; ++k, ++total)
                if ((sAt(c.positions, c.indices[t + k]) - centre).Dot(sAt(c.normals, c.indices[t + k])) > 0)
                    ++outward;
    }
    // The 60% share is taken over all corners of all parts together, not part by part.
    EXPECT_GT(static_cast<double>(outward) / total, 0.6);
}

// The name generator gives the tests the suffixes logo and cow, so a failure names its image.
INSTANTIATE_TEST_SUITE_P(Images, BuiltinModel, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<CModelCase>& info) { return std::string(info.param.name); });

const int kMapSide = 256;
// 256 by 256 gives 65,536 pixels.
const size_t kMapPixels = kMapSide * kMapSide;

TEST(BuiltinMap, HeaderIsRunLengthTrueColourBottomRowFirst)
{
    ASSERT_GE(emap04_tga_size, 18u);
    const unsigned char* h = sBytes(emap04_tga);
    // Type 10 is run-length true colour. Bytes 12-13 and 14-15 are 0, 1, which is 256
    // little-endian for width and height. 24 bits per pixel, and descriptor 0 puts the bottom row
    // first.
    const unsigned char expected[18] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 24, 0};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(h[i], expected[i]) << "header byte " << i;
}

// Walks the packets by hand: they must cover exactly 65,536 pixels, end exactly
// at the image's end, and no packet may stop inside the last pixel's bytes.
TEST(BuiltinMap, PacketsDecodeToExactlyAllPixelsFromExactlyAllBytes)
{
    const unsigned char* p = sBytes(emap04_tga) + 18;
    const size_t length = emap04_tga_size - 18;
    size_t pos = 0, pixels = 0, packets = 0;
    std::vector<unsigned char> walked;
    while (pixels < kMapPixels && pos < length) {
        const unsigned int header = p[pos++];
        // High bit set: a run packet, one 3-byte pixel repeated n times; clear: n raw pixels. n is
        // the low 7 bits plus 1, so 1 to 128; header 0x83 is 4 copies of one pixel.
        const size_t n = (header & 0x7F) + 1;
        const size_t bytes = header & 0x80 ? 3 : 3 * n;
        // The bytes are checked before the copy, so the loop never reads past the image.
        ASSERT_LE(pos + bytes, length);
        for (size_t i = 0; i < n; ++i)
            walked.insert(walked.end(), p + pos + (header & 0x80 ? 0 : 3 * i), p + pos + (header & 0x80 ? 0 : 3 * i) + 3);
        pos += bytes;
        pixels += n;
        ++packets;
    }
    // Both limits must be reached together: a short image leaves fewer than 65,536 pixels, and
    // trailing bytes leave pos short of length.
    EXPECT_EQ(pixels, kMapPixels);
    EXPECT_EQ(pos, length);
    EXPECT_GT(packets, 256u);

    CTgaKompressor<CPixel24> codec;
    unsigned char* decoded = codec.Decompress(const_cast<unsigned char*>(p), nullptr, kMapPixels, length);
    ASSERT_NE(decoded, nullptr);
    // The codec must give exactly the bytes the hand walk produced.
    EXPECT_EQ(std::memcmp(decoded, walked.data(), walked.size()), 0);
    delete[] decoded;
    // One byte short and the decoder runs out before the last pixel.
    EXPECT_EQ(codec.Decompress(const_cast<unsigned char*>(p), nullptr, kMapPixels, length - 1), nullptr);
}

// stb_image, an independent reader, sees the picture the codec sees, and it is
// a mirror ball: sky where the texture's t is high, ground where it is low,
// one plain colour around the disc.
TEST(BuiltinMap, IndependentReaderSeesAMirrorBall)
{
    int w = 0, h = 0, comp = 0;
    // Asking for 3 components makes stb return RGB rows, top row first, whatever the file's row
    // order.
    unsigned char* rgb = stbi_load_from_memory(sBytes(emap04_tga), static_cast<int>(emap04_tga_size), &w, &h, &comp, 3);
    ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
    ASSERT_EQ(w, kMapSide);
    ASSERT_EQ(h, kMapSide);

    CTgaKompressor<CPixel24> codec;
    unsigned char* bgr = codec.Decompress(const_cast<unsigned char*>(sBytes(emap04_tga) + 18), nullptr, kMapPixels,
                                          emap04_tga_size - 18);
    ASSERT_NE(bgr, nullptr);
    // stb puts the top row first; the file holds the bottom row first.
    size_t mismatches = 0;
    for (int row = 0; row < kMapSide; ++row)
        for (int x = 0; x < kMapSide; ++x) {
            const unsigned char* s = rgb + 3 * (row * kMapSide + x);
            // stb's row r is file row 255 - r, and the codec's bytes are B, G, R, hence s[0]
            // against f[2].
            const unsigned char* f = bgr + 3 * ((kMapSide - 1 - row) * kMapSide + x);
            if (s[0] != f[2] || s[1] != f[1] || s[2] != f[0])
                ++mismatches;
        }
    EXPECT_EQ(mismatches, 0u);
    delete[] bgr;

    // Rows top first, as the viewer's reader hands them to the texture: row 0 is t = 0.
    auto at = [&](int row, int x) { return rgb + 3 * (row * kMapSide + x); };
    // Rows 224 and 32 lie high and low in t, both sampled at the centre column.
    const unsigned char* sky = at(224, 128);
    const unsigned char* ground = at(32, 128);
    EXPECT_GT(sky[2], sky[0] + 40) << "blue sky high in t";
    EXPECT_GT(ground[0], ground[2] + 10) << "earth low in t";
    // Pixels on the top and bottom rows at x 0, 3, 252 and 255 must all match the corner colour,
    // the plain area around the disc.
    const unsigned char* corner = at(0, 0);
    for (int row : {0, 255})
        for (int x : {0, 3, 252, 255})
            EXPECT_EQ(std::memcmp(at(row, x), corner, 3), 0);
    std::map<int, int> colours;
    for (size_t i = 0; i < kMapPixels; ++i)
        ++colours[rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]];
    EXPECT_GT(colours.size(), 12u);
    stbi_image_free(rgb);
}

// The build generated the arrays; a fresh run must give the very same bytes.
TEST(BuiltinData, GeneratorReproducesTheCompiledImages)
{
    CTempDir dir;
    // Each path is wrapped in single quotes for the shell. The generator gets the temporary folder
    // as both path arguments and must exit with 0.
    ASSERT_EQ(RunCommand(std::string("'") + QMV_GEN_DATA + "' '" + dir.mPath + "' '" + dir.mPath + "'"), 0);
    const struct
    {
        const char* file;
        const char* image;
        unsigned int size;
    } images[] = {{"vevuroz.qmv", vevuroz_qmv, vevuroz_qmv_size},
                  {"kuh.qmv", kuh_qmv, kuh_qmv_size},
                  {"emap04.tga", emap04_tga, emap04_tga_size}};
    for (const auto& i : images) {
        const std::vector<unsigned char> bytes = ReadWholeFile(dir.Path(i.file));
        // The size is checked first, so memcmp never runs past the end of the shorter buffer.
        ASSERT_EQ(bytes.size(), i.size) << i.file;
        EXPECT_EQ(std::memcmp(bytes.data(), i.image, i.size), 0) << i.file;
    }
}

} // namespace
