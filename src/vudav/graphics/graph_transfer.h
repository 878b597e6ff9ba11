// Pixels into and out of graphs: a rectangle of a base image (with an
// optional alpha base image) or of a GDI DIB section into a graph, one
// colour over a graph, a rectangle of a graph or of the draw target into
// another graph, and a rectangle of the draw target (or of a graph) read
// out as a base image. The software path writes the graphs' MEMIMGs; the
// hardware path goes through the platform dispatch.
//
// Rectangles are x1, y1, x2, y2 with the right and bottom edges excluded.
// All rectangle arithmetic is done in 64 bits, so no position or size near
// the ends of the int range wraps into a valid-looking one.
#pragma once
#include <cstdint>

#include "host/gdi/dib_types.h"
#include "host/win_types.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// The core transfer: srcRect of the base image to (destX, destY) of the
// graph (with wholeImageFlag: of the graph's whole shared image). An empty
// rectangle returns 0 and changes nothing; -1 before graphics start, for a
// bad handle, a cube-map mismatch, a rectangle that misses the graph, or a
// decode that runs out of memory (logged).
int TransferBaseImageToGraph(const host::RECT* srcRect, int destX, int destY, int graph, const BASEIMAGE* base,
                             const BASEIMAGE* alphaBase, int blendFlag, int useColorKey, int wholeImageFlag,
                             int asyncThread = 0);
// Records (x1 - x, y1 - y) as the graph's source position, then transfers
// the rectangle to (x, y).
int BltBaseImageToGraphRect(const BASEIMAGE* base, const BASEIMAGE* alphaBase, const host::RECT* srcRect, int x,
                            int y, int graph, int useColorKey, int asyncThread = 0);
// Records (x, y) as the graph's source position and fills the graph from
// that point of the image.
int TransferBaseImageToGraphAt(const BASEIMAGE* base, const BASEIMAGE* alphaBase, int x, int y, int graph,
                               int useColorKey, int asyncThread = 0);
// With dibFlag the two bitmaps (GDI DIB sections; the alpha one may be
// null) are described with `format` and transferred, otherwise the base
// images; at (x, y) of the image into the graph, with the colour-key
// setting. On success the graph keeps copies of the pictures as its
// restore source.
int TransferDIBOrBaseImageToGraph(const COLOR_FORMAT* format, host::HBITMAP bitmap, host::HBITMAP alphaBitmap,
                                  int dibFlag, const BASEIMAGE* base, const BASEIMAGE* alphaBase, int x, int y,
                                  int graph);
// The same sources, srcRect to (x, y) of the graph; the restore source is
// left alone.
int TransferDIBRectToGraph(const COLOR_FORMAT* format, host::HBITMAP bitmap, host::HBITMAP alphaBitmap, int dibFlag,
                           const BASEIMAGE* base, const BASEIMAGE* alphaBase, const host::RECT* srcRect, int x, int y,
                           int graph);
// Refills divided graphs from a picture: cell i takes its source position
// from its column and row (columns counted from the right with the mirror
// flag). Cells sharing one image are filled by one transfer. 0 or -1.
int ReloadDividedGraphs(const BASEIMAGE* base, const BASEIMAGE* alphaBase, int count, int columns, int rows,
                        int floatFlag, int cellWidth, float cellWidthF, int cellHeight, float cellHeightF, int stepX,
                        float stepXF, int stepY, float stepYF, const int* handles, int mirrorFlag, int useColorKey,
                        int asyncThread = 0);
// One colour over the graph (only its own rectangle of a shared image);
// parts are clamped to 0-255. The software path ignores alpha.
int FillGraph(int graph, int red, int green, int blue, int alpha, int asyncThread = 0);
// Copies (x1, y1, x2, y2) of the source (a graph, or the current draw
// target when `source` is no valid graph) to (destX, destY) of the
// destination graph. -1 for a rectangle that is empty, negative or larger
// than either side.
int CopyGraphRect(int source, int surface, int mipLevel, int x1, int y1, int x2, int y2, int destX, int destY,
                  int destGraph);
// The graph must be exactly the rectangle's size.
int CopyScreenRectToGraph(int x1, int y1, int x2, int y2, int graph);
// Describes the rectangle of the graph (-1: the current draw target; -2:
// the back screen) as a base image to read: on the software path the
// pixels in place, no copy; on the hardware path a mapped copy. Valid until
// the read-back ends with FlushPendingPlatformState (screen_flip.h).
// Surface and mip level -1 mean 0. option2 is a texture tile's number: a
// hardware graph's rectangle is then in that tile's texture. 0 or -1.
int ReadScreenRectToBaseImage(const host::RECT* rect, BASEIMAGE* out, int graph, int surface, int mipLevel,
                              int option1, int option2);

}  // namespace VuDav
