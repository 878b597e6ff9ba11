// The model scenes (test_support/model_scenes.h) drawn on Direct3D 9 and
// Direct3D 11, 256 x 256 each, read back: at chosen pixels the colours a
// double-precision oracle works out from the scene's material, the light,
// the fog and the matrices; the two devices alike away from edges; the same
// pictures after a forced device reset; and tools/model_demo's capture of a
// scene equal to its picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/utf.h"
#include "host/window/window.h"
#include "test_support/device_window.h"
#include "test_support/model_scenes.h"
#include "test_support/temp_dir.h"
#include "test_support/vec3d.h"
#include "vudav/graphics/device_restore.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_fixture.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/screen_save.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"
#include "vudav/model/model.h"
#include "vudav/model/model_d3d9.h"
#include "vudav/system/model_d3d9_calls.h"

namespace {

using namespace VuDav;
using test_support::kModelPictureSize;
using test_support::ModelScene;

constexpr int kSize = kModelPictureSize;

struct Picture {
    std::vector<std::uint32_t> Pixels;  // 0xRRGGBB, row after row
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * kSize + x]; }
};

// What the oracle reads of a scene: its kind, shape and place (handles
// gone), its frame's world matrix and its material.
struct SceneFacts {
    ModelScene Scene;
    MODEL_MATRIX3X4 World;
    MODEL_MATERIAL Material;
};

struct DevicePictures {
    std::string Error;
    std::vector<SceneFacts> Facts;
    std::vector<Picture> Drawn, AfterReset;  // by scene
};

struct Device {
    int Choice;
    const char* Name;
};
constexpr Device kD3D9{2, "Direct3D 9"}, kD3D11{3, "Direct3D 11"};

host::HWND g_window = nullptr;
int g_started = 0;

bool ReadBack(Picture* out) {
    const host::RECT all{0, 0, kSize, kSize};
    BASEIMAGE read{};
    if (ReadScreenRectToBaseImage(&all, &read, DX_SCREEN_BACK, -1, -1, 0, 0) != 0) return false;
    out->Pixels.resize(static_cast<std::size_t>(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            out->Pixels[static_cast<std::size_t>(y) * kSize + x] = GetBaseImagePixelARGB(&read, x, y) & 0xFFFFFFu;
    FlushPendingPlatformState();
    return true;
}

// Graphics started on the device as the library's start-up does it for
// models (the model hooks around a reset, the Direct3D 9 mesh calls), the
// scenes made and turned to the pictures' angle, each drawn and read; then
// a forced reset and each drawn and read again.
DevicePictures Render(const Device& device) {
    DevicePictures out;
    if (!g_window) {
        g_window = test_support::MakeDeviceWindow(u"ModelScenePictures", u"model pictures", kSize, kSize);
        if (!g_window) return {"no window", {}, {}, {}};
    }
    // Settings are refused once the library counts as started: it does
    // once graphics are up, as around a real reset.
    test_support::InstallModelWindowHooks([] { return g_window; }, [] { return g_started; });
    SetGraphicsApiChoice(device.Choice);
    SetGraphicsStartScreen(kSize, kSize, 32);
    if (InitializeGraphics() < 0 || !GetGraphicsBackend() || std::strcmp(GetGraphicsBackend()->Name, device.Name) != 0) {
        out.Error = std::string(device.Name) + " did not start";
    } else {
        g_started = 1;
        SetModelD3D9DeviceCalls(&ModelD3D9DeviceCallTable());
        std::vector<ModelScene> scenes;
        if (InitializeModelSystem() < 0 || !test_support::MakeModelScenes(&scenes)) {
            out.Error = "the scenes could not be made";
        } else {
            test_support::TurnModelScenes(&scenes, test_support::kModelPictureAngle);
            for (const ModelScene& s : scenes) {
                SceneFacts f{s, s.made.Model()->Frames[0].World, s.made.Model()->Materials[0]};
                f.Scene.made = {};
                f.Scene.textures.clear();
                f.Scene.baseTextures.clear();
                f.Scene.texture = -1;
                out.Facts.push_back(f);
            }
            for (std::vector<Picture>* pictures : {&out.Drawn, &out.AfterReset}) {
                if (pictures == &out.AfterReset && RestoreGraphicsSystem() != 0) out.Error = "the reset failed";
                test_support::TurnModelScenes(&scenes, test_support::kModelPictureAngle);
                for (const ModelScene& s : scenes) {
                    if (!out.Error.empty()) break;
                    test_support::DrawModelScenePicture(s, kSize, kSize);
                    if (const char* dump = std::getenv("MODEL_PICTURES_DUMP")) {
                        const std::string path = std::string(dump) + "/" + std::to_string(device.Choice) + "_" +
                                                 std::to_string(s.kind) + (pictures == &out.Drawn ? "" : "_reset") + ".png";
                        SaveDrawScreenToFileW(0, 0, kSize, kSize, host::Utf8ToUtf16(path).c_str(), 2, 0, 0, 9);
                    }
                    pictures->emplace_back();
                    if (!ReadBack(&pictures->back())) out.Error = "the back screen could not be read";
                }
            }
        }
        test_support::DeleteModelScenes(&scenes);
        TerminateModelSystem();
        SetModelD3D9DeviceCalls(nullptr);
    }
    g_started = 0;
    TerminateGraphics();
    SetGraphicsApiChoice(0);
    SetGraphicsNeighbourHooks(nullptr);
    SetScreenNeighbourHooks(nullptr);
    return out;
}

// ---- the oracle ----

using test_support::V3;
using test_support::Dot;
using test_support::Unit;
V3 Of(const float* f) { return {f[0], f[1], f[2]}; }

V3 Apply(const MODEL_MATRIX3X4& m, V3 p, double w) {
    V3 r{};
    double* out[3] = {&r.x, &r.y, &r.z};
    for (int i = 0; i < 3; ++i) *out[i] = m.M[i][0] * p.x + m.M[i][1] * p.y + m.M[i][2] * p.z + m.M[i][3] * w;
    return r;
}

// A vertex in world space with what the pixel stage gets from it.
struct LitVertex {
    V3 p, n;
    double uv[2];
};

// The scene's triangles in world space: the frame's world matrix, the
// bar's bones by the skinning rule (weights times each bone's transform),
// the instanced cubes at each copy's matrix.
std::vector<std::array<LitVertex, 3>> WorldTriangles(const SceneFacts& f, float angle, bool instancesAtMatrices) {
    const ModelScene& s = f.Scene;
    const auto& g = s.geometry;
    std::vector<std::vector<LitVertex>> copies;
    const MODEL_MATRIX3X4 world = f.World;
    const auto place = [&](const MODEL_MATRIX3X4& m) {
        std::vector<LitVertex> out;
        for (const auto& v : g.vertices) {
            LitVertex l{Apply(m, Of(v.p), 1), Unit(Apply(m, Of(v.n), 0)), {v.uv[0], v.uv[1]}};
            if (s.kind == test_support::kBentBar) {
                l.p = l.n = {};
                for (int k = 0; k < 4; ++k) {
                    if (v.w[k] == 0.0f) continue;
                    const MODEL_MATRIX3X4 bone = test_support::ModelBoneMatrix(world, v.bones[k], angle);
                    l.p = l.p + Apply(bone, Of(v.p), 1) * v.w[k];
                    l.n = l.n + Apply(bone, Of(v.n), 0) * v.w[k];
                }
                l.n = Unit(l.n);
            }
            out.push_back(l);
        }
        return out;
    };
    if (s.kind == test_support::kInstancedCubes) {
        if (instancesAtMatrices) {
            for (int i = 0; i < test_support::kModelInstanceCount; ++i)
                copies.push_back(place(test_support::ModelInstanceMatrix(s, i, angle)));
        } else {
            // Without model shaders the copy is drawn once as made, under the
            // identity world.
            MODEL_MATRIX3X4 identity{};
            for (int i = 0; i < 3; ++i) identity.M[i][i] = 1;
            copies.push_back(place(identity));
        }
    } else {
        copies.push_back(place(world));
    }
    std::vector<std::array<LitVertex, 3>> out;
    for (const auto& c : copies)
        for (std::size_t i = 0; i + 2 < g.indices.size(); i += 3)
            out.push_back({c[g.indices[i]], c[g.indices[i + 1]], c[g.indices[i + 2]]});
    return out;
}

// The camera of a scene's picture: at `eye` looking along +z.
struct Camera {
    V3 eye;
    double sx, sy;  // projection scales
};
Camera CameraOf(const ModelScene& s) {
    double eye[3];
    test_support::ModelSceneEye(s, eye);
    const DOUBLE4X4 p = test_support::ModelSceneProjection(kSize, kSize);
    return {{eye[0], eye[1], eye[2]}, p.m[0][0], p.m[1][1]};
}
// Screen position (pixels, y down) and view depth of a world point.
V3 ToScreen(const Camera& c, V3 p) {
    const V3 v = p - c.eye;
    return {(v.x * c.sx / v.z + 1) * 0.5 * kSize, (1 - v.y * c.sy / v.z) * 0.5 * kSize, v.z};
}

// The default light: directional, (1, -1, 1), white diffuse and specular,
// ambient 0.33; the global ambient is the material's draw-state ambient.
const V3 kToLight = Unit({-1, 1, -1});
constexpr double kLightAmbient = 0.33;

struct Shade {
    double diffuse[3], specular[3];  // each held to 0-1, per vertex
    double fog;                      // 1 no fog
    double toon[2];                  // toon: where the diffuse and specular gradations are read
};

Shade Light(const SceneFacts& f, const Camera& cam, const LitVertex& v) {
    const ModelScene& s = f.Scene;
    const MODEL_MATERIAL& m = f.Material;
    Shade out{};
    const double k = Dot(v.n, kToLight);
    const double h = Dot(v.n, Unit(Unit(cam.eye - v.p) + kToLight));
    for (int c = 0; c < 3; ++c) {
        const double d = m.Ambient[c] * (m.AmbientValue[c] + kLightAmbient) + m.Diffuse[c] * std::max(k, 0.0);
        const double sp = k > 0 && h > 0 ? m.Specular[c] * std::pow(h, m.Power) : 0.0;
        out.diffuse[c] = std::clamp(d, 0.0, 1.0);
        out.specular[c] = std::clamp(sp, 0.0, 1.0);
    }
    if (s.kind == test_support::kToonFigure) {
        // The toon shading: the lit colours' largest channel picks the
        // gradations' texels (ambient light and the draw state's ambient
        // through the material's ambient); the colours are the material's
        // bytes, the white light giving them full brightness.
        double lit = 0;
        for (int c = 0; c < 3; ++c)
            lit = std::max(lit, m.Ambient[c] * (m.AmbientValue[c] + kLightAmbient) + std::max(k, 0.0));
        out.toon[0] = lit;
        out.toon[1] = h > 0 ? std::pow(h, m.Power) : 0.0;
        for (int c = 0; c < 3; ++c) {
            out.diffuse[c] = std::floor(m.Diffuse[c] * 255) / 255;
            out.specular[c] = std::floor(m.Specular[c] * 255) / 255;
        }
    }
    out.fog = 1.0;
    if (s.kind == test_support::kFoggedCube) {
        const double start = test_support::kModelCameraDistance - test_support::kModelFogBefore,
                     end = test_support::kModelCameraDistance + test_support::kModelFogBehind;
        out.fog = std::clamp((end - (v.p.z - cam.eye.z)) / (end - start), 0.0, 1.0);
    }
    return out;
}

double Channel(std::uint32_t rgb, int c) { return ((rgb >> (16 - 8 * c)) & 0xFF) / 255.0; }

// The textured cube's texel at (u, v), wrapped, filtered linearly.
double Texel(double u, double v, int c) {
    const int side = test_support::kModelTextureSide, half = side / 2;
    const double x = u * side - 0.5, y = v * side - 0.5;
    const double fx = std::floor(x), fy = std::floor(y);
    double sum = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const int tx = ((static_cast<int>(fx) + dx) % side + side) % side,
                      ty = ((static_cast<int>(fy) + dy) % side + side) % side;
            const double w = (dx ? x - fx : 1 - (x - fx)) * (dy ? y - fy : 1 - (y - fy));
            sum += w * Channel(test_support::kModelTextureQuadrants[(ty < half ? 0 : 2) + (tx < half ? 0 : 1)], c);
        }
    return sum;
}

// A scene as the oracle sees it: each triangle's corners on screen (x, y
// in pixels, z the view depth) with their shading and texture coordinates.
struct OracleTriangle {
    V3 q[3];
    Shade shade[3];
    double uv[3][2];
    bool outline;         // a triangle of the outline's shell, in one colour
    std::uint32_t colour;
};

// The built-in diffuse gradation read at u: four opaque bands of 64 texels
// (black, grey 85, 170, 255), filtered linearly with clamped addresses; red,
// green, blue, alpha.
void ToonBands(double u, double out[4]) {
    const double x = std::clamp(u * 256 - 0.5, 0.0, 255.0);
    const int i = static_cast<int>(std::floor(x)), j = std::min(i + 1, 255);
    const double f = x - i;
    const auto texel = [](int t, int c) {
        const int band = t / 64;
        return c == 3 ? 1.0 : band * 85 / 255.0;
    };
    for (int c = 0; c < 4; ++c) out[c] = texel(i, c) * (1 - f) + texel(j, c) * f;
}
struct SceneOracle {
    const SceneFacts* Facts;
    std::vector<OracleTriangle> Triangles;
    double PixelCentre;  // where in a pixel its colour is taken: Direct3D 9 at its corner
    // The triangles whose box meets each 8 x 8 tile of the picture.
    static constexpr int kTile = 8, kTiles = kSize / kTile;
    std::vector<std::vector<int>> Tiles;
    void Bin() {
        Tiles.assign(kTiles * kTiles, {});
        for (std::size_t i = 0; i < Triangles.size(); ++i) {
            const V3* q = Triangles[i].q;
            const auto tile = [](double v) { return std::clamp(static_cast<int>(std::floor(v / kTile)), 0, kTiles - 1); };
            const int x0 = tile(std::min({q[0].x, q[1].x, q[2].x}) - 1), x1 = tile(std::max({q[0].x, q[1].x, q[2].x}) + 1);
            const int y0 = tile(std::min({q[0].y, q[1].y, q[2].y}) - 1), y1 = tile(std::max({q[0].y, q[1].y, q[2].y}) + 1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) Tiles[static_cast<std::size_t>(y * kTiles + x)].push_back(static_cast<int>(i));
        }
    }
};

SceneOracle OracleOf(const SceneFacts& f, const Device& device) {
    const bool instancesAtMatrices = device.Choice == kD3D11.Choice;
    SceneOracle o{&f, {}, device.Choice == kD3D9.Choice ? 0.0 : 0.5, {}};
    const Camera cam = CameraOf(f.Scene);
    for (const auto& t : WorldTriangles(f, test_support::kModelPictureAngle, instancesAtMatrices)) {
        OracleTriangle ot{};
        for (int i = 0; i < 3; ++i) {
            ot.q[i] = ToScreen(cam, t[i].p);
            ot.shade[i] = Light(f, cam, t[i]);
            ot.uv[i][0] = t[i].uv[0];
            ot.uv[i][1] = t[i].uv[1];
        }
        o.Triangles.push_back(ot);
    }
    if (f.Scene.kind == test_support::kToonFigure) {
        // The outline: the shell pushed out along the normals by the width
        // (wider than a pixel here, so kept), in the outline colour; its
        // faces towards the camera are culled.
        const MODEL_MATERIAL& m = f.Material;
        std::uint32_t colour = 0;
        for (int c = 0; c < 3; ++c) colour |= static_cast<std::uint32_t>(m.OutlineColor[c] * 255) << (16 - 8 * c);
        for (auto t : WorldTriangles(f, test_support::kModelPictureAngle, instancesAtMatrices)) {
            if (Dot(t[0].n, t[0].p - cam.eye) < 0) continue;
            OracleTriangle ot{};
            for (int i = 0; i < 3; ++i) ot.q[i] = ToScreen(cam, t[i].p + t[i].n * m.OutlineWidth);
            ot.outline = true;
            ot.colour = colour;
            o.Triangles.push_back(ot);
        }
    }
    o.Bin();
    return o;
}

// What the oracle finds at a pixel's centre: nothing (the background), or
// the colour of the nearest triangle there and how far the centre lies
// inside it (pixels to its nearest edge).
struct OracleHit {
    bool Hit = false;
    std::uint32_t Colour = 0;
    double Inside = 0;
    bool Outline = false;
};

// At a point of the screen (pixels, y down).
OracleHit OracleAtPoint(const SceneOracle& o, double x, double y) {
    OracleHit best;
    double bestDepth = 1e30;
    if (x < 0 || y < 0 || x >= kSize || y >= kSize) return best;
    const int tile = static_cast<int>(y) / SceneOracle::kTile * SceneOracle::kTiles + static_cast<int>(x) / SceneOracle::kTile;
    for (const int index : o.Tiles[static_cast<std::size_t>(tile)]) {
        const OracleTriangle& t = o.Triangles[static_cast<std::size_t>(index)];
        const V3* q = t.q;
        const double area = (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[2].x - q[0].x) * (q[1].y - q[0].y);
        if (std::fabs(area) < 1e-9) continue;
        double b[3], inside = 1e30;
        for (int i = 0; i < 3; ++i) {
            const V3 &a = q[(i + 1) % 3], &c = q[(i + 2) % 3];
            b[i] = ((c.x - a.x) * (y - a.y) - (x - a.x) * (c.y - a.y)) / area;
            inside = std::min(inside, b[i] * std::fabs(area) / std::hypot(c.x - a.x, c.y - a.y));
        }
        if (b[0] < 0 || b[1] < 0 || b[2] < 0) continue;
        // Perspective-correct weights.
        double w[3], sum = 0;
        for (int i = 0; i < 3; ++i) sum += w[i] = b[i] / q[i].z;
        for (double& v : w) v /= sum;
        const double depth = w[0] * q[0].z + w[1] * q[1].z + w[2] * q[2].z;
        if (depth >= bestDepth) continue;
        bestDepth = depth;
        const auto mix = [&](auto get) { return w[0] * get(0) + w[1] * get(1) + w[2] * get(2); };
        const double u = mix([&](int i) { return t.uv[i][0]; }), v = mix([&](int i) { return t.uv[i][1]; });
        const double fog = mix([&](int i) { return t.shade[i].fog; });
        std::uint32_t rgb = 0;
        if (t.outline) {
            rgb = t.colour;
        } else if (o.Facts->Scene.kind == test_support::kToonFigure) {
            const double u1 = mix([&](int i) { return t.shade[i].toon[0]; });
            const double u2 = mix([&](int i) { return t.shade[i].toon[1]; });
            double band[4];
            ToonBands(u1, band);
            const double ramp = std::clamp(u2 * 256 - 0.5, 0.0, 255.0) / 255;
            for (int c = 0; c < 3; ++c) {
                const double d = mix([&](int i) { return t.shade[i].diffuse[c]; });
                const double sp = mix([&](int i) { return t.shade[i].specular[c]; });
                const double laid = band[c] * band[3] + d * (1 - band[3]);
                rgb |= static_cast<std::uint32_t>(std::lround(std::clamp(laid + ramp * sp, 0.0, 1.0) * 255))
                       << (16 - 8 * c);
            }
        }
        for (int c = 0; c < 3 && !t.outline && o.Facts->Scene.kind != test_support::kToonFigure; ++c) {
            const double d = mix([&](int i) { return t.shade[i].diffuse[c]; });
            const double sp = mix([&](int i) { return t.shade[i].specular[c]; });
            const double texel = o.Facts->Scene.kind == test_support::kTexturedCube ? Texel(u, v, c) : 1.0;
            double value = std::clamp(d * texel + sp, 0.0, 1.0);
            value = fog * value + (1 - fog) * Channel(test_support::kModelFogColor, c);
            rgb |= static_cast<std::uint32_t>(std::lround(value * 255)) << (16 - 8 * c);
        }
        best = {true, rgb, inside, t.outline};
    }
    return best;
}

OracleHit OracleAt(const SceneOracle& o, int px, int py) {
    return OracleAtPoint(o, px + o.PixelCentre, py + o.PixelCentre);
}

int Apart(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift : {16, 8, 0})
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

std::string Hex(std::uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06X", v);
    return buffer;
}

// The pictures of each device, drawn once for the whole program.
const DevicePictures& PicturesOf(const Device& device) {
    static DevicePictures cache[2];
    static bool made[2] = {};
    const int i = device.Choice == kD3D9.Choice ? 0 : 1;
    if (!made[i]) {
        cache[i] = Render(device);
        made[i] = true;
    }
    return cache[i];
}

// Pixels on a grid over the picture that the oracle sees well inside one
// triangle: a scene's chosen pixels.
std::vector<std::array<int, 2>> ChosenPixels(const SceneOracle& o) {
    std::vector<std::array<int, 2>> out;
    for (int y = 2; y < kSize; y += 6)
        for (int x = 2; x < kSize; x += 6) {
            const OracleHit h = OracleAt(o, x, y);
            if (!h.Hit || h.Inside < 1.0) continue;
            // Away from steep changes (texture quadrants, toon bands, the
            // specular peak's flank): a quarter pixel moves the colour little.
            bool smooth = true;
            for (const int d : {-1, 1})
                smooth = smooth && Apart(OracleAt(o, x + d, y).Colour, h.Colour) <= 8 &&
                         Apart(OracleAt(o, x, y + d).Colour, h.Colour) <= 8;
            if (smooth) out.push_back({x, y});
        }
    return out;
}

// Every pixel the oracle sees as the outline, with a third of a pixel to
// spare on each side.
std::vector<std::array<int, 2>> OutlinePixels(const SceneOracle& o) {
    std::vector<std::array<int, 2>> out;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            bool outline = true;
            for (const auto& d : {std::array<double, 2>{0, 0}, {-0.35, 0}, {0.35, 0}, {0, -0.35}, {0, 0.35}})
                outline = outline && OracleAtPoint(o, x + o.PixelCentre + d[0], y + o.PixelCentre + d[1]).Outline;
            if (outline) out.push_back({x, y});
        }
    return out;
}

// Pixels of `picture` beyond `limit` from `want`, as report lines (the
// first few) and a count.
struct Mismatches {
    int Count = 0;
    std::string Lines;
    void Note(const char* what, int x, int y, std::uint32_t got, std::uint32_t want) {
        if (Count++ < 5)
            Lines += std::string(what) + " (" + std::to_string(x) + "," + std::to_string(y) + "): " + Hex(got) +
                     " for " + Hex(want) + "\n";
    }
};

struct ModelScenePictures : graphics_test::GraphicsFixture {
    static const DevicePictures* Pictures(const Device& d) {
        const DevicePictures& p = PicturesOf(d);
        EXPECT_EQ(p.Error, "") << d.Name;
        return p.Error.empty() && p.Drawn.size() == test_support::kModelSceneCount ? &p : nullptr;
    }
    // Each device whose pictures were all drawn, with them.
    static std::vector<std::pair<Device, const DevicePictures*>> DrawnOnEachDevice() {
        std::vector<std::pair<Device, const DevicePictures*>> out;
        for (const Device& d : {kD3D9, kD3D11})
            if (const DevicePictures* p = Pictures(d)) out.emplace_back(d, p);
        return out;
    }
};

// The textured face, the faces lit at their angles with the sphere's
// specular peak, the fogged depth, the bar as its bones bend it, the toon
// bands and the instanced copies, pixel by pixel where the oracle sees one
// triangle and a smooth colour. Without model shaders Direct3D 9 draws the
// instanced copy once, as made, under the identity world (out of sight
// here), so its picture holds no cube.
TEST_F(ModelScenePictures, EachSceneShowsTheOracleColoursAtItsChosenPixels) {
    for (const auto& [d, p] : DrawnOnEachDevice()) {
        for (std::size_t k = 0; k < p->Facts.size(); ++k) {
            const SceneOracle o = OracleOf(p->Facts[k], d);
            const std::vector<std::array<int, 2>> chosen = ChosenPixels(o);
            if (d.Choice == kD3D11.Choice || k != test_support::kInstancedCubes) { EXPECT_GE(chosen.size(), 50u); }
            Mismatches m;
            for (const auto& xy : chosen) {
                const std::uint32_t got = p->Drawn[k].At(xy[0], xy[1]), want = OracleAt(o, xy[0], xy[1]).Colour;
                if (Apart(got, want) > 3) m.Note("", xy[0], xy[1], got, want);
            }
            EXPECT_EQ(m.Count, 0) << d.Name << ", " << p->Facts[k].Scene.name << ":\n" << m.Lines;
        }
    }
}

// What each scene covers is what the oracle's triangles cover: the bar's
// tip lies where the skinning rule bends it, each instanced copy stands at
// its matrix. Judged one pixel and more away from the oracle's outlines.
TEST_F(ModelScenePictures, EachSceneCoversWhatTheOracleCovers) {
    for (const auto& [d, p] : DrawnOnEachDevice()) {
        for (std::size_t k = 0; k < p->Facts.size(); ++k) {
            const SceneOracle o = OracleOf(p->Facts[k], d);
            Mismatches m;
            for (int y = 1; y < kSize - 1; y += 2)
                for (int x = 1; x < kSize - 1; x += 2) {
                    int hits = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) hits += OracleAt(o, x + dx, y + dy).Hit ? 1 : 0;
                    if (hits != 0 && hits != 9) continue;
                    const std::uint32_t got = p->Drawn[k].At(x, y);
                    // Black, as the toon's darkest band, tells nothing.
                    if (hits == 9 && Apart(OracleAt(o, x, y).Colour, 0) <= 3) continue;
                    if ((hits == 9) != (got != 0)) m.Note(hits ? "uncovered" : "covered", x, y, got, hits ? 1 : 0);
                }
            EXPECT_EQ(m.Count, 0) << d.Name << ", " << p->Facts[k].Scene.name << ":\n" << m.Lines;
        }
    }
}

// The toon figure's outline: the shell pushed out by the outline width
// shows in the outline colour just outside the silhouette.
TEST_F(ModelScenePictures, TheOutlineShowsJustOutsideTheToonFiguresSilhouette) {
    for (const auto& [d, p] : DrawnOnEachDevice()) {
        const SceneOracle o = OracleOf(p->Facts[test_support::kToonFigure], d);
        const std::vector<std::array<int, 2>> outline = OutlinePixels(o);
        EXPECT_GE(outline.size(), 20u) << d.Name;
        Mismatches m;
        for (const auto& xy : outline) {
            const std::uint32_t got = p->Drawn[test_support::kToonFigure].At(xy[0], xy[1]),
                                want = OracleAt(o, xy[0], xy[1]).Colour;
            if (Apart(got, want) > 3) m.Note("", xy[0], xy[1], got, want);
        }
        EXPECT_EQ(m.Count, 0) << d.Name << ":\n" << m.Lines;
    }
}

// Both devices light per vertex with up to three lights and hold each
// vertex's lit colours to 0..1 before the fog, so their pictures
// agree everywhere but within two pixels of an edge of either (a step of
// more than 24 in a channel between neighbours). Direct3D 9 takes a
// pixel's colour at its top-left corner, Direct3D 11 at its centre: each
// Direct3D 9 pixel is held against the mean of the four Direct3D 11 pixels
// around that corner, where those lie within 6 of each other. The instanced cubes are left out: without model
// shaders Direct3D 9 draws their copy elsewhere.
TEST_F(ModelScenePictures, TheDevicesAgreeAwayFromEdges) {
    const DevicePictures* a = Pictures(kD3D9);
    const DevicePictures* b = Pictures(kD3D11);
    if (!a || !b) return;
    const auto edges = [](const Picture& p, std::vector<std::uint8_t>* near) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const bool step = (x + 1 < kSize && Apart(p.At(x, y), p.At(x + 1, y)) > 24) ||
                                  (y + 1 < kSize && Apart(p.At(x, y), p.At(x, y + 1)) > 24);
                for (int dy = -2; step && dy <= 3; ++dy)
                    for (int dx = -2; dx <= 3; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < kSize && ny < kSize)
                            (*near)[static_cast<std::size_t>(ny) * kSize + nx] = 1;
                    }
            }
    };
    for (std::size_t k = 0; k < a->Drawn.size(); ++k) {
        if (k == test_support::kInstancedCubes) continue;
        const Picture &d3d9 = a->Drawn[k], &d3d11 = b->Drawn[k];
        std::vector<std::uint8_t> near(static_cast<std::size_t>(kSize) * kSize, 0);
        edges(d3d9, &near);
        edges(d3d11, &near);
        Mismatches m;
        int judged = 0;
        for (int y = 1; y < kSize; ++y)
            for (int x = 1; x < kSize; ++x) {
                if (near[static_cast<std::size_t>(y) * kSize + x]) continue;
                std::uint32_t corner = 0;
                bool flat = true;
                for (int c = 0; c < 3; ++c) {
                    const int shift = 16 - 8 * c;
                    const auto at = [&](int px, int py) { return static_cast<int>((d3d11.At(px, py) >> shift) & 0xFF); };
                    const int v[4] = {at(x - 1, y - 1), at(x, y - 1), at(x - 1, y), at(x, y)};
                    flat = flat && *std::max_element(v, v + 4) - *std::min_element(v, v + 4) <= 6;
                    corner |= static_cast<std::uint32_t>((v[0] + v[1] + v[2] + v[3] + 2) / 4) << shift;
                }
                // Where the four differ more the mean is no fair guess.
                if (!flat) continue;
                ++judged;
                if (Apart(d3d9.At(x, y), corner) > 3) m.Note("", x, y, d3d9.At(x, y), corner);
            }
        EXPECT_GT(judged, kSize * kSize / 2);
        EXPECT_EQ(m.Count, 0) << a->Facts[k].Scene.name << " (Direct3D 9 for Direct3D 11 at its corner):\n" << m.Lines;
    }
}

// After the device is reset (every device object released and made again,
// the model buffers with them) each scene draws the same picture.
TEST_F(ModelScenePictures, AfterAForcedResetEachSceneDrawsTheSamePicture) {
    for (const auto& [d, p] : DrawnOnEachDevice()) {
        ASSERT_EQ(p->AfterReset.size(), p->Drawn.size());
        for (std::size_t k = 0; k < p->Drawn.size(); ++k) {
            Mismatches m;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    if (p->AfterReset[k].At(x, y) != p->Drawn[k].At(x, y))
                        m.Note("", x, y, p->AfterReset[k].At(x, y), p->Drawn[k].At(x, y));
            EXPECT_EQ(m.Count, 0) << d.Name << ", " << p->Facts[k].Scene.name << ":\n" << m.Lines;
        }
    }
}

#ifdef MODEL_DEMO_PATH
// tools/model_demo asked for one scene at the pictures' angle captures the
// picture this test draws.
TEST_F(ModelScenePictures, TheDemosCaptureOfASceneIsItsPicture) {
    test_support::TempDir dir("vdmodeldemo");
    for (const auto& [d, p] : DrawnOnEachDevice()) {
        const std::string png = dir.Path() + "/capture.png";
        char angle[32];
        std::snprintf(angle, sizeof angle, "%.9g", static_cast<double>(test_support::kModelPictureAngle));
        const std::string command = std::string("VUDAV_GRAPHICS=") + (d.Choice == kD3D9.Choice ? "d3d9" : "d3d11") +
                                    " VUDAV_MODEL_DEMO_SCENE=" + std::to_string(test_support::kToonFigure) +
                                    " VUDAV_MODEL_DEMO_ANGLE=" + angle + " VUDAV_EXIT_AFTER_FRAMES=1 VUDAV_EXIT_CAPTURE='" +
                                    png + "' '" MODEL_DEMO_PATH "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        BASEIMAGE image{};
        ASSERT_EQ(DecodeImageSourceDefault(host::Utf8ToUtf16(png).c_str(), nullptr, 0, 0, 0, 0, 0, &image, nullptr,
                                           nullptr),
                  0);
        ASSERT_EQ(image.Width, kSize);
        ASSERT_EQ(image.Height, kSize);
        Mismatches m;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const std::uint32_t got = GetBaseImagePixelARGB(&image, x, y) & 0xFFFFFFu,
                                    want = p->Drawn[test_support::kToonFigure].At(x, y);
                if (got != want) m.Note("", x, y, got, want);
            }
        ReleaseBaseImage(&image);
        EXPECT_EQ(m.Count, 0) << d.Name << ":\n" << m.Lines;
    }
}
#endif

}  // namespace
