#include "runtime/shell/frame_update.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/data/common_event.h"
#include "runtime/data/database.h"
#include "runtime/data/game_basic.h"
#include "runtime/interpreter/input_commands.h"
#include "runtime/map/game_character.h"
#include "runtime/map/graphic_loader.h"
#include "runtime/map/map_state.h"
#include "runtime/map/map_update.h"
#include "runtime/map/player_control.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/tilemap.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_update.h"
#include "runtime/presentation/scene_windows.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/shell/debug_window.h"
#include "runtime/shell/error_window.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "vudav/base/timer.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"
#include "vudav/system/window.h"

namespace runtime {

namespace {

constexpr std::int32_t kFrameCounterModulus = 10000000;
constexpr std::int32_t kOrderAFromVersion = 231;

// The map's step, noted in the call log so a test sees it among the others.
void UpdateMapStep() {
    NoteShellStep("UpdateMap");
    UpdateMap(MapState);
}

bool FrameCut() { return LoadedThisFrame || GameSystemState.ResetRequested || GameSystemState.SceneState == -1; }

// The interpreters, then the cut: false when a load, a reset or an ending
// during them leaves the rest of the frame out, so that nothing runs on a
// half-replaced state.
bool RunInterpreters() {
    RunMainInterpreter();
    RunParallelCommonEvents();
    return !FrameCut();
}

// What both orders run after the player's own move, in the same order.
void UpdateAfterPlayer(Map_Scene& scene) {
    if (GameSystemState.transferPending) TransferPlayer(scene);
    UpdateChoiceWindow();
    UpdateMessageWindow();
    UpdatePictures();
    UpdateSoundChannels();
    CountDownScreenTransition();
    if (VuDav::GetWindowActiveFlag()) UpdateMouseClip(-1);
    UpdateScreenState();
}

// Order A (data version above 230): the player moves in two phases around
// the interpreters. False when the frame is cut after the interpreters.
bool UpdateOrderA(Map_Scene& scene) {
    UpdateMapStep();
    NoteShellStep("UpdatePlayer 0 1");
    UpdatePlayer(0, 1);
    UpdatePanoramaScroll();
    UpdateFogScroll();
    PollNetDownload();
    if (!RunInterpreters()) return false;
    NoteShellStep("UpdatePlayer 1 0");
    UpdatePlayer(1, 0);
    UpdateAfterPlayer(scene);
    return true;
}

// Order B (230 and below): the interpreters run before the player moves.
bool UpdateOrderB(Map_Scene& scene) {
    UpdateMapStep();
    if (!RunInterpreters()) return false;
    NoteShellStep("UpdatePlayer 1 1");
    UpdatePlayer(1, 1);
    UpdateAfterPlayer(scene);
    UpdatePanoramaScroll();
    UpdateFogScroll();
    PollNetDownload();
    return true;
}

// The first frame after a title entry or a restored save: the scene's
// windows and sprites made again, the music, the databases' links, the
// common events and the map file reloaded, the main interpreter reset.
void RebuildScene(Map_Scene& scene) {
    NoteShellStep("ClearTextInputState");
    ClearTextInputState();
    CloseChoiceWindow();
    NoteShellStep("ReleaseAllGraphics");
    ReleaseAllGraphics();
    RebuildSprites(scene);
    ResetMapTiles();
    LoadWindowSkins();
    CloseMessageWindow();
    LoadMessageCursorGraphic();
    GameSystemState.ResetRequested = 0;
    LoadedThisFrame = 0;
    RestoreMusic();
    NoteShellStep("RelinkVariableDatabase");
    RelinkVariableDatabase();
    if (CommonEventList.empty()) ResizeCommonEventList(1);
    LoadCommonEvents("BasicData/CommonEvent.dat");
    OptimizeCommonEvents();
    if (GameSystemState.mapTilesFromFile) {
        NoteShellStep("LoadMapData");
        LoadMapData(MapState, MapState.mapId);
    }
    ResetInterpreter(1);
    MapState.rebuilding = 1;
    UpdateMapStep();
    MapState.rebuilding = 0;
    if (GameSystemState.screenClearRequested) {
        VuDav::ClearDrawTargetRect(nullptr);
        VuDav::FlipScreen();
        GameSystemState.screenClearRequested = 0;
    }
}

// The flash's strength: the frames left over the frames it lasts, as a
// blend parameter. A duration of 0 or less (a save can carry one) counts as
// 1, and the result stays a valid parameter.
int FlashBlendParameter(std::int32_t timer, std::int32_t duration) {
    const std::int64_t lasting = duration < 1 ? 1 : duration;
    return static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(timer) * 255 / lasting, 0, 255));
}


// Everything but the transition about to start: tone, map, filters,
// pictures, windows, flash, transition and text-input colours.
void DrawSceneLayers(Map_Scene& scene) {
    const Game_ScreenState& screen = GameScreenState;
    if (screen.toneRed <= 0 || screen.toneGreen <= 0 || screen.toneBlue <= 0) {
        auto part = [](std::int32_t tone) { return tone > 0 ? 255 : std::clamp(255 + tone, 0, 255); };
        VuDav::SetDrawBrightness(part(screen.toneRed), part(screen.toneGreen), part(screen.toneBlue));
    }
    if (screen.mapVisible) {
        DrawMap(scene);
    } else {
        VuDav::SetBlendMode(0, 255);
        VuDav::DrawGraphAt(0, 0, GameSystemState.screenBuffer2, 0);
    }
    ApplyScreenTone(true, false, nullptr);
    VuDav::SetDrawBrightness(255, 255, 255);
    VuDav::SetDrawTextureFilter(DrawSmoothing);  // Game.dat's, kept by the title entry
    VuDav::SetBlendMode(2, 255);
    VuDav::Draw2DFillBox(0, 0, 1, 1, 0);
    VuDav::SetBlendMode(0, 255);
    ApplyScreenFilter(1);
    if (CaptureScreenImage(1)) {
        // The map as drawn this frame, under the map capture's keyword:
        // pictures that show it take the new capture.
        NoteShellStep("CapturePictureImage");
        RefreshPictureImage(kMapScreenshotKeyword);
    }
    DrawPictureLayer(0);
    VuDav::SetDrawBrightness(255, 255, 255);
    DrawMessageWindow();
    DrawChoiceWindow();
    DrawPictureLayer(1);
    VuDav::SetDrawTextureFilter(0);
    if (screen.flashTimer > 0) {
        VuDav::SetBlendMode(1, FlashBlendParameter(screen.flashTimer, screen.flashDuration));
        VuDav::SetDrawBrightness(255, 255, 255);
        const std::uint32_t colour = VuDav::PackScreenColor(std::clamp(screen.flashRed, 0, 255),
                                                            std::clamp(screen.flashGreen, 0, 255),
                                                            std::clamp(screen.flashBlue, 0, 255));
        VuDav::Draw2DFillBox(0, 0, ScreenWidth, ScreenHeight, colour);
        VuDav::SetBlendMode(0, 255);
    }
    DrawScreenTransition();
    ApplyKeyInputColors();
}

void DrawScene(Map_Scene& scene) {
    ApplyScreenFilter(0);
    VuDav::ClearDrawTargetRect(nullptr);
    scene.drawCredit = 0.0f;
    VuDav::SetDrawTextureFilter(0);
    if (GameSystemState.transitionStartPending) DrawScreenTransition();
    else DrawSceneLayers(scene);
    DrawDebugOverlay();
    ApplyScreenFilter(2);
    if (DebugRefreshRequested) RefreshDebugWindow();
}

}  // namespace

std::int32_t CentredViewPosition(std::int32_t target, std::int32_t tileSize, std::int32_t viewSize,
                                 std::int32_t displayOffset, std::int32_t mapTiles, bool loops) {
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    const std::int64_t wide = (2 * static_cast<std::int64_t>(target) + 2) * tileSize -
                              2 * (static_cast<std::int64_t>(viewSize) + 2 * static_cast<std::int64_t>(displayOffset));
    const std::int64_t position = std::clamp(wide, kLow, kHigh);
    if (loops) return static_cast<std::int32_t>(position);
    const std::int64_t upper = (static_cast<std::int64_t>(mapTiles) * tileSize - viewSize) * 4;
    // 0 wins when the map is smaller than the view.
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min(position, std::min(upper, kHigh))));
}

void TransferPlayer(Map_Scene& scene) {
    Game_SystemState& system = GameSystemState;
    Game_MapState& map = MapState;
    system.transferPending = 0;
    const bool mapChanged = system.transferMap != map.mapId;
    if (mapChanged) {
        FreeLoadedSounds(0);
        NoteShellStep("SetupMapEvents");
        SetupMapEvents(map, system.transferMap);
        // A map file that cannot be used ends the scene after this frame.
        if (system.SceneState == -1) return;
        NoteShellStep("PlayMapMusic");
        PlayMapMusic(map);
    }
    // The transfer's target is a half-tile cell.
    NoteShellStep("SetPlayerPosition");
    SetCharacterPosition(GamePlayer, system.transferX, system.transferY, 1);
    const std::int32_t scale = ScreenScale >= 2 ? ScreenScale : 1;
    map.displayX = CentredViewPosition(system.transferX, TileSize, ScreenWidth / scale,
                                       GameScreenState.displayOffsetX, GetMapWidth(map), map.loopX != 0);
    map.displayY = CentredViewPosition(system.transferY, TileSize, ScreenHeight / scale,
                                       GameScreenState.displayOffsetY, GetMapHeight(map), map.loopY != 0);
    map.refreshPending = 1;
    UpdateMapStep();
    if (mapChanged) {
        NoteShellStep("ReleaseAllGraphics");
        ReleaseAllGraphics();
        RebuildSprites(scene);
        ResetMapTiles();
    }
    NoteShellStep("GatherFollowers");
    GatherFollowers();
}

void UpdateFrame(Map_Scene& scene) {
    if (MapState.mapId == -1) TransferPlayer(scene);
    if (GameSystemState.SceneState == -1) return;
    if (GameSystemState.ResetRequested) RebuildScene(scene);
    GameScreenState.FrameCounter = (GameScreenState.FrameCounter + 1) % kFrameCounterModulus;
    // Tile settings or the tileset changed: the tilemap takes them again (a
    // tilemap not made yet takes them when it is made).
    if (GameSystemState.tilesetReload) {
        GameSystemState.tilesetReload = 0;
        if (scene.tilemap) scene.tilemap->RefreshTileset();
    }
    const bool orderA = GameBasic.shorts.size() > 15 &&
                        static_cast<std::int32_t>(GameDataVersion) >= kOrderAFromVersion;
    if (!(orderA ? UpdateOrderA(scene) : UpdateOrderB(scene))) return;
    FlushDirtySaves();
    std::int64_t& newest = GameSystemState.FrameTimestamps[0];
    newest = VuDav::GetNowMicroseconds() - newest;
    scene.flipPending = 0;
    if (!scene.drawThisFrame || GameSystemState.screenFrozen) return;
    scene.flipPending = 1;
    const std::int64_t drawStart = VuDav::GetNowMicroseconds();
    // Graphics changed behind the sprites' backs: every event's is loaded
    // again before the draw.
    if (CharacterGraphicsChanged) {
        BindSceneSprites(scene);
        for (Character_Sprite& sprite : scene.eventSprites) LoadCharacterGraphic(sprite);
    }
    DrawScene(scene);
    GameSystemState.FrameDrawDuration = VuDav::GetNowMicroseconds() - drawStart;
    CharacterGraphicsChanged = 0;
}

}  // namespace runtime
