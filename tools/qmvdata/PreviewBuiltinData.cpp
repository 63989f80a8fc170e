// Draws the built-in models the way the viewer does (one white directional
// light, smooth shading, the built-in map as a sphere map) and saves pictures:
//   qmv_preview_data <output directory>
// Run under a display, e.g. xvfb-run -a -s "-screen 0 1280x1024x24 -noreset".
#include "CGraflibTga.h"
#include "KuhFld.h"
#include "emap04Fld.h"
#include "zir-ozizEro.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kSide = 512;

struct CPreviewModel
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<unsigned short> indices;
    float color[4];
    float centre[3];
};

int32_t sInt(const unsigned char* p)
{
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

float sFloat(const unsigned char* p)
{
    const uint32_t bits = static_cast<uint32_t>(sInt(p));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The built-in images have one material without name and one chunk without
// texture coordinates; that is all this reads.
CPreviewModel sParse(const char* image)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(image);
    CPreviewModel m;
    const unsigned char* material = p + 20;
    for (int i = 0; i < 3; ++i)
        m.color[i] = sFloat(material + 12 + 4 * i);
    m.color[3] = 1;
    const unsigned char* chunk = material + 60 + sInt(material + 56);
    const int indexCount = sInt(chunk + 16);
    const int vertexCount = sInt(chunk + 20);
    const unsigned char* data = chunk + 24;
    for (int i = 0; i < 3 * vertexCount; ++i)
        m.positions.push_back(sFloat(data + 4 * i));
    data += 12 * vertexCount;
    for (int i = 0; i < 3 * vertexCount; ++i)
        m.normals.push_back(sFloat(data + 4 * i));
    data += 12 * vertexCount;
    for (int i = 0; i < indexCount; ++i)
        m.indices.push_back(static_cast<unsigned short>(data[2 * i] | (data[2 * i + 1] << 8)));
    for (int axis = 0; axis < 3; ++axis) {
        float lo = m.positions[axis], hi = m.positions[axis];
        for (int v = 0; v < vertexCount; ++v) {
            lo = std::min(lo, m.positions[3 * v + axis]);
            hi = std::max(hi, m.positions[3 * v + axis]);
        }
        m.centre[axis] = (lo + hi) / 2;
    }
    std::printf("%d vertices, %d triangles\n", vertexCount, indexCount / 3);
    return m;
}

// As the viewer's reader and loader do: rows of a bottom-first file turned top
// row first, blue and red exchanged, the first row uploaded as t = 0.
std::vector<unsigned char> sMapRgb()
{
    const unsigned char* block = reinterpret_cast<const unsigned char*>(emap04_tga);
    const int width = block[12] | (block[13] << 8);
    const int height = block[14] | (block[15] << 8);
    CTgaKompressor<CPixel24> codec;
    unsigned char* pixels = codec.Decompress(const_cast<unsigned char*>(block + 18), nullptr, width * height,
                                             emap04_tga_size - 18);
    if (!pixels) {
        std::fprintf(stderr, "the built-in map does not decode\n");
        std::exit(1);
    }
    std::vector<unsigned char> rgb(width * height * 3);
    for (int row = 0; row < height; ++row) {
        const unsigned char* src = pixels + (height - 1 - row) * width * 3;
        unsigned char* dst = rgb.data() + row * width * 3;
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    delete[] pixels;
    return rgb;
}

bool sSavePng(const std::string& dir, const std::string& name, const unsigned char* rgb, int width, int height,
              bool bottomFirst)
{
    const std::string ppm = dir + "/" + name + ".ppm";
    FILE* f = std::fopen(ppm.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (int row = 0; row < height; ++row) {
        const int src = bottomFirst ? height - 1 - row : row;
        std::fwrite(rgb + src * width * 3, 1, width * 3, f);
    }
    std::fclose(f);
    const std::string command = "convert '" + ppm + "' '" + dir + "/" + name + ".png' && rm -f '" + ppm + "'";
    return std::system(command.c_str()) == 0;
}

void sSetupLighting()
{
    const GLfloat black[] = {0, 0, 0, 1};
    const GLfloat white[] = {1, 1, 1, 1};
    const GLfloat grey[] = {0.2f, 0.2f, 0.2f, 1};
    const GLfloat light[] = {-3000, 0, 6000, 0};
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    const GLfloat shininess[] = {30};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, grey);
    glEnable(GL_NORMALIZE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, grey);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

struct CView
{
    const char* name;
    float rotX;
    float rotY;
    bool map;
    float rotZ;   // turns the model about its own z axis first
    bool centred; // moves the middle of the model's box to the origin
};

void sDraw(const CPreviewModel& model, float scale, const CView& view, GLuint texture)
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, kSide, kSide);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1, 0.1, 2000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    gluLookAt(0, 0, -80, 0, 0, 0, 0, 1, 0);
    glPushMatrix();
    glRotatef(view.rotX, 1, 0, 0);
    glRotatef(view.rotY, 0, 1, 0);
    glScalef(scale, scale, scale);
    glRotatef(view.rotZ, 0, 0, 1);
    if (view.centred)
        glTranslatef(-model.centre[0], -model.centre[1], -model.centre[2]);
    if (view.map) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_TEXTURE_2D);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }
    glEnable(GL_BLEND);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, model.color);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, model.positions.data());
    glNormalPointer(GL_FLOAT, 0, model.normals.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(model.indices.size()), GL_UNSIGNED_SHORT, model.indices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    glFinish();
}

bool sShoot(const std::string& dir, const std::string& name, const CPreviewModel& model, float scale, const CView& view,
            GLuint texture)
{
    sDraw(model, scale, view, texture);
    std::vector<unsigned char> rgb(kSide * kSide * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kSide, kSide, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return sSavePng(dir, name + "_" + view.name, rgb.data(), kSide, kSide, true);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(kSide, kSide);
    glutCreateWindow("qmv preview");
    sSetupLighting();

    const std::vector<unsigned char> map = sMapRgb();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, map.data());
    // The map as the texture sees it, t = 0 at the bottom of the picture; and
    // the file itself as a TGA viewer shows it (bottom row first), which is that
    // picture upside down, since the viewer's reader hands the top row over as t = 0.
    bool ok = sSavePng(dir, "emap04_texture", map.data(), 256, 256, true);
    const std::string tga = dir + "/emap04.tga";
    if (FILE* f = std::fopen(tga.c_str(), "wb")) {
        std::fwrite(emap04_tga, 1, emap04_tga_size, f);
        std::fclose(f);
        ok = std::system(("convert '" + tga + "' -auto-orient '" + dir + "/emap04_file.png' && rm -f '" + tga + "'").c_str()) == 0 && ok;
    }

    // The viewer's first frame, and the same without the map.
    const CView start = {"start", -35.666668f, 135.3333f, true, 0, false};
    const CView startLit = {"start_lit", -35.666668f, 135.3333f, false, 0, false};
    const CPreviewModel logo = sParse(vevuroz_qmv);
    const CPreviewModel cow = sParse(kuh_qmv);
    const CView logoViews[] = {start, startLit, {"front", 0, 180, true, 0, false}, {"turned", 25, 215, true, 0, false}};
    for (const CView& view : logoViews)
        ok = sShoot(dir, "logo", logo, 2.0f, view, texture) && ok;
    // Close up, to judge the bevels and where the strokes meet.
    ok = sShoot(dir, "logo", logo, 4.5f, {"close", -20, 160, true, 0, false}, texture) && ok;
    // The cow close up from the side, the front and above, centred, at twice the viewer's scale.
    const CView cowViews[] = {{"side", -90, 0, false, 90, true},      {"side_map", -90, 0, true, 90, true},
                              {"front", -90, 0, true, 180, true},     {"quarter", -70, 0, true, 130, true},
                              {"below", 0, 180, false, 0, true}};
    ok = sShoot(dir, "cow", cow, 0.3f, start, texture) && ok;
    ok = sShoot(dir, "cow", cow, 0.3f, startLit, texture) && ok;
    for (const CView& view : cowViews)
        ok = sShoot(dir, "cow", cow, 0.42f, view, texture) && ok;
    return ok ? 0 : 1;
}
