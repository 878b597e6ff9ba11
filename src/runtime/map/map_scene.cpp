/*
 * Builds and draws the map scene: one sprite for the player, five for party places and one per
 * event, a tilemap, and per-frame render lists that order characters and tile rows by screen y.
 * Construct and RebuildSprites point the characters' sprite pointers at the scene's sprites and
 * publish its panorama and fog records; the destructor and UnlinkCharacters take back only those
 * pointers that lead into this scene. Each frame DrawMap rebinds the sprites, draws the panorama,
 * lower pictures and lower tiles, and fills the lists with BuildRenderLists. NextRenderItem then
 * walks the through, normal and above lists, yielding event indexes, player and member codes, tile
 * row codes and finally the end code.
 */
#include "runtime/map/map_scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/picture_map_view.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/game_character.h"
#include "runtime/map/map_state.h"
#include "runtime/map/panorama_fog.h"
#include "runtime/state/screen_state.h"
#include "vudav/graphics/draw_state.h"

namespace runtime {

// These point into the live scene's records; a scene clears them on teardown only when they still
// point at its own.
std::int32_t* PanoramaDrawRecord = nullptr;
std::int32_t* FogDrawRecord = nullptr;

namespace {

// ResetMapTiles bumps this counter, and DrawMap drops a tilemap built under an older value.
std::uint32_t g_tilesGeneration = 0;
int g_buildFailsAfter = 0;

// Throws when the part number (1, 2 or 3) equals the failure setting, so the default 0 never
// fails; Construct catches the throw.
void BuildStep(int part) {
    if (g_buildFailsAfter == part) throw std::bad_alloc();
}

const GlobalObjectRegistration kRegistered[] = {
    {"PanoramaDrawRecord", PanoramaDrawRecord},
    {"FogDrawRecord", FogDrawRecord},
    {"map tiles generation", g_tilesGeneration},
};

// The scene always holds five party sprites; a place without a member gets a sprite with no
// character.
constexpr std::size_t kPartySize = 5;
// How far above the screen the zoom's row window reaches, in tile rows: a
// zoom focus far off the map moves the window's start without bound, and
// the buckets before the screen would grow with it.
constexpr std::int64_t kRowWindow = 150;

std::int64_t TileSizeNow() { return TileSize > 0 ? TileSize : 32; }
std::int64_t Scale() { return ScreenScale >= 2 ? ScreenScale : 1; }
// Screen height in unscaled pixels: 960 at scale 2 gives 480.
std::int64_t ScreenRows() { return ScreenHeight / Scale(); }

void ResetRecord(std::array<std::int32_t, 12>& record) {
    record.fill(0);
    // A reset record is all zeros except its first two entries, which are -1.
    record[0] = record[1] = -1;
}

void DropTilemap(Map_Scene& scene) {
    // CurrentTilemap is cleared only when it is this scene's tilemap.
    if (scene.tilemap && CurrentTilemap == &*scene.tilemap) CurrentTilemap = nullptr;
    scene.tilemap.reset();
}

// The character a sprite of the scene draws now: the live lists may have
// moved since the sprite was made.
Game_Character* PartyMember(std::size_t i) {
    return i < GamePlayer.party.size() ? &GamePlayer.party[i] : nullptr;
}

// Tile size 48 gives divisor 4 (12 buckets a tile row); otherwise tile/8, at least 1: 32 gives 4
// (8 buckets), 16 gives 2.
std::int32_t Divisor(std::int64_t t) { return t == 48 ? 4 : static_cast<std::int32_t>(std::max<std::int64_t>(1, t / 8)); }

// Buckets per tile row.
std::int64_t BucketsPerTile(const Map_RenderLists& lists) { return std::max<std::int64_t>(1, TileSizeNow() / lists.bucketDivisor); }

// Buckets the walk reaches: tile 32, divisor 4, 480 rows gives 15+30=45 tile rows, 360 buckets.
// With the zoom extension at zoom 50: 960/32+3000/50=90 rows, 720 buckets.
std::int64_t WalkLimit(const Map_RenderLists& lists) {
    const std::int64_t t = TileSizeNow(), h = ScreenRows();
    std::int64_t rows = h / t + 30;
    if (ZoomRowExtension == 1) {
        const std::int64_t z = std::max(1, MapState.zoom);
        rows = std::max(rows, (h * 100 / z) / t + 3000 / z);
    }
    return rows * t / lists.bucketDivisor;
}

void Insert(Map_RenderLists& lists, int list, std::int64_t key, std::int32_t item) {
    // Keys past the walk are never reached; they get no bucket.
    if (key < 0 || key >= lists.bucketCounts[static_cast<std::size_t>(list)] || key >= WalkLimit(lists)) return;
    auto& buckets = lists.bucketLists[static_cast<std::size_t>(list)];
    // Buckets grow only as far as the highest key used; filled records each bucket's first item so
    // a rebuild clears just those.
    if (static_cast<std::size_t>(key) >= buckets.size()) buckets.resize(static_cast<std::size_t>(key) + 1);
    std::vector<std::int32_t>& bucket = buckets[static_cast<std::size_t>(key)];
    if (bucket.empty()) lists.filled[static_cast<std::size_t>(list)].push_back(static_cast<std::int32_t>(key));
    bucket.push_back(item);
}

}  // namespace

// Characters may outlive the scene, so their sprite pointers into it are cleared first.
Map_Scene::~Map_Scene() {
    UnlinkCharacters();
    if (tilemap && CurrentTilemap == &*tilemap) CurrentTilemap = nullptr;
    if (PanoramaDrawRecord == panoramaRecord.data()) PanoramaDrawRecord = nullptr;
    if (FogDrawRecord == fogRecord.data()) FogDrawRecord = nullptr;
}

// On allocation failure this undoes whatever was built, returns false, and leaves no global
// pointer into the scene.
bool Map_Scene::Construct() {
    try {
        playerSprite = Character_Sprite();
        partySprites.clear();
        DropTilemap(*this);
        ResetRecord(panoramaRecord);
        ResetRecord(fogRecord);
        renderLists.bucketDivisor = Divisor(TileSizeNow());
        RebuildSprites(*this);
        return true;
    } catch (const std::bad_alloc&) {
        NoteShellStep("Map_Scene build failed");
        UnlinkCharacters();
        Destroy();
        if (PanoramaDrawRecord == panoramaRecord.data()) PanoramaDrawRecord = nullptr;
        if (FogDrawRecord == fogRecord.data()) FogDrawRecord = nullptr;
        return false;
    }
}

void Map_Scene::UnlinkCharacters() {
    // std::less gives a total order over pointers from unrelated arrays, so the range test over
    // the party and event sprite storage is well defined.
    const auto ours = [this](const void* sprite) {
        if (!sprite) return false;
        if (sprite == &playerSprite) return true;
        const std::less<const void*> before;
        for (const std::vector<Character_Sprite>* list : {&partySprites, &eventSprites})
            if (!list->empty() && !before(sprite, list->data()) && before(sprite, list->data() + list->size()))
                return true;
        return false;
    };
    const auto unlink = [&](Game_Character& c) {
        if (ours(c.sprite)) c.sprite = nullptr;
    };
    unlink(GamePlayer);
    for (Game_Character& member : GamePlayer.party) unlink(member);
    for (Game_Event& event : MapState.events) unlink(event);
}

void SetSceneBuildFailureForTesting(int parts) { g_buildFailsAfter = parts; }

void Map_Scene::Destroy() {
    NoteShellStep("FreeWindowSkins");
    NoteShellStep("DestroyChoiceLists");
    NoteShellStep("DestroyChoiceText");
    // The cursor handle is only marked unset here.
    if (pageCursorGraph != -1) {
        NoteShellStep("DeletePageCursorGraph");
        pageCursorGraph = -1;
    }
    NoteShellStep("DestroyMessageText 1");
    NoteShellStep("DestroyMessageText 0");
    NoteShellStep("DestroyLayerLists");
    renderLists = Map_RenderLists();
    NoteShellStep("DestroyEventSprites");
    eventSprites.clear();
    NoteShellStep("Map_Tilemap::Destroy");
    DropTilemap(*this);
    NoteShellStep("DestroyPartySprites");
    partySprites.clear();
    NoteShellStep("Character_Sprite::Destroy");
    playerSprite = Character_Sprite();
}

// BuildStep marks points between the player, party and event steps so a test can fail the build
// after each one. The party sprites are resized before any member's pointer is taken from them.
void RebuildSprites(Map_Scene& scene) {
    NoteShellStep("RebuildSprites");
    scene.playerSprite = Character_Sprite(&GamePlayer);
    GamePlayer.sprite = &scene.playerSprite;
    GamePlayer.graphicChanged = 1;
    BuildStep(1);
    scene.partySprites.resize(kPartySize);
    for (std::size_t i = 0; i < kPartySize; ++i) {
        Game_Character* member = PartyMember(i);
        scene.partySprites[i] = Character_Sprite(member);
        if (!member) continue;
        member->sprite = &scene.partySprites[i];
        member->graphicChanged = 1;
    }
    BuildStep(2);
    scene.eventSprites.clear();
    // Reserving the event count keeps sprite addresses stable while BindSceneSprites appends a
    // sprite for each current event.
    scene.eventSprites.reserve(MapState.events.size());
    BindSceneSprites(scene);
    BuildStep(3);
    DropTilemap(scene);
    ResetRecord(scene.panoramaRecord);
    ResetRecord(scene.fogRecord);
    // A scene built or rebuilt (a new map, a reset, a load) starts its fog
    // without parallax, whatever the last map's fog had.
    GameScreenState.fogValue = 0;
    PanoramaDrawRecord = scene.panoramaRecord.data();
    FogDrawRecord = scene.fogRecord.data();
}

void ResetMapTiles() {
    // Every scene drops its tilemap on its next DrawMap.
    ++g_tilesGeneration;
    CurrentTilemap = nullptr;
}

// Event sprites follow the event list: one per event, each bound to its
// event (a sprite is made for an event added since the rebuild).
void BindSceneSprites(Map_Scene& scene) {
    scene.playerSprite.character = &GamePlayer;
    for (std::size_t i = 0; i < scene.partySprites.size(); ++i) scene.partySprites[i].character = PartyMember(i);
    std::vector<Game_Event>& events = MapState.events;
    // Sprites of removed events are cut off the end, and the rest are re-pointed by position. Only
    // newly appended sprites set their event's sprite pointer.
    if (scene.eventSprites.size() > events.size()) scene.eventSprites.resize(events.size());
    for (std::size_t i = 0; i < scene.eventSprites.size(); ++i) scene.eventSprites[i].character = &events[i];
    while (scene.eventSprites.size() < events.size()) {
        scene.eventSprites.emplace_back(&events[scene.eventSprites.size()]);
        scene.eventSprites.back().character->sprite = &scene.eventSprites.back();
    }
}

// An item's bucket key is its ground screen y divided by the divisor, taken modulo n, plus the
// offset. Tile 32, divisor 4 and a 20-row map on a 15-row screen give n=8*21=168, and y 100 lands
// in bucket 25.
void BuildRenderLists(Map_Scene& scene) {
    Map_RenderLists& lists = scene.renderLists;
    const Game_MapState& map = MapState;
    const std::int64_t t = TileSizeNow(), d = std::max(1, lists.bucketDivisor), bpt = BucketsPerTile(lists);
    const std::int64_t h = ScreenRows();
    std::int64_t rows = h / t + 2;
    lists.bucketCursor = lists.itemCursor = lists.listCursor = 0;
    lists.bucketOffset = 0;
    const std::int64_t z = std::max(1, map.zoom);
    auto widen = [&] {
        VisibleRowStart = std::min(VisibleRowStart, -1);
        const std::int64_t above = std::min<std::int64_t>(-static_cast<std::int64_t>(VisibleRowStart), kRowWindow);
        // VisibleRowStart -3 at tile 32 and divisor 4 gives offset 3*32/4=24; it is capped at
        // kRowWindow rows.
        lists.bucketOffset = static_cast<std::int32_t>(above * t / d);
    };
    if (ZoomRowExtension == 1) {
        widen();
        rows = std::max(rows, (h * 100 / z) / t + 200 / z);
    }
    if (MapImageMode() == 1) {
        widen();
        rows = (h * 100 / z) / t + 200 / z;
    }
    const std::int64_t height = std::max(0, GetMapHeight(map));
    std::int64_t n = bpt * (height + 1);
    // A map no taller than the screen gets two extra tile rows of buckets.
    if (height <= h / t) n += 2 * bpt;
    for (std::size_t j = 0; j < 3; ++j) {
        for (std::int32_t b : lists.filled[j]) lists.bucketLists[j][static_cast<std::size_t>(b)].clear();
        lists.filled[j].clear();
        lists.bucketCounts[j] = lists.bucketOffset + n + 1;
    }
    auto place = [&](const Game_Character& ch, bool raise, int list, std::int32_t item) {
        std::int64_t y = GetCharacterGroundScreenY(ch);
        // Only party members are raised: a negative y is clamped to 0 rather than taken modulo.
        if (raise && y < 0) y = 0;
        const std::int64_t line = (y / d) % n;
        // Items lower than the character's height in tiles plus the visible rows are left out.
        if (line > (ch.cellHeight / t + rows) * bpt) return;
        Insert(lists, list, line + lists.bucketOffset, item);
    };
    const std::vector<Game_Event>& events = map.events;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Game_Event& e = events[i];
        if (e.drawAbove) continue;
        place(e, false, e.through ? 0 : 1, static_cast<std::int32_t>(i));
    }
    const int playerList = GamePlayer.drawAbove ? 2 : GamePlayer.through ? 0 : 1;
    // Members go in from place 4 down to 0, then the player, so in a shared bucket the player
    // comes last and lower places come later.
    for (std::size_t m = kPartySize; m-- > 0;) {
        const Game_Character* member = PartyMember(m);
        if (member) place(*member, true, playerList, kRenderFirstMember - static_cast<std::int32_t>(m));
    }
    {
        // The player skips the height cut, so it is always listed when its key is in range.
        std::int64_t y = std::max(0, GetCharacterGroundScreenY(GamePlayer));
        Insert(lists, playerList, (y / d) % n + lists.bucketOffset, kRenderPlayer);
    }
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].drawAbove) place(events[i], false, 2, static_cast<std::int32_t>(i));
}

std::int32_t NextRenderItem(Map_RenderLists& lists, std::int32_t scroll) {
    const std::int64_t t = TileSizeNow(), d = std::max(1, lists.bucketDivisor), bpt = BucketsPerTile(lists);
    const std::int64_t e = WalkLimit(lists);
    // The scroll's phase within a tile row: scroll 40 and divisor 4 give 10%8=2, so f=6.
    const std::int64_t f = (bpt - (scroll / d) % bpt) % bpt;
    for (;;) {
        const std::size_t j = static_cast<std::size_t>(std::clamp(lists.listCursor, 0, 2));
        const std::int64_t limit = std::min(lists.bucketCounts[j], e);
        if (lists.bucketCursor >= limit) {
            if (j == 2) return kRenderEnd;
            lists.listCursor = static_cast<std::int32_t>(j + 1);
            lists.bucketCursor = lists.itemCursor = 0;
            continue;
        }
        const auto& buckets = lists.bucketLists[j];
        const std::size_t b = static_cast<std::size_t>(lists.bucketCursor);
        if (b < buckets.size() && static_cast<std::size_t>(lists.itemCursor) < buckets[b].size())
            return buckets[b][static_cast<std::size_t>(lists.itemCursor++)];
        // Leaving a list-1 bucket whose index falls on the scroll phase yields the tile row at
        // that y, so tile rows interleave with characters.
        ++lists.bucketCursor;
        lists.itemCursor = 0;
        const std::int64_t bi = static_cast<std::int64_t>(b);
        if (bi + 1 > limit || j != 1 || bi % bpt != f) continue;
        const std::int64_t o = lists.bucketOffset;
        std::int64_t r;
        if (scroll >= 0 && scroll < d) r = (bi - o) / bpt + (scroll - d) / t - 1;
        else if (bi < o) r = (bi - o) / bpt + scroll / t - 1;
        else r = (bi - o) / bpt + (scroll - d) / t;
        const std::int64_t height = GetMapHeight(MapState);
        // On a looping map a negative row wraps by whole map heights: -3 with height 20 becomes
        // 17.
        if (MapState.loopY && height > 0 && r < 0) r += ((-r + height - 1) / height) * height;
        if (r <= -1) r = -2;
        // Row codes count down from kRenderRowBase; DrawMap treats codes at or below -20 as rows.
        return static_cast<std::int32_t>(std::max<std::int64_t>(kRenderRowBase - r, INT32_MIN));
    }
}

void DrawMap(Map_Scene& scene) {
    Game_MapState& map = MapState;
    BindSceneSprites(scene);
    // Tiles were reset since this tilemap was built.
    if (scene.tilemapGeneration != g_tilesGeneration) {
        DropTilemap(scene);
        scene.tilemapGeneration = g_tilesGeneration;
    }
    if (!scene.tilemap) scene.tilemap.emplace();
    Map_Tilemap& tiles = *scene.tilemap;
    ApplyToneBrightness();
    // The pictures that follow the map see this frame's scroll.
    PictureMap.displayX = map.displayX;
    PictureMap.displayY = map.displayY;
    PictureMap.loopX = map.loopX;
    PictureMap.loopY = map.loopY;
    PictureMap.widthPixels = static_cast<std::int64_t>(GetMapWidth(map)) * TileSizeNow();
    PictureMap.heightPixels = static_cast<std::int64_t>(GetMapHeight(map)) * TileSizeNow();
    DrawPanorama(scene.panoramaRecord.data());
    // The lowest pictures lie between the panorama and the tiles; the layer
    // switches the screen mask off after them while it exists.
    DrawPictureLayer(-2);
    ApplyToneBrightness();
    if (DrawSmoothing == 1) VuDav::SetDrawTextureFilter(2);
    // Display positions are four times the pixel position.
    tiles.viewX = map.displayX / 4;
    tiles.viewY = map.displayY / 4;
    VisibleColumnStart = kWindowUnset;
    tiles.DrawTiles(0, -1);
    // The smoothing filter covers only the lower tiles; picture layer -1 uses the game's byte
    // setting 18.
    VuDav::SetDrawTextureFilter(GameByteSetting(18));
    DrawPictureLayer(-1);
    VuDav::SetDrawTextureFilter(0);
    if (DrawSmoothing == 1) VuDav::SetDrawTextureFilter(1);
    ApplyToneBrightness();
    BuildRenderLists(scene);
    int c[3] = {255, 255, 255};
    ApplyScreenTone(false, false, c);

    const std::int64_t t = TileSizeNow(), height = GetMapHeight(map);
    const std::int64_t span = height * t;
    // Vertical scroll in pixels modulo the map's pixel height. Outside map image mode a negative
    // value wraps into range. In image mode it is pulled down by whole spans only while it is past
    // top: height 20, tile 32 and 15 screen rows give top 160, so scroll 500 falls by
    // ceil(340/640)=1 span to -140.
    std::int64_t scroll = span > 0 ? (static_cast<std::int64_t>(map.displayY) / 4) % span : 0;
    if (span > 0) {
        if (MapImageMode() != 1) {
            if (scroll < 0) scroll += span;
        } else {
            const double top = (static_cast<double>(height) - static_cast<double>(ScreenRows() / t)) * static_cast<double>(t);
            if (static_cast<double>(scroll) > top)
                scroll -= static_cast<std::int64_t>(std::ceil((static_cast<double>(scroll) - top) / static_cast<double>(span))) * span;
        }
    }
    for (;;) {
        // Brightness is set again before each item.
        VuDav::SetDrawBrightness(c[0], c[1], c[2]);
        const std::int32_t code = NextRenderItem(scene.renderLists, static_cast<std::int32_t>(scroll));
        if (code >= 0) {
            if (static_cast<std::size_t>(code) < scene.eventSprites.size())
                DrawCharacterSprite(scene.eventSprites[static_cast<std::size_t>(code)]);
        } else if (code == kRenderPlayer) {
            DrawCharacterSprite(scene.playerSprite);
        } else if (code <= -20) {
            tiles.DrawTiles(1, kRenderRowBase - code);
        } else if (code <= kRenderFirstMember && code >= -19) {
            const std::size_t m = static_cast<std::size_t>(kRenderFirstMember - code);
            if (m < scene.partySprites.size()) DrawCharacterSprite(scene.partySprites[m]);
        } else if (code == kRenderEnd) {
            // Only the end code leaves the loop, after the upper tiles and the fog.
            tiles.DrawTiles(2, -1);
            DrawFog(scene.fogRecord.data());
            return;
        }
    }
}

}  // namespace runtime
