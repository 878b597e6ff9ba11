// The glyph cache's set-up: emptying the cache, and (re)making the texture
// graph a texture cache is drawn through.
#include <cstring>

#include "vudav/font/font_internal.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/graphics_system.h"

namespace VuDav {

// Empties the cache and lays its slots out column by column: slot s goes to column s / perColumn
// and row s % perColumn, so with 4 cells a column slot 9 sits in column 2, row 1. The record after
// the last slot gets Slot -1 as its end mark.
int ResetGlyphCache(FONT_HANDLE_DATA* f) {
    FONT_GLYPH_CACHE& c = f->Cache;
    std::memset(c.CodeIndex, 0, sizeof c.CodeIndex);
    std::memset(c.Records, 0, sizeof c.Records);
    std::memset(c.LargeCodes, 0, sizeof c.LargeCodes);
    c.LargeCodeCount = 0;
    c.NextSlot = 0;
    // A count of 0 or less is taken as 1, so the division and remainder below always have a
    // divisor.
    const int perColumn = f->CellsPerColumn > 0 ? f->CellsPerColumn : 1;
    for (int s = 0; s < c.Capacity && s < FONT_CACHE_CELL_MAX; ++s) {
        c.Records[s].Slot = s;
        c.Records[s].CellColumn = s / perColumn;
        c.Records[s].CellRow = s % perColumn;
    }
    c.Records[c.Capacity < FONT_CACHE_CELL_MAX ? c.Capacity : FONT_CACHE_CELL_MAX].Slot = -1;
    return 0;
}

int RecreateGlyphCacheGraph(FONT_HANDLE_DATA* f, int asyncFlag) {
    // Only a cache marked lost is rebuilt. MakeTextureCache sets the mark, and the new graph's
    // lost flag is pointed at this field; otherwise nothing is done.
    if (f->CacheGraphLost != 1) return 0;
    f->CacheGraphLost = 0;
    const bool antialiased = FontTypeAntialiased(f->FontType);
    const bool edge = FontTypeHasEdge(f->FontType);
    GRAPH_SETUP_PARAM setup;
    InitGraphSetupParam(&setup, antialiased ? f->CacheBitDepth : 16, antialiased ? 1 : 0, antialiased ? 0 : 1);
    // A frequently updated texture that the deletion of all graphs keeps.
    setup.UsageHint1 = 1;
    setup.KeepAlways = 1;

    // Graphs are made with hardware on and not deletable, and both settings are put back
    // afterwards, whether the graphs were made or not.
    const int savedNoHardware = GraphicsSystemState.NoHardwareRequest;
    const int savedDeletable = GetNewGraphDeletableFlag();
    SetUseHardwareFlag(1);
    SetNewGraphDeletableFlag(0);
    const int width = f->CacheImageWidth, height = f->CacheImageHeight;
    // With an edge the texture is twice as wide: glyphs in the left half, edges in a derived graph
    // over the right half, from x = width.
    int graph = CreateEmptyGraphWithParam(&setup, edge ? width * 2 : width, height, 0, 0, 0, 0, asyncFlag);
    int edgeGraph = -1;
    if (graph >= 0 && edge) {
        edgeGraph = CreateDerivedGraphF(0, width, static_cast<float>(width), 0, 0.0f, width, static_cast<float>(width),
                                        height, static_cast<float>(height), graph, asyncFlag);
        // Without its edge half the cache could not draw edges at all.
        if (edgeGraph < 0) {
            DeleteGraphHandle(graph);
            graph = -1;
        }
    }
    SetNewGraphDeletableFlag(savedDeletable);
    // The saved no-hardware request is written back only when restoring the hardware flag
    // succeeds.
    if (SetUseHardwareFlag(savedNoHardware ? 0 : 1) == 0) GraphicsSystemState.NoHardwareRequest = savedNoHardware;
    f->CacheGraphs[FONT_CACHE_GRAPH] = graph;
    f->CacheGraphs[FONT_CACHE_EDGE_GRAPH] = edgeGraph;
    if (graph < 0) return -1;
    SetGraphLostFlagPointer(graph, &f->CacheGraphLost);
    int tw = 0, th = 0;
    QueryGraphTextureSize(graph, &tw, &th);
    f->TextureWidth = tw;
    f->TextureHeight = th;
    f->InvTextureWidth = tw > 0 ? 1.0f / static_cast<float>(tw) : 0.0f;
    f->InvTextureHeight = th > 0 ? 1.0f / static_cast<float>(th) : 0.0f;
    // A new texture holds no glyphs, so every slot is laid out again.
    ResetGlyphCache(f);
    return 0;
}

}  // namespace VuDav
