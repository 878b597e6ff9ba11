// The steps of graph creation that work on pictures and numbers alone: the
// colour key made into alpha, the top-left key, the plan of divided cells
// and their source positions, the packing of a load request into an async
// job, restore-source copies of base images, and the pictures of the
// built-in graphs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/win_types.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// An A8R8G8B8 copy of the image (block-compressed data decoded, the
// source left alone) in which pixels of the key colour get alpha 0 and the
// others keep their alpha, or 255 when the image has none; then every
// transparent pixel next to an opaque one (looked for left, above, right,
// below, in that order, in the keyed picture) takes that pixel's colour,
// keeping alpha 0, so filtered drawing does not bleed the key colour in.
// 0, or -1 (nothing to release) when memory runs out.
int MakeColorKeyAlphaImage(const BASEIMAGE* source, std::uint32_t transColor, BASEIMAGE* out);

// The top-left pixel's colour as 0x00RRGGBB; -1 for an empty image.
int GetTopLeftKeyColor(const BASEIMAGE* image, std::uint32_t* color);

// Where each cell of a divided picture lies.
struct DIVIDED_CELL {
    int X, Y;
    float XF, YF;
};

// The cell plan of CreateDivGraphFromGraphImage: `count` cells row by row
// (columns right to left with the mirror flag), steps of 0 taking the cell
// size. -1 when the count exceeds columns x rows; -2 when the division
// check is on and a cell passes the picture's right or bottom edge.
// Arithmetic in 64 bits: huge steps are refused, never wrapped.
int PlanDividedCells(int count, int columns, int rows, int stepX, float stepXF, int stepY, float stepYF,
                     int cellWidth, float cellWidthF, int cellHeight, float cellHeightF, int mirrorFlag,
                     int imageWidth, int imageHeight, int checkFlag, DIVIDED_CELL* cells);

// The source position of cell `index` of a refill: column index mod
// columns (counted from the right with the mirror flag), row index div
// columns, times the steps.
DIVIDED_CELL DividedCellSourcePosition(int index, int columns, int mirrorFlag, int stepX, float stepXF, int stepY,
                                       float stepYF);

// Rounds each coordinate of a transfer rectangle up to a multiple of 4 (the
// rectangles of block-compressed data), in 64 bits: a coordinate that would
// pass the 32-bit range is refused with -1.
int RoundRectUpTo4(host::RECT* rect);

// Packs the load into an async job's block (null: measures): the request,
// the full path, the base image record, the alpha base image record. -1
// when an item is too long for the job (the load must be refused: a path
// is never cut).
int PackGraphLoadRequest(void* block, int* cursor, const GRAPH_LOAD_REQUEST* request, const char16_t* fullPath);
// Unpacks what PackGraphLoadRequest wrote: the request with its path
// pointing into the block and its base images pointing at the caller's
// records. 0.
int UnpackGraphLoadRequest(const void* block, int* cursor, GRAPH_LOAD_REQUEST* request, BASEIMAGE* base,
                           BASEIMAGE* alphaBase);

// Bytes a base image's pixels take in a restore-source copy: the storage
// size (every mip, every face, blocks rounded up), -1 when it cannot be
// known. Copies sized by the data size alone would cut block-compressed
// pictures short.
std::int64_t RestoreCopyBytes(const BASEIMAGE* image);
// Copies the record into `record` and the pixels into `pixels`, which holds
// RestoreCopyBytes(image) bytes; the copy's Pixels points there.
void CopyBaseImageInto(const BASEIMAGE* image, BASEIMAGE* record, void* pixels);

// What a graph's restore source is made from: one of the path, the memory
// images or the base images; or, with ShareFrom above 0, the source of that
// graph, shared.
struct GRAPH_RESTORE_SOURCE_ARGS {
    const char16_t* Path;
    const void* MemImage;
    std::size_t MemSize;
    const void* AlphaMemImage;
    std::size_t AlphaMemSize;
    const BASEIMAGE* Base;
    const BASEIMAGE* AlphaBase;
    int Mirror;
    int LoadOption;
    int ColorKeyOff;
    int ShareFrom;
};
// Drops the graph's restore source, then (unless noRestoreData) gives it a
// new one: shared, or one block holding copies of the path, the memory
// images or the base images with their pixels. 0, or -1 with a log line
// when memory runs out.
int SetGraphRestoreSource(int noRestoreData, int graph, const GRAPH_RESTORE_SOURCE_ARGS& args, int asyncThread = 0);

// The core of every creation from a picture: the colour-key steps, then a
// new image set up for the picture (or, re-creating, a size check) and the
// transfer. 0 or -1.
int CreateGraphFromBaseImageCore(const LOAD_GRAPH_PARAM* param, int reCreate, int graph, const BASEIMAGE* base,
                                 const BASEIMAGE* alphaBase, int transFlag, int asyncThread);
// Sets up the graph's image for a picture: cube map, palette choice,
// channel formats, alpha. 0 or -1.
int SetupGraphFromBaseImage(const GRAPH_SETUP_PARAM* setup, int graph, const BASEIMAGE* base,
                            const BASEIMAGE* alphaBase, int transFlag, int asyncThread);
// Cuts a picture into cells (or refills them, re-creating). 0 or -1.
int CreateDivGraphFromGraphImage(const LOAD_GRAPH_PARAM* param, int reCreate, int sourceGraph, const BASEIMAGE* base,
                                 const BASEIMAGE* alphaBase, int count, int columns, int rows, int floatFlag,
                                 int cellWidth, float cellWidthF, int cellHeight, float cellHeightF, int stepX,
                                 float stepXF, int stepY, float stepYF, int* handles, int transFlag, int mirrorFlag,
                                 int asyncThread);
// One load as a request (asyncFlag: queued as a job, the handle returned
// at once). The new handle, 0 for re-creation, -1 on failure.
int LoadGraphWithRequest(GRAPH_LOAD_REQUEST* request, int asyncFlag, int asyncThread);
int LoadGraphNow(GRAPH_LOAD_REQUEST* request, int asyncThread);
int LoadDividedGraphsWithRequest(GRAPH_LOAD_REQUEST* request, int asyncFlag, int asyncThread);
int LoadDividedGraphsNow(GRAPH_LOAD_REQUEST* request, int asyncThread);

// The built-in graphs' pictures (the caller releases them).
int MakeWhiteGraphImage(BASEIMAGE* image);          // 8 x 8 A8R8G8B8, every byte 255
int MakeRandomVectorGraphImage(BASEIMAGE* image);   // 4 x 4, four float channels
extern const float kRandomVectorTable[16];

}  // namespace VuDav
