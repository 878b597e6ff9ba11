// The graph half of the filters: the public calls, the dispatcher with its
// handle checks and pass loop, the software bodies' image reads and writes,
// and the shader table.
#include <algorithm>
#include <array>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/shader_handle.h"
#include "vudav/image/base_image.h"
#include "vudav/image/base_image_util.h"

namespace VuDav {

// Every entry starts as "not made".
int GRAPHFILTER_SHADER_TABLE[kGraphFilterShaderTableSize] = {};
namespace {
const bool g_tableCleared = [] {
    std::fill(std::begin(GRAPHFILTER_SHADER_TABLE), std::end(GRAPHFILTER_SHADER_TABLE), -1);
    return true;
}();
}  // namespace

namespace {

// Set by the down-scale body when it cleared its in-place source itself (the
// software path clears between reading and writing).
bool g_sourceCleared = false;

// A valid shadow map: its entry, any pending load finished first.
HANDLE_ENTRY_HEADER* ShadowMapEntry(int handle) {
    if (handle < 0 || ((handle >> 26) & 31) != HANDLE_TYPE_SHADOWMAP) return nullptr;
    HANDLE_ENTRY_HEADER* e = GetHandleEntry(handle);
    if (e && IsHandleASyncLoading(handle) == 1) {
        if (FinishHandleASyncLoadNow(handle, e->ASyncJobIndex) < 0) return nullptr;
        e = GetHandleEntry(handle);
    }
    return e;
}

GRAPH_ENTRY* GraphEntry(int handle) { return handle < 0 ? nullptr : GetGraphEntry(handle); }

// Advances the movie a graph shows; true when there was one (the entry is
// then looked up again).
bool StepGraphMovie(const GRAPH_ENTRY* entry) {
    if (!entry->Image || entry->Image->Movie == -1) return false;
    if (const auto step = GetGraphicsNeighbourHooks().UpdateMovie) step(entry->Image->Movie);
    return true;
}

// A graph's size, or a shadow map's.
bool HandleSize(int handle, GRAPH_ENTRY** entry, int* width, int* height) {
    *entry = GraphEntry(handle);
    if (*entry) {
        *width = (*entry)->Width;
        *height = (*entry)->Height;
        return true;
    }
    if (HANDLE_ENTRY_HEADER* map = ShadowMapEntry(handle)) {
        const SHADOW_MAP_ENTRY* m = reinterpret_cast<const SHADOW_MAP_ENTRY*>(map);
        *width = std::max(0, m->Width);
        *height = std::max(0, m->Height);
        return true;
    }
    return false;
}

bool IsGraphOrShadowMap(int handle) { return GraphEntry(handle) != nullptr || ShadowMapEntry(handle) != nullptr; }

// The body of one pass by type.
int RunPassBody(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS* p) {
    if (info->PassMode != 0) {
        const int blendPm = info->Type >= 17 ? 1 : 0;
        if (info->Type == 1 || info->Type == 18)
            return GraphFilter_BlendRGBAMix(info, p->BlendSelectors[0], p->BlendSelectors[1], p->BlendSelectors[2],
                                            p->BlendSelectors[3], blendPm);
        return GraphFilter_Blend(info, blendPm);
    }
    const int pm = info->Type >= 21 ? 1 : 0;
    switch (info->Type) {
        case 0: return GraphFilter_Mono(info, p->MonoCb, p->MonoCr);
        case 1: return GraphFilter_Gauss(info, p->GaussPixelWidth, p->GaussStrength);
        case 2: return GraphFilter_DownScale(info, info->Scale);
        case 3:
        case 21:
            return GraphFilter_BrightClip(info, p->ClipComparison, p->ClipThreshold, p->ClipFillFlag,
                                          p->ClipFillFlag != 0 ? p->ClipFillColor : nullptr, pm);
        case 4:
        case 22: return GraphFilter_BrightnessScale(info, p->ScaleMinimum, p->ScaleMaximum, pm);
        case 5:
        case 23: return GraphFilter_HSB(info, p->HsbHueType, p->HsbHue, p->HsbSaturation, p->HsbBrightness, pm);
        case 6:
        case 24: return GraphFilter_Invert(info, pm);
        case 7:
        case 25:
            return GraphFilter_Level(info, p->LevelMinimum, p->LevelMaximum, p->LevelGamma, p->LevelOutputMinimum,
                                     p->LevelOutputMaximum, pm);
        case 8:
        case 26: return GraphFilter_TwoColor(info, p->TwoColorThreshold, p->TwoColorLow, p->TwoColorHigh, pm);
        case 9:
        case 27: return GraphFilter_GradientMap(info, p->GradientMapGraph, p->GradientMapReverse, pm);
        case 10:
        case 28: {
            std::uint32_t target, with;
            std::memcpy(&target, p->ReplacementTarget, 4);
            std::memcpy(&with, p->ReplacementNew, 4);
            return GraphFilter_Replacement(info, target, with, pm);
        }
        case 11: return GraphFilter_PremultipliedAlpha(info);
        case 12: return GraphFilter_InterpolatedAlpha(info);
        case 13:
        case 14:
        case 15:
        case 16: return GraphFilter_YUVToRGB(info, p->UVGraph);
        case 17: return GraphFilter_Bicubic(info, p->ScalingWidth, p->ScalingHeight);
        case 18: return GraphFilter_Lanczos3(info, p->ScalingWidth, p->ScalingHeight);
        case 19:
            return GraphFilter_SSAO(info, p->SsaoGraph, p->SsaoValues[0], p->SsaoValues[1], p->SsaoValues[2],
                                    p->SsaoValues[3], p->SsaoColor, p->SsaoColorStrength, p->SsaoSecondGraph);
        case 20: return GraphFilter_FloatColorScale(info, p->ColorScaleValues, p->ColorScaleValues + 4);
        default: return -1;
    }
}

// Transparent black over (SrcX1, SrcY1) and the rectangle's size of the
// source graph. The source keeps its restore source: a cleared rectangle is
// no picture to rebuild the graph from.
void ClearSourceRect(const GRAPHFILTER_INFO* info) {
    const int w = info->SrcX2 - info->SrcX1, h = info->SrcY2 - info->SrcY1;
    BASEIMAGE clear{};
    if (CreateARGB8BaseImage(w, h, &clear) != 0) return;
    FillBaseImage(&clear, 0, 0, 0, 0);
    const host::RECT all{0, 0, w, h};
    TransferBaseImageToGraph(&all, info->SrcX1, info->SrcY1, info->SrcHandle, &clear, nullptr, 0, 0, 0);
    ReleaseBaseImage(&clear);
}

// The result into the back screen, replacing its pixels. A back end whose
// record writes a picture over the back screen (an image entry given no
// image) does it; else the result is drawn on the draw target in blend mode
// 14 at 255, which writes colour unchanged (the screen holds no alpha).
void WriteToBackScreen(GRAPHFILTER_INFO* info) {
    const GRAPHICS_BACKEND* backend = GetGraphicsBackend();
    const host::RECT all{0, 0, info->Width, info->Height};
    if (backend && backend->TransferImage &&
        backend->TransferImage(nullptr, &info->DestImage, nullptr, &all, info->DestX, info->DestY, 0) == 0)
        return;
    int mode = 0, param = 0;
    GetBlendMode(&mode, &param);
    SetBlendMode(14, 255);
    DrawBaseImageAt(info->DestX, info->DestY, &info->DestImage);
    SetBlendMode(mode, param);
}

void Release(BASEIMAGE* image) {
    if (image->Pixels) ReleaseBaseImage(image);
    *image = {};
}

}  // namespace

// ---- public calls --------------------------------------------------------------

int ApplyGraphFilterArgs(int graph, int type, const GRAPHFILTER_ARGS* args) {
    int w = 0, h = 0;
    GRAPH_ENTRY* entry = nullptr;
    if (graph < 0 || !HandleSize(graph, &entry, &w, &h)) return -1;
    return GraphFilter_Dispatch(0, graph, -1, graph, 0, type, 0, 0, w, h, 0, 0, 0, 0, 0, 0, 0, 0, args);
}

int ApplyGraphFilterToDestArgs(int source, int dest, int type, const GRAPHFILTER_ARGS* args) {
    int w = 0, h = 0;
    GRAPH_ENTRY* entry = nullptr;
    if (source < 0 || !HandleSize(source, &entry, &w, &h)) return -1;
    return GraphFilter_Dispatch(0, source, -1, dest, 0, type, 0, 0, w, h, 0, 0, 0, 0, 0, 0, 0, 0, args);
}

int ApplyGraphFilterRectToDestArgs(int source, int dest, int x1, int y1, int x2, int y2, int destX, int destY,
                                   int type, const GRAPHFILTER_ARGS* args) {
    return GraphFilter_Dispatch(0, source, -1, dest, 0, type, x1, y1, x2, y2, 0, 0, 0, 0, 0, 0, destX, destY, args);
}

// ---- the dispatcher -------------------------------------------------------------

int GraphFilter_Dispatch(int passMode, int source, int blendGraph, int dest, int blendRatio, int type, int x1, int y1,
                         int x2, int y2, int blendX, int blendY, int blendRect0, int blendRect1, int blendRect2,
                         int blendRect3, int destX, int destY, const GRAPHFILTER_ARGS* args) {
    GRAPH_ENTRY* srcEntry = nullptr;
    int srcW = 0, srcH = 0;
    if (!HandleSize(source, &srcEntry, &srcW, &srcH)) return -1;
    // A movie graph shows the frame of now before it is filtered.
    if (srcEntry && StepGraphMovie(srcEntry) && !HandleSize(source, &srcEntry, &srcW, &srcH)) return -1;
    GRAPH_ENTRY* destEntry = nullptr;
    int destW = 0, destH = 0;
    if (dest == DX_SCREEN_BACK) {
        if (GetRequestedScreenSize(&destW, &destH) != 0) return -1;
    } else if (!HandleSize(dest, &destEntry, &destW, &destH)) {
        return -1;
    }
    GRAPH_ENTRY* drawTargetEntry = nullptr;
    const int target = GetDrawTargetHandle();
    if (target >= 0 && IsGraphRenderTarget(target)) drawTargetEntry = GetGraphEntry(target);
    if (x2 <= x1 || y2 <= y1) return -1;
    GRAPH_ENTRY* blendEntry = nullptr;
    if (passMode == 1) {
        blendEntry = GraphEntry(blendGraph);
        if (blendEntry && StepGraphMovie(blendEntry)) blendEntry = GraphEntry(blendGraph);
        if (!blendEntry || type < 0 || type > GRAPHFILTER_BLEND_TYPE_LAST) return -1;
    } else if (type > GRAPHFILTER_TYPE_LAST || type < 0) {
        return -1;
    }
    const float ratio = static_cast<float>(blendRatio < 0 ? 0 : (blendRatio > 255 ? 255 : blendRatio)) / 255.0f;

    // The down-scale's divisor comes from the first argument, which the
    // fitting needs; a pack that does not hold the type's arguments is
    // refused once there is something to filter.
    GRAPHFILTER_PARAMS params;
    int scale = 1;
    const int unpacked = GraphFilter_UnpackArgs(passMode, type, args, &params, &scale);
    GRAPHFILTER_GEOMETRY g{x1, y1, x2, y2, destX, destY, blendX, blendY};
    const int clipped = GraphFilter_ClipGeometry(&g, srcW, srcH, destW, destH, passMode == 0 ? scale : 1);
    if (clipped <= 0) return clipped;
    if (unpacked != 0) return -1;

    // The UV graph of types 14 and 16 must be the source's size, its half
    // or its quarter in each direction.
    if (passMode == 0 && (type == 14 || type == 16)) {
        int uvW = 0, uvH = 0;
        if (params.UVGraph < 0 || QueryGraphSize(params.UVGraph, &uvW, &uvH) != 0 || srcEntry == nullptr) return -1;
        const bool fitsW = uvW == srcW || uvW == srcW / 2 || uvW == srcW / 4;
        const bool fitsH = uvH == srcH || uvH == srcH / 2 || uvH == srcH / 4;
        if (!fitsW || !fitsH) return -1;
    }

    GRAPHFILTER_INFO info{};
    info.LinearSampling = 1;
    info.OutputBlendMode = 0;
    info.PassMode = passMode;
    info.Type = type;
    info.SrcHandle = source;
    info.BlendHandle = blendGraph;
    info.DestHandle = dest;
    info.ClearSourceAfterFirstPass = passMode == 0 && type == GRAPHFILTER_DOWN_SCALE ? 1 : 0;
    info.BlendRatio = ratio;
    info.PassIndex = 0;
    info.SrcX1 = g.SrcX1, info.SrcY1 = g.SrcY1, info.SrcX2 = g.SrcX2, info.SrcY2 = g.SrcY2;
    info.Scale = passMode == 0 ? scale : 1;
    info.BlendX = g.BlendX, info.BlendY = g.BlendY;
    info.BlendRect[0] = blendRect0, info.BlendRect[1] = blendRect1;
    info.BlendRect[2] = blendRect2, info.BlendRect[3] = blendRect3;
    info.DestX = g.DestX, info.DestY = g.DestY;
    info.SrcEntry = srcEntry;
    info.DestEntry = destEntry;
    info.BlendEntry = blendEntry;
    info.DrawTargetEntry = drawTargetEntry;

    GraphFilter_BeginPasses(&info, &params);
    int passSource = source, lastDest = -1, lastResult = -1;
    while (info.PassIndex < info.PassCount) {
        info.SrcHandle = source;
        info.DestHandle = dest;
        int passDest = dest;
        if (GraphFilter_PreparePass(&info, &passSource, &passDest) < 0) break;
        if (passDest != DX_SCREEN_BACK && !IsGraphOrShadowMap(passDest)) break;
        info.SrcHandle = passSource;
        info.DestHandle = passDest;
        g_sourceCleared = false;
        lastResult = RunPassBody(&info, &params);
        lastDest = passDest;
        // In place, the down-scale leaves transparent black around its
        // reduced picture. A device pass has read its source by now and
        // writes into a work target; the software body clears between its
        // read and its write itself.
        if (info.ClearSourceAfterFirstPass == 1 && source == dest && info.PassIndex == 0 && !g_sourceCleared &&
            GraphicsSystemState.GraphicsShadersAvailable == 1) {
            ClearSourceRect(&info);
        }
        passSource = passDest;
        ++info.PassIndex;
    }
    GraphFilter_EndPasses();
    info.SrcHandle = source;
    info.DestHandle = dest;
    GraphFilter_FinishPasses(&info, lastDest, lastResult);
    return info.PassIndex >= info.PassCount ? 0 : -1;
}

// ---- pass functions ----------------------------------------------------------------

int GraphFilter_BeginPasses(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS* params) {
    GraphFilter_BeginPassesSoftware(info, params);
    GraphFilterDevice_BeginPasses(info, params);
    return 0;
}

int GraphFilter_PreparePass(GRAPHFILTER_INFO* info, int* passSource, int* passDest) {
    if (GraphFilter_PreparePassSoftware(info, passSource, passDest) < 0) return -1;
    return GraphFilterDevice_PreparePass(info, passSource, passDest) < 0 ? -1 : 0;
}

int GraphFilter_FinishPasses(GRAPHFILTER_INFO* info, int lastDest, int lastResult) {
    GraphFilter_FinishPassesSoftware(info, lastDest, lastResult);
    GraphFilterDevice_FinishPasses(info, lastDest, lastResult);
    return 0;
}

int GraphFilter_EndPasses() {
    GraphFilter_EndPassesSoftware();
    GraphFilterDevice_EndPasses();
    return 0;
}

// ---- software images ------------------------------------------------------------

int GraphFilter_ReadRectToImage(int graph, BASEIMAGE* image, const host::RECT* rect) {
    *image = {};
    GRAPH_ENTRY* entry = nullptr;
    if (graph != DX_SCREEN_BACK && (entry = GraphEntry(graph)) == nullptr) return -1;
    int fullW = 0, fullH = 0;
    if (QueryGraphSize(graph, &fullW, &fullH) != 0) return -1;
    const host::RECT r = rect ? *rect : host::RECT{0, 0, fullW, fullH};
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > fullW || r.bottom > fullH)
        return -1;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (CreateARGB8BaseImage(w, h, image) != 0) {
        *image = {};
        return -1;
    }
    FillBaseImage(image, 0, 0, 0, 0);
    bool ok = true;
    if (entry && entry->Image && entry->Image->Format.Hardware) {
        // Only the texture tiles the rectangle overlaps, each part read in
        // its texture's coordinates and put where it lies in the rectangle.
        const GRAPH_DRAW_TILE* tiles = GetGraphDrawTiles(entry);
        for (int i = 0; ok && i < entry->DrawTileCount; ++i) {
            const GRAPH_DRAW_TILE& t = tiles[i];
            const std::int64_t ox1 = std::max<std::int64_t>(t.X, r.left), oy1 = std::max<std::int64_t>(t.Y, r.top);
            const std::int64_t ox2 = std::min<std::int64_t>(std::int64_t{t.X} + t.Width, r.right);
            const std::int64_t oy2 = std::min<std::int64_t>(std::int64_t{t.Y} + t.Height, r.bottom);
            if (ox1 >= ox2 || oy1 >= oy2) continue;
            const host::RECT inTexture{static_cast<host::LONG>(ox1 - t.X + t.TextureX),
                                       static_cast<host::LONG>(oy1 - t.Y + t.TextureY),
                                       static_cast<host::LONG>(ox2 - t.X + t.TextureX),
                                       static_cast<host::LONG>(oy2 - t.Y + t.TextureY)};
            BASEIMAGE view{};
            if (ReadScreenRectToBaseImage(&inTexture, &view, graph, 0, 0, 1, i) != 0) {
                ok = false;
                break;
            }
            if (view.Pixels) {
                BlitBaseImageRect(0, 0, static_cast<int>(ox2 - ox1), static_cast<int>(oy2 - oy1),
                                  static_cast<int>(ox1 - r.left), static_cast<int>(oy1 - r.top), &view, image);
            }
            FlushPendingPlatformState();
        }
    } else {
        BASEIMAGE view{};
        if (ReadScreenRectToBaseImage(&r, &view, graph, 0, 0, 1, 0) != 0) {
            ok = false;
        } else {
            if (view.Pixels) BlitBaseImageRect(0, 0, w, h, 0, 0, &view, image);
            FlushPendingPlatformState();
        }
    }
    if (!ok) {
        Release(image);
        return -1;
    }
    return 0;
}

int GraphFilter_BeginSoftware(GRAPHFILTER_INFO* info, int newDest, int width, int height, const host::RECT* rect) {
    const host::RECT r = rect ? *rect : host::RECT{info->SrcX1, info->SrcY1, info->SrcX2, info->SrcY2};
    if (width >= 0 && height >= 0) {
        info->Width = width;
        info->Height = height;
    } else {
        info->Width = r.right - r.left;
        info->Height = r.bottom - r.top;
    }
    info->SrcImage = {};
    info->BlendImage = {};
    info->DestImage = {};
    bool ok = GraphFilter_ReadRectToImage(info->SrcHandle, &info->SrcImage, &r) == 0;
    if (ok && info->PassMode == 1) ok = GraphFilter_ReadRectToImage(info->BlendHandle, &info->BlendImage, &r) == 0;
    if (ok) {
        if (newDest) {
            // A new result starts transparent black, so no pixel a body
            // leaves unwritten carries stale memory into a graph.
            ok = info->Width > 0 && info->Height > 0 &&
                 CreateARGB8BaseImage(info->Width, info->Height, &info->DestImage) == 0;
            if (ok) FillBaseImage(&info->DestImage, 0, 0, 0, 0);
            else info->DestImage = {};
        } else {
            const host::RECT d{info->DestX, info->DestY, info->DestX + info->Width, info->DestY + info->Height};
            ok = GraphFilter_ReadRectToImage(info->DestHandle, &info->DestImage, &d) == 0;
        }
    }
    if (!ok) {
        GraphFilter_DropSoftware(info);
        return -1;
    }
    return 0;
}

int GraphFilter_BeginSoftwareInPlace(GRAPHFILTER_INFO* info) {
    if (info->PassMode != 0 || info->SrcHandle != info->DestHandle || info->SrcHandle == DX_SCREEN_BACK) return 0;
    if (info->DestX != info->SrcX1 || info->DestY != info->SrcY1) return 0;
    GRAPH_ENTRY* entry = GraphEntry(info->SrcHandle);
    // A graph in memory hands out its own pixels; a device's graph would hand
    // out a copy, which the filter's result must not stay in.
    if (!entry || !entry->Image || entry->Image->Format.Hardware || entry->Image->Format.CubeMap) return 0;
    const host::RECT r{info->SrcX1, info->SrcY1, info->SrcX2, info->SrcY2};
    BASEIMAGE view{};
    if (ReadScreenRectToBaseImage(&r, &view, info->SrcHandle, 0, 0, 1, 0) != 0) return 0;
    // Only pixels laid out as the filters' own images are: any other layout
    // goes through the conversions of the copies.
    if (!view.Pixels || !IsARGB8ColorFormat(view.ColorFormat)) {
        FlushPendingPlatformState();
        return 0;
    }
    info->Width = r.right - r.left;
    info->Height = r.bottom - r.top;
    info->SrcImage = view;
    info->BlendImage = {};
    info->DestImage = view;
    return 1;
}

void GraphFilter_EndSoftwareInPlace(GRAPHFILTER_INFO* info) {
    info->SrcImage = {};
    info->DestImage = {};
    FlushPendingPlatformState();
}

void GraphFilter_DropSoftware(GRAPHFILTER_INFO* info) {
    Release(&info->SrcImage);
    Release(&info->BlendImage);
    Release(&info->DestImage);
}

int GraphFilter_EndSoftware(GRAPHFILTER_INFO* info) {
    Release(&info->SrcImage);
    Release(&info->BlendImage);
    if (info->DestImage.Pixels) {
        if (info->DestHandle == DX_SCREEN_BACK) {
            WriteToBackScreen(info);
        } else {
            const host::RECT all{0, 0, info->Width, info->Height};
            TransferBaseImageToGraph(&all, info->DestX, info->DestY, info->DestHandle, &info->DestImage, nullptr, 0,
                                     0, 0);
        }
    }
    Release(&info->DestImage);
    return 0;
}

void GraphFilter_ClearInPlaceSource(const GRAPHFILTER_INFO* info) {
    if (info->ClearSourceAfterFirstPass != 1 || info->SrcHandle != info->DestHandle || info->PassIndex != 0) return;
    ClearSourceRect(info);
    g_sourceCleared = true;
}

// ---- shader table -----------------------------------------------------------------

int ResetGraphFilterShaderTable() {
    // The lookup graph's handle keeps pointing its lost flag at its entry:
    // forgotten without being deleted, its later deletion would write -1
    // over the lookup graph made in its place.
    const int lookup = GRAPHFILTER_SHADER_TABLE[kGraphFilterLevelGammaGraph];
    if (lookup >= 0 && GraphEntry(lookup) != nullptr) DeleteGraphHandle(lookup);
    // The same holds for the filter shaders: forgotten, each would stay
    // alive until its deletion wrote -1 over whatever shader the entry
    // holds by then.
    for (int i = 0; i < kGraphFilterShaderTableSize; ++i) {
        if (i == kGraphFilterLevelGammaGraph || i == kGraphFilterLevelGammaKey) continue;
        const int shader = GRAPHFILTER_SHADER_TABLE[i];
        if (shader >= 0 && ((shader & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT) == HANDLE_TYPE_SHADER &&
            GetHandleEntry(shader) != nullptr)
            DeleteHandle(shader);
    }
    std::fill(std::begin(GRAPHFILTER_SHADER_TABLE), std::end(GRAPHFILTER_SHADER_TABLE), -1);
    return 0;
}

// ---- what the device filters ask of the front end --------------------------------

int CreateGraphFilterPixelShader(const void* code, int size) {
    return CreateShaderFromMem(1, code, size, 0, 0, 0);
}

int CreateGraphFilterWorkGraph(int floatFlag, int bits, int width, int height) {
    GRAPH_SETUP_PARAM setup{};
    InitGraphSetupParamPlain(&setup, 32, 1);
    setup.DrawTargetFloat = floatFlag != 0 ? 1 : 0;
    setup.FloatType = floatFlag != 0 ? 1 : 0;
    if (floatFlag != 0) {
        setup.DrawTargetChannelCount = 4;
        setup.ChannelCount = 4;
        setup.ChannelBits = bits;
    }
    return CreateEmptyGraphWithParam(&setup, width, height, 0, 0, 0, 0, 0);
}

}  // namespace VuDav
