// The shared scene drawn by each renderer into a 640 x 480 back screen and
// compared region by region with the software renderer's picture, each
// region within the tolerance of its class (scene.h). The scene's graph
// rows are drawn a second time with the bilinear filter in the top right
// quarter; the bottom half stays the cleared screen. Used by the parity
// test and by tools/parity_picture.
#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/window/window.h"
#include "test_support/device_window.h"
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
// Right of the bilinear rows, the opaque graph turned by a quarter at a
// whole centre, and unturned under it (the texels it lands as).
inline constexpr int kParityQuarterCentre[2] = {590, 30}, kParityUnturned[2] = {574, 70};
// Under them the opaque graph after the soft-light blend with the alpha
// graph (a power curve).
inline constexpr int kParitySoftLight[2] = {574, 102};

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
    r.push_back({"quarter turn", kParityQuarterCentre[0] - 20, kParityQuarterCentre[1] - 22, kParityQuarterCentre[0] + 20,
                 kParityQuarterCentre[1] + 22, SceneClass::NearestTexel});
    r.push_back({"unturned graph", kParityUnturned[0], kParityUnturned[1], kParityUnturned[0] + 32, kParityUnturned[1] + 24,
                 SceneClass::Exact});
    r.push_back({"soft-light graph", kParitySoftLight[0], kParitySoftLight[1], kParitySoftLight[0] + 32, kParitySoftLight[1] + 24,
                 SceneClass::Exact});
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
// neighbour may be at most Share of the region. Stray: pixels that may
// pass neither way. On a 16-bit screen Steps steps of the 5- and 6-bit
// channels are added to the slack. OwnSource: each renderer's picture is
// held against the graph's texels by its own rule instead (below).
struct PARITY_TOLERANCE {
    int Reach;
    int Slack;
    double Share;
    int Stray = 0;
    int Steps = 1;
    bool OwnSource = false;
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

// Regions where the renderers' own rules give different pixels: the
// device's picture there follows its rule, not the software renderer's,
// and is held to the tolerance those two rules leave. An entry holds for
// every region whose name contains one of its names ('|' between them),
// on the devices of its mask and at its screen depth (0: both); a later
// entry takes what it shares with an earlier one. A negative Share: the
// region's figures are given, not held (another test holds both rules).
struct PARITY_PRESCRIBED {
    const char* Regions;
    unsigned Devices;
    int Depth;
    PARITY_TOLERANCE Tolerance;
    const char* Software;  // the software renderer's rule
    const char* Device;    // the device's
};
inline const PARITY_PRESCRIBED kParityPrescribed[] = {
    {"opaque graph|alpha graph|filtered graphs", kParityBothDevices, 0, {0, 4, 0},
     "each factor of a blended pixel (brightness, blend parameter, texel alpha: at most three in the scene) "
     "scales a channel through a table rounded down",
     "the vertex colour, the texel and the blend unit are multiplied in float and rounded once"},
    {"stretched|rotated|four points|bilinear|masked area|quarter turn", kParityBothDevices, 0, {0, 0, 0, 0, 1, true},
     "a scaled, turned or four-point draw takes the texel its fixed-point stepping reaches from the pixel's "
     "corner (its whole coordinates), the nearest texel whatever the filter setting; four points are two "
     "triangles split from the top-right to the bottom-left corner; a turn is about the graph's centre "
     "texel, so a quarter turn at a whole position turns about a pixel's centre",
     "the device samples the texture at the pixel's centre, the nearest texel or the four around it mixed; "
     "four points deform the graph bilinearly; a quarter turn at a whole position turns about a pixel's "
     "corner: a reduced side shows source rows the other skips, a quarter turn lies a pixel apart"},
    {"lines", kParityBothDevices, 0, {1, 0, 0.1, 2},
     "a thick line's corners are truncated to whole pixels and the quadrangle filled as two triangles",
     "the quadrangle is drawn at its float corners; the pixels differ along its edges, where the thin "
     "line under it may show instead"},
    {"filled triangle", kParityBothDevices, 0, {1, 1, 0.15},
     "each span keeps both ends rounded to the nearest pixel and the bottom row is never drawn",
     "the integer corners go to the device, which covers the pixels whose centres lie inside"},
    {"triangle outline", kParityBothDevices, 0, {1, 1, 0.3, 2},
     "three lines stepped from pixel to pixel, each corner drawn once",
     "a line list through the corners as they stand (Direct3D 11 with no half-pixel offset, so two "
     "lines may both cover a corner and blend it twice)"},
    {"edged text", kParityBothDevices, 0, {1, 1, -1},
     "the edged antialiased line's outline keeps the largest glyph level less one of the four neighbours "
     "left, right, above and below, blended with the glyph by its level",
     "the outline is raised by all eight neighbours, corners too, as q + (64 - q) v / 64 and drawn under the "
     "glyph in a pass of its own: corner pixels the software leaves empty and partly covered neighbours "
     "adding up to a stronger outline"},
    // Each rounding down at a field's width loses less than one step; the
    // device's own rounding (Direct3D 11 keeps a graph with a transparent
    // colour in 5-5-5-1 texels, green one bit short) adds one more.
    {"graph", kParityBothDevices, 16, {0, 4, 0, 0, 5},
     "on a 16-bit screen the graphs are kept in 5-6-5 bits with their low bits dropped, each factor (brightness, "
     "alpha, blend graph, parameter, the mix's shift) is applied to the 5- or 6-bit field and rounded down "
     "there (at most four in a draw of the scene), and the screen reads back with the low bits zero",
     "the device draws into a target of 8 bits a channel at every screen depth and rounds once"},
    {"mode 3 opaque graph|mode 3 alpha graph", kParityBothDevices, 16, {0, 4, 0, 0, 7},
     "as above, and the packed subtraction halves the red and green fields before subtracting them: two "
     "steps more", "as above"},
    // Held pixel by pixel, both rules stated, by the Direct3D 9 blend-graph
    // draw tests; the range's ramp makes the colours apart too far for any
    // shared slack.
    {"blend graph", 1, 0, {1, 1, -1},
     "the pixel is weighed by the blend graph's level and the parameter, dividing by 256 per factor; the ramp "
     "of a range is cut to the blend parameter before the pixel is weighed",
     "at the border a passing texel lands unchanged (alpha test, blending off); with a range the ramp is "
     "multiplied by the vertex alpha and then by four in the texture stages and cut only at the end, so it "
     "reaches full opacity where the software stops at the parameter"},
};

inline bool ParityNamesMatch(const std::string& region, const char* names) {
    for (const char* n = names; *n;) {
        const char* end = std::strchr(n, '|');
        const std::string name = end ? std::string(n, end) : std::string(n);
        if (region.find(name) != std::string::npos) return true;
        if (!end) break;
        n = end + 1;
    }
    return false;
}

inline int ChannelApart(std::uint32_t a, std::uint32_t b, int shift) {
    return std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
}

// Whether b is within the slack of a in each channel (red, green, blue).
inline bool WithinSlack(std::uint32_t a, std::uint32_t b, const int slack[3]) {
    return ChannelApart(a, b, 16) <= slack[0] && ChannelApart(a, b, 8) <= slack[1] && ChannelApart(a, b, 0) <= slack[2];
}

// ---- the graphs' own texels ----
// A draw of the graph rows (the row, 0 for the scene's or kParityBilinearX
// for the bilinear copy) and how it puts the source on the screen. The
// masked area's stretched alpha graph is drawn over the light box.
enum class ParityMapping { UnscaledOpaque, UnscaledAlpha, Stretched, Turned, FourPoints, Masked, QuarterTurn };
struct PARITY_DRAW {
    int Row;
    int Dx;
    ParityMapping Map;
    bool Device;  // drawn by a device, else by the software renderer
};
inline constexpr int kParitySourceWidth = 32, kParitySourceHeight = 24;
inline constexpr std::uint32_t kParitySceneBackground = 0x203040, kParityMaskBox = 0xE0E0E0;

// The device's four-point draw: the graph deformed bilinearly between the
// corners, drawn as a grid of 7 x 7 cells, each cell two triangles split
// from its top-left to its bottom-right corner, mapped linearly. The
// source position of the point (px, py) relative to the row; far outside
// the quad, a position outside the source.
inline void ParityGridPosition(double px, double py, double* u, double* v) {
    const int* q = kSceneQuad;  // top left, top right, bottom right, bottom left
    const auto at = [&](int r, int c, double* x, double* y) {
        const double lx = q[0] + r / 7.0 * (q[6] - q[0]), ly = q[1] + r / 7.0 * (q[7] - q[1]);
        const double rx = q[2] + r / 7.0 * (q[4] - q[2]), ry = q[3] + r / 7.0 * (q[5] - q[3]);
        *x = lx + c / 7.0 * (rx - lx), *y = ly + c / 7.0 * (ry - ly);
    };
    // The cell from the bilinear position (Newton's steps), then the
    // triangle of that cell or a neighbour that holds the point.
    double s = 0.5, t = 0.5;
    for (int k = 0; k < 24; ++k) {
        const double x = (1 - t) * ((1 - s) * q[0] + s * q[2]) + t * ((1 - s) * q[6] + s * q[4]);
        const double y = (1 - t) * ((1 - s) * q[1] + s * q[3]) + t * ((1 - s) * q[7] + s * q[5]);
        const double xs = (1 - t) * (q[2] - q[0]) + t * (q[4] - q[6]), ys = (1 - t) * (q[3] - q[1]) + t * (q[5] - q[7]);
        const double xt = (1 - s) * (q[6] - q[0]) + s * (q[4] - q[2]), yt = (1 - s) * (q[7] - q[1]) + s * (q[5] - q[3]);
        const double det = xs * yt - xt * ys;
        s += ((px - x) * yt - (py - y) * xt) / det;
        t += (xs * (py - y) - ys * (px - x)) / det;
    }
    *u = *v = -100;
    if (!(s > -0.5 && s < 1.5 && t > -0.5 && t < 1.5)) return;
    const int r0 = std::clamp(static_cast<int>(std::floor(t * 7)), 0, 6), c0 = std::clamp(static_cast<int>(std::floor(s * 7)), 0, 6);
    double best = 1e9;
    for (int r = std::max(0, r0 - 1); r <= std::min(6, r0 + 1); ++r)
        for (int c = std::max(0, c0 - 1); c <= std::min(6, c0 + 1); ++c)
            for (int half = 0; half < 2; ++half) {
                // Lower-left half: top left, bottom left, bottom right;
                // upper-right half: top left, bottom right, top right.
                const int corner[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
                double x[3], y[3];
                for (int k = 0; k < 3; ++k) at(r + corner[half][k][0], c + corner[half][k][1], &x[k], &y[k]);
                const double ax = x[1] - x[0], ay = y[1] - y[0], bx = x[2] - x[0], by = y[2] - y[0];
                const double det = ax * by - ay * bx, qx = px - x[0], qy = py - y[0];
                const double a = (qx * by - qy * bx) / det, b = (ax * qy - ay * qx) / det;
                // How far outside the triangle the point lies (0 inside).
                const double out = std::max({0.0, -a, -b, a + b - 1});
                if (out >= best) continue;
                best = out;
                const double rr = r + (corner[half][0][0] + a * (corner[half][1][0] - corner[half][0][0]) +
                                       b * (corner[half][2][0] - corner[half][0][0]));
                const double cc = c + (corner[half][0][1] + a * (corner[half][1][1] - corner[half][0][1]) +
                                       b * (corner[half][2][1] - corner[half][0][1]));
                *u = cc / 7 * kParitySourceWidth, *v = rr / 7 * kParitySourceHeight;
            }
}

// The source position, in texels, of the screen point (px, py).
inline void ParitySourcePosition(const PARITY_DRAW& d, double px, double py, double* u, double* v) {
    const double x0 = d.Dx, y0 = kSceneRowTop + d.Row * kSceneRowPitch;
    const double w = kParitySourceWidth, h = kParitySourceHeight;
    switch (d.Map) {
        case ParityMapping::UnscaledOpaque: *u = px - x0 - 4, *v = py - y0; return;
        case ParityMapping::UnscaledAlpha: *u = px - x0 - 40, *v = py - y0; return;
        case ParityMapping::Stretched:
            *u = (px - x0 - kSceneStretched[0]) * w / (kSceneStretched[2] - kSceneStretched[0]);
            *v = (py - y0 - kSceneStretched[1]) * h / (kSceneStretched[3] - kSceneStretched[1]);
            return;
        case ParityMapping::QuarterTurn:
            *u = py - kParityQuarterCentre[1] + w / 2, *v = kParityQuarterCentre[0] - px + h / 2;
            return;
        case ParityMapping::Masked:
            *u = (px - 220) * w / 80, *v = (py - 192) * h / 36;
            return;
        case ParityMapping::Turned: {
            const double a = SceneTurnAngle(d.Row), dx = px - x0 - kSceneTurnCentre[0],
                         dy = py - y0 - kSceneTurnCentre[1];
            *u = (dx * std::cos(a) + dy * std::sin(a)) / kSceneTurnScale + w / 2;
            *v = (dy * std::cos(a) - dx * std::sin(a)) / kSceneTurnScale + h / 2;
            return;
        }
        case ParityMapping::FourPoints: {
            const int* q = kSceneQuad;
            if (d.Device) {
                ParityGridPosition(px - x0, py - y0, u, v);
                return;
            }
            // The software renderer: two triangles split from the top-right
            // to the bottom-left corner, each mapped linearly.
            const auto solve = [&](int o, int a, int b, double* s, double* t) {
                const double ax = q[a] - q[o], ay = q[a + 1] - q[o + 1], bx = q[b] - q[o], by = q[b + 1] - q[o + 1];
                const double qx = px - x0 - q[o], qy = py - y0 - q[o + 1], det = ax * by - ay * bx;
                *s = (qx * by - qy * bx) / det, *t = (ax * qy - ay * qx) / det;
            };
            double s = 0, t = 0;
            solve(0, 2, 6, &s, &t);  // top left, top right, bottom left
            if (s + t <= 1) {
                *u = s * w, *v = t * h;
                return;
            }
            solve(4, 6, 2, &s, &t);  // bottom right, bottom left, top right
            *u = (1 - s) * w, *v = (1 - t) * h;
            return;
        }
    }
}

// Whether the software renderer's two triangles both draw the pixel: the
// pixels along the diagonal they share, blended twice.
inline bool ParityOnSharedDiagonal(const PARITY_DRAW& d, int x, int y) {
    if (d.Device || d.Map != ParityMapping::FourPoints) return false;
    const int* q = kSceneQuad;
    const double ex = q[6] - q[2], ey = q[7] - q[3];
    const double px = x - d.Dx - q[2], py = y - (kSceneRowTop + d.Row * kSceneRowPitch) - q[3];
    return std::abs(px * ey - py * ex) / std::sqrt(ex * ex + ey * ey) < 1;
}


// The draws whose source reaches the pixel (x, y), its position within one
// texel of the source: of the region's own row and, for the turned graphs
// that reach into their neighbours' bands, the rows beside it.
// The software renderer maps a pixel's whole coordinates, a device its
// centre.
inline std::vector<std::pair<PARITY_DRAW, std::pair<double, double>>> ParityDrawsAt(const std::string& region, int x,
                                                                                   int y, bool device) {
    const double offset = device ? 0.5 : 0.0;
    std::vector<PARITY_DRAW> draws;
    const int dx = x >= kParityBilinearX ? kParityBilinearX : 0;
    if (region == "masked area" || region == "quarter turn") {
        draws.push_back({0, 0, region == "quarter turn" ? ParityMapping::QuarterTurn : ParityMapping::Masked, device});
    } else {
        int row = -1;
        for (int i = 0; i < 6; ++i)
            if (region.find("mode " + std::to_string(kSceneRowModes[i]) + " ") != std::string::npos) row = i;
        for (int i = std::max(0, row - 1); i <= std::min(5, row + 1); ++i)
            for (const ParityMapping m : {ParityMapping::UnscaledOpaque, ParityMapping::UnscaledAlpha,
                                          ParityMapping::Stretched, ParityMapping::Turned, ParityMapping::FourPoints})
                draws.push_back({i, dx, m, device});
    }
    std::vector<std::pair<PARITY_DRAW, std::pair<double, double>>> out;
    for (const PARITY_DRAW& d : draws) {
        double u = 0, v = 0;
        ParitySourcePosition(d, x + offset, y + offset, &u, &v);
        if (u >= -1 && v >= -1 && u < kParitySourceWidth + 1 && v < kParitySourceHeight + 1) out.push_back({d, {u, v}});
    }
    return out;
}

// What texel (tx, ty) of the draw's graph lands as on the screen: the
// renderer's own unscaled draw of that graph in the same row (same blend
// mode, brightness and background); for the masked area the alpha mix of
// the texel over the light box.
inline std::uint32_t ParityTexelAsDrawn(const std::vector<std::uint32_t>& picture, const PARITY_DRAW& d, int tx,
                                        int ty) {
    if (d.Map == ParityMapping::Masked) {
        const int r = tx * 8, g = ty * 10, b = (90 + tx * ty) & 255, a = tx * 8 + 7;
        std::uint32_t p = 0;
        for (const int c : {r, g, b}) p = p << 8 | static_cast<std::uint32_t>(0xE0 + ((c - 0xE0) * a) / 255);
        return p;
    }
    if (d.Map == ParityMapping::QuarterTurn)
        return picture[static_cast<std::size_t>(kParityUnturned[1] + ty) * kParityWidth + kParityUnturned[0] + tx];
    const bool alpha = d.Map == ParityMapping::UnscaledAlpha || d.Map == ParityMapping::Turned;
    const int x = d.Dx + (alpha ? 40 : 4) + tx, y = kSceneRowTop + d.Row * kSceneRowPitch + ty;
    return picture[static_cast<std::size_t>(y) * kParityWidth + x];
}

// The texels of the opaque graph its transparent colour takes out.
inline bool ParityKeyedTexel(const PARITY_DRAW& d, int tx, int ty) {
    return d.Map != ParityMapping::UnscaledAlpha && d.Map != ParityMapping::Turned && d.Map != ParityMapping::Masked &&
           tx < 6 && ty < 6;
}

// Whether a pixel of a renderer's picture follows its own rule at (x, y):
// 1 it does, 0 it does not, -1 not judged (two draws overlap there, or a
// mix takes texels the transparent colour took out, whose colour stays in
// the texture). Nearest: the pixel equals, within the slack, one of the
// texels at most one from the one the rule maps it to, as drawn; near the
// source's edge (within one texel) it may also be left as it was. Mixed:
// within the slack of the four texels around the position weighed by
// their distance (the bilinear filter).
inline int ParityFollowsOwnSource(const std::vector<std::uint32_t>& picture, const std::string& region, int x, int y,
                                  unsigned rendererBit, bool mixed, const int slack[3]) {
    const std::uint32_t got = picture[static_cast<std::size_t>(y) * kParityWidth + x];
    const auto draws = ParityDrawsAt(region, x, y, rendererBit != 0);
    const std::uint32_t before = region == "masked area"                          ? kParityMaskBox
                                 : x >= kParityBilinearX || y >= kSceneHeight ? 0x000000u
                                                                              : kParitySceneBackground;
    if (region == "masked area" && got == kParitySceneBackground) return 1;  // a closed cell: held with the software's
    if (draws.empty()) return got == before ? 1 : 0;
    if (draws.size() > 1) return -1;
    const PARITY_DRAW& d = draws[0].first;
    if (ParityOnSharedDiagonal(d, x, y)) return -1;
    const double u = draws[0].second.first, v = draws[0].second.second;
    const int w = kParitySourceWidth, h = kParitySourceHeight;
    if (u < 1 || v < 1 || u >= w - 1 || v >= h - 1)
        if (WithinSlack(before, got, slack)) return 1;
    if (mixed) {
        const double fx = u - 0.5, fy = v - 0.5;
        const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
        double mix[3] = {0, 0, 0};
        int keyed = 0;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const int tx = std::clamp(ix + i, 0, w - 1), ty = std::clamp(iy + j, 0, h - 1);
                const double weight = (i ? fx - ix : 1 - (fx - ix)) * (j ? fy - iy : 1 - (fy - iy));
                if (weight > 0) keyed += ParityKeyedTexel(d, tx, ty) ? 1 : 0;
                const std::uint32_t t = ParityTexelAsDrawn(picture, d, tx, ty);
                for (int c = 0; c < 3; ++c) mix[c] += weight * static_cast<double>((t >> (16 - 8 * c)) & 255);
            }
        if (keyed) return -1;
        for (int c = 0; c < 3; ++c)
            if (std::abs(static_cast<double>((got >> (16 - 8 * c)) & 255) - mix[c]) > slack[c]) return 0;
        return 1;
    }
    const int cx = static_cast<int>(std::floor(u)), cy = static_cast<int>(std::floor(v));
    for (int ty = std::max(0, cy - 1); ty <= std::min(h - 1, cy + 1); ++ty)
        for (int tx = std::max(0, cx - 1); tx <= std::min(w - 1, cx + 1); ++tx)
            if (WithinSlack(ParityTexelAsDrawn(picture, d, tx, ty), got, slack)) return 1;
    return 0;
}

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
    ParityWindow() = MakeDeviceWindow(u"ParityScene", u"parity", kParityWidth, kParityHeight);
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
    SetBlendMode(0, 255);
    DrawGraphAt(kParityUnturned[0], kParityUnturned[1], opaque, 1);
    DrawGraphRotated(static_cast<float>(kParityQuarterCentre[0]), static_cast<float>(kParityQuarterCentre[1]), 1.0,
                     std::acos(-1.0) / 2, opaque, 1, 0, 0);
    const int soft = MakeSceneGraph(0);
    const GRAPHFILTER_ARGS none{nullptr, 0};
    if (soft < 0 || GraphFilter_Dispatch(1, soft, alpha, soft, 255, 11, 0, 0, 32, 24, 0, 0, 0, 0, 0, 0, 0, 0, &none) < 0)
        return false;
    DrawGraphAt(kParitySoftLight[0], kParitySoftLight[1], soft, 0);
    DeleteHandle(soft);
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

// How a region of a renderer's picture compares with the software picture.
struct PARITY_FIGURE {
    std::string Region;
    SceneClass Class = SceneClass::Exact;
    const char* Rule = "class";  // "class", "listed" (prescribed) or "source" (against its own texels)
    long Pixels = 0;             // the region's
    long Differing = 0;          // any channel apart from software
    long Moved = 0;              // passing only through a neighbour
    long Beyond = 0;             // passing neither way (or, against its texels, failing its rule)
    long Unjudged = 0;           // against its texels: overlapping draws, a mix with taken-out texels
    long MaskApart = 0;          // masked area: changed on one side only
    int Worst = 0;               // the largest channel difference
    int WorstX = -1, WorstY = -1;
    bool Pass = true;
};

// The tolerance each region is held to on a renderer at a depth.
inline std::vector<PARITY_TOLERANCE> ParityTolerances(const std::vector<SCENE_REGION>& regions, unsigned rendererBit,
                                                      int depth, std::vector<PARITY_FIGURE>* figures) {
    std::vector<PARITY_TOLERANCE> tolerance(regions.size());
    figures->assign(regions.size(), PARITY_FIGURE{});
    for (std::size_t i = 0; i < regions.size(); ++i) {
        (*figures)[i].Region = regions[i].Name;
        (*figures)[i].Class = regions[i].Class;
        tolerance[i] = ClassTolerance(regions[i].Class);
        // The software renderer is the others' oracle but for the regions
        // each renderer answers for against the graph's texels.
        for (const PARITY_PRESCRIBED& p : kParityPrescribed)
            if (ParityNamesMatch(regions[i].Name, p.Regions) &&
                ((p.Devices & rendererBit) || (rendererBit == 0 && p.Tolerance.OwnSource)) &&
                (p.Depth == 0 || p.Depth == depth))
                tolerance[i] = p.Tolerance, (*figures)[i].Rule = p.Tolerance.OwnSource ? "source" : "listed";
    }
    return tolerance;
}

// The slack of a tolerance in each channel (red, green, blue) at a depth.
inline void ParitySlack(const PARITY_TOLERANCE& t, int depth, int slack[3]) {
    const int step[3] = {8, 4, 8};
    for (int c = 0; c < 3; ++c) slack[c] = t.Slack + (depth == 16 ? t.Steps * step[c] : 0);
}

// Holds each region a renderer answers for against the graph's own texels
// (see ParityFollowsOwnSource): nearest-texel regions within the class's
// slack, bilinear ones on a device within 3 of the mix.
inline void HoldOwnSource(const std::vector<std::uint32_t>& picture, unsigned rendererBit, int depth,
                          const std::vector<SCENE_REGION>& regions, const std::vector<int>& map,
                          const std::vector<PARITY_TOLERANCE>& tolerance, std::vector<PARITY_FIGURE>* figures) {
    for (int y = 0; y < kParityHeight; ++y)
        for (int x = 0; x < kParityWidth; ++x) {
            const int r = map[static_cast<std::size_t>(y) * kParityWidth + x];
            if (!tolerance[r].OwnSource) continue;
            const SceneClass c = regions[r].Class;
            const bool mixed = c == SceneClass::Bilinear && rendererBit != 0;
            PARITY_TOLERANCE t = ClassTolerance(c == SceneClass::Bilinear && !mixed ? SceneClass::NearestTexelBlended : c);
            // The masked area's mix is reckoned here: within 2 of it, and on
            // a 16-bit screen the graph's narrowing and the mix's shift are
            // a step each.
            if (c == SceneClass::Masked) t.Slack = 2, t.Steps = 2;
            int slack[3];
            ParitySlack(t, depth, slack);
            const int follows = ParityFollowsOwnSource(picture, regions[r].Name, x, y, rendererBit, mixed, slack);
            if (follows < 0) ++(*figures)[r].Unjudged;
            if (follows == 0) ++(*figures)[r].Beyond;
        }
}

// Compares each region of a renderer's picture (its bit in the tables, 0
// for software itself) with the software picture; a 16-bit screen adds
// steps of its 5- and 6-bit channels to every slack.
inline std::vector<PARITY_FIGURE> CompareParity(const std::vector<std::uint32_t>& software,
                                                const std::vector<std::uint32_t>& device, unsigned deviceBit,
                                                int depth) {
    const std::vector<SCENE_REGION> regions = ParityRegions();
    const std::vector<int> map = ParityRegionMap(regions);
    std::vector<PARITY_FIGURE> figures;
    const std::vector<PARITY_TOLERANCE> tolerance = ParityTolerances(regions, deviceBit, depth, &figures);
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
            // The masked area: a pixel the mask kept must be kept on both.
            if (regions[r].Class == SceneClass::Masked &&
                ((s == kParitySceneBackground) != (d == kParitySceneBackground))) {
                ++f.MaskApart;
                continue;
            }
            if (t.OwnSource) continue;
            int slack[3];
            ParitySlack(t, depth, slack);
            if (WithinSlack(s, d, slack)) continue;
            bool near = false;
            for (int dy = -t.Reach; dy <= t.Reach && !near; ++dy)
                for (int dx = -t.Reach; dx <= t.Reach && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < kParityWidth && ny < kParityHeight)
                        near = WithinSlack(software[static_cast<std::size_t>(ny) * kParityWidth + nx], d, slack);
                }
            if (near)
                ++f.Moved;
            else
                ++f.Beyond;
        }
    HoldOwnSource(device, deviceBit, depth, regions, map, tolerance, &figures);
    for (std::size_t i = 0; i < regions.size(); ++i) {
        PARITY_FIGURE& f = figures[i];
        const PARITY_TOLERANCE& t = tolerance[i];
        f.Pass = f.MaskApart == 0 &&
                 (t.Share < 0 || (f.Beyond <= t.Stray && static_cast<double>(f.Moved) <= t.Share * static_cast<double>(f.Pixels)));
    }
    return figures;
}

// The line a report gives a region's figures in.
inline std::string ParityFigureLine(const PARITY_FIGURE& f) {
    char line[360];
    std::snprintf(line, sizeof line,
                  "%-28s %-22s %-6s %6ld of %6ld differ, %5ld moved, %5ld beyond, %4ld not judged, worst %3d at (%d, %d)%s%s",
                  f.Region.c_str(), SceneClassName(f.Class), f.Rule, f.Differing, f.Pixels, f.Moved, f.Beyond,
                  f.Unjudged, f.Worst, f.WorstX, f.WorstY,
                  f.MaskApart ? (", changed on one side only: " + std::to_string(f.MaskApart)).c_str() : "",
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
