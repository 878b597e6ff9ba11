// Graphs made from pictures: image files, image files held in memory, base
// images (with an optional alpha base image), and sets of equal cells cut
// from one picture. Also the library-wide create-graph settings every new
// graph starts from, the records that carry one load (LOAD_GRAPH_PARAM,
// GRAPH_LOAD_REQUEST), re-creation of a graph in place, and asynchronous
// loading.
//
// Asynchronous loads (SetUseASyncLoadFlag(1)): a creator queues the load as
// a job on the loading threads and returns the handle at once; every later
// use of the handle finishes the job first. The request and the path are
// copied into the job, but memory images and pixel blocks are not: a
// caller's memory image must stay valid until the job has ended (until the
// first use of the handle, or GetASyncLoadJobCount() reaches 0). A load that
// fails inside its job deletes its handle.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/gdi/dib_types.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/image/base_image.h"
#include "vudav/image/image_loader.h"

namespace VuDav {

// ---- load records ----------------------------------------------------------

// The movie options a load hands to the movie layer.
struct MOVIE_LOAD_SETTINGS {
    int RightHalfAlpha;  // frames carry their alpha in the right half
    int Alpha;
    int RgbConversion;
};

struct LOAD_GRAPH_PARAM {
    LOAD_BASEIMAGE_PARAM BaseImage;
    MOVIE_LOAD_SETTINGS Movie;
    GRAPH_SETUP_PARAM Setup;
    int ColorKeyOff;
    int ColorKeyToAlpha;
    int TopLeftKey;
    int NoRestoreData;
};

// From the current settings. 0.
int InitLoadGraphParam(LOAD_GRAPH_PARAM* param);

// One load: the parameters, the source and where the result goes.
struct GRAPH_LOAD_REQUEST {
    LOAD_GRAPH_PARAM Param;
    int ReCreate;
    int Graph;        // -1 until made
    int SourceGraph;  // the whole picture of a divided load
    const char16_t* Path;
    const void* MemImage;
    std::size_t MemSize;
    const void* AlphaMemImage;
    std::size_t AlphaMemSize;
    const host::BITMAPINFO* DibInfo;
    const void* DibPixels;
    const host::BITMAPINFO* AlphaDibInfo;
    const void* AlphaDibPixels;
    const BASEIMAGE* Base;
    const BASEIMAGE* AlphaBase;
    int CellCount;
    int Columns;
    int Rows;
    int FloatFlag;
    int CellWidth;
    float CellWidthF;
    int CellHeight;
    float CellHeightF;
    int StepX;  // 0: the cell width
    float StepXF;
    int StepY;  // 0: the cell height
    float StepYF;
    int* Handles;
    int TransFlag;  // reaches the image set-up, changes nothing
    int MirrorFlag;
    int MovieOption;
};

// ---- creators (the new handle or -1; re-create and divided forms 0 or -1) --

// Paths in the current char code unless the name ends in W.
// LoadGraphFromFile hands the inverse of its flag on, as callers expect.
int LoadGraphFromFile(const char* path, int transFlag);
int LoadGraphFromFileEx(const char* path, int transFlag, int mirrorFlag, int movieOption);
int LoadGraphFromFileW(const char16_t* path, int transFlag, int mirrorFlag, int movieOption);
// A single-channel picture for blend drawing.
int LoadBlendGraphImage(const char* path);
// The memory image (and the alpha one) must stay valid until an
// asynchronous load has ended.
int CreateGraphFromMemoryImage(const void* image, std::size_t size, const void* alphaImage,
                               std::size_t alphaSize, int transFlag, int mirrorFlag);
int CreateGraphFromMemoryImageWithParam(const LOAD_GRAPH_PARAM* param, int reCreate, int graph,
                                        const void* image, std::size_t size, const void* alphaImage,
                                        std::size_t alphaSize, int transFlag, int mirrorFlag, int asyncFlag);
int ReloadGraphFromMem(const void* image, std::size_t size, int graph, const void* alphaImage,
                       std::size_t alphaSize, int transFlag, int mirrorFlag);
int ReloadGraphFromFile(const char* path, int graph, int mirrorFlag);
int ReloadGraphFromFileW(const char16_t* path, int graph, int mirrorFlag);
// Direct creation with the current settings, no request and never queued.
int CreateGraphFromBaseImage(const BASEIMAGE* base, const BASEIMAGE* alphaBase, int transFlag, int asyncThread);
// The base images' records are copied into an asynchronous job, their
// pixels are not: they must stay valid until the job has ended.
int CreateGraphFromBaseImageWithParam(const LOAD_GRAPH_PARAM* param, int reCreate, int graph,
                                      const BASEIMAGE* base, const BASEIMAGE* alphaBase, int transFlag,
                                      int mirrorFlag, int asyncFlag, int asyncThread);
int CreateGraphFromBaseImagePair(const BASEIMAGE* base, const BASEIMAGE* alphaBase, int transFlag,
                                 int mirrorFlag);
int CreateGraphFromBaseImageSimple(const BASEIMAGE* base);
// Cells of one picture, row by row; `handles` receives count handles (-1
// each on failure). 0 or -1.
int CreateDividedGraphsFromMem(const void* image, std::size_t size, int count, int columns, int rows,
                               int cellWidth, int cellHeight, int* handles, int transFlag, int mirrorFlag,
                               const void* alphaImage, std::size_t alphaSize);

// ---- built-in graphs ----------------------------------------------------

// An 8 x 8 all-white graph with alpha, made on first use and made again
// after it was deleted; -1 when it cannot be made.
int GetWhiteTextureGraph();
// A 4 x 4 graph of four float channels holding the fixed random vectors.
int GetSSAORandomTextureGraph();

// ---- movies ---------------------------------------------------------------

// What the movie layer registers so graphs can show movies; until it
// does, every movie open is refused.
struct GRAPH_MOVIE_HOOKS {
    // A Movie handle for the file or memory image with the frame size, or -1.
    int (*OpenMovieHandle)(int graph, const MOVIE_LOAD_SETTINGS* settings, const char16_t* path,
                           const void* memImage, std::size_t memSize, int* width, int* height, int movieOption,
                           int reserved, int asyncThread);
    // The library-wide movie options for a load.
    int (*FillMovieLoadSettings)(MOVIE_LOAD_SETTINGS* settings);
};
// Copies the hooks (null: none).
void SetGraphMovieHooks(const GRAPH_MOVIE_HOOKS* hooks);

}  // namespace VuDav
