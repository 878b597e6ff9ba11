// The shared scene: one frame that passes through every road the graphics
// back ends serve. Graphs unscaled, stretched, rotated and on four points in
// the blend modes 0, 1, 2, 3, 10 and 11, a blend graph; boxes, lines,
// circles, ovals, triangles and a ring; text; graphs after the Gauss, HSB
// and invert filters; a masked area. Drawn with graphics started (any back
// end) and the font system up, into the back screen of kSceneWidth x
// kSceneHeight. Tests compare it with a golden picture made from the
// renderer as it was; tools/scene_view writes it as a PNG.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vudav/base/handle.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/null_backend.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/soft/memimg.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"
#include "writers/png_file_writer.h"

namespace test_support {

inline constexpr int kSceneWidth = 320, kSceneHeight = 240;
inline constexpr const char16_t* kSceneFace = u"IPAGothic";
// The golden files in tests/vudav/scene/golden.
inline constexpr const char* kScenePngName = "scene.png";
inline constexpr const char* kSceneStampName = "scene.txt";
inline constexpr const char* kSceneNullCallsName = "scene_null_calls.txt";

// One call the null back end recorded, as a line of the recorded list: the
// entry's name and its arguments, pointers as 0 (their addresses change
// from run to run), numbers exactly.
inline std::string FormatNullCall(const VuDav::NULL_BACKEND_CALL& call) {
    std::string line = call.Name;
    const int count = call.ArgCount < VuDav::kNullBackendArgs ? call.ArgCount : VuDav::kNullBackendArgs;
    for (int i = 0; i < count; ++i) {
        char value[40];
        std::snprintf(value, sizeof value, " %.9g", call.Values[i]);
        line += value;
    }
    return line + "\n";
}

// A 32 x 24 picture: kind 0 opaque with the transparent colour in its top
// left corner, 1 with an alpha ramp, 2 a grey ramp made as a blend graph.
// The picture of a scene graph of that kind (released by the caller); false
// when it could not be made.
inline bool MakeScenePicture(int kind, VuDav::BASEIMAGE* image) {
    using namespace VuDav;
    *image = BASEIMAGE{};
    const int made = kind == 1 ? CreateARGB8BaseImage(32, 24, image) : CreateXRGB8BaseImage(32, 24, image);
    if (made < 0) return false;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            int r = x * 8, g = y * 10, b = (kind * 90 + x * y) & 255;
            if (kind == 2) r = g = b = (x * 8 + y * 3) & 255;
            if (kind == 0 && x < 6 && y < 6) r = 255, g = 0, b = 255;
            SetBaseImagePixel(image, x, y, r, g, b, kind == 1 ? x * 8 + 7 : 255);
        }
    return true;
}

// The picture of its kind put into a scene graph again (what a restore
// callback does for graphs made from base images); 0 or -1.
inline int RefillSceneGraph(int graph, int kind) {
    using namespace VuDav;
    BASEIMAGE image{};
    if (!MakeScenePicture(kind, &image)) return -1;
    const int r = TransferBaseImageToGraphAt(&image, nullptr, 0, 0, graph, kind == 0 ? 1 : 0);
    ReleaseBaseImage(&image);
    return r;
}

inline int MakeSceneGraph(int kind) {
    using namespace VuDav;
    BASEIMAGE image{};
    if (!MakeScenePicture(kind, &image)) return -1;
    const int kept = GraphCreateSettings.BlendGraph;
    GraphCreateSettings.BlendGraph = kind == 2 ? 1 : 0;
    const int graph = CreateGraphFromBaseImage(&image, nullptr, kind == 0 ? 1 : 0, 0);
    GraphCreateSettings.BlendGraph = kept;
    ReleaseBaseImage(&image);
    return graph;
}

// A colour as the screen takes it: the software renderer's 16-bit screen
// takes colours packed in its own 5-6-5 format; elsewhere 0xRRGGBB.
inline unsigned SceneColor(unsigned rgb) {
    const VuDav::MEMIMG* back = VuDav::GetSoftwareBackScreen();
    if (VuDav::GetGraphicsApiType() != VuDav::GRAPHICS_API_TYPE_SOFTWARE || !back || !back->Base ||
        back->Base->ColorType != VuDav::MEMIMG_COLOR_16BIT)
        return rgb;
    return (rgb >> 19 & 31) << 11 | (rgb >> 10 & 63) << 5 | (rgb >> 3 & 31);
}

// The one-colour shapes of the scene, in the order drawn, each with its
// blend mode and parameter; tests draw them one by one as well.
struct SCENE_SHAPE {
    const char* Name;
    int BlendMode, BlendParam;
    void (*Draw)();
};
inline const SCENE_SHAPE kSceneShapes[] = {
    {"filled box", 0, 255, [] { VuDav::Draw2DBox(214, 4, 250, 30, SceneColor(0xC04040), 1); }},
    {"box outline", 0, 255, [] { VuDav::Draw2DBox(254, 4, 290, 30, SceneColor(0x40C040), 0); }},
    {"line", 0, 255, [] { VuDav::Draw2DLine(214, 36, 314, 60, SceneColor(0xFFFF00), 1); }},
    {"thick line", 0, 255, [] { VuDav::Draw2DLine(214, 60, 314, 36, SceneColor(0x00FFFF), 3); }},
    {"filled circle", 0, 255, [] { VuDav::Draw2DCircle(230, 82, 14, SceneColor(0xFF8000), 1, 1); }},
    {"circle outline", 0, 255, [] { VuDav::Draw2DCircle(266, 82, 14, SceneColor(0x8080FF), 0, 1); }},
    {"ring", 0, 255, [] { VuDav::Draw2DCircle(300, 82, 13, SceneColor(0xFFFFFF), 0, 4); }},
    {"filled ellipse", 0, 255, [] { VuDav::Draw2DOval(236, 116, 20, 10, SceneColor(0x80FF80), 1, 1); }},
    {"ellipse outline", 0, 255, [] { VuDav::Draw2DOval(290, 116, 20, 10, SceneColor(0xFF80FF), 0, 1); }},
    {"filled triangle", 1, 128, [] { VuDav::Draw2DTriangle(214, 160, 250, 132, 262, 170, SceneColor(0x4080FF), 1); }},
    {"triangle outline", 1, 128, [] { VuDav::Draw2DTriangle(266, 168, 300, 132, 316, 160, SceneColor(0xFFC000), 0); }},
};

// A Mask image from a PNG whose blue channel holds the bytes: open (0) in
// a checker of 8 x 8 cells, closed (255) elsewhere.
inline int MakeSceneMask(int width, int height) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint16_t b = ((x / 8 + y / 8) & 1) ? 0 : 255;
            png.Samples.insert(png.Samples.end(), {static_cast<std::uint16_t>(255 - b), 7, b});
        }
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    return VuDav::LoadMaskImageFromMem(bytes.data(), bytes.size());
}

// The blend modes of the graph rows, top to bottom.
inline constexpr int kSceneRowModes[] = {0, 1, 2, 3, 10, 11};
inline constexpr int kSceneRowTop = 4, kSceneRowPitch = 26;

// Where the graph rows put their draws, x from the row's left, y from its
// top: the stretched rectangle; the turned graph's centre, scale and the
// angle of row i; the four points (top left, top right, bottom right,
// bottom left).
inline constexpr int kSceneStretched[4] = {76, 0, 124, 20};
inline constexpr int kSceneTurnCentre[2] = {146, 12};
inline constexpr double kSceneTurnScale = 0.8;
inline double SceneTurnAngle(int row) { return 0.4 + row * 0.3; }
inline constexpr int kSceneQuad[8] = {170, 0, 205, 4, 200, 22, 172, 18};

// Graphs in each blend mode, a row per mode, moved dx to the right: an
// opaque and an alpha graph unscaled, the opaque one stretched, the alpha
// one rotated, the opaque one on four points. Ends with the brightness
// back at white.
inline void DrawSceneGraphRows(int dx, int opaque, int alpha) {
    using namespace VuDav;
    for (int i = 0; i < 6; ++i) {
        const int y = kSceneRowTop + i * kSceneRowPitch;
        SetBlendMode(kSceneRowModes[i], 170);
        SetDrawBrightness(255, 220 - i * 20, 255);
        DrawGraphAt(dx + 4, y, opaque, 1);
        DrawGraphAt(dx + 40, y, alpha, 1);
        DrawGraphStretched(dx + kSceneStretched[0], y + kSceneStretched[1], dx + kSceneStretched[2],
                           y + kSceneStretched[3], opaque, 1);
        DrawGraphRotated(static_cast<float>(dx + kSceneTurnCentre[0]), static_cast<float>(y + kSceneTurnCentre[1]),
                         kSceneTurnScale, SceneTurnAngle(i), alpha, 1, 0, 0);
        const int* q = kSceneQuad;
        DrawGraphQuad(static_cast<float>(dx + q[0]), static_cast<float>(y + q[1]), static_cast<float>(dx + q[2]),
                      static_cast<float>(y + q[3]), static_cast<float>(dx + q[4]), static_cast<float>(y + q[5]),
                      static_cast<float>(dx + q[6]), static_cast<float>(y + q[7]), opaque, 1, 1);
    }
    SetDrawBrightness(255, 255, 255);
}

// Draws the scene; false when a step could not be set up (a graph, the
// font, the mask).
inline bool DrawScene() {
    using namespace VuDav;
    SetDrawTarget(DX_SCREEN_BACK);
    SetBlendMode(0, 255);
    SetDrawBrightness(255, 255, 255);
    Draw2DBox(0, 0, kSceneWidth, kSceneHeight, SceneColor(0x203040), 1);

    const int opaque = MakeSceneGraph(0), alpha = MakeSceneGraph(1), blend = MakeSceneGraph(2);
    if (opaque < 0 || alpha < 0 || blend < 0) return false;

    DrawSceneGraphRows(0, opaque, alpha);
    SetBlendMode(1, 200);
    SetBlendGraph(blend, 128, 64);
    DrawGraphAt(4, 162, opaque, 1);
    DrawGraphAt(40, 162, alpha, 1);
    SetBlendGraph(-1, 0, 0);

    // Shapes.
    int mode = -1, param = -1;
    for (const SCENE_SHAPE& shape : kSceneShapes) {
        if (shape.BlendMode != mode || shape.BlendParam != param) SetBlendMode(shape.BlendMode, shape.BlendParam);
        mode = shape.BlendMode, param = shape.BlendParam;
        shape.Draw();
    }
    SetBlendMode(0, 255);

    // Text.
    FONT_CREATE_SETTINGS settings;
    FillFontCreateSettings(&settings);
    const int plain = CreateFontHandleW(&settings, kSceneFace, 14, 6, VD_FONTTYPE_NORMAL, 1, -1, 0, -1, 0);
    const int smooth =
        CreateFontHandleW(&settings, kSceneFace, 16, 6, VD_FONTTYPE_ANTIALIASING_EDGE_4X4, 1, -1, 0, -1, 0);
    if (plain < 0 || smooth < 0) return false;
    DrawStringWithFontW(80, 162, u"Scene あいう", -1, SceneColor(0xFFFFFF), plain, 0, 0);
    SetBlendMode(1, 200);
    DrawStringWithFontW(80, 180, u"縁 Edge", -1, SceneColor(0xFFE080), smooth, SceneColor(0x802020), 0);
    SetBlendMode(0, 255);

    // Filtered graphs.
    const int gauss = MakeSceneGraph(1), hsb = MakeSceneGraph(0), invert = MakeSceneGraph(0);
    if (gauss < 0 || hsb < 0 || invert < 0) return false;
    ApplyGraphFilter(gauss, GRAPHFILTER_GAUSS, 8, 200);
    ApplyGraphFilter(hsb, GRAPHFILTER_HSB, 0, 120, 0, 0);
    ApplyGraphFilter(invert, GRAPHFILTER_INVERT);
    DrawGraphAt(4, 196, gauss, 1);
    DrawGraphAt(40, 196, hsb, 1);
    DrawGraphAt(76, 196, invert, 0);

    // The masked area: graphs and a box show only through the open cells.
    const int mask = MakeSceneMask(96, 40);
    if (mask < 0 || CreateScreenMask() < 0) return false;
    FillScreenMask(1);
    DrawMaskImageToScreenMask(214, 190, mask, 2);
    SetUseScreenMaskFlag(1);
    Draw2DBox(214, 190, 310, 230, SceneColor(0xE0E0E0), 1);
    DrawGraphStretched(220, 192, 300, 228, alpha, 1);
    SetUseScreenMaskFlag(0);
    DeleteScreenMask();

    for (const int h : {opaque, alpha, blend, gauss, hsb, invert, plain, smooth}) DeleteHandle(h);
    DeleteHandle(mask);
    return true;
}

}  // namespace test_support

namespace test_support {

// How closely a region must follow the software renderer's pixels on a
// device: the same values; each channel within 1; the nearest-texel rule
// (at most 2% of the region's pixels differ, each then equal to the
// software value of a pixel at most one away; "blended" lets such a value
// be within 1 too); each channel within 3 (bilinear filtering); or the
// masked area's rule (the same pixels change, and what they change to
// follows the nearest-texel rule of the stretched draw in it).
enum class SceneClass { Exact, WithinOne, NearestTexel, NearestTexelBlended, Bilinear, Masked };

inline const char* SceneClassName(SceneClass c) {
    switch (c) {
        case SceneClass::Exact: return "exact";
        case SceneClass::WithinOne: return "within 1";
        case SceneClass::NearestTexel: return "nearest texel";
        case SceneClass::NearestTexelBlended: return "nearest texel, blended";
        case SceneClass::Bilinear: return "bilinear, within 3";
        case SceneClass::Masked: return "masked";
    }
    return "?";
}

// A rectangle of the scene (right and bottom outside) and its class.
struct SCENE_REGION {
    std::string Name;
    int X1, Y1, X2, Y2;
    SceneClass Class;
};

// The regions of the scene drawn at (0, 0): each draw's rectangle with the
// class its rules give. A later region takes the pixels it shares with an
// earlier one (the first is the whole scene, the background fill).
inline std::vector<SCENE_REGION> SceneRegions() {
    using C = SceneClass;
    std::vector<SCENE_REGION> r = {{"background", 0, 0, kSceneWidth, kSceneHeight, C::Exact}};
    for (int i = 0; i < 6; ++i) {
        const int y = kSceneRowTop + i * kSceneRowPitch, m = kSceneRowModes[i];
        const std::string mode = "mode " + std::to_string(m) + " ";
        // Mode 0 draws the opaque graph with the alpha test; the alpha
        // graph is blended in every mode.
        r.push_back({mode + "opaque graph", 4, y, 36, y + 24, m == 0 ? C::Exact : C::WithinOne});
        r.push_back({mode + "alpha graph", 40, y, 72, y + 24, C::WithinOne});
        r.push_back({mode + "stretched", 76, y, 124, y + 20, m == 0 ? C::NearestTexel : C::NearestTexelBlended});
        // The turned graph reaches into the rows above and below: each row
        // takes the band of its own pitch.
        r.push_back({mode + "rotated", 126, i == 0 ? 0 : y - 1, 166, i == 5 ? y + 30 : y - 1 + kSceneRowPitch,
                     C::NearestTexelBlended});
        r.push_back({mode + "four points", 168, y - 1, 208, y + 24, m == 0 ? C::NearestTexel : C::NearestTexelBlended});
    }
    r.push_back({"blend graph, opaque graph", 4, 162, 36, 186, C::WithinOne});
    r.push_back({"blend graph, alpha graph", 40, 162, 72, 186, C::WithinOne});
    r.push_back({"boxes", 212, 2, 292, 32, C::Exact});
    r.push_back({"lines", 212, 34, 318, 63, C::Exact});
    r.push_back({"circles and ring", 212, 66, 318, 100, C::Exact});
    r.push_back({"ellipses", 212, 104, 318, 129, C::Exact});
    r.push_back({"filled triangle", 212, 130, 264, 173, C::WithinOne});
    r.push_back({"triangle outline", 264, 130, 320, 172, C::WithinOne});
    r.push_back({"text", 78, 162, 212, 179, C::WithinOne});
    r.push_back({"edged text", 78, 179, 212, 202, C::WithinOne});
    r.push_back({"filtered graphs", 4, 196, 108, 220, C::Exact});
    r.push_back({"masked area", 214, 190, 310, 230, C::Masked});
    return r;
}

}  // namespace test_support
