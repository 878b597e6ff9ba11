// Graph handles (handle type 1 "Graph"): the graph entry, the image one or
// more graphs share, the record an image was made from, and the creation,
// derivation, deletion and queries of graphs.
//
// Every graph works on one of two paths, fixed when its image is set up: on
// the hardware path (a device is in use) the pixels live in one or more
// textures the back end makes through CreateGraphTextures; on the software
// path in a MEMIMG. A graph shows a rectangle of its shared image: on the
// software path through its own MEMIMG view, on the hardware path through
// its draw tiles (one per texture tile it overlaps).
//
// Pointers into an entry: the entry moves when its draw tiles outgrow the
// four it is made with (ResizeHandleEntry), so an entry pointer is fetched
// again after anything that may build draw tiles (set-up, derivation).
#pragma once
#include <cstdint>

#include "vudav/base/handle.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/image/base_image.h"
#include "vudav/soft/memimg.h"

namespace VuDav {

// What a graph image was made from, kept to rebuild it after a device loss:
// one block (this head, then the copied data it points to), shared by
// reference count between a graph and the graphs derived from it. Only one
// of the three sources (file, memory image, base images) is set. The maker
// allocates it as one tracked block with RefCount 1.
struct GRAPH_RESTORE_SOURCE {
    int Reserved;  // 0
    const char16_t* FilePath;
    BASEIMAGE* BaseImage;
    BASEIMAGE* AlphaBaseImage;  // may be null
    const void* MemoryImage;
    int MemoryImageSize;
    const void* AlphaMemoryImage;
    int AlphaMemoryImageSize;
    int Mirror;               // 1: mirrored left to right on loading
    int BaseImageLoadOption;  // the premultiplied-alpha load option used
    int ColorKeyOff;
    int RefCount;
};
// Counts one more graph on the record (null: nothing).
void AddGraphRestoreSourceRef(GRAPH_RESTORE_SOURCE* source);
// Counts one graph less; frees the block at 0 (null: nothing).
void ReleaseGraphRestoreSource(GRAPH_RESTORE_SOURCE* source);

// The entry size that holds `drawTiles` draw tiles (at least four).
int GraphEntrySizeFor(int drawTiles);

// ---- entries ----
// The entry of a valid graph handle, or null. Outside an async job (asyncThread
// 0) a graph still being set up asynchronously is finished first; null when
// that fails, the set-up failed (ASyncLoadResult -1) or the graph went away
// meanwhile.
GRAPH_ENTRY* GetGraphEntry(int graph, int asyncThread = 0);
// 1 or 0 (waits for an async set-up like GetGraphEntry).
int IsGraphHandleValid(int graph);
// A new graph handle: the setup's user handle when above 0 (the slot it
// names), else any free slot, with the setup's keep flags (null setup: no
// user handle, no keep flags). The rest of the entry is zero. With
// asyncFlag the handle starts with one pending async step. -1 when the
// table is full. The keep flags are set here, on the caller's thread, so
// that DeleteAllGraphs never reads a flag an async job is writing.
int CreateGraphHandle(const GRAPH_SETUP_PARAM* setup, int asyncFlag);

// ---- creation ----
// Empty graph with the current create-graph settings (async when async
// loading is on). The transparency flag has no effect on the graph.
int CreateEmptyGraph(int width, int height, int transFlag);
// A graph that can be a draw target; -1 at once when alphaFlag is set on
// the software path.
int CreateDrawableGraph(int width, int height, int alphaFlag);
// New handle (the setup's user handle when above 0) whose image is set up
// by SetupGraphSharedImage with alpha = the setup's alpha flag. With
// asyncFlag (and asyncThread 0) the set-up runs as an async job and the
// handle is returned at once; every use of it then waits for the job.
int CreateEmptyGraphWithParam(const GRAPH_SETUP_PARAM* setup, int width, int height, int transFlag,
                              int paletteFlag, int paletteBits, int asyncFlag, int asyncThread);
// Decides the image's format, plans its textures, makes the shared image
// with its textures (hardware) or MEMIMG (software) and builds the graph's
// view. mipCount -1 takes the setup's. An image the graph already had is
// let go first. Inside an async job (asyncThread 1) device calls are sent
// to the main thread and the keep flags are left as the handle was made
// with. 0 or -1; on failure the partly made image stays attached and
// deleting the handle frees it.
int SetupGraphSharedImage(const GRAPH_SETUP_PARAM* setup, int graph, int width, int height, int transFlag,
                          int alphaFlag, int paletteFlag, int paletteBits, int blockKind, int mipCount,
                          int asyncThread);
// Builds the draw tiles of a hardware graph from its image position and
// size (floatFlag: from the float fields). 0, or -1 with a log line.
int BuildGraphDrawTiles(int graph, int floatFlag, int asyncThread);

// A graph showing (x, y, width, height) of the source's image; the size is
// cut at the source's right and bottom edges; a position outside the
// source fails.
int CreateDerivedGraph(int x, int y, int width, int height, int sourceGraph);
// The same with float positions (floatFlag: the draw tiles use them).
int CreateDerivedGraphF(int floatFlag, int x, float xf, int y, float yf, int width, float widthF, int height,
                        float heightF, int sourceGraph, int asyncThread);
// Derives into an existing graph handle that has no image yet (divided
// graphs make their cells' handles first). 0 or -1; the handle is not
// deleted on failure.
int DeriveGraphInto(int graph, int floatFlag, int x, float xf, int y, float yf, int width, float widthF,
                    int height, float heightF, int sourceGraph, int asyncThread);

// ---- deletion ----
int DeleteGraphHandle(int graph);
// Deletes the handle; from a loading thread the deletion (which may touch
// the device and the draw state) is sent to the main thread. As DeleteHandle.
int DeleteGraphHandleFromAnyThread(int graph);
// Deletes every graph the keep rule lets go, then every shadow map, then
// releases the back end's system-memory pools. 0.
int DeleteAllGraphs();
// The keep rule: 1 when the graph stays (keep always; keep unless
// terminating while graphics are not terminating).
int IsGraphKept(const GRAPH_ENTRY* entry);
// Deletes every graph marked to go on device loss that has an image. 0.
int DeleteLostFlagGraphs();
// The handle manager's delete and dump callbacks of type 1.
int DeleteGraphCallback(HANDLE_ENTRY_HEADER* entry);
// "Handle:0x%08x Size:%dx%d UsePos:%d,%d File:%s"
void DumpGraphHandle(HANDLE_ENTRY_HEADER* entry);

// ---- queries and flags ----
// Screen ids -2 and -4 give the screen size, a shadow map its size, a
// graph its size; either out pointer may be null. 0 or -1.
int QueryGraphSize(int graph, int* width, int* height);
// Hardware: the first tile's texture size; software: the graph size.
int QueryGraphTextureSize(int graph, int* width, int* height);
int GetGraphHandleCount();
// Stores the pointer (0 is written there now, 1 when the graph is deleted).
int SetGraphLostFlagPointer(int graph, int* flag);
// Delete (not rebuild) the graph on device loss. No async wait.
int SetGraphLostDeleteFlag(int graph, int flag);
// 1 when the graph's image is a hardware draw target (0 for a bad handle).
int IsGraphRenderTarget(int graph);
// Software path: -1 when the current blend graph is no valid graph or is
// narrower or lower than the graph; otherwise (and on hardware) 0.
int CheckBlendGraphSize(GRAPH_ENTRY* graph);
// Halves both sizes `level` times, each at least 1. 0.
int GetMipLevelSize(int width, int height, int level, int* outWidth, int* outHeight);

// The graph the depth buffer belongs to (-2: the default depth buffer).
int GetDepthBufferGraph();
int SetDepthBufferGraph(int graph);

}  // namespace VuDav
