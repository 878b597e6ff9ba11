/*
 * Runs the graph filters on the device as pixel-shader passes. A filter call goes through
 * BeginPasses (pass count, per-call flags, saving the draw state), then for each pass through
 * PreparePass, which picks where the pass reads and writes using cached power-of-two work graphs
 * and copies of tiled or in-place sources, and a body that loads its program, sets its constant
 * registers and draws a quad through DrawPass. FinishPasses then copies the last work target into
 * the destination, and EndPasses restores the saved state. The per-call flags, the saved state,
 * the work-target and shader tables and D3D9FilterPassTrace are shared across these steps.
 */
#include "vudav/d3d9/d3d9_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/d3d9/d3d9_backend.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_draw.h"
#include "vudav/d3d9/d3d9_graph_texture.h"
#include "vudav/d3d9/d3d9_shader_code.h"
#include "vudav/d3d9/d3d9_shader_constant.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_targets.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/device_common/filter/graph_filter_shader_table.h"

namespace VuDav {

// Cleared by BeginPasses for each filter call; it records the program, destination, quad and
// registers of up to four passes, plus source copies and resolves.
D3D9_FILTER_PASS_TRACE D3D9FilterPassTrace{};

namespace {

using host::IDirect3DSurface9;

// The constant-type and area arguments that every register call here passes; ResetRegisters uses
// the same pair, so it clears what SetRegisters wrote.
constexpr int kPixelFloats = 3;
constexpr int kFilterArea = 1;

// [float][32-bit float][width exponent][height exponent][slot]
int g_workTargets[2][2][18][18][2] = {};

// Holds, from SaveDrawState to RestoreDrawState, references on the bound render targets and the
// depth-stencil surface and the four states turned off during the passes; Saved tells the restore
// whether there is anything to put back.
struct SavedDrawState {
    IDirect3DSurface9* RenderTargets[8];
    int RenderTargetCount;
    IDirect3DSurface9* DepthSurface;
    int DepthEnable, FogEnable, ScissorTest, UseAreaMask;
    int Saved;
};
SavedDrawState g_saved{};

// Set by the planner for the types this device does not draw (SSAO and the
// float colour scale): their calls leave the destination as it was, so no
// work target is copied over it.
bool g_drawsNothing = false;
// Set by the planner for the filters that leave some pixels as the
// destination holds them (bright clip without a fill, the YUV conversion's
// partial blocks): a work target taking the pass then starts as a copy of
// the destination's rectangle.
bool g_keepsDestination = false;
// Passes drawn in this call: a call whose passes drew nothing (a program
// missing from the archive) copies no work target over its destination.
int g_passesDrawn = 0;

bool HasDevice() { return D3D9DeviceData.Device != nullptr; }

// Null unless the type bits say graph and the entry has an image with at least one tile, so
// callers may read Tiles[0] afterwards.
GRAPH_ENTRY* Graph(int handle) {
    if (handle < 0 || ((handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT) != HANDLE_TYPE_GRAPH) return nullptr;
    GRAPH_ENTRY* e = GetGraphEntry(handle, 0);
    return e && e->Image && e->Image->TileCount > 0 ? e : nullptr;
}

// The float flag and channel bits of a graph's image.
void ClassOf(const GRAPH_ENTRY* g, int* floatFlag, int* bits) {
    const GRAPH_SHARED_IMAGE* im = g->Image;
    const int code = im->PlatformTextureFormat;
    // Platform format codes 17..19 count as 16-bit float and 20..22 as 32-bit float. Otherwise
    // FloatType decides: float channel bits default to 16 when 0, and non-float images count as 8
    // bits.
    if (code >= 17 && code <= 22) {
        *floatFlag = 1;
        *bits = code <= 19 ? 16 : 32;
        return;
    }
    *floatFlag = im->Format.FloatType ? 1 : 0;
    *bits = *floatFlag ? (im->Format.ChannelBits != 0 ? im->Format.ChannelBits : 16) : 8;
}

// This is tile 0's texture size, which for a tiled graph is not the whole graph.
void TextureSize(const GRAPH_ENTRY* g, int* w, int* h) {
    *w = g->Image->Tiles[0].TextureWidth;
    *h = g->Image->Tiles[0].TextureHeight;
}

host::IDirect3DBaseTexture9* FirstTexture(const GRAPH_ENTRY* g) {
    const D3D9_TILE_TEXTURES* t = D3D9_FirstTileOf(g);
    return t ? t->Texture : nullptr;
}

SHADOW_MAP_ENTRY* ShadowMap(int handle) {
    if (handle < 0 || ((handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT) != HANDLE_TYPE_SHADOWMAP) return nullptr;
    SHADOW_MAP_ENTRY* map = GetShadowMapEntry(handle);
    return map && D3D9_ShadowMapObjects(map) && D3D9_ShadowMapObjects(map)->Texture ? map : nullptr;
}

// What a pass reads: a graph's first texture or a shadow map's, its size,
// where the handle's pixels start in it and whether it holds floats.
struct PassTexture {
    host::IDirect3DBaseTexture9* Texture = nullptr;
    int Width = 1, Height = 1;
    int X = 0, Y = 0;
    int Float = 0;
};
// The result is reset first, so a false return leaves the defaults (1x1, no texture). Graphs are
// tried first, and a graph without a first texture gives false.
bool PassTextureOf(int handle, PassTexture* out) {
    *out = PassTexture{};
    if (GRAPH_ENTRY* g = Graph(handle)) {
        out->Texture = FirstTexture(g);
        TextureSize(g, &out->Width, &out->Height);
        out->X = g->ImageX;
        out->Y = g->ImageY;
        int bits = 8;
        ClassOf(g, &out->Float, &bits);
        return out->Texture != nullptr;
    }
    if (SHADOW_MAP_ENTRY* map = ShadowMap(handle)) {
        out->Texture = D3D9_ShadowMapObjects(map)->Texture;
        // Shadow map sizes under 1 count as 1; the offsets stay 0 because the map is read from its
        // corner.
        out->Width = std::max(1, map->Width);
        out->Height = std::max(1, map->Height);
        out->Float = map->FloatType ? 1 : 0;
        return true;
    }
    return false;
}

// Makes the entry's shader when it is not made yet; the handle, or -1 after
// the failure's log line.
int FetchShader(int entry) {
    // A reference into the shared table, so what is written here is seen by every later lookup of
    // the entry.
    int& slot = GRAPHFILTER_SHADER_TABLE[entry];
    // A cached handle is reused only while its handle entry exists; otherwise the slot becomes -1
    // and the load is tried again, so a failed load is retried on the next call.
    if (slot >= 0 && GetHandleEntry(slot) != nullptr) return slot;
    slot = -1;
    const char* name = GraphFilterShaderFileName(1, entry);
    const int made = name != nullptr ? Graphics_D3D9_Filter_LoadShader(name, 1) : -1;
    if (made < 0) {
        AddLogFormatW(u"フィルター用シェーダーの作成に失敗しました %s\n", name != nullptr ? name : "");
        return -1;
    }
    slot = made;
    // The slot's address is handed to the new handle through SetHandleLostFlagPointer.
    SetHandleLostFlagPointer(made, &slot);
    D3D9FilterPassTrace.Entry = entry;
    return made;
}

IDirect3DSurface9* DestSurface(int dest, GRAPH_ENTRY** destGraph) {
    *destGraph = nullptr;
    // destGraph is filled only for graph destinations, so only those get the multisample resolve
    // after the pass.
    if (dest == DX_SCREEN_BACK) return D3D9_ScreenSurface();
    if (SHADOW_MAP_ENTRY* map = ShadowMap(dest)) return D3D9_ShadowMapObjects(map)->Surface;
    GRAPH_ENTRY* g = Graph(dest);
    if (!g) return nullptr;
    *destGraph = g;
    return D3D9_GraphDrawSurface(g, 0);
}

// Where the pass reads its rectangle: the caller's rectangle in the first
// pass; later passes read what the pass before wrote at the destination
// position of their work target.
void PassSourceOrigin(const GRAPHFILTER_INFO* info, int* x, int* y) {
    *x = info->PassIndex > 0 ? info->DestX : info->SrcX1;
    *y = info->PassIndex > 0 ? info->DestY : info->SrcY1;
}

// One pass: the source rectangle through the selected program into the
// pass destination at (DestX, DestY), or the caller's quad of vertices;
// texture 1 when given. 0, or -1 for an invalid source or destination.
int DrawPass(const GRAPHFILTER_INFO* info, int shader, host::IDirect3DBaseTexture9* second, int divisor,
             const FILTER_VERTEX* vertices = nullptr) {
    // Source, destination and program are checked in that order; any failure returns -1 before
    // device state changes.
    PassTexture src;
    if (!PassTextureOf(info->SrcHandle, &src)) return -1;
    GRAPH_ENTRY* destGraph = nullptr;
    IDirect3DSurface9* surface = DestSurface(info->DestHandle, &destGraph);
    if (!surface) return -1;
    const SHADER_ENTRY* program = reinterpret_cast<const SHADER_ENTRY*>(GetHandleEntry(shader));
    if (!program || !program->DeviceObject) return -1;
    // Queued 2-D vertices and model draws go out under the old state before the render target and
    // shaders change.
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
    Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_StateCache_ResetVertexShader(0);
    // The pass draws from user memory, so the stream and index buffer are unbound.
    Graphics_D3D9_StateCache_SetVertexBuffer(nullptr, 0);
    Graphics_D3D9_StateCache_SetIndices(nullptr);

    // Fixed state for every pass: no alpha test or blending, a white texture factor, blend factors
    // left at -1, the source on stage 0 and the second texture (if any) on stage 1.
    D3D9_BLEND_INFO blend{};
    blend.AlphaTestEnable = 0;
    blend.AlphaRef = 0;
    blend.AlphaFunc = 8;  // always
    blend.AlphaBlendEnable = 0;
    blend.TextureFactor = 0xFFFFFFFFu;
    blend.SrcBlend = blend.DestBlend = blend.BlendOp = -1;
    blend.SrcBlendAlpha = blend.DestBlendAlpha = blend.BlendOpAlpha = -1;
    blend.StageCount = second ? 2 : 1;
    blend.Stages[0] = {src.Texture, 0, -1, -1, -1, -1, -1, -1, -1};
    blend.Stages[1] = {second, 1, -1, -1, -1, -1, -1, -1, -1};
    Graphics_D3D9_ApplyBlendInfo(&blend, 0, program->DeviceObject);
    // The normal preparation was bypassed, so these three make the next ordinary draw prepare and
    // run the applier again.
    D3D9BlendParams.BlendDirty = 1;
    D3D9BlendParams.TextureChanged = 1;
    D3D9DrawParams.LastSetupFlags = 0;

    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t diffuse, specular;
        float u0, v0, u1, v1;
    };
    static_assert(sizeof(Vertex) == 40);
    const int tw = src.Width, th = src.Height;
    int sx = 0, sy = 0;
    PassSourceOrigin(info, &sx, &sy);
    // For example, a second pass with DestX 40 on a work target whose image starts at texel 0
    // reads from texel 40.
    sx += src.X, sy += src.Y;
    // A down-scale writes the rectangle's whole blocks, one pixel each: the
    // quad carries `divisor` texels a pixel.
    const int d = divisor > 1 ? divisor : 1;
    // A 100-wide rectangle with divisor 4 gives a 25-pixel quad that reads 100 texels, since each
    // corner step moves d texels.
    const int w = (info->SrcX2 - info->SrcX1) / d, h = (info->SrcY2 - info->SrcY1) / d;
    // An empty rectangle returns 0 after the state above is set, with nothing drawn or counted,
    // even when caller vertices were given.
    if (w <= 0 || h <= 0) return 0;
    // A blend pass reads the blend graph over the same rectangle.
    float bx = 0.0f, by = 0.0f, bw = 1.0f, bh = 1.0f;
    // In a blend pass, texture 1 coordinates start at the blend graph's image origin plus
    // SrcX1/SrcY1 and move one texel per pixel, not by d; a missing blend graph gives -1.
    if (info->PassMode == 1) {
        GRAPH_ENTRY* blend = Graph(info->BlendHandle);
        if (!blend) return -1;
        bx = static_cast<float>(blend->ImageX + info->SrcX1);
        by = static_cast<float>(blend->ImageY + info->SrcY1);
        bw = static_cast<float>(blend->Image->Tiles[0].TextureWidth);
        bh = static_cast<float>(blend->Image->Tiles[0].TextureHeight);
    }
    const auto corner = [&](int dx, int dy) {
        // Positions are shifted by -0.5 because Direct3D 9 puts pixel centres on integer
        // coordinates, so each texel then covers exactly one pixel.
        const float u = static_cast<float>(sx + dx * d) / static_cast<float>(tw);
        const float v = static_cast<float>(sy + dy * d) / static_cast<float>(th);
        const float u1 = (bx + static_cast<float>(dx)) / bw, v1 = (by + static_cast<float>(dy)) / bh;
        return Vertex{static_cast<float>(info->DestX + dx) - 0.5f, static_cast<float>(info->DestY + dy) - 0.5f,
                      0.0f, 1.0f, 0xFFFFFFFFu, 0, u, v, u1, v1};
    };
    // Strip order top-left, top-right, bottom-left, bottom-right makes two triangles covering the
    // rectangle.
    const Vertex quad[4] = {corner(0, 0), corner(w, 0), corner(0, h), corner(w, h)};
    // Caller vertices (from the scaling filters) replace the computed quad and bring their own
    // vertex format and stride.
    if (vertices) {
        Graphics_D3D9_StateCache_SetFVF(0x844);
        D3D9_DrawPrimitiveUP(host::D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(FILTER_VERTEX));
    } else {
        Graphics_D3D9_StateCache_SetFVF(0x2C4);
        D3D9_DrawPrimitiveUP(host::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    }
    ++ScreenSettings.DrawCallCount;
    ++g_passesDrawn;
    D3D9_FILTER_PASS_TRACE& trace = D3D9FilterPassTrace;
    // Only the first four passes are recorded, while Passes keeps counting.
    if (trace.Passes < 4) {
        trace.Entries[trace.Passes] = trace.Entry;
        trace.Destinations[trace.Passes] = info->DestHandle;
        // For caller vertices, the size is the distance from corner 0 to corner 3, truncated to
        // int.
        trace.QuadWidth[trace.Passes] = vertices ? static_cast<int>(vertices[3].X - vertices[0].X) : w;
        trace.QuadHeight[trace.Passes] = vertices ? static_cast<int>(vertices[3].Y - vertices[0].Y) : h;
        const float left = vertices ? vertices[0].X : quad[0].x, top = vertices ? vertices[0].Y : quad[0].y;
        const float right = vertices ? vertices[3].X : quad[3].x, bottom = vertices ? vertices[3].Y : quad[3].y;
        trace.Quad[trace.Passes][0] = left;
        trace.Quad[trace.Passes][1] = top;
        trace.Quad[trace.Passes][2] = right;
        trace.Quad[trace.Passes][3] = bottom;
    }
    ++trace.Passes;
    // A draw-target graph destination has its scene ended and tile 0 resolved after every pass, so
    // the next pass or the final copy reads finished pixels.
    if (destGraph && destGraph->Image->Format.DrawTarget) {
        Graphics_D3D9_EndScene();
        Graphics_D3D9_ResolveMultiSample(&destGraph->Image->Tiles[0], 0);
    }
    return 0;
}


// The source copy of a tiled or offset graph: every texture tile drawn
// texel for texel at its place in the graph into the work target, through
// the program that passes its texel on unchanged.
int CopySourceTiles(GRAPH_ENTRY* src, int target) {
    // The target graph and the copier program must exist, or -1 is returned before anything is
    // drawn.
    GRAPH_ENTRY* dest = Graph(target);
    const int copier = FetchShader(HsbShaderEntry(0, 0));
    if (!dest || copier < 0) return -1;
    const SHADER_ENTRY* program = reinterpret_cast<const SHADER_ENTRY*>(GetHandleEntry(copier));
    IDirect3DSurface9* surface = D3D9_GraphDrawSurface(dest, 0);
    if (!program || !program->DeviceObject || !surface) return -1;
    Graphics_D3D9_FlushVertexBatch(0);
    Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
    Graphics_D3D9_BeginScene();
    Graphics_D3D9_StateCache_ResetVertexShader(0);
    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t diffuse, specular;
        float u0, v0, u1, v1;
    };
    // Each draw tile names a texture tile, its rectangle at (X, Y) in the graph and its texel
    // origin; tiles without a texture or with an empty size are skipped.
    const GRAPH_DRAW_TILE* tiles = GetGraphDrawTiles(src);
    for (int i = 0; i < src->DrawTileCount; ++i) {
        const GRAPH_DRAW_TILE& t = tiles[i];
        const D3D9_TILE_TEXTURES* textures = t.Tile ? D3D9_TileTextures(t.Tile) : nullptr;
        if (!textures || !textures->Texture || t.Width <= 0 || t.Height <= 0) continue;
        D3D9_BLEND_INFO blend{};
        blend.AlphaFunc = 8;
        blend.TextureFactor = 0xFFFFFFFFu;
        blend.SrcBlend = blend.DestBlend = blend.BlendOp = -1;
        blend.SrcBlendAlpha = blend.DestBlendAlpha = blend.BlendOpAlpha = -1;
        blend.StageCount = 1;
        blend.Stages[0] = {textures->Texture, 0, -1, -1, -1, -1, -1, -1, -1};
        // Applied per tile, since each tile binds its own texture.
        Graphics_D3D9_ApplyBlendInfo(&blend, 0, program->DeviceObject);
        const float tw = static_cast<float>(t.Tile->TextureWidth), th = static_cast<float>(t.Tile->TextureHeight);
        const auto corner = [&](int dx, int dy) {
            // A 256-wide tile at TextureX 0 on a 256-texel texture maps to u 0 to 1; both
            // coordinate sets get the same values.
            const float u = static_cast<float>(t.TextureX + dx) / tw, v = static_cast<float>(t.TextureY + dy) / th;
            return Vertex{static_cast<float>(t.X + dx) - 0.5f, static_cast<float>(t.Y + dy) - 0.5f, 0.0f, 1.0f,
                          0xFFFFFFFFu, 0, u, v, u, v};
        };
        const Vertex quad[4] = {corner(0, 0), corner(t.Width, 0), corner(0, t.Height), corner(t.Width, t.Height)};
        Graphics_D3D9_StateCache_SetFVF(0x2C4);
        D3D9_DrawPrimitiveUP(host::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        ++ScreenSettings.DrawCallCount;
    }
    // The same invalidation as in DrawPass. The copy does not count in g_passesDrawn or the
    // trace's passes, and no multisample resolve follows it.
    D3D9BlendParams.BlendDirty = 1;
    D3D9BlendParams.TextureChanged = 1;
    D3D9DrawParams.LastSetupFlags = 0;
    ++D3D9FilterPassTrace.SourceCopies;
    return 0;
}

// A shadow map's whole texture copied texel for texel into a work target,
// through the program that passes its texel on unchanged.
int CopyShadowMap(int map, int width, int height, int target) {
    const int copier = FetchShader(HsbShaderEntry(0, 0));
    if (copier < 0) return -1;
    // A pass covering the whole map, read from (0, 0) (pass index 0 takes SrcX1) and written at
    // (0, 0) of the target.
    GRAPHFILTER_INFO copy{};
    copy.SrcHandle = map;
    copy.DestHandle = target;
    copy.SrcX2 = width;
    copy.SrcY2 = height;
    // The pass count and the trace are saved and put back, so the copy neither counts as a filter
    // pass nor takes a trace slot; only SourceCopies records it.
    const int drawn = g_passesDrawn;
    const D3D9_FILTER_PASS_TRACE kept = D3D9FilterPassTrace;
    const int result = DrawPass(&copy, copier, nullptr, 1);
    g_passesDrawn = drawn;
    D3D9FilterPassTrace = kept;
    ++D3D9FilterPassTrace.SourceCopies;
    return result;
}

// Registers c0 .. c(count - 1) of area 1, kept for the tests too.
void SetRegisters(const float (*values)[4], int count) {
    // The area mask is set to 3 before every upload. The trace keeps at most 24 registers, while
    // RegisterCount holds the full count.
    Graphics_D3D9_ShaderConstant_SetUseAreaMask(&D3D9ShaderConstants, 3);
    Graphics_D3D9_ShaderConstant_Set(&D3D9ShaderConstants, kPixelFloats, kFilterArea, 0, values, count, 1);
    const int kept = std::min(count, 24);
    std::memcpy(D3D9FilterPassTrace.Registers, values, sizeof(float) * 4 * static_cast<std::size_t>(kept));
    D3D9FilterPassTrace.RegisterCount = count;
}

// Clears the same registers in the same area that SetRegisters wrote.
void ResetRegisters(int count) {
    Graphics_D3D9_ShaderConstant_Reset(&D3D9ShaderConstants, kPixelFloats, kFilterArea, 0, count);
}

// The frame of every body: device, shader, registers, the pass, the
// registers reset. Once the shader exists the body answers 0.
int RunBody(GRAPHFILTER_INFO* info, int entry, const float (*registers)[4], int count,
            host::IDirect3DBaseTexture9* second = nullptr, int divisor = 1, const FILTER_VERTEX* vertices = nullptr) {
    // A DrawPass refusal is not passed up: it draws nothing and leaves g_passesDrawn as it was, so
    // FinishPasses may copy nothing.
    if (!HasDevice()) return -1;
    const int shader = FetchShader(entry);
    if (shader < 0) return -1;
    // Set here even for a cached shader, since FetchShader sets it only on a fresh load.
    D3D9FilterPassTrace.Entry = entry;
    if (count > 0) SetRegisters(registers, count);
    else D3D9FilterPassTrace.RegisterCount = 0;
    DrawPass(info, shader, second, divisor, vertices);
    if (count > 0) ResetRegisters(count);
    return 0;
}

}  // namespace

// ---- work targets, draw state, shaders ----------------------------------------

int Graphics_D3D9_Filter_GetWorkTarget(int floatFlag, int bits, int width, int height, int slot) {
    // Sizes map to exponents through FilterWorkSizeExponent. A negative exponent or a slot other
    // than 0 or 1 gives -1; the graph made is 1 << we by 1 << he.
    const int we = FilterWorkSizeExponent(width), he = FilterWorkSizeExponent(height);
    if (we < 0 || he < 0 || slot < 0 || slot > 1) return -1;
    // 16-bit and 32-bit float targets are kept apart; non-float targets always use f32 0.
    const int f = floatFlag ? 1 : 0, f32 = floatFlag && bits == 32 ? 1 : 0;
    int& entry = g_workTargets[f][f32][we][he][slot];
    // Reused only while the handle is still a valid graph; a failed entry (-1) is tried again on
    // the next call.
    if (entry > 0 && Graph(entry) != nullptr) return entry;
    const int made = CreateGraphFilterWorkGraph(f, bits, 1 << we, 1 << he);
    if (made < 0) {
        entry = -1;
        AddLogFormatW(u"作業用描画可能テクスチャの作成に失敗しました Size:%dx%d\n", 1 << we, 1 << he);
        return -1;
    }
    entry = made;
    SetHandleLostFlagPointer(made, &entry);
    return made;
}

int Graphics_D3D9_Filter_SaveDrawState(int) {
    SavedDrawState& s = g_saved;
    s = SavedDrawState{};
    D3D9_STATE_CACHE& c = D3D9StateCache;
    // The count is clamped to 1..8. Each bound target gets a reference so it survives being
    // unbound; RestoreDrawState releases it.
    s.RenderTargetCount = std::clamp(D3D9DeviceSettings.RenderTargetCount, 1, 8);
    for (int i = 0; i < s.RenderTargetCount; ++i) {
        s.RenderTargets[i] = c.RenderTargets[i];
        if (s.RenderTargets[i]) s.RenderTargets[i]->AddRef();
    }
    // Flushed before slots 1 and up are unbound, so queued vertices draw into the full target set;
    // slot 0 stays bound until a pass replaces it.
    Graphics_D3D9_FlushVertexBatch(0);
    for (int i = 1; i < s.RenderTargetCount; ++i)
        if (c.RenderTargets[i]) Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
    s.DepthEnable = c.DepthEnable;
    s.FogEnable = c.FogEnable;
    s.ScissorTest = c.ScissorTest;
    s.UseAreaMask = D3D9ShaderConstants.UseAreaMask;
    // Depth, fog and scissor go off for the passes; RestoreDrawState puts the saved values back.
    Graphics_D3D9_StateCache_SetDepthEnable(0);
    Graphics_D3D9_StateCache_SetFogEnable(0);
    Graphics_D3D9_StateCache_SetScissorTest(0);
    if (HasDevice()) {
        // The depth-stencil surface is detached for the passes; the reference kept in DepthSurface
        // is released by the restore.
        D3D9_GetDepthStencilSurface(&s.DepthSurface);
        D3D9_SetDepthStencilSurface(nullptr);
    }
    s.Saved = 1;
    return 0;
}

int Graphics_D3D9_Filter_RestoreDrawState() {
    SavedDrawState& s = g_saved;
    // Without a preceding save, this returns 0 and changes nothing.
    if (!s.Saved) return 0;
    D3D9_STATE_CACHE& c = D3D9StateCache;
    Graphics_D3D9_FlushVertexBatch(0);
    // The surface is reattached before the saved reference is released.
    if (HasDevice()) D3D9_SetDepthStencilSurface(s.DepthSurface);
    if (s.DepthSurface) s.DepthSurface->Release();
    for (int i = 0; i < s.RenderTargetCount; ++i) {
        if (s.RenderTargets[i]) {
            Graphics_D3D9_StateCache_SetRenderTarget(s.RenderTargets[i], i);
            s.RenderTargets[i]->Release();
        }
    }
    // The viewport is re-sent under C.Force from the front end's draw area, because Direct3D 9
    // resets it whenever render target 0 is set, while the cache may still hold the old rectangle.
    const host::RECT& area = GraphicsDrawState.DrawArea;
    c.Force = 1;
    Graphics_D3D9_StateCache_SetViewportRect(area.left, area.top, area.right, area.bottom);
    c.Force = 0;
    Graphics_D3D9_StateCache_SetScissorTest(s.ScissorTest);
    Graphics_D3D9_StateCache_SetFogEnable(s.FogEnable);
    Graphics_D3D9_StateCache_SetDepthEnable(s.DepthEnable);
    Graphics_D3D9_StateCache_ResetPixelShader(0);
    if (HasDevice()) Graphics_D3D9_ShaderConstant_SetUseAreaMask(&D3D9ShaderConstants, s.UseAreaMask);
    // As after a pass, the normal path must prepare and apply its blend again.
    D3D9BlendParams.BlendDirty = 1;
    D3D9BlendParams.TextureChanged = 1;
    D3D9DrawParams.LastSetupFlags = 0;
    c.StateChanged = 1;
    // Cleared so that a second restore does nothing.
    s = SavedDrawState{};
    return 0;
}

int Graphics_D3D9_Filter_LoadShader(const char* fileName, int kind) {
    // Only kind 1 is loaded, and only after the shader code has been unpacked.
    if (kind != 1 || fileName == nullptr || !D3D9ShaderCode.Unpacked) return -1;
    const void* code = nullptr;
    std::size_t size = 0;
    // Empty sizes and sizes past INT_MAX are refused, because the creator takes an int.
    if (FindShaderPackMember(&D3D9ShaderCode.Filter, fileName, &code, &size) < 0 || size == 0 ||
        size > 0x7FFFFFFF)
        return -1;
    return CreateGraphFilterPixelShader(code, static_cast<int>(size));
}

// ---- the pass chain ---------------------------------------------------------------

int Graphics_D3D9_Filter_BeginPasses(GRAPHFILTER_INFO* info, const GRAPHFILTER_PARAMS* params) {
    // -1 marks the pass count as not yet decided by the branches below.
    info->PassCount = -1;
    D3D9FilterPassTrace = D3D9_FILTER_PASS_TRACE{};
    g_passesDrawn = 0;
    g_drawsNothing = false;
    g_keepsDestination = false;
    if (info->PassMode == 1) {
        info->PassCount = 1;
    } else {
        const int t = info->Type;
        // Types 5 and 23 with hue type 1 take one pass. Otherwise types 1, 5 and 23 take two and
        // every other type one: type 5 with hue type 0 gets 2.
        if ((t == 5 || t == 23) && params && params->HsbHueType == 1) info->PassCount = 1;
        // A map that is the draw target is read complete: its multisample
        // surface is resolved first.
        if ((t == 9 || t == 27) && info->DrawTargetEntry != nullptr && params &&
            Graph(params->GradientMapGraph) == info->DrawTargetEntry) {
            // The scene is ended before the resolve.
            Graphics_D3D9_EndScene();
            Graphics_D3D9_ResolveMultiSample(&info->DrawTargetEntry->Image->Tiles[0], 0);
            ++D3D9FilterPassTrace.Resolves;
        }
        if (info->PassCount == -1) info->PassCount = t == 1 || t == 5 || t == 23 ? 2 : 1;
        g_drawsNothing = t == 19 || t == 20;
        g_keepsDestination = ((t == 3 || t == 21) && params && params->ClipFillFlag == 0) || (t >= 13 && t <= 16);
    }
    // Every call asks for a separate result, which PreparePass uses to route in-place filtering
    // and alternating passes through work targets.
    info->SeparateResult = 1;
    // Without shaders there is one pass, whatever was chosen above.
    if (GraphicsSystemState.GraphicsShadersAvailable == 0) info->PassCount = 1;
    // Opens a scene when none is open; the result is the save's, which is always 0.
    if (!D3D9StateCache.SceneOpen) Graphics_D3D9_BeginScene();
    return Graphics_D3D9_Filter_SaveDrawState(info->OutputBlendMode);
}

int Graphics_D3D9_Filter_PreparePass(GRAPHFILTER_INFO* info, int* passSource, int* passDest) {
    // A shadow map counts as a float image of 16 bits a channel, a single
    // texture at its corner: it is read where it is.
    GRAPH_ENTRY* src = Graph(info->SrcHandle);
    // A handle is tried as a graph first and as a shadow map only when it is not one.
    SHADOW_MAP_ENTRY* srcMap = src ? nullptr : ShadowMap(info->SrcHandle);
    if (!src && !srcMap) return -1;
    int srcFloat = 0, srcBits = 8;
    if (src) ClassOf(src, &srcFloat, &srcBits);
    else srcFloat = srcMap->FloatType ? 1 : 0, srcBits = 16;
    // The screen back buffer counts as non-float, with 16 bits when the screen depth is 16 and 32
    // otherwise.
    int destFloat = 0, destBits = ScreenSettings.ColorBitDepth == 16 ? 16 : 32;
    GRAPH_ENTRY* dest = nullptr;
    SHADOW_MAP_ENTRY* destMap = nullptr;
    if (info->DestHandle != DX_SCREEN_BACK) {
        dest = Graph(info->DestHandle);
        destMap = dest ? nullptr : ShadowMap(info->DestHandle);
        if (!dest && !destMap) return -1;
        if (dest) ClassOf(dest, &destFloat, &destBits);
        else destFloat = destMap->FloatType ? 1 : 0, destBits = 16;
    }
    // Without shaders, the pass writes the caller's destination and reads the source as given.
    if (GraphicsSystemState.GraphicsShadersAvailable == 0) {
        *passDest = info->DestHandle;
        return 0;
    }
    // An own target is needed for a graph filtered in place with a separate result, or for a
    // destination graph that is not a draw target; screen and shadow-map destinations never need
    // one here.
    const bool needOwnDest =
        dest != nullptr && ((info->SrcHandle == info->DestHandle && info->SeparateResult == 1) ||
                            dest->Image->Format.DrawTarget == 0);
    // Counts the passes left, including this one; an even count writes slot 0. In a two-pass
    // chain, pass 0 (2 left) writes slot 0 and pass 1 (1 left) writes the destination, or slot 1
    // when an own target is needed. Copies use the other slot, so no pass reads the target it
    // writes.
    const bool evenRemaining = info->SeparateResult == 1 && (info->PassCount - info->PassIndex) % 2 == 0;
    // The first pass over a graph that is not a single texture at its origin first assembles its
    // tiles into a work target.
    const bool copySource = src != nullptr && info->PassIndex == 0 &&
                            (src->Image->TileCount != 1 || src->ImageX != 0 || src->ImageY != 0 ||
                             src->DrawTileCount != 1 || src->Image->Tiles[0].X != 0 || src->Image->Tiles[0].Y != 0);
    // A shadow map filtered in place by a pass that writes into it would
    // read the texture it draws: that pass reads a copy.
    const bool copyMap = srcMap != nullptr && info->SrcHandle == info->DestHandle && info->PassIndex == 0 &&
                         !evenRemaining;
    int copySlot = 0;
    // A work target holds the whole source and whatever the pass writes at
    // the destination position.
    int tw = 0, th = 0;
    // The work target must hold the whole source: the shadow map's size, the graph's full size
    // when it is copied, or else tile 0's texture size.
    if (srcMap) {
        tw = std::max(1, srcMap->Width), th = std::max(1, srcMap->Height);
    } else if (copySource) {
        tw = src->Width, th = src->Height;
    } else {
        TextureSize(src, &tw, &th);
    }
    const int w = info->SrcX2 - info->SrcX1, h = info->SrcY2 - info->SrcY1;
    // A 256-wide texture with DestX 200 and a 100-wide rectangle needs 300.
    const int needW = std::max(tw, info->DestX + w), needH = std::max(th, info->DestY + h);
    // With neither need, the pass writes the destination directly.
    if (!needOwnDest && !evenRemaining) {
        *passDest = info->DestHandle;
    } else {
        const int slot = evenRemaining ? 0 : 1;
        copySlot = evenRemaining ? 1 : 0;
        const int target = Graphics_D3D9_Filter_GetWorkTarget(destFloat, destBits, needW, needH, slot);
        if (target < 0) return -1;
        *passDest = target;
        // With Scale 2 and a 100-wide rectangle, 50 pixels of the destination at (DestX, DestY)
        // are copied into the target first, so pixels the filter leaves alone keep the
        // destination's values after the final copy.
        if (g_keepsDestination) {
            const int s = info->Scale > 1 ? info->Scale : 1;
            CopyGraphRect(info->DestHandle, 0, 0, info->DestX, info->DestY, info->DestX + w / s, info->DestY + h / s,
                          info->DestX, info->DestY, target);
        }
    }
    if (copySource) {
        // The copy target is sized to the whole graph and taken from copySlot, the slot this pass
        // does not write.
        const int copy = Graphics_D3D9_Filter_GetWorkTarget(srcFloat, srcBits, src->Width, src->Height, copySlot);
        if (copy < 0) return -1;
        if (CopySourceTiles(src, copy) < 0) return -1;
        *passSource = copy;
    } else if (copyMap) {
        const int copy = Graphics_D3D9_Filter_GetWorkTarget(srcFloat, srcBits, tw, th, copySlot);
        if (copy < 0) return -1;
        if (CopyShadowMap(info->SrcHandle, tw, th, copy) < 0) return -1;
        *passSource = copy;
    }
    return 0;
}

int Graphics_D3D9_Filter_FinishPasses(GRAPHFILTER_INFO* info, int lastDest, int lastResult) {
    // Nothing is copied after a failed pass, without shaders (the pass wrote the destination
    // directly), for filters that draw nothing, or when no pass drew.
    if (lastResult < 0 || GraphicsSystemState.GraphicsShadersAvailable != 1 || g_drawsNothing ||
        g_passesDrawn == 0)
        return 0;
    // A chain that ended in its destination (a shadow map's, in place) has
    // nothing to copy.
    if (lastDest == info->DestHandle) return 0;
    // Copies the result rectangle, shrunk by Scale, from the same position in the last target: a
    // 0..200 rectangle with Scale 2 copies 100 pixels to (DestX, DestY).
    const int s = info->Scale > 1 ? info->Scale : 1;
    CopyGraphRect(lastDest, 0, 0, info->DestX, info->DestY, info->DestX + (info->SrcX2 - info->SrcX1) / s,
                  info->DestY + (info->SrcY2 - info->SrcY1) / s, info->DestX, info->DestY, info->DestHandle);
    return 0;
}

int Graphics_D3D9_Filter_EndPasses() { return Graphics_D3D9_Filter_RestoreDrawState(); }

// ---- bodies ------------------------------------------------------------------------

int Graphics_D3D9_Filter_Mono(GRAPHFILTER_INFO* info, float cb, float cr) {
    // Row 0 holds the luma weights; row 1 turns cb and cr into an RGB offset through the
    // YCbCr-to-RGB factors, so cb = cr = 0 gives a zero row.
    const float r[2][4] = {{0.299f, 0.587f, 0.114f, 0.0f},
                           {cr * 1.402f, -cb * 0.34414f - cr * 0.71414f, cb * 1.772f, 0.0f}};
    return RunBody(info, kFilterEntryMono, r, 2);
}

// The float parameter is unused; pixelWidth alone selects the program.
int Graphics_D3D9_Filter_Gauss(GRAPHFILTER_INFO* info, int pixelWidth, float, const float* weights) {
    if (!HasDevice()) return -1;
    PassTexture src;
    if (!PassTextureOf(info->SrcHandle, &src) || !weights) return -1;
    const int tw = src.Width, th = src.Height;
    int sx = 0, sy = 0;
    PassSourceOrigin(info, &sx, &sy);
    // Pass 0 blurs along x, and later passes along y.
    const bool horizontal = info->PassIndex == 0;
    const int first = horizontal ? sx + src.X : sy + src.Y;
    // SrcX1 10 and SrcX2 30 at image X 0 on pass 0 give first 10 and last 29.
    const int last = first + (horizontal ? info->SrcX2 - info->SrcX1 : info->SrcY2 - info->SrcY1) - 1;
    float r[21][4] = {};
    r[0][0] = static_cast<float>(tw);
    r[0][1] = static_cast<float>(th);
    // Which texels the rectangle spans along the pass: its edge is read
    // past it, as the software blur reads it.
    r[0][2] = static_cast<float>(first);
    r[0][3] = static_cast<float>(last);
    // The sixteen weights are packed four per register into rows 1..4.
    for (int i = 0; i < 16; ++i) r[1 + i / 4][i % 4] = weights[i];
    // Tap offsets fill rows 5..20 only for passes 0 and 1: tap 0 sits at 0 and tap i at 2i - 0.5
    // texels, so tap 1 on a 256-wide texture is 1.5 / 256 = 0.005859375. The other axis stays 0.
    if (info->PassIndex <= 1) {
        for (int i = 0; i < 16; ++i) {
            const float k = i == 0 ? 0.0f : 2.0f * static_cast<float>(i) - 0.5f;
            if (horizontal) r[5 + i][0] = k / static_cast<float>(tw);
            else r[5 + i][1] = k / static_cast<float>(th);
        }
    }
    // A float source (a shadow map, a float graph) is blurred in floats.
    r[5][3] = src.Float ? 1.0f : 0.0f;
    return RunBody(info, GaussShaderEntry(pixelWidth), r, 21);
}

int Graphics_D3D9_Filter_HSB(GRAPHFILTER_INFO* info, int hueType, float hue, float saturation, float brightness,
                             int premultiplied) {
    // Positive saturation is multiplied by 5 (0.2 becomes 1.0); negative values pass unchanged.
    const float s = saturation > 0.0f ? saturation * 5.0f : saturation;
    const float r[3][4] = {{hue, s, brightness, 0.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    // Hue type 1, which BeginPasses gives one pass, uses stage 2; otherwise the first pass uses
    // stage 0 and the second stage 1.
    const int stage = hueType == 1 ? 2 : (info->PassIndex == 0 ? 0 : 1);
    return RunBody(info, HsbShaderEntry(stage, premultiplied), r, 3);
}

int Graphics_D3D9_Filter_Invert(GRAPHFILTER_INFO* info, int premultiplied) {
    return RunBody(info, PmShaderEntry(kFilterEntryInvert, premultiplied), nullptr, 0);
}

int Graphics_D3D9_Filter_Level(GRAPHFILTER_INFO* info, float minimum, float maximum, float, float outputMinimum,
                               float outputMaximum, int premultiplied) {
    // The graph whose handle the shader table keeps in this slot; when present, its first texture
    // is bound as texture 1.
    GRAPH_ENTRY* lookup = Graph(GRAPHFILTER_SHADER_TABLE[kFilterEntryLevelGammaGraph]);
    if (!HasDevice()) return -1;
    // The bounds in whole steps, as the software filter truncates them.
    const auto steps = [](float v) { return static_cast<float>(static_cast<int>(v * 255.0f)); };
    const float lo = steps(minimum), oLo = steps(outputMinimum);
    // The third float parameter is unused, and the range reciprocal is 0 when maximum <= minimum.
    // Row 1 works in truncated steps: minimum 0.1 gives 25 and maximum 0.9 gives 229, a range of
    // 204.
    const float r[2][4] = {{minimum, maximum > minimum ? 1.0f / (maximum - minimum) : 0.0f, outputMinimum,
                            outputMaximum},
                           {lo, steps(maximum) - lo, oLo, steps(outputMaximum) - oLo}};
    return RunBody(info, PmShaderEntry(kFilterEntryLevel, premultiplied), r, 2,
                   lookup ? FirstTexture(lookup) : nullptr);
}

int Graphics_D3D9_Filter_DownScale(GRAPHFILTER_INFO* info, int divisor) {
    if (!HasDevice()) return -1;
    GRAPH_ENTRY* src = Graph(info->SrcHandle);
    if (!src) return -1;
    // Any divisor other than 4 or 8 counts as 2, and the three divisors pick entries +0, +1 and
    // +2.
    const int d = divisor == 4 ? 4 : (divisor == 8 ? 8 : 2);
    int tw = 1, th = 1;
    TextureSize(src, &tw, &th);
    float r[16][4] = {};
    int count = 1;
    // Divisor 2 uploads one zero register. Divisor 4 (reach 2) gives 4 taps at ±1 texel per axis,
    // and divisor 8 (reach 4) gives 16 taps at -3, -1, 1, 3; with divisor 4, tap 3 is (1/tw,
    // 1/th).
    if (d > 2) {
        // The tap offsets of each block, in texels of the source.
        const int reach = d == 4 ? 2 : 4;
        count = reach * reach;
        for (int i = 0; i < count; ++i) {
            r[i][0] = static_cast<float>(2 * (i % reach) - reach + 1) / static_cast<float>(tw);
            r[i][1] = static_cast<float>(2 * (i / reach) - reach + 1) / static_cast<float>(th);
        }
    }
    return RunBody(info, kFilterEntryDownScale + (d == 2 ? 0 : (d == 4 ? 1 : 2)), r, count, nullptr, d);
}

int Graphics_D3D9_Filter_BrightClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fillFlag,
                                    const float* fillColor, int premultiplied) {
    // Row 0 repeats the threshold, row 1 holds the luma weights and row 2 the fill colour, which
    // stays zero when null.
    float r[3][4] = {{threshold, threshold, threshold, threshold}, {0.299f, 0.587f, 0.114f, 0.0f}, {}};
    if (fillColor) std::memcpy(r[2], fillColor, sizeof r[2]);
    // Comparison 5 with fill 1 and not premultiplied gives base + 6; any other comparison value
    // uses the lower four entries.
    const int entry =
        kFilterEntryBrightClip + 4 * (comparison == 5 ? 1 : 0) + 2 * (fillFlag == 1 ? 1 : 0) + (premultiplied ? 1 : 0);
    return RunBody(info, entry, r, 3);
}

int Graphics_D3D9_Filter_BrightnessScale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied) {
    // Minimum 64 and maximum 192 give 64 / 255 ≈ 0.251 and 255 / 128 ≈ 1.992.
    const float r[1][4] = {{static_cast<float>(minimum) / 255.0f, 255.0f / static_cast<float>(maximum - minimum),
                            0.0f, 0.0f}};
    return RunBody(info, PmShaderEntry(kFilterEntryBrightnessScale, premultiplied), r, 1);
}

int Graphics_D3D9_Filter_TwoColor(GRAPHFILTER_INFO* info, float threshold, const float* lowColor,
                                  const float* highColor, int premultiplied) {
    // The threshold is scaled to 0..1 (128 becomes about 0.502) beside the luma weights; null
    // colours stay zero.
    float r[3][4] = {{0.299f, 0.587f, 0.114f, threshold / 255.0f}, {}, {}};
    if (lowColor) std::memcpy(r[1], lowColor, sizeof r[1]);
    if (highColor) std::memcpy(r[2], highColor, sizeof r[2]);
    return RunBody(info, PmShaderEntry(kFilterEntryTwoColor, premultiplied), r, 3);
}

int Graphics_D3D9_Filter_GradientMap(GRAPHFILTER_INFO* info, int mapGraph, int reverse, int premultiplied) {
    if (!HasDevice()) return -1;
    GRAPH_ENTRY* map = Graph(mapGraph);
    // The map's row is read from the start of its texture; its width
    // rides in the register's last place.
    const float r[1][4] = {{0.299f, 0.587f, 0.114f, map ? static_cast<float>(map->Width) : 0.0f}};
    // Reverse and premultiplied choose among four entries: both set gives base + 3.
    const int entry = kFilterEntryGradientMap + 2 * (reverse != 0 ? 1 : 0) + (premultiplied ? 1 : 0);
    // Without a map graph nothing is drawn; the result only reports whether the program loads, and
    // with no pass drawn FinishPasses copies nothing.
    if (!map) return FetchShader(entry) < 0 ? -1 : 0;
    return RunBody(info, entry, r, 1, FirstTexture(map));
}

int Graphics_D3D9_Filter_Replacement(GRAPHFILTER_INFO* info, std::uint32_t targetColor, std::uint32_t newColor,
                                     int premultiplied) {
    // Splits an ARGB word into r, g, b, a in 0..1: 0x80FF0000 gives (1, 0, 0, about 0.502).
    const auto unpack = [](std::uint32_t c, float* out) {
        out[0] = static_cast<float>((c >> 16) & 255) / 255.0f;
        out[1] = static_cast<float>((c >> 8) & 255) / 255.0f;
        out[2] = static_cast<float>(c & 255) / 255.0f;
        out[3] = static_cast<float>(c >> 24) / 255.0f;
    };
    float r[2][4];
    unpack(targetColor, r[0]);
    unpack(newColor, r[1]);
    return RunBody(info, PmShaderEntry(kFilterEntryReplacement, premultiplied), r, 2);
}

int Graphics_D3D9_Filter_PremultipliedAlpha(GRAPHFILTER_INFO* info) {
    return RunBody(info, kFilterEntryPremultipliedAlpha, nullptr, 0);
}

int Graphics_D3D9_Filter_InterpolatedAlpha(GRAPHFILTER_INFO* info) {
    return RunBody(info, kFilterEntryInterpolatedAlpha, nullptr, 0);
}

int Graphics_D3D9_Filter_YUVToRGB(GRAPHFILTER_INFO* info, int uvGraph) {
    if (!HasDevice()) return -1;
    GRAPH_ENTRY* src = Graph(info->SrcHandle);
    if (!src) return -1;
    // Types 15 and 16 read the right half: the luma is shifted by half the source width and the UV
    // by half the UV width.
    const bool right = info->Type == 15 || info->Type == 16;
    GRAPH_ENTRY* uv = uvGraph >= 0 ? Graph(uvGraph) : nullptr;
    const int entry = kFilterEntryYuv + 2 * (right ? 1 : 0) + (uv ? 1 : 0);
    const int srcW = src->Width, srcH = src->Height;
    int bw = 1, bh = 1;
    const int uvW = uv ? uv->Width : srcW, uvH = uv ? uv->Height : srcH;
    if (uv) {
        struct Layout {
            int w, h, bw, bh;
        };
        // The block size comes from the UV graph's size relative to the source: a 640x480 source
        // with a 320x240 UV gives 2x2 blocks, and a 160x480 UV gives 4x1.
        const Layout layouts[] = {{srcW, srcH, 1, 1},
                                  {srcW / 2, srcH / 2, 2, 2},
                                  {srcW / 2, srcH, 2, 1},
                                  {srcW, srcH / 2, 1, 2},
                                  {srcW / 4, srcH, 4, 1}};
        bool found = false;
        for (const Layout& l : layouts)
            if (!found && uvW == l.w && uvH == l.h) bw = l.bw, bh = l.bh, found = true;
        // A UV graph that matches no layout converts nothing.
        if (!found) return FetchShader(entry) < 0 ? -1 : 0;
    }
    const int w = info->SrcX2 - info->SrcX1, h = info->SrcY2 - info->SrcY1;
    const int lumaShift = right ? srcW / 2 : 0, uvShift = right ? uvW / 2 : 0;
    // Only whole blocks are converted: w 101 with block width 2 gives 50 blocks, and 100 pixels go
    // into the register.
    const int blocksX = w / bw, blocksY = h / bh;
    // The blocks must read inside both graphs, as in software.
    if (w + lumaShift > srcW || h > srcH || blocksX + uvShift > uvW || blocksY > uvH)
        return FetchShader(entry) < 0 ? -1 : 0;
    int sx = 0, sy = 0;
    PassSourceOrigin(info, &sx, &sy);
    // Row 0 holds the block size and the two shifts; row 1 holds the source origin including the
    // image offset and the rectangle rounded down to whole blocks.
    const float r[2][4] = {{static_cast<float>(bw), static_cast<float>(bh), static_cast<float>(lumaShift),
                            static_cast<float>(uvShift)},
                           {static_cast<float>(sx + src->ImageX), static_cast<float>(sy + src->ImageY),
                            static_cast<float>(blocksX * bw), static_cast<float>(blocksY * bh)}};
    return RunBody(info, entry, r, 2, uv ? FirstTexture(uv) : nullptr);
}

namespace {

// The scaling filters: the whole source texture onto (0, 0)-(width,
// height) of the pass target, wherever the rectangle and destination lie.
int Scale(GRAPHFILTER_INFO* info, bool bicubic, int width, int height) {
    if (!HasDevice()) return -1;
    PassTexture src;
    const int entry = bicubic ? kFilterEntryBicubic : kFilterEntryLanczos3;
    // With an invalid source or size, the program is only fetched and nothing is drawn.
    if (!PassTextureOf(info->SrcHandle, &src) || width <= 0 || height <= 0) return FetchShader(entry) < 0 ? -1 : 0;
    const int tw = src.Width, th = src.Height;
    const float ftw = static_cast<float>(tw), fth = static_cast<float>(th);
    // Row 1's x is 2 / width for bicubic and 1 / width for Lanczos: a 256-wide texture gives
    // 0.0078125 or 0.00390625.
    const float r[2][4] = {{ftw, fth, 0.0f, 0.0f}, {(bicubic ? 2.0f : 1.0f) / ftw, 0.0f, 0.0f, 0.0f}};
    FILTER_VERTEX quad[4];
    // The quad goes in as caller vertices, so DrawPass takes its geometry from here and not from
    // the rectangle and divisor.
    FillFilterScalingQuad(bicubic, width, height, tw, th, -0.5f, 0.0f, quad);
    return RunBody(info, entry, r, 2, nullptr, 1, quad);
}

}  // namespace

int Graphics_D3D9_Filter_Bicubic(GRAPHFILTER_INFO* info, int width, int height) {
    return Scale(info, true, width, height);
}

int Graphics_D3D9_Filter_Lanczos3(GRAPHFILTER_INFO* info, int width, int height) {
    return Scale(info, false, width, height);
}

int Graphics_D3D9_Filter_Blend(GRAPHFILTER_INFO* info) {
    if (!HasDevice()) return -1;
    GRAPH_ENTRY* blend = Graph(info->BlendHandle);
    const int type = info->Type;
    // Types 0..33 are accepted except 1 and 18, and each selects base + type.
    if (type < 0 || type > 33 || type == 1 || type == 18) return -1;
    const float ratio = info->BlendRatio;
    const float r[2][4] = {{ratio, ratio, ratio, ratio}, {1.0f, 1.0f, 1.0f, 1.0f}};
    // Without a blend graph, the program is only fetched and nothing is drawn.
    if (!blend) return FetchShader(kFilterEntryBlend + type) < 0 ? -1 : 0;
    return RunBody(info, kFilterEntryBlend + type, r, 2, FirstTexture(blend));
}

namespace {

// A compiled channel-mix entry made from the code table, or -1 after its
// line (entries past the table's 256 have no code).
int FetchChannelMixCode(int entry) {
    int& slot = GRAPHFILTER_SHADER_TABLE[entry];
    if (slot >= 0 && GetHandleEntry(slot) != nullptr) return slot;
    slot = -1;
    // k indexes the unpacked code table; an index out of range or an empty member leaves the slot
    // at -1 after the log line.
    const int k = entry - kFilterEntryChannelMixCode;
    int made = -1;
    if (D3D9ShaderCode.Unpacked && k >= 0 && k < kD3D9CodeTableEntries && D3D9ShaderCode.Size[k] > 0)
        made = CreateGraphFilterPixelShader(D3D9ShaderCode.Code[k], D3D9ShaderCode.Size[k]);
    if (made < 0) {
        AddLogW(u"RGBAMixS フィルター用シェーダーの作成に失敗しました\n");
        return -1;
    }
    slot = made;
    SetHandleLostFlagPointer(made, &slot);
    return made;
}

// A pattern entry, its file name made from the choice.
int FetchChannelMixPattern(int entry, int pattern, int alphaSelector, int pm) {
    int& slot = GRAPHFILTER_SHADER_TABLE[entry];
    if (slot >= 0 && GetHandleEntry(slot) != nullptr) return slot;
    slot = -1;
    char name[64];
    // The file name is built into a 64-byte buffer from the pattern, the alpha selector and the
    // premultiplied flag.
    ChannelMixPatternFileName(pattern, alphaSelector, pm, name, static_cast<int>(sizeof name));
    const int made = Graphics_D3D9_Filter_LoadShader(name, 1);
    if (made < 0) {
        AddLogFormatW(u"RGBAMixS フィルター用シェーダーの作成に失敗しました %s\n", static_cast<const char*>(name));
        return -1;
    }
    slot = made;
    SetHandleLostFlagPointer(made, &slot);
    return made;
}

}  // namespace

int Graphics_D3D9_Filter_BlendRGBAMix(GRAPHFILTER_INFO* info, int red, int green, int blue, int alpha,
                                      int premultiplied) {
    if (!HasDevice()) return -1;
    const int pm = premultiplied ? 1 : 0;
    // The chooser returns the kind, entry, selectors, pattern and swap flag; the kind decides
    // which of the three loaders runs.
    const ChannelMixChoice choice = ChooseChannelMixProgram(red, green, blue, alpha, pm);
    const int* sel = choice.Selectors;
    const int entry = choice.Entry;
    int shader = -1;
    switch (choice.Kind) {
        case ChannelMixKind::Code: shader = FetchChannelMixCode(entry); break;
        case ChannelMixKind::Pattern: shader = FetchChannelMixPattern(entry, choice.Pattern, sel[3], pm); break;
        case ChannelMixKind::Generic: shader = FetchShader(entry); break;
    }
    if (shader < 0) return -1;
    // A copy, so the swap below never reaches the caller's info.
    GRAPHFILTER_INFO pass = *info;
    if (choice.Swap) std::swap(pass.SrcHandle, pass.BlendHandle);
    GRAPH_ENTRY* blend = Graph(pass.BlendHandle);
    const float ratio = info->BlendRatio;
    // Each selector is offset by 0.5 in row 1: selector 2 becomes 2.5.
    const float r[2][4] = {{ratio, ratio, ratio, ratio},
                           {static_cast<float>(sel[0]) + 0.5f, static_cast<float>(sel[1]) + 0.5f,
                            static_cast<float>(sel[2]) + 0.5f, static_cast<float>(sel[3]) + 0.5f}};
    // Set here because the two channel-mix loaders never set it, and FetchShader sets it only on a
    // fresh load.
    D3D9FilterPassTrace.Entry = entry;
    SetRegisters(r, 2);
    // As in RunBody, a refused pass is not reported: 0 is returned once the program exists.
    DrawPass(&pass, shader, blend ? FirstTexture(blend) : nullptr, 1);
    ResetRegisters(2);
    return 0;
}

// Filters this device has no program for draw nothing.
int Graphics_D3D9_Filter_SSAO(GRAPHFILTER_INFO*, int, float, float, float, float, int, float, int) { return 0; }
// Returns 0 with no pass drawn, so g_passesDrawn stays 0.
int Graphics_D3D9_Filter_FloatColorScale(GRAPHFILTER_INFO*, float, float, float, float, float, float, float, float) {
    return 0;
}

}  // namespace VuDav
