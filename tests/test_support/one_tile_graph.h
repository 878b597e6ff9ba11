// A hardware graph image of one texture tile, with the graph entry that shows
// it whole: the smallest graph the backend tests can create, upload and draw.
#pragma once
#include <cstdint>

#include "vudav/graphics/backend_types.h"

namespace test_support {

// The parts point at one another, so the object stays where it was made.
struct OneTileGraph {
    VuDav::GRAPH_SHARED_IMAGE Image{};
    VuDav::GRAPH_TEXTURE_TILE Tile{};
    VuDav::GRAPH_PLATFORM_TEXTURE Platform{};
    VuDav::GRAPH_ENTRY Entry{};
    OneTileGraph(int width, int height, int texWidth, int texHeight, int formatIndex) {
        Image.Format.Hardware = 1;
        Image.TextureFormatIndex = formatIndex;
        Image.Width = width;
        Image.Height = height;
        Image.MipCount = 1;
        Image.TileCount = 1;
        Image.Tiles = &Tile;
        Image.PlatformTextures = &Platform;
        Tile.PlatformTexture = &Platform;
        Tile.UsedWidth = width;
        Tile.UsedHeight = height;
        Tile.TextureWidth = texWidth;
        Tile.TextureHeight = texHeight;
        Entry.Image = &Image;
        Entry.Width = width;
        Entry.Height = height;
    }
    OneTileGraph(const OneTileGraph&) = delete;
    OneTileGraph& operator=(const OneTileGraph&) = delete;
    // The one draw tile covering the whole tile; returned for callers that add corners.
    VuDav::GRAPH_DRAW_TILE& AddWholeDrawTile() {
        Entry.DrawTileCount = 1;
        VuDav::GRAPH_DRAW_TILE& d = Entry.DrawTiles[0];
        d.Tile = &Tile;
        d.Width = Entry.Width;
        d.Height = Entry.Height;
        return d;
    }
};

}  // namespace test_support
