/*
 * Creates, derives and deletes graph handles and answers queries about them. Creation makes a
 * handle and then sets up a reference-counted shared image, either right away or through a queued
 * async job. On the hardware path the image is split into texture tiles; on the software path the
 * back end holds the picture. Each graph keeps draw tiles, built by intersecting its rectangle
 * with those texture tiles. A derived graph points at the same image and restore source, raising
 * both reference counts. The delete callback clears draw targets and the depth buffer, then
 * releases the image. Code on loading threads passes its device calls and deletions to the main
 * thread.
 */
#include "vudav/graphics/graph_handle.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/library_state.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"

namespace VuDav {

namespace {

// The graph whose depth buffer is in use. It starts as the back screen, and DeleteGraphCallback
// resets it to the back screen when that graph goes.
int g_depthBufferGraph = DX_SCREEN_BACK;

// Negative values, such as the screen ids, are never graph handles; for other values the type bits
// are compared with the graph type.
bool IsGraphHandleType(int handle) {
    return handle >= 0 && ((handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT) == HANDLE_TYPE_GRAPH;
}

// The entry without waiting for an async set-up.
GRAPH_ENTRY* RawEntry(int graph) {
    if (!IsGraphHandleType(graph)) return nullptr;
    return reinterpret_cast<GRAPH_ENTRY*>(GetHandleEntry(graph));
}

// Async load threads have an index of 0 or more, so a negative index means the code is not on a
// loading thread.
bool OnLoadingThread() { return GetCurrentASyncLoadThreadIndex() >= 0; }

// Rounds v up to a multiple of a, for example AlignUp(20, 16) = 32. The value a must not be 0.
std::size_t AlignUp(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

// ---- device calls of loading threads, sent to the main thread ----

struct CreateTexturesRequest {
    // Request must stay the first member: the main thread passes back a pointer to it, and
    // RunCreateTextures casts that pointer to the whole struct.
    MAIN_THREAD_REQUEST Request;
    GRAPH_SHARED_IMAGE* Image;
};

int RunCreateTextures(MAIN_THREAD_REQUEST* request) {
    return CreateGraphTextures(reinterpret_cast<CreateTexturesRequest*>(request)->Image, 0);
}

// Makes the textures directly on the main thread, or when the caller is not in an async job.
// Otherwise it hands the request, which lives on this stack, to the main thread.
int CreateTexturesOnMainThread(GRAPH_SHARED_IMAGE* image, int asyncThread) {
    if (!asyncThread || !OnLoadingThread()) return CreateGraphTextures(image, 0);
    CreateTexturesRequest r{};
    r.Request.Function = &RunCreateTextures;
    r.Image = image;
    return RequestMainThreadCall(&r.Request);
}

// Like CreateTexturesRequest, with Request first so RunDelete can cast back to the whole struct.
struct DeleteRequest {
    MAIN_THREAD_REQUEST Request;
    int Graph;
};

int RunDelete(MAIN_THREAD_REQUEST* request) { return DeleteHandle(reinterpret_cast<DeleteRequest*>(request)->Graph); }

// Lets go of the graph's view and its reference on the shared image, which
// goes with its movie, textures or the back end's picture when this was the
// last graph.
void DetachImage(GRAPH_ENTRY* e) {
    CallGraphicsBackend(&GRAPHICS_BACKEND::ReleaseGraphView, e);
    // The view is zeroed so the back end's CreateGraphView starts from an empty view when the
    // entry gets a new image.
    std::memset(&e->BackendView, 0, sizeof e->BackendView);
    e->DrawTileCount = 0;
    GRAPH_SHARED_IMAGE* image = e->Image;
    e->Image = nullptr;
    // Other graphs still share the image, so only this graph's reference goes. The last reference
    // frees the movie, the textures or back-end picture, and the block.
    if (!image || --image->RefCount > 0) return;
    if (image->Movie >= 0) DeleteHandle(image->Movie);
    if (image->Format.Hardware) {
        ReleaseGraphTextures(image);
    } else {
        CallGraphicsBackend(&GRAPHICS_BACKEND::ReleaseGraphImage, image);
    }
    // The tile and platform-texture arrays lie inside the same allocation as the image, so one
    // free releases all of them.
    VD_FREE(image);
}

// ---- draw tiles ----

struct AxisPart {
    // One axis of a draw tile: the offset in the graph, the offset in the texture and the length.
    // It has integer forms and float forms.
    int Pos, Tex, Size;
    float PosF, TexF, SizeF;
};

// Where one axis of a graph [start, start + size) meets a tile [tile,
// tile + used): the position in the graph, in the texture, and the size.
template <typename T>
void MeetAxis(T start, T size, T tile, T used, T* pos, T* tex, T* len) {
    // Example: graph [100, 400) and tile [256, 512). Since 100 < 256, pos = 156, tex = 0 and len =
    // 256. The graph ends at 400 < 512, so len becomes 144.
    if (start < tile) {
        *pos = tile - start;
        *tex = 0;
        *len = used;
        if (start + size < tile + used) *len = start + size - tile;
    } else {
        *pos = 0;
        *tex = start - tile;
        *len = size;
        // Example: graph [300, 400) and tile [256, 512). Then pos = 0, tex = 44 and len = 100,
        // because the tile reaches past the graph's end.
        if (tile + used < start + size) *len = tile + used - start;
    }
}

// The sums are made in 64 bits, so start + size and tile + used cannot overflow int before they
// are narrowed.
AxisPart IntegerAxis(int start, int size, int tile, int used) {
    std::int64_t pos = 0, tex = 0, len = 0;
    MeetAxis<std::int64_t>(start, size, tile, used, &pos, &tex, &len);
    AxisPart a{static_cast<int>(pos), static_cast<int>(tex), static_cast<int>(len), 0, 0, 0};
    a.PosF = static_cast<float>(a.Pos);
    a.TexF = static_cast<float>(a.Tex);
    a.SizeF = static_cast<float>(a.Size);
    return a;
}

AxisPart FloatAxis(float start, float size, int tile, int used) {
    float pos = 0, tex = 0, len = 0;
    MeetAxis<float>(start, size, static_cast<float>(tile), static_cast<float>(used), &pos, &tex, &len);
    // The float fields keep the exact fractional values, while the integer fields are truncated.
    AxisPart a{TruncateToInt32(pos), TruncateToInt32(tex), 0, pos, tex, len};
    // Example: tex 10.5 and len 3.2 give end = 13, so Size is 3 texels. The fraction 0.7 then adds
    // one texel, giving Size 4, but never past the tile's used width.
    const int end = TruncateToInt32(tex + len);
    a.Size = end - a.Tex;
    // A part that ends inside a texel takes that texel too, within the tile.
    if (tex + len - static_cast<float>(end) > 0.01f) {
        a.Size += 1;
        if (a.Tex + a.Size > used) a.Size = used - a.Tex;
    }
    return a;
}

// Intervals are half-open, so a graph [0, 256) does not overlap a tile that starts at 256.
bool Overlaps(std::int64_t start, std::int64_t size, std::int64_t tile, std::int64_t used) {
    return start < tile + used && tile < start + size;
}
bool OverlapsF(float start, float size, int tile, int used) {
    return start < static_cast<float>(tile) + static_cast<float>(used) && static_cast<float>(tile) < start + size;
}

// Fills one draw tile. Corners are ordered top-left, top-right, bottom-left, bottom-right. Each
// corner holds a graph position and u, v, which is the texture position divided by the texture
// size.
void FillDrawTile(GRAPH_DRAW_TILE* d, const AxisPart& x, const AxisPart& y, GRAPH_TEXTURE_TILE* tile, float graphW,
                  float graphH) {
    *d = {};
    d->X = x.Pos, d->Y = y.Pos;
    d->XF = x.PosF, d->YF = y.PosF;
    d->TextureX = x.Tex, d->TextureY = y.Tex;
    d->TextureXF = x.TexF, d->TextureYF = y.TexF;
    d->Width = x.Size, d->Height = y.Size;
    d->WidthF = x.SizeF, d->HeightF = y.SizeF;
    d->Tile = tile;
    const float left = x.PosF, right = x.PosF + x.SizeF, top = y.PosF, bottom = y.PosF + y.SizeF;
    const float tw = static_cast<float>(tile->TextureWidth), th = static_cast<float>(tile->TextureHeight);
    // Example: TexF 10, SizeF 100 and a texture 256 wide give u0 ≈ 0.039 and u1 ≈ 0.43.
    const float u0 = x.TexF / tw, u1 = (x.TexF + x.SizeF) / tw, v0 = y.TexF / th, v1 = (y.TexF + y.SizeF) / th;
    const float corners[4][4] = {{left, top, u0, v0}, {right, top, u1, v0}, {left, bottom, u0, v1},
                                 {right, bottom, u1, v1}};
    std::memcpy(d->Corners, corners, sizeof corners);
    for (int i = 0; i < 4; ++i) {
        const float cx = corners[i][0], cy = corners[i][1];
        // The flag is 1 when the corner lies on or above the line from (0, graphH) to (graphW, 0).
        // In a 100×100 graph, (0,0) and (100,0) give 1 and (100,100) gives 0. A zero graph width
        // gives 0 for all corners.
        d->CornerFlags[i] = graphW != 0.0f && cy <= graphH - cx * graphH / graphW ? 1 : 0;
    }
}

// ---- deletion ----

void WaitWhileInactive() {
    if (const auto wait = GetGraphicsNeighbourHooks().WaitWhileWindowInactive) wait();
}

// Lets go of every draw-target slot that holds the graph.
void LeaveDrawTargets(int handle) {
    GRAPHICS_DRAW_STATE& s = GraphicsDrawState;
    const bool hardware = GraphicsSystemState.DeviceInUse != 0;
    // The software path checks only slot 0. On hardware the slot count is the device's count, kept
    // between 1 and kRenderTargetSlots.
    const int slots = hardware ? std::clamp(GraphicsDeviceCaps.RenderTargetCount, 1, kRenderTargetSlots) : 1;
    for (int i = 0; i < slots; ++i) {
        if (s.RenderTarget[i] != handle) continue;
        if (i == 0) {
            // Slot 0 goes back to the front screen. If that call fails, the slot still records the
            // front screen so it never names the deleted handle.
            if (SetDrawTarget(DX_SCREEN_FRONT) < 0) s.RenderTarget[0] = DX_SCREEN_FRONT;
        } else if (hardware) {
            s.RenderTarget[i] = -1;
            s.RenderTargetSurface[i] = 0;
            s.RenderTargetMipLevel[i] = 0;
            Graphics_Platform_UpdateDrawTargetAlphaFlag();
            Graphics_Platform_SetRenderTargetGraph(i, -1, 0, 0);
        }
    }
}

// The filter returns 1 for graphs that survive DeleteAllGraphs.
int KeepFilter(HANDLE_ENTRY_HEADER* entry) { return IsGraphKept(reinterpret_cast<GRAPH_ENTRY*>(entry)); }

// A graph still being set up has no complete image yet: it is not one of
// the images a device loss took.
int LostFilter(HANDLE_ENTRY_HEADER* entry) {
    if (IsHandleASyncLoading(entry->Handle) == 1) return 1;
    const auto* e = reinterpret_cast<const GRAPH_ENTRY*>(entry);
    // A return of 0 marks the graph for deletion. That happens only when it is flagged to be
    // deleted on device loss and it has an image.
    return e->DeleteOnDeviceLoss && e->Image ? 0 : 1;
}

// ---- the async empty graph ----

int CreateEmptyGraphJob(ASYNC_LOAD_JOB* job) {
    // The values are read in exactly the order CreateEmptyGraphWithParam packed them: graph,
    // setup, width, height, trans flag, palette flag, palette bits.
    const std::uint8_t* params = job->Params();
    int cursor = 0;
    const int graph = GetASyncParamInt(params, &cursor);
    GRAPH_SETUP_PARAM setup;
    std::memcpy(&setup, GetASyncParamData(params, &cursor), sizeof setup);
    const int width = GetASyncParamInt(params, &cursor);
    const int height = GetASyncParamInt(params, &cursor);
    const int transFlag = GetASyncParamInt(params, &cursor);
    const int paletteFlag = GetASyncParamInt(params, &cursor);
    const int paletteBits = GetASyncParamInt(params, &cursor);
    // The last argument, 1, marks the call as running inside an async job. Device calls are then
    // sent to the main thread, and the keep flags stay as the handle was made.
    const int result = SetupGraphSharedImage(&setup, graph, width, height, transFlag, setup.AlphaChannel, paletteFlag,
                                             paletteBits, 0, -1, 1);
    // The result is stored before the async count drops, so a waiter in GetGraphEntry sees a
    // failure and returns null.
    if (GRAPH_ENTRY* e = RawEntry(graph)) e->Header.ASyncLoadResult = result < 0 ? -1 : 0;
    DecrementHandleASyncCount(graph);
    // Deleting goes through the main thread when the job runs on a loading thread.
    if (result < 0) DeleteGraphHandleFromAnyThread(graph);
    return 0;
}

}  // namespace

// ---- restore sources ----

void AddGraphRestoreSourceRef(GRAPH_RESTORE_SOURCE* source) {
    if (source) ++source->RefCount;
}

void ReleaseGraphRestoreSource(GRAPH_RESTORE_SOURCE* source) {
    // The record block is freed with the last reference. Because the data it points to is copied
    // into that same block, one free releases all of it.
    if (source && --source->RefCount <= 0) VD_FREE(source);
}

// ---- entries ----

int GraphEntrySizeFor(int drawTiles) {
    // An entry never shrinks below the built-in kGraphEntryDrawTiles, even when it needs fewer
    // tiles.
    const int n = std::max(drawTiles, kGraphEntryDrawTiles);
    return static_cast<int>(offsetof(GRAPH_ENTRY, DrawTiles) + sizeof(GRAPH_DRAW_TILE) * static_cast<std::size_t>(n));
}

GRAPH_ENTRY* GetGraphEntry(int graph, int asyncThread) {
    GRAPH_ENTRY* e = RawEntry(graph);
    // Inside an async job the entry is returned as is, so the job can fill in a graph that is
    // still loading.
    if (!e || asyncThread) return e;
    if (IsHandleASyncLoading(graph) == 1) {
        // Finish the job now (it runs at once on the reserved thread); a job
        // that already ran out, or a caller off the main thread, waits instead.
        if (IsMainThread()) FinishASyncLoadJobNow(e->Header.ASyncJobIndex);
        // If the job is still pending after the attempt to finish it, the code waits. A wait that
        // fails gives null.
        if (IsHandleASyncLoading(graph) == 1 && WaitHandleASyncLoad(graph) != 0) return nullptr;
        // The entry is fetched again because the handle may have been deleted, or its entry moved,
        // while the job ran.
        e = RawEntry(graph);
        if (!e) return nullptr;
    }
    // A job that failed has its handle deleted on the main thread next; it
    // is gone for every user already.
    return e->Header.ASyncLoadResult < 0 ? nullptr : e;
}

int IsGraphHandleValid(int graph) { return GetGraphEntry(graph) ? 1 : 0; }

int CreateGraphHandle(const GRAPH_SETUP_PARAM* setup, int asyncFlag) {
    // Only a positive user handle picks the slot; 0 and negative values take any free slot.
    const int user = setup && setup->UserHandle > 0 ? setup->UserHandle : -1;
    const int graph = CreateHandle(HANDLE_TYPE_GRAPH, asyncFlag, user);
    if (graph < 0) return -1;
    GRAPH_ENTRY* e = RawEntry(graph);
    if (!e) return -1;
    if (setup) {
        e->KeepAlways = setup->KeepAlways != 0;
        e->KeepUnlessTerminating = setup->KeepUnlessTerminating != 0;
    }
    return graph;
}

// ---- creation ----

int CreateEmptyGraph(int width, int height, int transFlag) {
    GRAPH_SETUP_PARAM setup;
    GetCurrentGraphSetupParam(&setup);
    // The graph is always made with palette off and palette bits 0, outside any async job.
    return CreateEmptyGraphWithParam(&setup, width, height, transFlag, 0, 0, IsASyncLoadEnabled(), 0);
}

int CreateDrawableGraph(int width, int height, int alphaFlag) {
    // A draw target with alpha needs a device, so on the software path the call fails before a
    // handle is made.
    if (alphaFlag && !GraphicsSystemState.DeviceInUse) return -1;
    GRAPH_SETUP_PARAM setup;
    GetCurrentGraphSetupParam(&setup);
    setup.DrawTarget = 1;
    setup.DrawTargetAlpha = alphaFlag != 0;
    return CreateEmptyGraphWithParam(&setup, width, height, 1, 0, 0, IsASyncLoadEnabled(), 0);
}

int CreateEmptyGraphWithParam(const GRAPH_SETUP_PARAM* setup, int width, int height, int transFlag,
                              int paletteFlag, int paletteBits, int asyncFlag, int asyncThread) {
    if (!setup) return -1;
    // The handle is made without a pending async step. The queued job adds its own step, which
    // CreateEmptyGraphJob removes with DecrementHandleASyncCount.
    const int graph = CreateGraphHandle(setup, 0);
    if (graph < 0) return -1;
    if (asyncFlag && !asyncThread) {
        // The packing order must match the read order in CreateEmptyGraphJob.
        const int ints[] = {width, height, transFlag, paletteFlag, paletteBits};
        const auto pack = [&](std::uint8_t* b, int* c) {
            int r = PutASyncParamInt(b, c, graph);
            r |= PutASyncParamData(b, c, setup, sizeof *setup);
            for (int v : ints) r |= PutASyncParamInt(b, c, v);
            return r;
        };
        if (QueueHandleASyncLoadJob(graph, pack, &CreateEmptyGraphJob) != 0) {
            // The job was never queued, so the handle is deleted right here on the caller's
            // thread.
            DeleteHandle(graph);
            return -1;
        }
        return graph;
    }
    if (SetupGraphSharedImage(setup, graph, width, height, transFlag, setup->AlphaChannel, paletteFlag, paletteBits, 0,
                              -1, asyncThread) < 0) {
        DeleteGraphHandleFromAnyThread(graph);
        return -1;
    }
    return graph;
}

int SetupGraphSharedImage(const GRAPH_SETUP_PARAM* setup, int graph, int width, int height, int /*transFlag*/,
                          int alphaFlag, int paletteFlag, int paletteBits, int blockKind, int mipCount,
                          int asyncThread) {
    GRAPH_ENTRY* e = RawEntry(graph);
    if (!e || !setup || width <= 0 || height <= 0) return -1;
    GRAPH_FORMAT_DESC desc;
    BuildGraphFormatDesc(&desc, setup, width, height, alphaFlag, paletteFlag, paletteBits, blockKind, mipCount);
    // Block kinds 1 to 7 count as compressed for tile planning. Any other value, 0 included, does
    // not.
    const int compressed = blockKind >= 1 && blockKind <= 7;

    GRAPH_TEXTURE_TILE tiles[kMaxTextureTiles];
    int tileCount = 0;
    // Tiles are planned before the old image is let go, so a planning failure leaves the graph's
    // current image in place.
    if (desc.Hardware) {
        if (setup->ExternalTexture) {
            // An external texture uses one tile the size of the whole graph. Its platform texture
            // pointer is set below, together with the other tiles.
            tiles[0] = {nullptr, 0, 0, width, height, width, height};
            tileCount = 1;
        } else {
            tileCount = PlanGraphTextureTiles(width, height, desc.DrawTarget, compressed, setup->MaxTextureSize, tiles,
                                              kMaxTextureTiles);
            if (tileCount < 0) return -1;
        }
    }

    DetachImage(e);
    // Layout on the hardware path: the image head, then the tile array, then one platform texture
    // per tile, each part aligned for any type. The software path allocates only the head.
    const std::size_t tilesAt = AlignUp(sizeof(GRAPH_SHARED_IMAGE), alignof(std::max_align_t));
    const std::size_t texturesAt =
        AlignUp(tilesAt + sizeof(GRAPH_TEXTURE_TILE) * static_cast<std::size_t>(tileCount), alignof(std::max_align_t));
    const std::size_t bytes =
        desc.Hardware ? texturesAt + sizeof(GRAPH_PLATFORM_TEXTURE) * static_cast<std::size_t>(tileCount)
                      : sizeof(GRAPH_SHARED_IMAGE);
    auto* block = static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(bytes));
    if (!block) {
        AddLogW(u"グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
        return -1;
    }
    auto* image = reinterpret_cast<GRAPH_SHARED_IMAGE*>(block);
    // The image starts with one reference, held by this graph. Movie -1 means no movie handle.
    image->RefCount = 1;
    image->Movie = -1;
    image->Format = desc;
    image->TransColor = setup->TransColor;
    image->Width = width;
    image->Height = height;
    image->ExternalTexture = setup->ExternalTexture;
    e->Image = image;
    // Inside an async job the keep flags are left alone; CreateGraphHandle already set them on the
    // caller's thread.
    if (!asyncThread) {
        e->KeepAlways = setup->KeepAlways != 0;
        e->KeepUnlessTerminating = setup->KeepUnlessTerminating != 0;
    }
    e->Width = width, e->Height = height;
    e->WidthF = static_cast<float>(width), e->HeightF = static_cast<float>(height);
    e->ImageX = e->ImageY = 0;
    e->ImageXF = e->ImageYF = 0.0f;

    if (!desc.Hardware) {
        // The picture is the back end's own; a blend graph's has one channel.
        if (!desc.BlendGraph)
            image->TextureFormatIndex = 51 + (desc.ColorBitDepth == 16 ? 0 : 2) + (desc.AlphaChannel ? 1 : 0);
        // The picture is made first, then the graph's view of it. If either step fails, the image
        // stays attached to the entry.
        if (CallGraphicsBackend(&GRAPHICS_BACKEND::CreateGraphImage, image) < 0) return -1;
        return CallGraphicsBackend(&GRAPHICS_BACKEND::CreateGraphView, e) < 0 ? -1 : 0;
    }

    image->TextureFormatIndex = GetTextureFormatIndex(&desc);
    image->MipCount = desc.MipCount;
    image->TileCount = tileCount;
    image->Tiles = reinterpret_cast<GRAPH_TEXTURE_TILE*>(block + tilesAt);
    image->PlatformTextures = reinterpret_cast<GRAPH_PLATFORM_TEXTURE*>(block + texturesAt);
    // Each tile is linked to its own platform texture inside the block.
    for (int i = 0; i < tileCount; ++i) {
        image->Tiles[i] = tiles[i];
        image->Tiles[i].PlatformTexture = &image->PlatformTextures[i];
    }
    if (desc.DrawTarget && setup->DrawTargetDepthBuffer) {
        image->OwnDepthBuffer = 1;
        // 24 bits gives kind 1, 32 bits gives kind 2, and any other depth gives 0.
        image->DepthBufferKind = setup->DepthBufferBits == 24 ? 1 : setup->DepthBufferBits == 32 ? 2 : 0;
    }
    if (CreateTexturesOnMainThread(image, asyncThread) < 0) return -1;
    // Draw tiles are built only after the textures exist. They use the integer fields of a
    // whole-image graph at position 0,0.
    return BuildGraphDrawTiles(graph, 0, asyncThread);
}

int BuildGraphDrawTiles(int graph, int floatFlag, int /*asyncThread*/) {
    GRAPH_ENTRY* e = RawEntry(graph);
    // Only hardware graphs have draw tiles; the software path shows through the back-end view
    // instead.
    if (!e || !e->Image || !e->Image->Format.Hardware) return -1;
    GRAPH_SHARED_IMAGE* image = e->Image;
    // The first pass only marks and counts the tiles, because the entry may have to grow, and
    // move, before any draw tile can be written.
    bool marked[kMaxTextureTiles] = {};
    int count = 0;
    // Only the first kMaxTextureTiles tiles are looked at, to match the size of the marked array.
    const int tiles = std::min(image->TileCount, kMaxTextureTiles);
    for (int i = 0; i < tiles; ++i) {
        const GRAPH_TEXTURE_TILE& t = image->Tiles[i];
        const bool hit = floatFlag ? OverlapsF(e->ImageXF, e->WidthF, t.X, t.UsedWidth) &&
                                         OverlapsF(e->ImageYF, e->HeightF, t.Y, t.UsedHeight)
                                   : Overlaps(e->ImageX, e->Width, t.X, t.UsedWidth) &&
                                         Overlaps(e->ImageY, e->Height, t.Y, t.UsedHeight);
        if (hit) marked[i] = true, ++count;
    }
    // A graph that overlaps no tile could not be drawn, so this is treated as a failure.
    if (count == 0) {
        AddLogW(u"テクスチャ描画情報の作成に失敗しました\n");
        return -1;
    }
    // A room of 0 means the entry still has only its built-in tiles.
    const int room = e->DrawTileRoom > 0 ? e->DrawTileRoom : kGraphEntryDrawTiles;
    if (count > room) {
        if (ResizeHandleEntry(graph, GraphEntrySizeFor(count)) < 0) {
            AddLogW(u"画像描画情報格納用メモリの確保に失敗しました\n");
            return -1;
        }
        // The image block is a separate allocation, so the image pointer taken earlier stays valid
        // after the resize.
        e = RawEntry(graph);  // the entry moved
        if (!e) return -1;
        e->DrawTileRoom = count;
    }
    GRAPH_DRAW_TILE* out = GetGraphDrawTiles(e);
    int n = 0;
    for (int i = 0; i < tiles; ++i) {
        if (!marked[i]) continue;
        GRAPH_TEXTURE_TILE* t = &image->Tiles[i];
        const AxisPart x = floatFlag ? FloatAxis(e->ImageXF, e->WidthF, t->X, t->UsedWidth)
                                     : IntegerAxis(e->ImageX, e->Width, t->X, t->UsedWidth);
        const AxisPart y = floatFlag ? FloatAxis(e->ImageYF, e->HeightF, t->Y, t->UsedHeight)
                                     : IntegerAxis(e->ImageY, e->Height, t->Y, t->UsedHeight);
        // The draw tiles are packed in tile order. Unmarked tiles leave no gaps.
        FillDrawTile(&out[n++], x, y, t, e->WidthF, e->HeightF);
    }
    e->DrawTileCount = n;
    return 0;
}

int CreateDerivedGraph(int x, int y, int width, int height, int sourceGraph) {
    return CreateDerivedGraphF(0, x, static_cast<float>(x), y, static_cast<float>(y), width, static_cast<float>(width),
                               height, static_cast<float>(height), sourceGraph, 0);
}

int CreateDerivedGraphF(int floatFlag, int x, float xf, int y, float yf, int width, float widthF, int height,
                        float heightF, int sourceGraph, int asyncThread) {
    GRAPH_SETUP_PARAM setup;
    GetCurrentGraphSetupParam(&setup);
    // The keep flags are cleared so CreateGraphHandle sets none; DeriveGraphInto copies the
    // source's flags afterwards.
    setup.KeepAlways = setup.KeepUnlessTerminating = 0;  // the source's flags are copied
    const int graph = CreateGraphHandle(&setup, 0);
    if (graph < 0) return -1;
    if (DeriveGraphInto(graph, floatFlag, x, xf, y, yf, width, widthF, height, heightF, sourceGraph, asyncThread) <
        0) {
        DeleteGraphHandleFromAnyThread(graph);
        return -1;
    }
    return graph;
}

int DeriveGraphInto(int graph, int floatFlag, int x, float xf, int y, float yf, int width, float widthF,
                    int height, float heightF, int sourceGraph, int asyncThread) {
    // A graph cannot be derived from itself; this also matters because the target must have no
    // image while the source must have one.
    if (graph == sourceGraph) return -1;
    const GRAPH_ENTRY* s = GetGraphEntry(sourceGraph, asyncThread);
    if (!s || !s->Image) return -1;
    // Both the integer and the float position must lie inside the source, on both axes.
    if (x < 0 || y < 0 || xf < 0.0f || yf < 0.0f) return -1;
    if (x >= s->Width || y >= s->Height || xf >= s->WidthF || yf >= s->HeightF) return -1;
    // An empty rectangle shows nothing: no view and no draw tile can hold it.
    if (width <= 0 || height <= 0 || widthF <= 0.0f || heightF <= 0.0f) return -1;
    GRAPH_ENTRY* d = RawEntry(graph);
    // A target that already has an image is refused, so its old image is never overwritten without
    // being released.
    if (!d || d->Image) return -1;
    // The size is clipped at the source's edges. Example: a source 100 wide with x = 80 and width
    // = 50 gives width 20.
    width = std::min(width, s->Width - x);
    height = std::min(height, s->Height - y);
    widthF = std::min(widthF, s->WidthF - xf);
    heightF = std::min(heightF, s->HeightF - yf);

    // The image and its restore source are shared by reference. The matching releases are in
    // DetachImage and DeleteGraphCallback.
    d->Image = s->Image;
    ++d->Image->RefCount;
    d->RestoreSource = s->RestoreSource;
    AddGraphRestoreSourceRef(d->RestoreSource);
    // Offsets add up along a chain of derived graphs. A graph derived at x = 10 from one at ImageX
    // = 30 gets ImageX = 40.
    d->SourceX = s->SourceX + x, d->SourceY = s->SourceY + y;
    d->SourceXF = s->SourceXF + xf, d->SourceYF = s->SourceYF + yf;
    d->ImageX = s->ImageX + x, d->ImageY = s->ImageY + y;
    d->ImageXF = s->ImageXF + xf, d->ImageYF = s->ImageYF + yf;
    d->Width = width, d->Height = height;
    d->WidthF = widthF, d->HeightF = heightF;
    d->KeepAlways = s->KeepAlways;
    d->KeepUnlessTerminating = s->KeepUnlessTerminating;

    // The hardware path builds draw tiles from the new position, in float or integer fields as
    // floatFlag chooses.
    if (d->Image->Format.Hardware) return BuildGraphDrawTiles(graph, floatFlag, asyncThread);
    // The view is made from the shared image itself into the zeroed view of
    // the new entry.
    return CallGraphicsBackend(&GRAPHICS_BACKEND::CreateGraphView, d) < 0 ? -1 : 0;
}

// ---- deletion ----

int DeleteGraphHandle(int graph) {
    if (!IsGraphHandleType(graph)) return -1;
    return DeleteHandle(graph);
}

int DeleteGraphHandleFromAnyThread(int graph) {
    // On the main thread, or on any thread other than a loading thread, the handle is deleted
    // directly.
    if (!OnLoadingThread()) return DeleteGraphHandle(graph);
    DeleteRequest r{};
    r.Request.Function = &RunDelete;
    r.Graph = graph;
    return RequestMainThreadCall(&r.Request);
}

int IsGraphKept(const GRAPH_ENTRY* e) {
    if (!e) return 0;
    if (e->KeepAlways) return 1;
    // Keep-unless-terminating protects the graph only while graphics are not shutting down.
    return e->KeepUnlessTerminating && !GraphicsSystemState.Terminating ? 1 : 0;
}

int DeleteAllGraphs() {
    // Graphs pass through the keep filter. Shadow maps are deleted with no filter, so none of them
    // survive.
    DeleteHandlesOfType(HANDLE_TYPE_GRAPH, &KeepFilter);
    DeleteHandlesOfType(HANDLE_TYPE_SHADOWMAP, nullptr);
    Graphics_Platform_ReleaseSysMemPools();
    return 0;
}

int DeleteLostFlagGraphs() {
    DeleteHandlesOfType(HANDLE_TYPE_GRAPH, &LostFilter);
    return 0;
}

// The draw-target slots and the depth buffer are released before the image, so neither is left
// pointing at a graph that has gone.
int DeleteGraphCallback(HANDLE_ENTRY_HEADER* entry) {
    auto* e = reinterpret_cast<GRAPH_ENTRY*>(entry);
    const int handle = entry->Handle;
    LeaveDrawTargets(handle);
    // The depth buffer changes only after graphics have started and once the window is active. If
    // the device cannot take a render target, the setting stays as it was.
    if (g_depthBufferGraph == handle && GraphicsSystemState.Started) {
        WaitWhileInactive();
        if (Graphics_Platform_CanUseAsRenderTarget(nullptr) >= 0) {
            g_depthBufferGraph = DX_SCREEN_BACK;
            Graphics_Platform_ApplyDepthBuffer();
        }
    }
    DetachImage(e);
    // The restore-source reference is released after the image is detached; the record itself is
    // freed only when it has no other graph left.
    ReleaseGraphRestoreSource(e->RestoreSource);
    e->RestoreSource = nullptr;
    // This is the 1 promised by SetGraphLostFlagPointer; it is written after the graph's image is
    // released.
    if (e->DeletedFlag) *e->DeletedFlag = 1;
    return 0;
}

void DumpGraphHandle(HANDLE_ENTRY_HEADER* entry) {
    const auto* e = reinterpret_cast<const GRAPH_ENTRY*>(entry);
    // "None" is logged when the graph has no restore source or the source has no file path.
    const char16_t* file = e->RestoreSource && e->RestoreSource->FilePath ? e->RestoreSource->FilePath : u"None";
    AddLogFormatW(u"Handle:0x%08x Size:%dx%d UsePos:%d,%d File:%S", static_cast<unsigned>(entry->Handle), e->Width,
                  e->Height, e->ImageX, e->ImageY, file);
}

// ---- queries and flags ----

int QueryGraphSize(int graph, int* width, int* height) {
    int w = 0, h = 0;
    // The screen ids have no entry, so they report the screen settings.
    if (graph == DX_SCREEN_BACK || graph == DX_SCREEN_FRONT) {
        w = ScreenSettings.Width;
        h = ScreenSettings.Height;
    } else {
        const GRAPH_ENTRY* e = GetGraphEntry(graph);
        if (!e) return -1;
        w = e->Width;
        h = e->Height;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

int QueryGraphTextureSize(int graph, int* width, int* height) {
    const GRAPH_ENTRY* e = GetGraphEntry(graph);
    if (!e || !e->Image) return -1;
    int w = e->Width, h = e->Height;
    // A hardware graph with tiles reports its first tile's texture size, which can be larger than
    // the graph. Any other graph reports its own size.
    if (e->Image->Format.Hardware && e->Image->TileCount > 0) {
        w = e->Image->Tiles[0].TextureWidth;
        h = e->Image->Tiles[0].TextureHeight;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

int GetGraphHandleCount() {
    HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_GRAPH);
    // The table's initialized flag is read with acquire before the lock is taken. A table that is
    // missing or not ready counts as 0 graphs.
    if (!t || !std::atomic_ref<int>(t->Initialized).load(std::memory_order_acquire)) return 0;
    ScopedTrackedLock lock(t->Lock);
    return t->Num;
}

int SetGraphLostFlagPointer(int graph, int* flag) {
    GRAPH_ENTRY* e = GetGraphEntry(graph);
    if (!e) return -1;
    e->DeletedFlag = flag;
    // The flag is cleared now so the caller can read it at any time; DeleteGraphCallback sets it
    // to 1.
    if (flag) *flag = 0;
    return 0;
}

int SetGraphLostDeleteFlag(int graph, int flag) {
    GRAPH_ENTRY* e = RawEntry(graph);
    if (!e) return -1;
    // RawEntry is used here, so the flag can be set while an async set-up is still pending.
    // LostFilter passes over such graphs in any case.
    e->DeleteOnDeviceLoss = flag != 0;
    return 0;
}

int IsGraphRenderTarget(int graph) {
    const GRAPH_ENTRY* e = GetGraphEntry(graph);
    return e && e->Image && e->Image->Format.Hardware && e->Image->Format.DrawTarget ? 1 : 0;
}

int CheckBlendGraphSize(GRAPH_ENTRY* graph) {
    // A null graph gives 0, as does a hardware graph.
    if (!graph || (graph->Image && graph->Image->Format.Hardware)) return 0;
    const GRAPH_ENTRY* blend = GetGraphEntry(GraphicsDrawState.BlendGraph);
    if (!blend) return -1;
    return blend->Width < graph->Width || blend->Height < graph->Height ? -1 : 0;
}

int GetMipLevelSize(int width, int height, int level, int* outWidth, int* outHeight) {
    // The loop stops early once both sizes are at most 1. Example: 5×3 at level 2 gives 2×1 and
    // then 1×0, which is clamped to 1×1.
    for (int i = 0; i < level && (width > 1 || height > 1); ++i) {
        width /= 2;
        height /= 2;
    }
    if (outWidth) *outWidth = std::max(width, 1);
    if (outHeight) *outHeight = std::max(height, 1);
    return 0;
}

int GetDepthBufferGraph() { return g_depthBufferGraph; }

int SetDepthBufferGraph(int graph) {
    // Only the stored id changes here; it is not checked and no platform call is made.
    g_depthBufferGraph = graph;
    return 0;
}

}  // namespace VuDav
