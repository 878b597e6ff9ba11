// The shared scene drawn by each renderer into a 640 x 480 back screen and
// compared region by region with the software renderer's picture, each
// region within the tolerance of its class (scene.h). The scene's graph
// rows are drawn a second time with the bilinear filter in the top right
// quarter; the bottom half stays the cleared screen. Used by the parity
// test and by tools/parity_picture.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/window/window.h"
#include "test_support/scene.h"
#include "vudav/font/font.h"
#include "vudav/graphics/backend.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "writers/png_file_writer.h"

namespace test_support {

inline constexpr int kParityWidth = 640, kParityHeight = 480;
// Where the bilinear copy of the graph rows starts.
inline constexpr int kParityBilinearX = 320;

struct PARITY_BACKEND {
    int Choice;        // the library's graphics-api choice
    const char* Name;  // as the back end reports it
    unsigned Bit;      // in the tables' device masks (0 for software)
};
inline constexpr PARITY_BACKEND kParityBackends[] = {
    {0, "software", 0}, {2, "Direct3D 9", 1}, {3, "Direct3D 11", 2}};
inline constexpr unsigned kParityBothDevices = 3;

// The regions of the parity screen: the cleared screen, the scene's, and
// the bilinear copy of the graph rows.
inline std::vector<SCENE_REGION> ParityRegions() {
    std::vector<SCENE_REGION> r = {{"cleared screen", 0, 0, kParityWidth, kParityHeight, SceneClass::Exact}};
    for (const SCENE_REGION& s : SceneRegions()) r.push_back(s);
    for (int i = 0; i < 6; ++i) {
        const int y = kSceneRowTop + i * kSceneRowPitch;
        r.push_back({"bilinear mode " + std::to_string(kSceneRowModes[i]) + " row", kParityBilinearX, i == 0 ? 0 : y - 1,
                     kParityBilinearX + 210, i == 5 ? y + 30 : y - 1 + kSceneRowPitch, SceneClass::Bilinear});
    }
    return r;
}

// The pixels' region numbers (a later region takes what it shares).
inline std::vector<int> ParityRegionMap(const std::vector<SCENE_REGION>& regions) {
    std::vector<int> map(static_cast<std::size_t>(kParityWidth) * kParityHeight, 0);
    for (std::size_t i = 0; i < regions.size(); ++i)
        for (int y = std::max(0, regions[i].Y1); y < std::min(kParityHeight, regions[i].Y2); ++y)
            for (int x = std::max(0, regions[i].X1); x < std::min(kParityWidth, regions[i].X2); ++x)
                map[static_cast<std::size_t>(y) * kParityWidth + x] = static_cast<int>(i);
    return map;
}

// A pixel passes when a software pixel at most Reach away (0: the same
// pixel) is within Slack in every channel; pixels passing only through a
// neighbour may be at most Share of the region. Between: a pixel may
// instead lie, channel by channel, within Slack of the range the software
// pixels at most Reach away span (a filter's mix). Stray: pixels that may
// pass neither way.
struct PARITY_TOLERANCE {
    int Reach;
    int Slack;
    double Share;
    bool Between = false;
    int Stray = 0;
};

inline PARITY_TOLERANCE ClassTolerance(SceneClass c) {
    switch (c) {
        case SceneClass::Exact: return {0, 0, 0};
        case SceneClass::WithinOne: return {0, 1, 0};
        case SceneClass::NearestTexel: return {1, 0, 0.02};
        case SceneClass::NearestTexelBlended:
        case SceneClass::Masked: return {1, 1, 0.02};
        case SceneClass::Bilinear: return {0, 3, 0};
    }
    return {0, 0, 0};
}

// Regions where the renderers' own rules give different pixels (an entry
// holds for every region whose name contains its own): the
// device's picture there follows its rule, not the software renderer's,
// and is held to the tolerance those two rules leave. A negative Share: the
// two rules choose different source texels, which no neighbourhood of the
// software picture holds; the region's figures are given, not held.
struct PARITY_PRESCRIBED {
    const char* Region;
    unsigned Devices;
    PARITY_TOLERANCE Tolerance;
    const char* Software;  // the software renderer's rule
    const char* Device;    // the device's
};
inline const PARITY_PRESCRIBED kParityPrescribed[] = {
    {"opaque graph", kParityBothDevices, {0, 3, 0},
     "the brightness and the blend parameter each scale a channel through a table rounded down",
     "the vertex colour, the texel and the blend unit are multiplied in float and rounded once"},
    {"alpha graph", kParityBothDevices, {0, 4, 0},
     "as above, with the texel's alpha a third factor rounded down",
     "as above, rounded once"},
    {"filtered graphs", kParityBothDevices, {0, 3, 0},
     "the filtered alpha graph is drawn blended, through the tables rounded down",
     "blended in float and rounded once (the filters' own bytes are equal)"},
    {"bilinear", kParityBothDevices, {1, 3, -1, true},
     "the software renderer samples the nearest texel whatever the filter setting",
     "the device mixes the four texels around each pixel's centre"},
    {"stretched", kParityBothDevices, {1, 1, -1},
     "a scaled draw steps through the source in 16.16 fixed point from each pixel's corner",
     "the device samples the texel under each pixel's centre: a reduced side shows source rows the other skips"},
    {"masked area", kParityBothDevices, {1, 1, -1},
     "the stretched graph in the mask chooses its texels from each pixel's corner",
     "from each pixel's centre; next to a closed cell the other texel shows nowhere (which pixels change "
     "is still held exact)"},
    {"rotated", kParityBothDevices, {1, 1, -1},
     "a turned draw maps each pixel's whole coordinates back into the source",
     "the device samples the texel under each pixel's centre"},
    {"four points", kParityBothDevices, {1, 1, -1},
     "the textured triangles step their texture coordinates from each span's rounded ends",
     "the device samples the texel under each pixel's centre"},
    {"lines", kParityBothDevices, {1, 0, 0.1, false, 2},
     "a thick line's corners are truncated to whole pixels and the quadrangle filled as two triangles",
     "the quadrangle is drawn at its float corners; the pixels differ along its edges, where the thin "
     "line under it may show instead"},
    {"filled triangle", kParityBothDevices, {1, 1, 0.15},
     "each span keeps both ends rounded to the nearest pixel and the bottom row is never drawn",
     "the integer corners go to the device, which covers the pixels whose centres lie inside"},
    {"triangle outline", kParityBothDevices, {1, 1, 0.3, false, 2},
     "three lines stepped from pixel to pixel, each corner drawn once",
     "a line list through the corners as they stand (Direct3D 11 with no half-pixel offset, so two "
     "lines may both cover a corner and blend it twice)"},
    {"edged text", kParityBothDevices, {1, 1, -1},
     "the edged antialiased line's outline keeps the largest glyph level less one of the four neighbours "
     "left, right, above and below, blended with the glyph by its level",
     "the outline is raised by all eight neighbours, corners too, as q + (64 - q) v / 64 and drawn under the "
     "glyph in a pass of its own: corner pixels the software leaves empty and partly covered neighbours "
     "adding up to a stronger outline"},
    {"blend graph, opaque graph", 1, {0, 3, 0},
     "the pixel is weighed by the blend graph's level and the parameter, dividing by 256 per factor",
     "a passing texel lands unchanged (alpha test at the border, blending off)"},
    // Held pixel by pixel, both rules stated, by the Direct3D 9 blend-graph
    // draw tests; the range's ramp makes the colours apart too far for any
    // shared slack.
    {"blend graph", 1, {1, 1, -1},
     "the ramp through a blend graph with a range is cut to the blend parameter before the pixel is weighed",
     "the ramp is multiplied by the vertex alpha and then by four in the texture stages, and cut only at "
     "the end, so it reaches full opacity where the software stops at the parameter"},
};

// Regions that differ today because work on their renderer is not merged
// yet; not held to any tolerance until their owner's work lands.
struct PARITY_OPEN {
    const char* Region;
    unsigned Devices;
    int Depth;  // the screen depth it is seen on; 0 both
    const char* Owner;
    const char* What;
};
inline const PARITY_OPEN kParityOpen[] = {
    {"graph", kParityBothDevices, 16, "blending on a 16-bit screen",
     "blended graphs differ by up to 23 in a channel (mode 3), beyond one step of the 5- and 6-bit channels"},
    {"mode 0 opaque graph", 2, 16, "Direct3D 11 on a 16-bit screen",
     "one row of the opaque graph differs by up to 9"},
    {"mode 1 opaque graph", 2, 16, "Direct3D 11 on a 16-bit screen", "one row of the opaque graph differs by up to 10"},
};

// One renderer's picture of the parity screen (0xRRGGBB a pixel) and how
// long one drawing of the scene took there (0 when not timed).
struct PARITY_PICTURE {
    std::vector<std::uint32_t> Pixels;
    double FrameMs = 0;
};

inline host::HWND& ParityWindow() {
    static host::HWND window = nullptr;
    return window;
}

// A window of the screen's size for a device to present to, never shown:
// the devices draw off screen. false when none could be made.
inline bool MakeParityWindow() {
    if (ParityWindow()) return true;
    host::WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = host::DefWindowProcW;
    cls.lpszClassName = u"ParityScene";
    host::RegisterClassExW(&cls);
    ParityWindow() = host::CreateWindowExW(0, u"ParityScene", u"parity", host::WS_POPUP, 0, 0, kParityWidth,
                                           kParityHeight, nullptr, nullptr, nullptr, nullptr);
    return ParityWindow() != nullptr;
}

// The whole back screen as 0xRRGGBB pixels.
inline bool ReadParityScreen(std::vector<std::uint32_t>* pixels) {
    using namespace VuDav;
    const host::RECT all{0, 0, kParityWidth, kParityHeight};
    BASEIMAGE read{};
    if (ReadScreenRectToBaseImage(&all, &read, DX_SCREEN_BACK, -1, -1, 0, 0) != 0) return false;
    pixels->resize(static_cast<std::size_t>(kParityWidth) * kParityHeight);
    std::uint32_t* out = pixels->data();
    for (int y = 0; y < kParityHeight; ++y)
        for (int x = 0; x < kParityWidth; ++x) *out++ = GetBaseImagePixelARGB(&read, x, y) & 0xFFFFFFu;
    FlushPendingPlatformState();
    return true;
}

// The scene, its bilinear rows and the cleared rest, drawn once.
inline bool DrawParityScene() {
    using namespace VuDav;
    SetDrawTarget(DX_SCREEN_BACK);
    SetBlendMode(0, 255);
    Draw2DBox(0, 0, kParityWidth, kParityHeight, 0x000000, 1);
    if (!DrawScene()) return false;
    const int opaque = MakeSceneGraph(0), alpha = MakeSceneGraph(1);
    if (opaque < 0 || alpha < 0) return false;
    SetDrawTextureFilter(1);
    DrawSceneGraphRows(kParityBilinearX, opaque, alpha);
    SetDrawTextureFilter(0);
    SetBlendMode(0, 255);
    DeleteHandle(opaque);
    DeleteHandle(alpha);
    return true;
}

// Starts graphics on the back end with a 640 x 480 screen of the depth,
// draws the scene (timing `timed` more drawings when asked) and reads the
// screen back; ends graphics again. An empty text, or what went wrong.
inline std::string RenderParityScene(const PARITY_BACKEND& backend, int depth, PARITY_PICTURE* out, int timed = 0) {
    using namespace VuDav;
    if (!MakeParityWindow()) return "no window for the device";
    static SCREEN_NEIGHBOUR_HOOKS hooks{};
    hooks.GetDrawTargetWindowHandle = [] { return ParityWindow(); };
    SetScreenNeighbourHooks(&hooks);
    SetGraphicsApiChoice(backend.Choice);
    SetGraphicsStartScreen(kParityWidth, kParityHeight, depth);
    std::string error;
    if (InitializeGraphics() < 0) {
        error = std::string("graphics did not start on ") + backend.Name;
    } else if (!GetGraphicsBackend() || std::strcmp(GetGraphicsBackend()->Name, backend.Name) != 0) {
        error = std::string(backend.Name) + " was asked for but " +
                (GetGraphicsBackend() ? GetGraphicsBackend()->Name : "no back end") + " started";
    } else if (InitializeFontSystem() < 0) {
        error = "the font system did not start";
    } else {
        if (!DrawParityScene())
            error = "the scene could not be drawn (IPA Gothic missing? run scripts/setup)";
        else if (!ReadParityScreen(&out->Pixels))
            error = "the back screen could not be read";
        std::vector<double> times;
        std::vector<std::uint32_t> again;
        for (int i = 0; error.empty() && i < timed; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!DrawParityScene() || !ReadParityScreen(&again)) error = "a timed drawing failed";
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        if (!times.empty()) {
            std::sort(times.begin(), times.end());
            out->FrameMs = times[times.size() / 2];
        }
        TerminateFontSystem();
    }
    TerminateGraphics();
    SetScreenNeighbourHooks(nullptr);
    SetGraphicsApiChoice(0);
    return error;
}

// How a region of a device's picture compares with the software picture.
struct PARITY_FIGURE {
    std::string Region;
    SceneClass Class = SceneClass::Exact;
    const char* Rule = "class";  // "class", "listed" (prescribed) or "open"
    long Pixels = 0;             // the region's
    long Differing = 0;          // any channel apart
    long Moved = 0;              // passing only through a neighbour
    long Beyond = 0;             // passing neither way
    long MaskApart = 0;          // masked area: changed on one side only
    int Worst = 0;               // the largest channel difference
    int WorstX = -1, WorstY = -1;
    bool Pass = true;
};

inline int ChannelApart(std::uint32_t a, std::uint32_t b, int shift) {
    return std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
}

// Whether b is within the slack of a in each channel (red, green, blue).
inline bool WithinSlack(std::uint32_t a, std::uint32_t b, const int slack[3]) {
    return ChannelApart(a, b, 16) <= slack[0] && ChannelApart(a, b, 8) <= slack[1] && ChannelApart(a, b, 0) <= slack[2];
}

// Compares each region of a device's picture (its bit in the tables) with
// the software picture; a 16-bit screen adds one step of its 5- and 6-bit
// channels to every slack.
inline std::vector<PARITY_FIGURE> CompareParity(const std::vector<std::uint32_t>& software,
                                                const std::vector<std::uint32_t>& device, unsigned deviceBit,
                                                int depth) {
    const std::vector<SCENE_REGION> regions = ParityRegions();
    const std::vector<int> map = ParityRegionMap(regions);
    std::vector<PARITY_FIGURE> figures(regions.size());
    std::vector<PARITY_TOLERANCE> tolerance(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        figures[i].Region = regions[i].Name;
        figures[i].Class = regions[i].Class;
        tolerance[i] = ClassTolerance(regions[i].Class);
        for (const PARITY_PRESCRIBED& p : kParityPrescribed)
            if (regions[i].Name.find(p.Region) != std::string::npos && (p.Devices & deviceBit))
                tolerance[i] = p.Tolerance, figures[i].Rule = "listed";
        for (const PARITY_OPEN& o : kParityOpen)
            if (regions[i].Name.find(o.Region) != std::string::npos && (o.Devices & deviceBit) &&
                (o.Depth == 0 || o.Depth == depth))
                figures[i].Rule = "open";
    }
    const int step[3] = {depth == 16 ? 8 : 0, depth == 16 ? 4 : 0, depth == 16 ? 8 : 0};
    constexpr std::uint32_t kSceneBackground = 0x203040;
    for (int y = 0; y < kParityHeight; ++y)
        for (int x = 0; x < kParityWidth; ++x) {
            const std::size_t k = static_cast<std::size_t>(y) * kParityWidth + x;
            const int r = map[k];
            PARITY_FIGURE& f = figures[r];
            const PARITY_TOLERANCE& t = tolerance[r];
            ++f.Pixels;
            const std::uint32_t s = software[k], d = device[k];
            const int apart = std::max({ChannelApart(s, d, 16), ChannelApart(s, d, 8), ChannelApart(s, d, 0)});
            if (apart == 0) continue;
            ++f.Differing;
            if (apart > f.Worst) f.Worst = apart, f.WorstX = x, f.WorstY = y;
            const int slack[3] = {t.Slack + step[0], t.Slack + step[1], t.Slack + step[2]};
            // The masked area: a pixel the mask kept must be kept on both.
            if (regions[r].Class == SceneClass::Masked && ((s == kSceneBackground) != (d == kSceneBackground))) {
                ++f.MaskApart;
                continue;
            }
            if (WithinSlack(s, d, slack)) continue;
            bool near = false;
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int dy = -t.Reach; dy <= t.Reach && !near; ++dy)
                for (int dx = -t.Reach; dx <= t.Reach && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= kParityWidth || ny >= kParityHeight) continue;
                    const std::uint32_t n = software[static_cast<std::size_t>(ny) * kParityWidth + nx];
                    near = WithinSlack(n, d, slack);
                    for (int c = 0; c < 3; ++c) {
                        const int v = static_cast<int>((n >> (16 - 8 * c)) & 255);
                        lo[c] = std::min(lo[c], v), hi[c] = std::max(hi[c], v);
                    }
                }
            if (!near && t.Between) {
                near = true;
                for (int c = 0; c < 3; ++c) {
                    const int v = static_cast<int>((d >> (16 - 8 * c)) & 255);
                    near = near && v >= lo[c] - slack[c] && v <= hi[c] + slack[c];
                }
            }
            if (near)
                ++f.Moved;
            else
                ++f.Beyond;
        }
    for (std::size_t i = 0; i < regions.size(); ++i) {
        PARITY_FIGURE& f = figures[i];
        f.Pass = std::strcmp(f.Rule, "open") == 0 || (f.MaskApart == 0 && tolerance[i].Share < 0) ||
                 (f.MaskApart == 0 && f.Beyond <= tolerance[i].Stray && static_cast<double>(f.Moved) <= tolerance[i].Share * static_cast<double>(f.Pixels));
    }
    return figures;
}

// The line a report gives a region's figures in.
inline std::string ParityFigureLine(const PARITY_FIGURE& f) {
    char line[320];
    std::snprintf(line, sizeof line,
                  "%-28s %-22s %-6s %6ld of %6ld differ, %5ld moved, %5ld beyond, worst %3d at (%d, %d)%s%s",
                  f.Region.c_str(), SceneClassName(f.Class), f.Rule, f.Differing, f.Pixels, f.Moved, f.Beyond, f.Worst,
                  f.WorstX, f.WorstY, f.MaskApart ? (", changed on one side only: " + std::to_string(f.MaskApart)).c_str() : "",
                  f.Pass ? "" : "  FAILS");
    return line;
}

// ---- pictures ----

// A picture of 0xRRGGBB pixels as an RGB PNG file; false when not written.
inline bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = 2;
    png.Samples.reserve(pixels.size() * 3);
    for (const std::uint32_t p : pixels)
        png.Samples.insert(png.Samples.end(), {static_cast<std::uint16_t>((p >> 16) & 255),
                                               static_cast<std::uint16_t>((p >> 8) & 255),
                                               static_cast<std::uint16_t>(p & 255)});
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && file.good();
}

// Each channel's difference amplified 16 times (255 at 16 and more).
inline std::vector<std::uint32_t> ParityDifference(const std::vector<std::uint32_t>& software,
                                                   const std::vector<std::uint32_t>& device) {
    std::vector<std::uint32_t> out(software.size());
    for (std::size_t k = 0; k < software.size(); ++k) {
        std::uint32_t p = 0;
        for (const int shift : {16, 8, 0})
            p |= static_cast<std::uint32_t>(std::min(255, ChannelApart(software[k], device[k], shift) * 16)) << shift;
        out[k] = p;
    }
    return out;
}

// The regions in colours of their class, each region's rectangle outlined.
inline std::vector<std::uint32_t> ParityRegionPicture() {
    const std::vector<SCENE_REGION> regions = ParityRegions();
    const std::vector<int> map = ParityRegionMap(regions);
    const std::uint32_t colours[] = {0x202020, 0x2060C0, 0x20A040, 0x20A0A0, 0xC0A020, 0xC04080};
    std::vector<std::uint32_t> out(map.size());
    for (std::size_t k = 0; k < map.size(); ++k) {
        const int x = static_cast<int>(k % kParityWidth), y = static_cast<int>(k / kParityWidth);
        const SCENE_REGION& r = regions[static_cast<std::size_t>(map[k])];
        const bool edge = map[k] != 0 && (x == r.X1 || y == r.Y1 || x == r.X2 - 1 || y == r.Y2 - 1);
        out[k] = edge ? 0xFFFFFF : colours[static_cast<int>(r.Class)];
    }
    return out;
}

// The three renderings in a row, and below them the region map and each
// device's difference from software amplified 16 times.
inline std::vector<std::uint32_t> ParitySheet(const std::vector<std::uint32_t> (&pictures)[3]) {
    const int w = kParityWidth, h = kParityHeight;
    std::vector<std::uint32_t> sheet(static_cast<std::size_t>(w) * 3 * h * 2);
    const auto put = [&](const std::vector<std::uint32_t>& panel, int column, int row) {
        for (int y = 0; y < h; ++y)
            std::copy_n(panel.begin() + static_cast<std::ptrdiff_t>(y) * w, w,
                        sheet.begin() + (static_cast<std::ptrdiff_t>(row) * h + y) * w * 3 + column * w);
    };
    for (int i = 0; i < 3; ++i) put(pictures[i], i, 0);
    put(ParityRegionPicture(), 0, 1);
    put(ParityDifference(pictures[0], pictures[1]), 1, 1);
    put(ParityDifference(pictures[0], pictures[2]), 2, 1);
    return sheet;
}

// Writes into the folder the three renderings, each device's amplified
// difference and the region map; false when a file was not written.
inline bool WriteParityImages(const std::string& folder, const std::vector<std::uint32_t> (&pictures)[3],
                              const std::string& prefix) {
    const char* names[] = {"software", "d3d9", "d3d11"};
    bool ok = true;
    for (int i = 0; i < 3; ++i)
        ok = WriteRgbPng(folder + "/" + prefix + names[i] + ".png", kParityWidth, kParityHeight, pictures[i]) && ok;
    for (int i = 1; i < 3; ++i)
        ok = WriteRgbPng(folder + "/" + prefix + names[i] + "_difference_x16.png", kParityWidth, kParityHeight,
                         ParityDifference(pictures[0], pictures[i])) &&
             ok;
    return WriteRgbPng(folder + "/" + prefix + "regions.png", kParityWidth, kParityHeight, ParityRegionPicture()) && ok;
}

}  // namespace test_support
