// The map scene: the one game object that draws the map. It owns a sprite
// for the player, one for each of the five party members and one for each
// map event, the tilemap, the panorama and fog draw records and the render
// lists that sort the characters by the height of their feet between the
// middle tile rows. The window members and the frame fields of the frame
// loop follow in the same object.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/map/character_sprite.h"
#include "runtime/map/tilemap.h"

namespace runtime {

// Item codes of the render walk beside the event indexes (0 and above).
inline constexpr std::int32_t kRenderPlayer = -10;
inline constexpr std::int32_t kRenderFirstMember = -11;  // -11 to -15: party members 1 to 5
inline constexpr std::int32_t kRenderEnd = -1;
// -1000 - r: the middle tiles of map row r (r = -2: no row).
inline constexpr std::int32_t kRenderRowBase = -1000;

// The bucket sort of one frame: three lists (below, among and above the
// middle tiles), each of buckets of item codes, one bucket per 1/8 tile of
// screen height (1/12 with 48-pixel tiles). Buckets keep their storage
// between frames; only those filled are cleared.
struct Map_RenderLists {
    std::array<std::vector<std::vector<std::int32_t>>, 3> bucketLists;
    std::int32_t bucketCursor = 0, itemCursor = 0, listCursor = 0;
    std::int32_t bucketDivisor = 4;
    std::int32_t bucketOffset = 0;
    // The buckets each list covers this frame (its walk stops there), and
    // the ones that hold items.
    std::array<std::int64_t, 3> bucketCounts{};
    std::array<std::vector<std::int32_t>, 3> filled;
};

struct Map_Scene {
    Map_Scene() = default;
    ~Map_Scene();
    Map_Scene(Map_Scene&&) = default;
    Map_Scene& operator=(Map_Scene&&) = default;

    // Builds the empty sprites, resets the draw records, sets the bucket
    // divisor from the tile size and rebuilds the sprites. False when the
    // build stops part-way (memory ran out): the parts built are destroyed
    // in reverse, as Destroy does, and no character is left pointing at a
    // sprite of this scene.
    bool Construct();
    // Destroys the parts: the choice window's skins, lists and text, the
    // message window's page cursor and texts, then what Construct built, in
    // reverse.
    void Destroy();
    // Clears the sprite of every character (player, party, map events) that
    // points at a sprite of this scene; the destructor does too.
    void UnlinkCharacters();

    Character_Sprite playerSprite;
    std::vector<Character_Sprite> partySprites;
    // Made at the first drawn frame after a rebuild or ResetMapTiles.
    std::optional<Map_Tilemap> tilemap;
    std::uint32_t tilemapGeneration = 0;
    std::array<std::int32_t, 12> panoramaRecord{-1, -1};
    std::array<std::int32_t, 12> fogRecord{-1, -1};
    std::vector<Character_Sprite> eventSprites;
    Map_RenderLists renderLists;

    // The message window's page-cursor graph (-1: none).
    std::int32_t pageCursorGraph = -1;

    std::uint8_t drawThisFrame = 0;
    float drawCredit = 0.0f;  // a frame may be drawn at 1.0 or more
    std::uint8_t flipPending = 0;  // drawn into the back screen: the next iteration flips
    std::int32_t frameStartMs = 0;
    std::int64_t frameStartUs = 0;
    std::int32_t normalPeriodMs = 17;
    std::int32_t framePeriodMs = 17;
    std::int32_t tripleBudgetMs = 50;
    std::int32_t recentDurations[3] = {17, 17, 17};  // newest first
};

// Where the system-variable writes reach the panorama's and the fog's draw
// records (null: no scene built yet).
extern std::int32_t* PanoramaDrawRecord;
extern std::int32_t* FogDrawRecord;

// Sprites made anew for the player, the five party members and every map
// event; the tilemap made again at the next draw; both draw records reset.
// Tests: the next scene builds stop as if memory ran out once `parts` of
// the sprites are made (1 the player's, 2 the party's, 3 the events'); 0
// never.
void SetSceneBuildFailureForTesting(int parts);
void RebuildSprites(Map_Scene& scene);
// Every scene's tilemap is made again at its next draw (the cache that held
// its graphics was emptied).
void ResetMapTiles();

// Binds the sprites to the live characters: the party list and the event
// list may have moved since the sprites were made; an event added since
// gets a sprite, one removed loses its sprite.
void BindSceneSprites(Map_Scene& scene);
// Draws the map part of a frame into the back screen.
void DrawMap(Map_Scene& scene);
void BuildRenderLists(Map_Scene& scene);
// The next item of the walk; `scroll` is the vertical scroll in pixels
// within the map.
std::int32_t NextRenderItem(Map_RenderLists& lists, std::int32_t scroll);

}  // namespace runtime
