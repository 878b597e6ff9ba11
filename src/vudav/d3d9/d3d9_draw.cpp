/*
 * Keeps the 2-D vertex batch and the per-draw blend request, and brings device state in line with
 * the front end's draw state before draws. BatchAppend writes vertices into one of four static
 * arrays, chosen by the 3-D flag and the stage count, and FlushVertexBatch sends them out as a
 * single DrawPrimitiveUP, opening the scene on first use. Most draw-parameter setters compare with
 * their cached value, draw what is queued under the old value and mark the blend dirty;
 * PrepareDraw later reruns the blend applier and copies its stage-count choice back into the
 * batch. InitializeDrawState must run first: until it has, the flush and the append find no arrays
 * and do nothing.
 */
#include "vudav/d3d9/d3d9_draw.h"

#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/d3d9/d3d9_blend.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_state_cache.h"
#include "vudav/d3d9/d3d9_vertex_decl.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/device_common/device_request.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

// The row index is 3 for 3-D plus the clamped stage count, so rows 0-2 are the 2-D colour,
// one-texture and two-texture kinds and rows 3-4 the 3-D ones; row 5 (3-D with two stages) has
// stride 0, and DrawBatch skips it. MaxVertices is the array size over the stride, rounded down:
// 64512 / 20 = 3225, 65536 / 28 = 2340, 65536 / 40 = 1638.
const D3D9_VERTEX_TYPE D3D9_VERTEX_TYPE_TABLE[6] = {
    {1, 20, kD3D9ColorArrayBytes / 20}, {2, 28, kD3D9ArrayBytes / 28}, {3, 40, kD3D9ArrayBytes / 40},
    {5, 16, kD3D9ArrayBytes / 16},      {6, 24, kD3D9ArrayBytes / 24}, {0, 0, 0},
};

D3D9_VERTEX_BATCH D3D9VertexBatch{};
D3D9_DRAW_PARAMS D3D9DrawParams{};
D3D9_FRONT_SWITCHES D3D9FrontSwitches{};

namespace {

using host::DWORD;

// Short aliases of the shared globals that the whole file reads and writes.
D3D9_STATE_CACHE& C = D3D9StateCache;
D3D9_VERTEX_BATCH& B = D3D9VertexBatch;
D3D9_BLEND_REQUEST& R = D3D9BlendParams.Request;

// Backing storage for the batch; the colour array is smaller than the others, and both 3-D kinds
// share g_any3D.
alignas(16) std::uint8_t g_color2D[kD3D9ColorArrayBytes];
alignas(16) std::uint8_t g_texture2D[kD3D9ArrayBytes];
alignas(16) std::uint8_t g_twoTexture2D[kD3D9ArrayBytes];
alignas(16) std::uint8_t g_any3D[kD3D9ArrayBytes];

int g_flushCalls = 0;
int g_prepareCalls = 0;

bool HasDevice() { return D3D9DeviceData.Device != nullptr; }

// StageCount is clamped to 0..2 so that any value lands on a table row; for example, 3-D with
// StageCount 5 gives row 5.
int TypeIndex() {
    const int stages = B.StageCount < 0 ? 0 : B.StageCount > 2 ? 2 : B.StageCount;
    return (B.Is3D ? 3 : 0) + stages;
}
const D3D9_VERTEX_TYPE& CurrentType() { return D3D9_VERTEX_TYPE_TABLE[TypeIndex()]; }
// Row 5 has no array of its own and maps to slot 4, which points at the same 3-D array as slot 3.
std::uint8_t* ArrayStart() {
    const int index = TypeIndex();
    return B.Arrays[index == 5 ? 4 : index];
}

// Turns a vertex count into a primitive count by the Direct3D primitive type: for 7 vertices, a
// triangle list gives 2 (the leftover vertex is ignored) and a strip or fan gives 5. Unknown types
// give 0, so nothing is drawn.
int PrimitiveCount(int type, int n) {
    switch (type) {
        case 1: return n;
        case 2: return n / 2;
        case 3: return n - 1;
        case 4: return n / 3;
        case 5:
        case 6: return n - 2;
        default: return 0;
    }
}

// Draws what the batch holds, as it is, and counts the draw call.
void DrawBatch() {
    const D3D9_VERTEX_TYPE& t = CurrentType();
    const int primitives = PrimitiveCount(B.PrimitiveType, B.VertexCount);
    // A stride of 0 (the unused row), or too few vertices for one primitive (2 vertices as a
    // triangle list), draws nothing; the callers still empty the batch afterwards.
    if (t.Stride == 0 || primitives <= 0) return;
    // The vertex format is set from the current row on every draw, because the row can change
    // between flushes.
    Graphics_D3D9_SetVertexFormatById(t.FormatId);
    D3D9_DrawPrimitiveUP(static_cast<host::D3DPRIMITIVETYPE>(B.PrimitiveType), static_cast<host::UINT>(primitives),
                         ArrayStart(), static_cast<host::UINT>(t.Stride));
    ++ScreenSettings.DrawCallCount;
}

// Rewinds to the start of whichever array the current 3-D flag and stage count select, so changing
// StageCount or Is3D before this call moves the batch to another array.
void EmptyBatch() {
    B.VertexCount = 0;
    B.WritePointer = ArrayStart();
}

// A nonzero answer from the hook makes the full flush discard the queued vertices instead of
// drawing them.
int EndRequested() { return GetEndRequestFlagHook(); }

// Before a draw parameter changes: what is queued goes out under the old one.
void DrawPending() {
    Graphics_D3D9_FlushVertexBatch(0);
    FlushPendingModelDrawHook();
}

// A setter's common end: blend dirty, device state changed.
void MarkBlendChanged() {
    D3D9BlendParams.BlendDirty = 1;
    C.StateChanged = 1;
}

// Adapter for RequestMainThreadCall: the main thread runs the synchronous flush, and its result
// becomes the result of the asynchronous call.
int FlushOnMainThread(MAIN_THREAD_REQUEST*) { return Graphics_D3D9_FlushVertexBatch(0); }

}  // namespace

int& D3D9VertexBatchFlushCallsForTesting() { return g_flushCalls; }
int& D3D9PrepareDrawCallsForTesting() { return g_prepareCalls; }

void Graphics_D3D9_InitializeDrawState() {
    struct Fill {
        std::uint8_t* Array;
        int Stride, Count;
    };
    const float one = 1.0f;
    for (const Fill& f : {Fill{g_color2D, 20, kD3D9ColorArrayBytes / 20}, Fill{g_texture2D, 28, kD3D9ArrayBytes / 28},
                          Fill{g_twoTexture2D, 40, kD3D9ArrayBytes / 40}}) {
        for (int i = 0; i < f.Count; ++i) {
            std::uint8_t* v = f.Array + i * f.Stride;
            std::memset(v + 8, 0, 4);
            std::memcpy(v + 12, &one, 4);
            if (f.Stride == 40) std::memset(v + 20, 0xFF, 4);
        }
    }
    // Slots 3 and 4 alias one array, which matches ArrayStart's mapping of row 5 to slot 4.
    B.Arrays[0] = g_color2D;
    B.Arrays[1] = g_texture2D;
    B.Arrays[2] = g_twoTexture2D;
    B.Arrays[3] = g_any3D;
    B.Arrays[4] = g_any3D;
    D3D9_BLEND_PARAMS& p = D3D9BlendParams;
    p.Request.UseDiffuseColor = p.Request.UseDiffuseAlpha = 0;
    p.Request.BlendMode = 0;
    p.Request.BlendParam[0] = -1;
    p.Request.AlphaTestMode = -1;
    p.Request.AlphaTestRef = 0;
    p.Request.GraphAlphaBlend = p.Request.GraphAlphaTest = 0;
    // A dirty blend makes the first PrepareDraw without NO_BLEND_PARAMS run the blend applier.
    p.BlendDirty = 1;
    p.TextureChanged = 0;
    p.Request.BlendTexture = nullptr;
    p.Request.BlendGraphKind = -1;
    p.Request.DrawTexture = nullptr;
    C.StateChanged = 1;
    B.DrawColor = 0xFFFFFFFFu;
    B.DrawNothing = 0;
    C.SceneOpen = 0;
    B.Is3D = 0;
    B.VertexCount = 0;
    // StageCount 1 and PrimitiveType 4 start the batch as a triangle list in the one-texture 2-D
    // array, so the write pointer set below points at g_texture2D.
    B.StageCount = 1;
    B.PrimitiveType = 4;
    B.WritePointer = ArrayStart();
    // Zeroing LastSetupFlags makes any nonzero flags passed to PrepareDrawIfNeeded differ and so
    // forces a preparation.
    D3D9DrawParams = D3D9_DRAW_PARAMS{};
}

// Replaces whatever was queued with one point-list vertex whose first three floats are 0. The
// stride comes from the current StageCount: with StageCount 1 the pointer advances 28 bytes.
void Graphics_D3D9_ResetBatchToStartPoint() {
    B.Is3D = 0;
    B.PrimitiveType = 1;
    B.WritePointer = ArrayStart();
    const float zero = 0.0f;
    std::memcpy(B.WritePointer, &zero, 4);
    std::memcpy(B.WritePointer + 4, &zero, 4);
    std::memcpy(B.WritePointer + 8, &zero, 4);
    B.WritePointer += CurrentType().Stride;
    B.VertexCount = 1;
}

void Graphics_D3D9_BeginScene() {
    // Does nothing without the Direct3D object or the device, or while a scene is open, so it can
    // be called before every draw and still opens the scene only once.
    if (!D3D9DeviceData.Direct3D || C.SceneOpen || !HasDevice()) return;
    D3D9_BeginScene();
    C.SceneOpen = 1;
    // After a new scene opens, the next PrepareDrawIfNeeded with any nonzero flags prepares again.
    D3D9DrawParams.LastSetupFlags = 0;
}

int Graphics_D3D9_EndScene() {
    if (!D3D9DeviceData.Direct3D) return 0;
    if (!C.SceneOpen || !HasDevice()) return 1;
    // SceneOpen is cleared before the device call, so even a failed end leaves the cache closed
    // and the next BeginScene opens a new scene.
    C.SceneOpen = 0;
    return static_cast<int>(D3D9_EndScene());
}

int Graphics_D3D9_FlushVertexBatch(int async) {
    // For a loading thread: the request runs FlushOnMainThread on the main thread, and the main
    // thread's result is returned.
    if (async) {
        DEVICE_REQUEST request;
        PackDeviceRequest(&request, &FlushOnMainThread);
        return RequestMainThreadCall(&request.Head);
    }
    ++g_flushCalls;
    if (!HasDevice()) return -1;
    // A null first array means InitializeDrawState has not run; 0 is returned and the batch is
    // left untouched.
    if (!B.Arrays[0]) return 0;
    // With an end request or DrawNothing, the vertices are dropped; the batch still empties below,
    // so they are never drawn later either.
    if (B.VertexCount != 0 && !EndRequested()) {
        Graphics_D3D9_BeginScene();
        if (!B.DrawNothing) DrawBatch();
    }
    EmptyBatch();
    return 0;
}

std::uint8_t* Graphics_D3D9_BatchAppend(int type, int vertices) {
    if (!HasDevice() || !B.Arrays[0] || vertices <= 0) return nullptr;
    FlushPendingModelDrawHook();
    // Only 2-D rows are used: the append always targets the 2-D array of the clamped stage count,
    // whatever Is3D was.
    const int stages = B.StageCount < 0 ? 0 : B.StageCount > 2 ? 2 : B.StageCount;
    const D3D9_VERTEX_TYPE& t2D = D3D9_VERTEX_TYPE_TABLE[stages];
    // A single request as large as the array's capacity could never fit, even in an empty batch,
    // so it gets null and the batch is left untouched.
    if (vertices >= t2D.MaxVertices) return nullptr;
    // Worked example with the texture row (2340): with 2000 queued, appending 340 reaches 2340 and
    // flushes first, while 339 fits. A 3-D batch is also flushed so the batch can switch to 2-D.
    if (B.Is3D || B.PrimitiveType != type || B.VertexCount + vertices >= t2D.MaxVertices) {
        // This draw skips the end-request and DrawNothing checks and the flush counter; an empty
        // batch is only repointed.
        if (B.VertexCount) {
            Graphics_D3D9_BeginScene();
            DrawBatch();
        }
        B.Is3D = 0;
        B.PrimitiveType = type;
        EmptyBatch();
    }
    // The caller must write exactly vertices * stride bytes from here before the next flush,
    // because VertexCount already includes them.
    std::uint8_t* at = B.WritePointer;
    B.WritePointer += vertices * t2D.Stride;
    B.VertexCount += vertices;
    return at;
}

// ---- draw parameters ----

int Graphics_D3D9_SetDrawTexture(void* texture) {
    if (!HasDevice()) return -1;
    // Under C.Force an equal value is sent again, and the queued batch is not flushed (as during
    // RefreshGraphicsDeviceState).
    if (!C.Force && R.DrawTexture == texture) return 0;
    if (!C.Force) DrawPending();
    // Only a switch between having and not having a texture dirties the blend; swapping one
    // texture for another marks only TextureChanged.
    if ((R.DrawTexture == nullptr) != (texture == nullptr)) D3D9BlendParams.BlendDirty = 1;
    R.DrawTexture = texture;
    D3D9BlendParams.TextureChanged = 1;
    C.StateChanged = 1;
    return 0;
}

int Graphics_D3D9_SetBlendTexture(void* texture, int width, int height) {
    if (!HasDevice()) return -1;
    if (!C.Force && R.BlendTexture == texture) return 0;
    if (!C.Force) DrawPending();
    if ((R.BlendTexture == nullptr) != (texture == nullptr)) D3D9BlendParams.BlendDirty = 1;
    R.BlendTexture = texture;
    // The size and reciprocals come from the last call that had a texture and a positive size: 256
    // x 128 gives 0.00390625 and 0.0078125. A null texture or a zero size keeps the old values.
    if (texture && width > 0 && height > 0) {
        D3D9_DRAW_PARAMS& d = D3D9DrawParams;
        d.BlendTextureWidth = static_cast<float>(width);
        d.BlendTextureHeight = static_cast<float>(height);
        d.BlendTextureInvWidth = 1.0f / d.BlendTextureWidth;
        d.BlendTextureInvHeight = 1.0f / d.BlendTextureHeight;
    }
    D3D9BlendParams.TextureChanged = 1;
    C.StateChanged = 1;
    return 0;
}

int Graphics_D3D9_SetBlendGraphParams(int kind, const int* params) {
    if (!HasDevice()) return -1;
    // Kind 0 uses BlendParam[0], kind 1 uses BlendParam[0..1] and kind 2 uses none, so kind 2
    // compares equal to itself whatever params holds.
    const int count = kind == 0 ? 1 : kind == 1 ? 2 : 0;
    if (kind < 0 || kind > 2) {
        // Stored without parameters, comparison or flush.
        R.BlendGraphKind = kind;
        MarkBlendChanged();
        return 0;
    }
    bool same = R.BlendGraphKind == kind;
    // A null params with kind 0 or 1 never compares equal, so such a call always flushes and
    // stores the kind while BlendParam keeps its old values.
    for (int i = 0; i < count && same; ++i) same = params && R.BlendParam[i] == params[i];
    if (!C.Force && same) return 0;
    if (!C.Force) DrawPending();
    R.BlendGraphKind = kind;
    for (int i = 0; i < count && params; ++i) R.BlendParam[i] = params[i];
    MarkBlendChanged();
    return 0;
}

int Graphics_D3D9_SetBlendStateParams(int blendMode, const int* customBlend, int graphAlphaTest, int graphAlphaBlend) {
    if (!HasDevice()) return -1;
    // A null customBlend counts as seven zeros, both for the comparison and for the stored value.
    int custom[7] = {};
    if (customBlend) std::memcpy(custom, customBlend, sizeof custom);
    if (!C.Force && R.BlendMode == blendMode && std::memcmp(R.CustomBlend, custom, sizeof custom) == 0 &&
        R.GraphAlphaTest == graphAlphaTest && R.GraphAlphaBlend == graphAlphaBlend)
        return 0;
    // Unlike the texture setters, this one flushes even under C.Force.
    DrawPending();
    R.BlendMode = blendMode;
    std::memcpy(R.CustomBlend, custom, sizeof custom);
    R.GraphAlphaTest = graphAlphaTest;
    R.GraphAlphaBlend = graphAlphaBlend;
    MarkBlendChanged();
    return 0;
}

namespace {

// The common shape of the one-value switches.
int SetSwitch(int& cached, int value) {
    // Shared by the four on/off setters; like SetBlendStateParams, it flushes queued vertices even
    // under C.Force.
    if (!HasDevice()) return -1;
    if (!C.Force && cached == value) return 0;
    DrawPending();
    cached = value;
    MarkBlendChanged();
    return 0;
}

}  // namespace

int Graphics_D3D9_SetAlphaTestParams(int mode, int reference) {
    if (!HasDevice()) return -1;
    if (!C.Force && R.AlphaTestMode == mode && R.AlphaTestRef == reference) return 0;
    DrawPending();
    R.AlphaTestMode = mode;
    R.AlphaTestRef = reference;
    MarkBlendChanged();
    return 0;
}
int Graphics_D3D9_SetShaderVariantSwitch(int on) { return SetSwitch(R.ShaderVariant, on); }
int Graphics_D3D9_SetKeepTargetAlpha(int on) { return SetSwitch(R.KeepTargetAlpha, on); }
int Graphics_D3D9_SetUseDiffuseColor(int on) { return SetSwitch(R.UseDiffuseColor, on); }
int Graphics_D3D9_SetUseDiffuseAlpha(int on) { return SetSwitch(R.UseDiffuseAlpha, on); }

// ---- preparation ----

namespace {

void ApplyDepth(const std::int32_t* set, bool is3D) {
    // The set holds enable, write enable, function and bias; a nonzero enable sends all four
    // through the cache.
    if (set[0]) {
        Graphics_D3D9_StateCache_SetDepthEnable(set[0]);
        Graphics_D3D9_StateCache_SetDepthWriteEnable(set[1]);
        Graphics_D3D9_StateCache_SetDepthFunc(set[2]);
        Graphics_D3D9_StateCache_SetDepthBias(set[3]);
        return;
    }
    // With the set disabled, the depth test goes off; 2-D draws also turn depth writes off, while
    // 3-D draws keep whatever write state they had.
    if (C.DepthEnable) Graphics_D3D9_StateCache_SetDepthEnable(0);
    if (!is3D && C.DepthWrite) Graphics_D3D9_StateCache_SetDepthWriteEnable(0);
}

void CollectBlendParams(int flags) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    int alphaBlend = 0, alphaTest = 0;
    // Graph alpha needs a graph draw, the transparent flag, and at least one of the two graph
    // alpha flags; otherwise both values stay 0.
    if ((flags & D3D9_SETUP_GRAPH) && (flags & D3D9_SETUP_TRANSPARENT) &&
        (flags & (D3D9_SETUP_GRAPH_ALPHA | D3D9_SETUP_GRAPH_ALPHA_TEST))) {
        // Blend modes other than 0 and 8, or texture filter 1 without WHOLE_PIXELS, force alpha
        // blending with no alpha test. For example, mode 0, filter 1 and only GRAPH_ALPHA_TEST
        // give blend 1 and test 0.
        if ((s.BlendMode != 0 && s.BlendMode != 8) || (!(flags & D3D9_SETUP_WHOLE_PIXELS) && s.TextureFilter == 1)) {
            alphaBlend = 1;
        } else {
            alphaTest = (flags & D3D9_SETUP_GRAPH_ALPHA_TEST) ? 1 : 0;
            alphaBlend = (flags & D3D9_SETUP_GRAPH_ALPHA) ? 1 : 0;
        }
    }
    // Vertex colour is needed for VERTEX_COLOR, for a draw brightness whose low 24 bits are not
    // all ones (0x00FF8080, say), for text drawing, or when the front end forces it.
    const int diffuseColor =
        ((flags & D3D9_SETUP_VERTEX_COLOR) || (s.DrawBright & 0xFFFFFF) != 0xFFFFFF || s.TextDrawFlag ||
         D3D9FrontSwitches.ForceVertexColor)
            ? 1
            : 0;
    const int diffuseAlpha = ((flags & D3D9_SETUP_VERTEX_ALPHA) || s.BlendMode != 0) ? 1 : 0;
    // Each setter is called only when the request differs, so an unchanged state neither flushes
    // the batch nor dirties the blend.
    if (diffuseColor != R.UseDiffuseColor) Graphics_D3D9_SetUseDiffuseColor(diffuseColor);
    if (diffuseAlpha != R.UseDiffuseAlpha) Graphics_D3D9_SetUseDiffuseAlpha(diffuseAlpha);
    if (D3D9FrontSwitches.ShaderVariant != R.ShaderVariant)
        Graphics_D3D9_SetShaderVariantSwitch(D3D9FrontSwitches.ShaderVariant);
    if (D3D9FrontSwitches.KeepTargetAlpha != R.KeepTargetAlpha)
        Graphics_D3D9_SetKeepTargetAlpha(D3D9FrontSwitches.KeepTargetAlpha);
    // A difference in any of the mode, the seven custom values or the computed alpha test and
    // blend sends all four again in one call.
    if (s.BlendMode != R.BlendMode || std::memcmp(s.CustomBlend, R.CustomBlend, sizeof R.CustomBlend) != 0 ||
        alphaTest != R.GraphAlphaTest || alphaBlend != R.GraphAlphaBlend)
        Graphics_D3D9_SetBlendStateParams(s.BlendMode, s.CustomBlend, alphaTest, alphaBlend);
    if (s.AlphaTestMode != R.AlphaTestMode || s.AlphaTestRef != R.AlphaTestRef)
        Graphics_D3D9_SetAlphaTestParams(s.AlphaTestMode, s.AlphaTestRef);
    // The applier reads the draw target's alpha from here.
    if (R.TargetHasAlpha != s.TargetHasAlpha) {
        DrawPending();
        R.TargetHasAlpha = s.TargetHasAlpha;
        MarkBlendChanged();
    }
}

// The batch follows what the applier chose: its stage count (which moves the
// write pointer to that array) and the draw-nothing flag.
void TakeBlendChoice() {
    const D3D9_BLEND_CHOICE& choice = D3D9BlendParams.Choice;
    const int stages = choice.BatchStageCount < 0 ? 0 : choice.BatchStageCount > 2 ? 2 : choice.BatchStageCount;
    // A new stage count first flushes what is queued under the old stride, then rewinds into the
    // new stage's array; the same count leaves the batch untouched.
    if (stages != B.StageCount) {
        if (B.VertexCount) Graphics_D3D9_FlushVertexBatch(0);
        B.StageCount = stages;
        EmptyBatch();
    }
    B.DrawNothing = choice.DrawNothing;
}

void ApplyBlend(int allowed) {
    // The return value is ignored; the batch takes whatever choice the applier left in
    // D3D9BlendParams.Choice.
    const int result = Graphics_D3D9_ApplyBlendState(nullptr, 0, 1, allowed);
    (void)result;
    TakeBlendChoice();
}

}  // namespace

int Graphics_D3D9_PrepareDraw(int flags) {
    if (!HasDevice()) return -1;
    ++g_prepareCalls;
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // Both change flags are cleared first. Setters called during the preparation set StateChanged
    // again, which is why it is cleared a second time at the end.
    C.StateChanged = 0;
    DrawSettingsChanged = 0;
    const bool shadersUsable = D3D9DeviceSettings.ProgrammableShaders == 1;
    // Unless the caller keeps its own shaders, both shader slots are reset through the cache.
    if (!(flags & D3D9_SETUP_KEEP_USER_SHADERS)) {
        Graphics_D3D9_StateCache_ResetVertexShader(1);
        Graphics_D3D9_StateCache_ResetPixelShader(1);
    }
    // Only the cache's record of bound buffers is cleared here; under C.Force it is cleared even
    // when already empty.
    if (C.IndexBuffer || C.VertexBuffer || C.Force) {
        C.IndexBuffer = nullptr;
        C.VertexBuffer = nullptr;
        C.Stride = 0;
    }
    // Lighting: the light list is the front end's; here only on or off.
    Graphics_D3D9_StateCache_SetLighting((flags & D3D9_SETUP_LIGHTING) ? 1 : 0);
    const int specular = (flags & D3D9_SETUP_SPECULAR) ? 1 : 0;
    Graphics_D3D9_StateCache_SetSpecularEnable(specular);
    const bool is3D = (flags & D3D9_SETUP_DEPTH_3D) != 0;
    // 3-D draws take the front end's 3-D depth set and all others the 2-D one.
    ApplyDepth(is3D ? s.ZBuffer3D : s.ZBuffer2D, is3D);
    // Fill modes outside 1..3 fall back to 3.
    Graphics_D3D9_StateCache_SetFillMode(s.FillMode >= 1 && s.FillMode <= 3 ? s.FillMode : 3);
    // Under the 2-D transform the draws are not cut to the draw area: the
    // scissor rectangle (the draw area) does it.
    Graphics_D3D9_StateCache_SetScissorTest(s.Use2DTransform);
    // Fog is on only when the draw passes FOG; otherwise it is off, whatever the front end holds.
    Graphics_D3D9_StateCache_SetFogEnable((flags & D3D9_SETUP_FOG) ? s.FogEnable : 0);
    if (!(flags & D3D9_SETUP_NO_BLEND_PARAMS)) CollectBlendParams(flags);
    // Only a 3-D draw with specular asks the applier for 0; every other draw asks for 1.
    const int wanted = (is3D && specular) ? 0 : 1;
    // A dirty blend or changed texture runs the applier with the wanted value. With nothing dirty
    // and shaders usable, it still reruns when C.PixelShaderKept disagrees with the wanted value,
    // for example kept 0 while a plain 2-D draw wants 1.
    if (!(flags & D3D9_SETUP_NO_BLEND_PARAMS) && (D3D9BlendParams.BlendDirty || D3D9BlendParams.TextureChanged)) {
        ApplyBlend(wanted);
    } else if (shadersUsable) {
        if (!C.PixelShaderKept && wanted)
            ApplyBlend(1);
        else if (C.PixelShaderKept && !wanted)
            ApplyBlend(0);
    }
    // 2 with the Gouraud flag, 1 otherwise.
    Graphics_D3D9_StateCache_SetShadeMode((flags & D3D9_SETUP_GOURAUD) ? 2 : 1);
    // Filters outside 0..2 leave the cached draw mode in place; anisotropy is sent only when
    // positive.
    if (s.TextureFilter >= 0 && s.TextureFilter <= 2) Graphics_D3D9_StateCache_SetDrawMode(s.TextureFilter);
    if (s.MaxAnisotropy > 0) Graphics_D3D9_StateCache_SetMaxAnisotropy(s.MaxAnisotropy, -1);
    if (flags & D3D9_SETUP_CULL_FROM_FRONT) {
        Graphics_D3D9_StateCache_SetCullMode(s.CullMode);
    } else if (C.CullMode != 0) {
        if (!C.Force) DrawPending();
        D3D9_SetRenderState(host::D3DRS_CULLMODE, 1);  // none
        C.CullMode = 0;
    }
    if (flags & D3D9_SETUP_ADDRESS_FROM_FRONT) {
        // From the front end: all eight stages, with each axis sent only when it differs from the
        // cache.
        for (int st = 0; st < 8; ++st) {
            if (s.AddressU[st] != C.AddressU[st]) Graphics_D3D9_StateCache_SetTextureAddressU(s.AddressU[st], st);
            if (s.AddressV[st] != C.AddressV[st]) Graphics_D3D9_StateCache_SetTextureAddressV(s.AddressV[st], st);
        }
    } else {
        // Otherwise the first four stages get 3 on all three axes whenever U or V is not already
        // 3.
        for (int st = 0; st < 4; ++st)
            if (C.AddressU[st] != 3 || C.AddressV[st] != 3) Graphics_D3D9_StateCache_SetTextureAddressUVW(3, 3, 3, st);
    }
    // Recorded so that PrepareDrawIfNeeded skips the next call with the same flags.
    D3D9DrawParams.LastSetupFlags = flags;
    // What the preparation itself changed is in line now: only a change
    // after it asks for the next one.
    C.StateChanged = 0;
    return 0;
}

int Graphics_D3D9_PrepareDrawIfNeeded(int flags) {
    // Two draws with the same flags and no setter call between them: the second returns 0 and
    // prepares nothing.
    if (!DrawSettingsChanged && !C.StateChanged && flags == D3D9DrawParams.LastSetupFlags) return 0;
    Graphics_D3D9_PrepareDraw(flags);
    return 1;
}

int Graphics_D3D9_RefreshDrawVertexColor(int red, int green, int blue) {
    const GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    // Clamps each component to 0..255: 300 becomes 255 and -5 becomes 0.
    const auto byte = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    // No switch blends the draw target's alpha yet: mode 0 is opaque.
    const int alpha = s.BlendMode == 0 ? 255 : s.BlendParam;
    // With a nonzero BlendMode and BlendParam 128, rgb (255, 128, 0) gives 0x80FF8000; BlendMode 0
    // gives alpha 0xFF.
    B.DrawColor = byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
    return 0;
}

int Graphics_D3D9_RefreshGraphicsDeviceState() {
    if (!HasDevice()) return -1;
    // After the cache refresh, C.Force makes every setter below send its value again, even when it
    // equals the cached one.
    Graphics_D3D9_StateCache_Refresh();
    C.Force = 1;
    // A local copy, so that the setter's memcpy into R.CustomBlend does not read from the same
    // buffer it writes.
    int custom[7];
    std::memcpy(custom, R.CustomBlend, sizeof custom);
    // The blend request goes out again; PrepareDraw(0) then reapplies everything else with no
    // flags: no lighting, the 2-D depth set, culling off and the first four address stages reset.
    Graphics_D3D9_SetBlendStateParams(R.BlendMode, custom, R.GraphAlphaTest, R.GraphAlphaBlend);
    Graphics_D3D9_PrepareDraw(0);
    // Cleared so that later setters return early on equal values again.
    C.Force = 0;
    return 0;
}

}  // namespace VuDav
