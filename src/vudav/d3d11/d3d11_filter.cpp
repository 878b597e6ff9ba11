#include "vudav/d3d11/d3d11_filter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "vudav/base/handle.h"
#include "vudav/base/vector_math.h"
#include "vudav/base/log.h"
#include "vudav/d3d11/d3d11_constant_buffer.h"
#include "vudav/d3d11/d3d11_graph_texture.h"
#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/d3d11/d3d11_screen.h"
#include "vudav/d3d11/d3d11_shader.h"
#include "vudav/d3d11/d3d11_ssao_reference.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/device_common/filter/graph_filter_shader_table.h"
#include "vudav/image/base_image_util.h"

namespace VuDav {

// The front end's SSAO random-vector graph (made on first use). The back
// ends reach the front end through its back-end headers, which do not carry
// this one call.
int GetSSAORandomTextureGraph();

D3D11_FILTER_PASS_TRACE D3D11FilterPassTrace{};

namespace {

// [float][width exponent][height exponent][slot]
int g_filterWorkTextures[2][18][18][2] = {};

// Set by the planner for the filters that leave some pixels as the
// destination holds them (bright clip without a fill, the YUV conversion's
// partial blocks): a work texture taking the pass then starts as a copy of
// the destination's rectangle.
bool g_filterKeepsDestination = false;
// Passes drawn in this call: a call whose passes drew nothing (a program
// missing from the archive, a filter without a program here) copies no
// work texture over its destination.
int g_filterPassesDrawn = 0;

bool FilterHasDevice() { return D3D11DeviceObjects.Device != nullptr; }

GRAPH_ENTRY* FilterGraph(int handle) {
    if (handle < 0 || ((handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT) != HANDLE_TYPE_GRAPH) return nullptr;
    GRAPH_ENTRY* e = GetGraphEntry(handle, 0);
    return e && e->Image && e->Image->TileCount > 0 && e->DrawTileCount > 0 && e->DrawTiles[0].Tile ? e : nullptr;
}

D3D11_GRAPH_TEXTURE* FilterTextures(const GRAPH_ENTRY* g) {
    const GRAPH_TEXTURE_TILE* tile = g->DrawTiles[0].Tile;
    return tile && tile->PlatformTexture ? D3D11_TileTexture(tile) : nullptr;
}

void FilterTextureSize(const GRAPH_ENTRY* g, int* w, int* h) {
    *w = g->DrawTiles[0].Tile->TextureWidth;
    *h = g->DrawTiles[0].Tile->TextureHeight;
}

int FilterFloatClass(const GRAPH_ENTRY* g) { return g->Image->Format.FloatType ? 1 : 0; }

// The four floats of a colour 0xAARRGGBB, each 0-1.
void FilterUnpack(std::uint32_t c, float* out) {
    out[0] = static_cast<float>((c >> 16) & 255) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 255) / 255.0f;
    out[2] = static_cast<float>(c & 255) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// Makes the entry's shader when it is not made yet; the handle, or -1 after
// the failure's log line.
int FilterFetchShader(int entry) {
    int& slot = GRAPHFILTER_SHADER_TABLE[entry];
    if (slot >= 0 && GetHandleEntry(slot) != nullptr) return slot;
    slot = -1;
    const char* name = GraphFilterShaderFileName(2, entry);
    const int made = name != nullptr && name[0] != 0 ? Graphics_D3D11_Filter_LoadShader(name, 1) : -1;
    if (made < 0) {
        AddLogFormatW(u"フィルター用シェーダーの作成に失敗しました %s\n", name != nullptr ? name : "");
        return -1;
    }
    slot = made;
    SetHandleLostFlagPointer(made, &slot);
    return made;
}

// Writes the body's floats from the first on and uploads the buffer: once
// a pass, and only by the bodies that have values.
void FilterWriteConstants(const float* values, int count) {
    D3D11_CONSTANT_BUFFER* cb = ConstantBufferFilterPS;
    if (!cb || !cb->SysMemImage || count <= 0) return;
    const int room = cb->Size / static_cast<int>(sizeof(float));
    std::memcpy(cb->SysMemImage, values, sizeof(float) * static_cast<std::size_t>(std::min(count, room)));
    cb->ChangeFlag = 1;
    Graphics_D3D11_ConstantBuffer_Update(cb);
    ++D3D11FilterPassTrace.Uploads;
}

// Where the pass reads its rectangle: the caller's rectangle in the first
// pass; later passes read what the pass before wrote at the destination
// position of their work texture.
void FilterPassOrigin(const GRAPHFILTER_INFO* info, int* x, int* y) {
    *x = info->PassIndex > 0 ? info->DestX : info->SrcX1;
    *y = info->PassIndex > 0 ? info->DestY : info->SrcY1;
}

// The destination's texture and render-target view; null for an invalid
// handle or a graph that cannot be drawn into.
bool FilterDestination(int dest, host::ID3D11Texture2D** texture, host::ID3D11RenderTargetView** view,
                       GRAPH_ENTRY** graph) {
    *graph = nullptr;
    if (dest == DX_SCREEN_BACK) {
        D3D11_ScreenTarget(texture, view);
        return *texture && *view;
    }
    GRAPH_ENTRY* g = FilterGraph(dest);
    D3D11_GRAPH_TEXTURE* t = g ? FilterTextures(g) : nullptr;
    if (!t || !t->RenderTargetViews || !t->RenderTargetViews[0]) return false;
    *texture = t->MSTexture ? t->MSTexture : t->Texture;
    *view = t->RenderTargetViews[0];
    *graph = g;
    return *texture != nullptr;
}

// A drawn graph's multisample surface resolved into the texture the next
// pass reads.
void FilterResolve(GRAPH_ENTRY* g) {
    D3D11_GRAPH_TEXTURE* t = g ? FilterTextures(g) : nullptr;
    if (!t || !t->MSTexture) return;
    Graphics_D3D11_Texture_ResolveTile(g->DrawTiles[0].Tile, 0,
                                       D3D11TextureFormatTable.Format[g->Image->TextureFormatIndex]);
}

// The source copy of a tiled or offset graph: every texture tile stretched
// texel for texel to its place in the graph in the work texture.
int FilterCopySourceTiles(GRAPH_ENTRY* src, int target) {
    GRAPH_ENTRY* dest = FilterGraph(target);
    host::ID3D11Texture2D* destTexture = nullptr;
    host::ID3D11RenderTargetView* destView = nullptr;
    GRAPH_ENTRY* destGraph = nullptr;
    if (!dest || !FilterDestination(target, &destTexture, &destView, &destGraph)) return -1;
    const GRAPH_DRAW_TILE* tiles = GetGraphDrawTiles(src);
    for (int i = 0; i < src->DrawTileCount; ++i) {
        const GRAPH_DRAW_TILE& t = tiles[i];
        const D3D11_GRAPH_TEXTURE* textures = t.Tile && t.Tile->PlatformTexture ? D3D11_TileTexture(t.Tile) : nullptr;
        if (!textures || !textures->Texture || !textures->ShaderResourceView || t.Width <= 0 || t.Height <= 0)
            continue;
        const host::RECT from{t.TextureX, t.TextureY, t.TextureX + t.Width, t.TextureY + t.Height};
        const host::RECT to{t.X, t.Y, t.X + t.Width, t.Y + t.Height};
        Graphics_D3D11_ShaderStretchRect(textures->Texture, textures->ShaderResourceView, &from, destTexture, destView,
                                         &to, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, 0);
    }
    FilterResolve(destGraph);
    ++D3D11FilterPassTrace.SourceCopies;
    return 0;
}

// The frame of most bodies: device, shader, constants, the pass. Once the
// shader exists the body answers 0, whatever the draw gives.
struct FilterPass {
    int Linear = 0;
    int Divisor = 1;
    int Texture1 = -1;
    int Texture1Second = 0;
    int Texture2 = -1;
    int Texture2OwnSampler = 0;
    const FILTER_VERTEX* Vertices = nullptr;
};

int FilterRunBody(GRAPHFILTER_INFO* info, int entry, const float* values, int count, const FilterPass& pass) {
    if (!FilterHasDevice()) return -1;
    const int shader = FilterFetchShader(entry);
    if (shader < 0) return -1;
    D3D11FilterPassTrace.Entry = entry;
    FilterWriteConstants(values, count);
    Graphics_D3D11_Filter_DrawPass(shader, info, pass.Linear, pass.Divisor, pass.Texture1, pass.Texture1Second,
                                   pass.Vertices, pass.Texture2, pass.Texture2OwnSampler);
    return 0;
}

// The near and far distances of the front end's projection, read back
// from its matrix (a perspective one has 1 in row 2, column 3; an
// orthographic one 0 there).
void ProjectionNearFar(const FLOAT4X4& m, float* nearDistance, float* farDistance) {
    const float a = m.m[2][2], b = m.m[3][2];
    *nearDistance = a != 0.0f ? -b / a : 0.0f;
    if (m.m[2][3] != 0.0f) *farDistance = a != 1.0f ? b / (1.0f - a) : 0.0f;
    else *farDistance = a != 0.0f ? (1.0f - b) / a : 0.0f;
}

}  // namespace

// ---- the pass, work textures, shaders ------------------------------------------

int Graphics_D3D11_Filter_DrawPass(int shader, const GRAPHFILTER_INFO* info, int linear, int divisor, int texture1,
                                   int texture1Second, const FILTER_VERTEX* vertices, int texture2,
                                   int texture2OwnSampler) {
    if (!info || !FilterHasDevice()) return -1;
    GRAPH_ENTRY* src = FilterGraph(info->SrcHandle);
    D3D11_GRAPH_TEXTURE* srcTextures = src ? FilterTextures(src) : nullptr;
    if (!srcTextures || !srcTextures->Texture || !srcTextures->ShaderResourceView) return -1;
    host::ID3D11Texture2D* destTexture = nullptr;
    host::ID3D11RenderTargetView* destView = nullptr;
    GRAPH_ENTRY* destGraph = nullptr;
    if (!FilterDestination(info->DestHandle, &destTexture, &destView, &destGraph)) return -1;
    // Only a Shader handle's entry is read as one.
    if (shader < 0 || ((shader & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT) != HANDLE_TYPE_SHADER) return -1;
    const SHADER_ENTRY* program = reinterpret_cast<const SHADER_ENTRY*>(GetHandleEntry(shader));
    if (!program || !program->DeviceObject || program->Kind != 1) return -1;
    auto* pixelShader = static_cast<host::ID3D11PixelShader*>(program->DeviceObject);

    // A down-scale writes the rectangle's whole blocks, one pixel each: the
    // source rectangle carries exactly `divisor` texels a pixel.
    const int d = divisor > 1 ? divisor : 1;
    const int w = (info->SrcX2 - info->SrcX1) / d, h = (info->SrcY2 - info->SrcY1) / d;
    if (w <= 0 || h <= 0) return 0;
    int sx = 0, sy = 0;
    FilterPassOrigin(info, &sx, &sy);
    sx += src->ImageX, sy += src->ImageY;
    const host::RECT sourceRect{sx, sy, sx + w * d, sy + h * d};
    const host::RECT destRect{info->DestX, info->DestY, info->DestX + w, info->DestY + h};

    // Texture 1: the blend graph in a blend pass (read over the source's
    // rectangle, as the software blend reads it), else the body's graph.
    host::ID3D11Texture2D* t1Texture = nullptr;
    host::ID3D11ShaderResourceView* t1View = nullptr;
    host::RECT t1Rect{};
    const int t1 = info->PassMode == 1 ? info->BlendHandle : texture1;
    if (info->PassMode == 1 || texture1 >= 0) {
        GRAPH_ENTRY* g = FilterGraph(t1);
        D3D11_GRAPH_TEXTURE* t = g ? FilterTextures(g) : nullptr;
        if (!t) return -1;
        const bool second = texture1Second != 0 && info->PassMode != 1;
        t1Texture = second ? t->DepthTexture : t->Texture;
        t1View = second ? t->DepthShaderResourceView : t->ShaderResourceView;
        if (!t1Texture || !t1View) return -1;
        if (info->PassMode == 1) {
            const int bx = g->ImageX + info->SrcX1, by = g->ImageY + info->SrcY1;
            t1Rect = host::RECT{bx, by, bx + w * d, by + h * d};
        } else {
            t1Rect = host::RECT{g->ImageX, g->ImageY, g->ImageX + g->Width, g->ImageY + g->Height};
        }
    }
    host::ID3D11Texture2D* t2Texture = nullptr;
    host::ID3D11ShaderResourceView* t2View = nullptr;
    if (texture2 >= 0) {
        GRAPH_ENTRY* g = FilterGraph(texture2);
        D3D11_GRAPH_TEXTURE* t = g ? FilterTextures(g) : nullptr;
        if (!t || !t->Texture || !t->ShaderResourceView) return -1;
        t2Texture = t->Texture;
        t2View = t->ShaderResourceView;
    }

    D3D11_CONSTANT_BUFFER* const buffers[1] = {ConstantBufferFilterPS};
    Graphics_D3D11_SetPSConstantBufferObjects(3, 1, buffers);
    Graphics_D3D11_ShaderStretchRect(srcTextures->Texture, srcTextures->ShaderResourceView, &sourceRect, destTexture,
                                     destView, &destRect, linear ? 1 : 0, info->OutputBlendMode == 1 ? 1 : 0, nullptr,
                                     pixelShader, t1Texture, t1View, t1Texture ? &t1Rect : nullptr, vertices,
                                     t2Texture, t2View, texture2OwnSampler ? 1 : 0);
    FilterResolve(destGraph);
    ++g_filterPassesDrawn;
    D3D11_FILTER_PASS_TRACE& trace = D3D11FilterPassTrace;
    if (trace.Passes < 4) {
        trace.Entries[trace.Passes] = trace.Entry;
        trace.Destinations[trace.Passes] = info->DestHandle;
        trace.Linear[trace.Passes] = linear ? 1 : 0;
    }
    if (vertices) {
        trace.Quad[0] = vertices[0].X, trace.Quad[1] = vertices[0].Y;
        trace.Quad[2] = vertices[3].X, trace.Quad[3] = vertices[3].Y;
        trace.QuadZ = vertices[0].Z;
    }
    ++trace.Passes;
    return 0;
}

int Graphics_D3D11_Filter_GetWorkTexture(int floatFlag, int width, int height, int slot) {
    const int we = FilterWorkSizeExponent(width), he = FilterWorkSizeExponent(height);
    if (we < 0 || he < 0 || slot < 0 || slot > 1) return -1;
    const int f = floatFlag ? 1 : 0;
    int& entry = g_filterWorkTextures[f][we][he][slot];
    if (entry > 0 && FilterGraph(entry) != nullptr) return entry;
    const int made = CreateGraphFilterWorkGraph(f, 32, 1 << we, 1 << he);
    if (made < 0) {
        entry = -1;
        AddLogFormatW(u"作業用描画可能テクスチャの作成に失敗しました Size:%dx%d\n", 1 << we, 1 << he);
        return -1;
    }
    entry = made;
    SetHandleLostFlagPointer(made, &entry);
    return made;
}

int Graphics_D3D11_Filter_LoadShader(const char* fileName, int kind) {
    if (kind != 1 || fileName == nullptr || !D3D11ShaderPacks.BaseReady) return -1;
    const void* code = nullptr;
    std::size_t size = 0;
    if (FindShaderPackMember(&D3D11ShaderPacks.Filter, fileName, &code, &size) < 0 || size == 0 ||
        size > 0x7FFFFFFF)
        return -1;
    return CreateGraphFilterPixelShader(code, static_cast<int>(size));
}

// ---- the pass chain ---------------------------------------------------------------

int Graphics_D3D11_Filter_BeginPasses(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS* params) {
    D3D11FilterPassTrace = D3D11_FILTER_PASS_TRACE{};
    g_filterPassesDrawn = 0;
    g_filterKeepsDestination = false;
    // Without the device's programs the software plan stands.
    if (GraphicsSystemState.GraphicsShadersAvailable != 1) return 0;
    if (info->PassMode == 1) {
        info->PassCount = 1;
        info->SeparateResult = 0;
    } else {
        const int t = info->Type;
        info->PassCount = t == 1 ? 2 : (t == 19 ? 3 : 1);
        info->SeparateResult = t == 1 || t == 19 ? 1 : 0;
        g_filterKeepsDestination =
            ((t == 3 || t == 21) && params && params->ClipFillFlag == 0) || (t >= 13 && t <= 16);
    }
    if (info->SrcX1 != info->DestX || info->SrcY1 != info->DestY) info->SeparateResult = 1;
    return 0;
}

int Graphics_D3D11_Filter_PreparePass(GRAPHFILTER_INFO* info, int* passSource, int* passDest) {
    GRAPH_ENTRY* src = FilterGraph(info->SrcHandle);
    if (!src) return -1;
    const int srcFloat = FilterFloatClass(src);
    int destFloat = 0;
    GRAPH_ENTRY* dest = nullptr;
    if (info->DestHandle != DX_SCREEN_BACK) {
        dest = FilterGraph(info->DestHandle);
        if (!dest) return -1;
        destFloat = FilterFloatClass(dest);
    }
    if (GraphicsSystemState.GraphicsShadersAvailable != 1) return 0;
    const bool needOwnDest =
        dest != nullptr && (info->SrcHandle == info->DestHandle || dest->Image->Format.DrawTarget == 0);
    const bool evenRemaining = info->SeparateResult == 1 && (info->PassCount - info->PassIndex) % 2 == 0;
    const GRAPH_TEXTURE_TILE& tile = src->Image->Tiles[0];
    const bool copySource = info->PassIndex == 0 &&
                            (src->Image->TileCount != 1 || src->ImageX != 0 || src->ImageY != 0 ||
                             src->DrawTileCount != 1 || tile.X != 0 || tile.Y != 0);
    // A work texture holds the whole source and whatever the pass writes at
    // the destination position.
    int tw = 0, th = 0;
    if (copySource) {
        tw = src->Width, th = src->Height;
    } else {
        FilterTextureSize(src, &tw, &th);
    }
    const int w = info->SrcX2 - info->SrcX1, h = info->SrcY2 - info->SrcY1;
    const int needW = std::max(tw, info->DestX + w), needH = std::max(th, info->DestY + h);
    int copySlot = 0;
    if (!needOwnDest && !evenRemaining) {
        *passDest = info->DestHandle;
    } else {
        const int slot = evenRemaining ? 0 : 1;
        copySlot = evenRemaining ? 1 : 0;
        const int target = Graphics_D3D11_Filter_GetWorkTexture(destFloat, needW, needH, slot);
        if (target < 0) return -1;
        *passDest = target;
        if (g_filterKeepsDestination) {
            const int s = info->Scale > 1 ? info->Scale : 1;
            CopyGraphRect(info->DestHandle, 0, 0, info->DestX, info->DestY, info->DestX + w / s, info->DestY + h / s,
                          info->DestX, info->DestY, target);
        }
    }
    if (copySource) {
        const int copy = Graphics_D3D11_Filter_GetWorkTexture(srcFloat, src->Width, src->Height, copySlot);
        if (copy < 0) return -1;
        if (FilterCopySourceTiles(src, copy) < 0) return -1;
        *passSource = copy;
    }
    return 0;
}

int Graphics_D3D11_Filter_FinishPasses(GRAPHFILTER_INFO* info, int lastDest, int lastResult) {
    if (lastResult < 0 || GraphicsSystemState.GraphicsShadersAvailable != 1 || g_filterPassesDrawn == 0) return 0;
    if ((info->SeparateResult == 1 && info->SrcHandle == info->DestHandle) || lastDest != info->DestHandle) {
        const int s = info->Scale > 1 ? info->Scale : 1;
        CopyGraphRect(lastDest, 0, 0, info->DestX, info->DestY, info->DestX + (info->SrcX2 - info->SrcX1) / s,
                      info->DestY + (info->SrcY2 - info->SrcY1) / s, info->DestX, info->DestY, info->DestHandle);
    }
    return 0;
}

// Every pass is one self-contained stretch: nothing to restore.
int Graphics_D3D11_Filter_EndPasses() { return 0; }

// ---- bodies ------------------------------------------------------------------------

int Graphics_D3D11_Filter_Mono(GRAPHFILTER_INFO* info, float cb, float cr) {
    const float v[8] = {0.299f, 0.587f, 0.114f, 0.0f, cr * 1.402f, -cb * 0.34414f - cr * 0.71414f, cb * 1.772f, 0.0f};
    return FilterRunBody(info, kFilterEntryMono, v, 8, {});
}

int Graphics_D3D11_Filter_Gauss(GRAPHFILTER_INFO* info, int pixelWidth, float, const float* weights) {
    if (!FilterHasDevice()) return -1;
    GRAPH_ENTRY* src = FilterGraph(info->SrcHandle);
    if (!src || !weights) return -1;
    const int shader = FilterFetchShader(GaussShaderEntry(pixelWidth));
    if (shader < 0) return -1;
    D3D11FilterPassTrace.Entry = GaussShaderEntry(pixelWidth);
    int tw = 1, th = 1;
    FilterTextureSize(src, &tw, &th);
    float* cb = ConstantBufferFilterPS ? static_cast<float*>(ConstantBufferFilterPS->SysMemImage) : nullptr;
    if (!cb) return -1;
    float v[52];
    std::memcpy(v, cb, sizeof v);
    std::memcpy(v, weights, 16 * sizeof(float));
    const bool horizontal = info->PassIndex == 0;
    if (info->PassIndex <= 1) {
        for (int i = 0; i < 16; ++i) {
            const float k = i == 0 ? 0.0f : 2.0f * static_cast<float>(i) - 0.5f;
            v[16 + 2 * i] = horizontal ? k / static_cast<float>(tw) : 0.0f;
            v[17 + 2 * i] = horizontal ? 0.0f : k / static_cast<float>(th);
        }
    }
    // Beyond the offsets: the texture size and which texels the rectangle
    // spans along the pass, whose edge is read past it as the software blur
    // reads it.
    int sx = 0, sy = 0;
    FilterPassOrigin(info, &sx, &sy);
    const int first = horizontal ? sx + src->ImageX : sy + src->ImageY;
    const int last = first + (horizontal ? info->SrcX2 - info->SrcX1 : info->SrcY2 - info->SrcY1) - 1;
    v[48] = static_cast<float>(tw);
    v[49] = static_cast<float>(th);
    v[50] = static_cast<float>(first);
    v[51] = static_cast<float>(last);
    FilterWriteConstants(v, 52);
    Graphics_D3D11_Filter_DrawPass(shader, info, 1, 1, -1, 0, nullptr, -1, 0);
    if (info->PassIndex == 0) {
        // The source's last row stretched down below the image to the pass
        // target's bottom.
        GRAPH_ENTRY* passSrc = FilterGraph(info->SrcHandle);
        D3D11_GRAPH_TEXTURE* st = passSrc ? FilterTextures(passSrc) : nullptr;
        host::ID3D11Texture2D* destTexture = nullptr;
        host::ID3D11RenderTargetView* destView = nullptr;
        GRAPH_ENTRY* destGraph = nullptr;
        const int w = info->SrcX2 - info->SrcX1, h = info->SrcY2 - info->SrcY1;
        if (st && st->Texture && info->DestHandle != DX_SCREEN_BACK &&
            FilterDestination(info->DestHandle, &destTexture, &destView, &destGraph)) {
            int dw = 0, dh = 0;
            FilterTextureSize(destGraph, &dw, &dh);
            if (info->DestY + h < dh) {
                const host::RECT from{info->SrcX1 + passSrc->ImageX, info->SrcY2 - 1 + passSrc->ImageY,
                                      info->SrcX2 + passSrc->ImageX, info->SrcY2 + passSrc->ImageY};
                const host::RECT to{info->DestX, info->DestY + h, info->DestX + w, dh};
                Graphics_D3D11_ShaderStretchRect(st->Texture, st->ShaderResourceView, &from, destTexture, destView,
                                                 &to, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, 0);
                FilterResolve(destGraph);
                ++D3D11FilterPassTrace.EdgeRows;
            }
        }
    }
    return 0;
}

int Graphics_D3D11_Filter_DownScale(GRAPHFILTER_INFO* info, int divisor) {
    if (!FilterHasDevice()) return -1;
    GRAPH_ENTRY* src = FilterGraph(info->SrcHandle);
    if (!src) return -1;
    const int d = divisor == 4 ? 4 : (divisor == 8 ? 8 : 2);
    int tw = 1, th = 1;
    FilterTextureSize(src, &tw, &th);
    // The tap offsets of each block, two pairs a register (our programs
    // read every texel of the block themselves).
    float v[32] = {};
    int pairs = 1;
    if (d > 2) {
        const int reach = d == 4 ? 2 : 4;
        pairs = reach * reach;
        for (int i = 0; i < pairs; ++i) {
            v[2 * i] = static_cast<float>(2 * (i % reach) - reach + 1) / static_cast<float>(tw);
            v[2 * i + 1] = static_cast<float>(2 * (i / reach) - reach + 1) / static_cast<float>(th);
        }
    }
    FilterPass pass;
    pass.Linear = 1;
    pass.Divisor = d;
    return FilterRunBody(info, kFilterEntryDownScale + (d == 2 ? 0 : (d == 4 ? 1 : 2)), v, 2 * pairs, pass);
}

int Graphics_D3D11_Filter_BrightClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fillFlag,
                                     const float* fillColor, int premultiplied) {
    float v[12] = {threshold, threshold, threshold, threshold, 0.299f, 0.587f, 0.114f, 0.0f};
    if (fillColor) std::memcpy(v + 8, fillColor, 4 * sizeof(float));
    const int entry =
        kFilterEntryBrightClip + 4 * (comparison == 5 ? 1 : 0) + 2 * (fillFlag == 1 ? 1 : 0) + (premultiplied ? 1 : 0);
    return FilterRunBody(info, entry, v, fillColor ? 12 : 8, {});
}

int Graphics_D3D11_Filter_BrightnessScale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied) {
    const float v[4] = {static_cast<float>(minimum) / 255.0f, 255.0f / static_cast<float>(maximum - minimum), 0.0f,
                        0.0f};
    return FilterRunBody(info, PmShaderEntry(kFilterEntryBrightnessScale, premultiplied), v, 4, {});
}

int Graphics_D3D11_Filter_HSB(GRAPHFILTER_INFO* info, int hueType, float hue, float saturation, float brightness,
                              int premultiplied) {
    const float s = saturation > 0.0f ? saturation * 5.0f : saturation;
    const float v[12] = {hue, s, brightness, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f};
    // One pass whatever the hue type: the whole conversion, or the hue set.
    return FilterRunBody(info, HsbShaderEntry(hueType == 1 ? 1 : 0, premultiplied), v, 12, {});
}

int Graphics_D3D11_Filter_Invert(GRAPHFILTER_INFO* info, int premultiplied) {
    return FilterRunBody(info, PmShaderEntry(kFilterEntryInvert, premultiplied), nullptr, 0, {});
}

int Graphics_D3D11_Filter_Level(GRAPHFILTER_INFO* info, float minimum, float maximum, float, float outputMinimum,
                                float outputMaximum, int premultiplied) {
    if (!FilterHasDevice()) return -1;
    const int lookup = GRAPHFILTER_SHADER_TABLE[kFilterEntryLevelGammaGraph];
    // Beyond the four values: the bounds in whole steps, as the software
    // filter truncates them.
    const auto steps = [](float x) { return static_cast<float>(static_cast<int>(x * 255.0f)); };
    const float lo = steps(minimum), oLo = steps(outputMinimum);
    const float v[8] = {minimum, maximum > minimum ? 1.0f / (maximum - minimum) : 0.0f, outputMinimum, outputMaximum,
                        lo, steps(maximum) - lo, oLo, steps(outputMaximum) - oLo};
    FilterPass pass;
    pass.Linear = 1;
    pass.Texture1 = FilterGraph(lookup) ? lookup : -1;
    return FilterRunBody(info, PmShaderEntry(kFilterEntryLevel, premultiplied), v, 8, pass);
}

int Graphics_D3D11_Filter_TwoColor(GRAPHFILTER_INFO* info, float threshold, const float* lowColor,
                                   const float* highColor, int premultiplied) {
    float v[12] = {0.299f, 0.587f, 0.114f, threshold / 255.0f};
    if (lowColor) std::memcpy(v + 4, lowColor, 4 * sizeof(float));
    if (highColor) std::memcpy(v + 8, highColor, 4 * sizeof(float));
    return FilterRunBody(info, PmShaderEntry(kFilterEntryTwoColor, premultiplied), v, 12, {});
}

int Graphics_D3D11_Filter_GradientMap(GRAPHFILTER_INFO* info, int mapGraph, int reverse, int premultiplied) {
    if (!FilterHasDevice()) return -1;
    GRAPH_ENTRY* map = FilterGraph(mapGraph);
    const int entry = kFilterEntryGradientMap + 2 * (reverse != 0 ? 1 : 0) + (premultiplied ? 1 : 0);
    if (!map) return FilterFetchShader(entry) < 0 ? -1 : 0;
    // The map's row is read from the start of its texture; its width rides
    // in the register's last place.
    const float v[4] = {0.299f, 0.587f, 0.114f, static_cast<float>(map->Width)};
    FilterPass pass;
    pass.Texture1 = mapGraph;
    return FilterRunBody(info, entry, v, 4, pass);
}

int Graphics_D3D11_Filter_Replacement(GRAPHFILTER_INFO* info, std::uint32_t targetColor, std::uint32_t newColor,
                                      int premultiplied) {
    float v[8];
    FilterUnpack(targetColor, v);
    FilterUnpack(newColor, v + 4);
    return FilterRunBody(info, PmShaderEntry(kFilterEntryReplacement, premultiplied), v, 8, {});
}

int Graphics_D3D11_Filter_PremultipliedAlpha(GRAPHFILTER_INFO* info) {
    return FilterRunBody(info, kFilterEntryPremultipliedAlpha, nullptr, 0, {});
}

int Graphics_D3D11_Filter_InterpolatedAlpha(GRAPHFILTER_INFO* info) {
    return FilterRunBody(info, kFilterEntryInterpolatedAlpha, nullptr, 0, {});
}

int Graphics_D3D11_Filter_YUVToRGB(GRAPHFILTER_INFO* info, int uvGraph) {
    if (!FilterHasDevice()) return -1;
    GRAPH_ENTRY* src = FilterGraph(info->SrcHandle);
    if (!src) return -1;
    const bool right = info->Type == 15 || info->Type == 16;
    GRAPH_ENTRY* uv = uvGraph >= 0 ? FilterGraph(uvGraph) : nullptr;
    const int entry = kFilterEntryYuv + 2 * (right ? 1 : 0) + (uv ? 1 : 0);
    // The pass source may be a copy at the graph's own size: the layout
    // comes from the caller's graph.
    const GRAPH_ENTRY* owner = info->SrcEntry ? info->SrcEntry : src;
    const int srcW = owner->Width, srcH = owner->Height;
    int bw = 1, bh = 1;
    const int uvW = uv ? uv->Width : srcW, uvH = uv ? uv->Height : srcH;
    if (uv) {
        struct Layout {
            int w, h, bw, bh;
        };
        const Layout layouts[] = {{srcW, srcH, 1, 1},
                                  {srcW / 2, srcH / 2, 2, 2},
                                  {srcW / 2, srcH, 2, 1},
                                  {srcW, srcH / 2, 1, 2},
                                  {srcW / 4, srcH, 4, 1}};
        bool found = false;
        for (const Layout& l : layouts)
            if (!found && uvW == l.w && uvH == l.h) bw = l.bw, bh = l.bh, found = true;
        // A UV graph that matches no layout converts nothing.
        if (!found) return FilterFetchShader(entry) < 0 ? -1 : 0;
    }
    const int w = info->SrcX2 - info->SrcX1, h = info->SrcY2 - info->SrcY1;
    const int lumaShift = right ? srcW / 2 : 0, uvShift = right ? uvW / 2 : 0;
    const int blocksX = w / bw, blocksY = h / bh;
    // The blocks must read inside both graphs, as in software.
    if (w + lumaShift > srcW || h > srcH || blocksX + uvShift > uvW || blocksY > uvH)
        return FilterFetchShader(entry) < 0 ? -1 : 0;
    int sx = 0, sy = 0;
    FilterPassOrigin(info, &sx, &sy);
    // Our programs' layout: the block size and the two right-half shifts,
    // then where the rectangle starts in the texture and the whole blocks'
    // extent.
    const float v[8] = {static_cast<float>(bw),
                        static_cast<float>(bh),
                        static_cast<float>(lumaShift),
                        static_cast<float>(uvShift),
                        static_cast<float>(sx + src->ImageX),
                        static_cast<float>(sy + src->ImageY),
                        static_cast<float>(blocksX * bw),
                        static_cast<float>(blocksY * bh)};
    FilterPass pass;
    pass.Texture1 = uv ? uvGraph : -1;
    return FilterRunBody(info, entry, v, 8, pass);
}

namespace {

// The scaling filters: the whole source texture onto (0, 0)-(width,
// height) of the pass target, wherever the rectangle and destination lie.
// This device's quad needs no half-pixel shift; the cubic's lies at depth
// 0.2, which the pass does not read.
int FilterScale(GRAPHFILTER_INFO* info, bool bicubic, int width, int height) {
    if (!FilterHasDevice()) return -1;
    const int entry = bicubic ? kFilterEntryBicubic : kFilterEntryLanczos3;
    GRAPH_ENTRY* src = FilterGraph(info->SrcHandle);
    if (!src || width <= 0 || height <= 0) return FilterFetchShader(entry) < 0 ? -1 : 0;
    int tw = 1, th = 1;
    FilterTextureSize(src, &tw, &th);
    const float ftw = static_cast<float>(tw);
    const float v[4] = {ftw, static_cast<float>(th), (bicubic ? 2.0f : 1.0f) / ftw, 0.0f};
    FILTER_VERTEX quad[4];
    FillFilterScalingQuad(bicubic, width, height, tw, th, 0.0f, bicubic ? 0.2f : 0.0f, quad);
    FilterPass pass;
    pass.Vertices = quad;
    return FilterRunBody(info, entry, v, 4, pass);
}

}  // namespace

int Graphics_D3D11_Filter_Bicubic(GRAPHFILTER_INFO* info, int width, int height) {
    return FilterScale(info, true, width, height);
}

int Graphics_D3D11_Filter_Lanczos3(GRAPHFILTER_INFO* info, int width, int height) {
    return FilterScale(info, false, width, height);
}

int Graphics_D3D11_Filter_Blend(GRAPHFILTER_INFO* info) {
    if (!FilterHasDevice()) return -1;
    const int type = info->Type;
    if (type < 0 || type > 33 || type == 1 || type == 18) return -1;
    const float r = info->BlendRatio;
    const float v[4] = {r, r, r, r};
    if (!FilterGraph(info->BlendHandle)) return FilterFetchShader(kFilterEntryBlend + type) < 0 ? -1 : 0;
    FilterPass pass;
    pass.Linear = 1;
    return FilterRunBody(info, kFilterEntryBlend + type, v, 4, pass);
}

namespace {

// A compiled channel-mix entry made from the channel-mix pack, or -1 after
// its line.
int FilterFetchChannelMixCode(int entry) {
    int& slot = GRAPHFILTER_SHADER_TABLE[entry];
    if (slot >= 0 && GetHandleEntry(slot) != nullptr) return slot;
    slot = -1;
    const int k = entry - kFilterEntryChannelMixCode;
    const SHADER_PACK& pack = D3D11ShaderPacks.RgbaMix;
    int made = -1;
    if (D3D11ShaderPacks.BaseReady && k >= 0 && k < pack.SlotCount && pack.Slots && pack.Slots[k].Size > 0)
        made = CreateGraphFilterPixelShader(pack.Slots[k].Code, pack.Slots[k].Size);
    if (made < 0) {
        AddLogW(u"RGBAMixS フィルター用シェーダーの作成に失敗しました\n");
        return -1;
    }
    slot = made;
    SetHandleLostFlagPointer(made, &slot);
    return made;
}

// A pattern entry, its file name made from the choice.
int FilterFetchChannelMixPattern(int entry, int pattern, int alphaSelector, int pm) {
    int& slot = GRAPHFILTER_SHADER_TABLE[entry];
    if (slot >= 0 && GetHandleEntry(slot) != nullptr) return slot;
    slot = -1;
    char name[64];
    ChannelMixPatternFileName(pattern, alphaSelector, pm, name, static_cast<int>(sizeof name));
    const int made = Graphics_D3D11_Filter_LoadShader(name, 1);
    if (made < 0) {
        AddLogFormatW(u"RGBAMixS フィルター用シェーダーの作成に失敗しました %s\n", static_cast<const char*>(name));
        return -1;
    }
    slot = made;
    SetHandleLostFlagPointer(made, &slot);
    return made;
}

}  // namespace

int Graphics_D3D11_Filter_BlendRGBAMix(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha,
                                       int premultiplied) {
    if (!FilterHasDevice()) return -1;
    const int pm = premultiplied ? 1 : 0;
    const ChannelMixChoice choice = ChooseChannelMixProgram(red, green, blue, alpha, pm);
    const int* sel = choice.Selectors;
    const int entry = choice.Entry;
    int shader = -1;
    switch (choice.Kind) {
        case ChannelMixKind::Code: shader = FilterFetchChannelMixCode(entry); break;
        case ChannelMixKind::Pattern: shader = FilterFetchChannelMixPattern(entry, choice.Pattern, sel[3], pm); break;
        case ChannelMixKind::Generic: shader = FilterFetchShader(entry); break;
    }
    if (shader < 0) return -1;
    GRAPHFILTER_INFO pass = *info;
    if (choice.Swap) std::swap(pass.SrcHandle, pass.BlendHandle);
    // The selectors (each plus 0.5) from the first float; the shared
    // generic program reads them one register on, where the other device
    // has them after the blend ratio, so they are written there too. The
    // ratio is not written.
    float v[8];
    for (int k = 0; k < 4; ++k) v[k] = v[4 + k] = static_cast<float>(sel[k]) + 0.5f;
    D3D11FilterPassTrace.Entry = entry;
    FilterWriteConstants(v, 8);
    Graphics_D3D11_Filter_DrawPass(shader, &pass, 1, 1, -1, 0, nullptr, -1, 0);
    return 0;
}

int Graphics_D3D11_Filter_SSAO(GRAPHFILTER_INFO* info, int ssaoGraph, float value0, float value1, float value2,
                               float value3, int color, float colorStrength, int secondGraph) {
    if (!FilterHasDevice()) return -1;
    const int pass = info->PassIndex;
    if (pass < 0 || pass > 2) return 0;
    GRAPH_ENTRY* src = FilterGraph(info->SrcHandle);
    if (!src) return -1;
    const int entry = kFilterEntrySsao + pass;
    const int shader = FilterFetchShader(entry);
    if (shader < 0) return -1;
    D3D11FilterPassTrace.Entry = entry;
    int tw = 1, th = 1;
    FilterTextureSize(src, &tw, &th);
    const int w = info->SrcX2 - info->SrcX1, h = info->SrcY2 - info->SrcY1;
    int ox = 0, oy = 0;
    FilterPassOrigin(info, &ox, &oy);
    ox += src->ImageX, oy += src->ImageY;
    float v[300] = {};
    FilterPass draw;
    int count = 0;
    if (pass == 0) {
        const FLOAT4X4& m = GraphicsDrawState.ProjectionMatrix;
        v[0] = value0, v[1] = value1, v[2] = value2, v[3] = value3;
        ProjectionNearFar(m, &v[4], &v[5]);
        v[6] = static_cast<float>(tw), v[7] = static_cast<float>(th);
        FLOAT4X4 inverse{};
        CreateInverseMatrixFloat(&inverse, &m);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                v[8 + 4 * c + r] = m.m[r][c];
                v[24 + 4 * c + r] = inverse.m[r][c];
            }
        std::memcpy(v + 40, SsaoSampleKernel(), 64 * 4 * sizeof(float));
        // Ours beyond the kernel: the rectangle's first and last texel.
        v[296] = static_cast<float>(ox), v[297] = static_cast<float>(oy);
        v[298] = static_cast<float>(ox + w - 1), v[299] = static_cast<float>(oy + h - 1);
        count = 300;
        draw.Texture1 = ssaoGraph;
        draw.Texture1Second = 1;
        draw.Texture2 = GetSSAORandomTextureGraph();
        draw.Texture2OwnSampler = 1;
    } else if (pass == 1) {
        v[0] = 0.1f;
        v[4] = static_cast<float>(tw), v[5] = static_cast<float>(th);
        v[8] = static_cast<float>(ox), v[9] = static_cast<float>(oy);
        v[10] = static_cast<float>(ox + w - 1), v[11] = static_cast<float>(oy + h - 1);
        count = 12;
        draw.Texture1 = ssaoGraph;
        draw.Texture1Second = 1;
    } else {
        int r = 0, g = 0, b = 0;
        GetColorComponents(static_cast<std::uint32_t>(color), &r, &g, &b);
        v[0] = static_cast<float>(r) / 255.0f, v[1] = static_cast<float>(g) / 255.0f;
        v[2] = static_cast<float>(b) / 255.0f, v[3] = 0.0f;
        v[4] = colorStrength;
        // Ours: where the colour graph's texel lies from the pixel read.
        GRAPH_ENTRY* second = FilterGraph(secondGraph);
        v[8] = static_cast<float>(info->SrcX1 + (second ? second->ImageX : 0) - ox);
        v[9] = static_cast<float>(info->SrcY1 + (second ? second->ImageY : 0) - oy);
        count = 12;
        draw.Texture1 = secondGraph;
    }
    FilterWriteConstants(v, count);
    Graphics_D3D11_Filter_DrawPass(shader, info, draw.Linear, 1, draw.Texture1, draw.Texture1Second, nullptr,
                                   draw.Texture2, draw.Texture2OwnSampler);
    return 0;
}

int Graphics_D3D11_Filter_FloatColorScale(GRAPHFILTER_INFO* info, float r0, float g0, float b0, float a0, float r1,
                                          float g1, float b1, float a1) {
    const float v[8] = {r0, g0, b0, a0, r1, g1, b1, a1};
    return FilterRunBody(info, kFilterEntryFloatColorScale, v, 8, {});
}


}  // namespace VuDav
