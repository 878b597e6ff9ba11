// The images of the message and choice windows from the system database's
// window-image type: the choice window's frame (a 3 x 3 skin) and its
// cursor bar (3 x 3 pieces per animation frame, frames stacked), and the
// nine-piece drawing both use. The library calls go through one table so
// tests can record them.
#pragma once
#include <cstdint>
#include <vector>

namespace runtime {

// The system database type that names the window images: data 0 the page
// cursor, 1 the choice frame, 2 the choice cursor.
inline constexpr std::int32_t kWindowImageType = 10;

// The image fields of the choice window.
struct Window_Skins {
    std::vector<std::int32_t> SkinGraphs;
    std::vector<std::int32_t> CursorGraphs;
    std::int32_t SkinPieceWidth = 0;
    std::int32_t CursorPieceWidth = 0;
    std::int32_t SkinPieceHeight = 0;
    std::int32_t CursorPieceHeight = 0;
    std::int32_t CursorFrames = 1;
    std::int32_t CursorGraph = -1;
    std::uint8_t SkinAvailable = 0;
    std::uint8_t CursorAvailable = 0;
};

// Library calls of the windows; tests put a recording table in their place
// (null restores the library's).
struct WindowDrawLibrary {
    int (*drawGraphStretched)(int x1, int y1, int x2, int y2, int graph, int trans);
    // The part (srcX, srcY, w, h) of `graph` at (x, y), unscaled.
    int (*drawGraphPart)(int x, int y, int srcX, int srcY, int w, int h, int graph);
    // The part stretched over (x1, y1)-(x2, y2).
    int (*drawGraphPartStretched)(int x1, int y1, int x2, int y2, int srcX, int srcY, int w, int h, int graph);
    int (*setBlendMode)(int mode, int param);
    int (*deleteGraph)(int graph);
    int (*queryGraphSize)(int graph, int* width, int* height);
};
void SetWindowDrawLibrary(const WindowDrawLibrary* library);
const WindowDrawLibrary& WindowLibrary();

// The frame count of a window image entry: its integer item 1, 1 below 1.
std::int32_t WindowImageFrames(std::int32_t data);

// Frees the old images, then loads the skin (data 1) and the cursor (data 2).
// A cursor image lower than 3 rows per frame is reported and cut into no
// pieces at all, so no frame count can make graphs beyond the image's rows.
void LoadWindowSkins(Window_Skins& skins);
// Deletes every graph; the vectors keep their entries until the next load.
void FreeWindowSkins(Window_Skins& skins);

// Draws pieces first..first+8 of `graphs` (top-left, top, top-right, left,
// centre, right, bottom-left, bottom, bottom-right) over the logical
// rectangle (x1, y1)-(x2, y2): corners keep their size, edges and centre
// stretch; every coordinate times `scale`. Missing pieces are not drawn.
void DrawNinePiece(const std::vector<std::int32_t>& graphs, std::size_t first, std::int32_t pieceWidth,
                   std::int32_t pieceHeight, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   std::int32_t scale);

}  // namespace runtime
