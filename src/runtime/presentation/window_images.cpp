/*
 * Loads the choice window's frame and cursor images named by the system database's window-image
 * entries, and draws nine-piece frames from them, with every library call going through the
 * replaceable table in g_library. LoadWindowSkins calls FreeWindowSkins first, then cuts the skin
 * into 3 x 3 pieces and the cursor into 3 columns by 3 rows per frame, storing graphs, piece sizes
 * and availability flags in Window_Skins. DrawNinePiece then draws from either piece vector,
 * starting at a chosen offset.
 */
#include "runtime/presentation/window_images.h"

#include <algorithm>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/graphic_requests.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/database.h"
#include "runtime/data/database_access.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_handle.h"

namespace runtime {
namespace {

// The default table: each entry forwards to its VuDav call, adding the arguments the table's
// signatures leave out (the trailing 1, 0, 0 of the part draw, the 1 of the stretched part) and
// turning the stretched part's corners into floats.
const WindowDrawLibrary kLibrary = {
    [](int x1, int y1, int x2, int y2, int graph, int trans) {
        return VuDav::DrawGraphStretched(x1, y1, x2, y2, graph, trans);
    },
    [](int x, int y, int srcX, int srcY, int w, int h, int graph) {
        return VuDav::DrawGraphPart(x, y, srcX, srcY, w, h, graph, 1, 0, 0);
    },
    [](int x1, int y1, int x2, int y2, int srcX, int srcY, int w, int h, int graph) {
        return VuDav::DrawGraphPartStretchedF(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                              static_cast<float>(y2), srcX, srcY, w, h, graph, 1);
    },
    [](int mode, int param) { return VuDav::SetBlendMode(mode, param); },
    [](int graph) { return VuDav::DeleteGraphHandle(graph); },
    [](int graph, int* width, int* height) { return VuDav::QueryGraphSize(graph, width, height); },
};
// Every draw, size query and delete in this file reads this pointer, so a table set by
// SetWindowDrawLibrary also receives the loads' deletions.
const WindowDrawLibrary* g_library = &kLibrary;

// Raised only when the cursor's piece height comes out 0; loading still completes and the cursor
// stays marked available.
void ReportLowCursor() {
    ShowErrorWindow(false, TranslateUIText(u"システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
                    TranslateUIText(u"選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
                    TranslateUIText(u"「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
}

}  // namespace

void SetWindowDrawLibrary(const WindowDrawLibrary* library) { g_library = library != nullptr ? library : &kLibrary; }
const WindowDrawLibrary& WindowLibrary() { return *g_library; }

std::int32_t WindowImageFrames(std::int32_t data) {
    // Item 1 of the entry; for example 0 or -3 gives 1 and 4 gives 4.
    const std::int32_t frames = GetDBInt(SystemDB, kWindowImageType, data, 1);
    return frames < 1 ? 1 : frames;
}

void LoadWindowSkins(Window_Skins& skins) {
    FreeWindowSkins(skins);
    const std::string skinName = GetDBString(SystemDB, kWindowImageType, 1, 0);
    const std::string cursorName = GetDBString(SystemDB, kWindowImageType, 2, 0);
    skins.CursorFrames = WindowImageFrames(2);
    int width = 0, height = 0;
    // A failed request (-1) marks the skin unavailable with zero piece sizes; otherwise the size
    // is read from the first graph the request filled in, and an empty vector leaves both sizes 0.
    if (LoadDivGraphicRequest(3, 3, &skins.SkinGraphs, false, skinName) == -1) {
        skins.SkinAvailable = 0;
        skins.SkinPieceWidth = skins.SkinPieceHeight = 0;
    } else {
        skins.SkinAvailable = 1;
        width = height = 0;
        if (!skins.SkinGraphs.empty()) g_library->queryGraphSize(skins.SkinGraphs[0], &width, &height);
        skins.SkinPieceWidth = width / 3;
        skins.SkinPieceHeight = height / 3;
    }
    // The image's height is read before it is cut: a frame count the image
    // cannot hold would otherwise make a graph per (empty) piece.
    skins.CursorGraphs.clear();
    // Computed in 64 bits so three times a huge frame count cannot overflow; for example 4 frames
    // gives 12 rows.
    const std::int64_t rows = 3 * static_cast<std::int64_t>(skins.CursorFrames);
    // Loaded whole and uncut (no vector) only to measure its height before deciding how to cut.
    const std::int32_t whole = LoadDivGraphicRequest(1, 1, nullptr, false, cursorName);
    width = height = 0;
    if (whole != -1) g_library->queryGraphSize(whole, &width, &height);
    // For example, height 96 with 12 rows gives 8 per row, so the whole graph is deleted and the
    // image is reloaded as 3 x 12 pieces; height 24 with 30 rows gives 0, so the uncut graph is
    // kept and CursorGraphs stays empty.
    if (whole != -1 && height / rows >= 1) {
        g_library->deleteGraph(whole);
        skins.CursorGraph =
            LoadDivGraphicRequest(3, static_cast<std::int32_t>(rows), &skins.CursorGraphs, false, cursorName);
    } else {
        skins.CursorGraph = whole;
    }
    // -1 here means either the uncut load or the cutting request failed.
    if (skins.CursorGraph == -1) {
        skins.CursorAvailable = 0;
        skins.CursorPieceWidth = skins.CursorPieceHeight = 0;
        return;
    }
    skins.CursorAvailable = 1;
    // Width comes from the uncut image; for example 96 / 12 rows gives a piece height of 8, while
    // a kept uncut image gives 0.
    skins.CursorPieceWidth = width / 3;
    skins.CursorPieceHeight = static_cast<std::int32_t>(height / rows);
    if (skins.CursorPieceHeight == 0) ReportLowCursor();
}

void FreeWindowSkins(Window_Skins& skins) {
    // CursorGraph is deleted only while the cursor is marked available; the flag is cleared so a
    // second call does not delete it again.
    if (skins.CursorAvailable != 0) {
        g_library->deleteGraph(skins.CursorGraph);
        skins.CursorAvailable = 0;
    }
    // The vectors are not emptied, so calling this twice deletes the same piece handles twice
    // unless a load refills them in between.
    for (std::int32_t graph : skins.SkinGraphs) g_library->deleteGraph(graph);
    for (std::int32_t graph : skins.CursorGraphs) g_library->deleteGraph(graph);
}

void DrawNinePiece(const std::vector<std::int32_t>& graphs, std::size_t first, std::int32_t pw, std::int32_t ph,
                   std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t scale) {
    struct Piece {
        int index;
        std::int32_t ax, ay, bx, by;
    };
    // Each entry pairs a row-major grid index (0 top-left ... 8 bottom-right) with its logical
    // rectangle; corners are drawn first, then the stretched edges and the centre. For example,
    // pieces of 8, rectangle (0,0)-(100,50) and scale 2 give the top edge (8,0)-(92,8), drawn at
    // (16,0)-(184,16).
    const Piece order[9] = {
        {0, x1, y1, x1 + pw, y1 + ph},           {2, x2 - pw, y1, x2, y1 + ph},
        {1, x1 + pw, y1, x2 - pw, y1 + ph},      {3, x1, y1 + ph, x1 + pw, y2 - ph},
        {5, x2 - pw, y1 + ph, x2, y2 - ph},      {4, x1 + pw, y1 + ph, x2 - pw, y2 - ph},
        {6, x1, y2 - ph, x1 + pw, y2},           {8, x2 - pw, y2 - ph, x2, y2},
        {7, x1 + pw, y2 - ph, x2 - pw, y2},
    };
    for (const Piece& p : order) {
        // An index past the vector's end is skipped, so a short vector draws only the pieces it
        // has.
        const std::size_t at = first + static_cast<std::size_t>(p.index);
        if (at >= graphs.size()) continue;
        g_library->drawGraphStretched(p.ax * scale, p.ay * scale, p.bx * scale, p.by * scale, graphs[at], 1);
    }
}

}  // namespace runtime
