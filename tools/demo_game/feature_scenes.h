// The demo's scenes, one file a feature of the runtime: each adds events to
// the start map and common events (by id), and writes any file its scene
// needs, through one function of its own, so the features grow apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "writers/game_data_writer.h"

namespace demo_game {

struct Scenes {
    writers::MapFile& startMap;
    std::vector<writers::CommonEvent>& commonEvents;  // any order; numbered before writing
    const std::filesystem::path& data;                // the Data folder
    bool title;                                       // false under --no-title
};

// One command line of an event.
writers::EventCommand Command(std::vector<std::int32_t> arguments, std::uint8_t indent = 0,
                              std::vector<std::string> texts = {});

// Set before any event is made: every page gives its figure a body two
// half-tile rows tall (the tall variant of the demo, whose figures step
// half a tile at a time; the demo itself steps whole tiles).
extern bool TallFigures;
// Steps a figure takes to cross one tile.
inline int StepsPerTile() { return TallFigures ? 2 : 1; }

// An event of one page at tile (x, y): its graphic (empty: none), trigger,
// movement type and route, and a command list of one message or none.
writers::MapEvent DemoEvent(int id, int x, int y, const std::string& graphic, std::uint8_t trigger,
                            std::uint8_t moveType = 0, std::vector<writers::MoveCommand> route = {},
                            const std::string& message = "");

// Every feature's scenes; false when a file could not be written.
bool AddFeatureScenes(Scenes& scenes);

// Sorts the common events by id and fills each gap with an empty one, as
// the editor stores them.
void NumberCommonEvents(std::vector<writers::CommonEvent>& events);

// The features' own. Map event ids and common event ids each feature takes:
//   run (events running, loops, waits)     map 15-19, common 3-4
//   input (key input, variable operation+)  map 20-24, common 5-6
//   transfer (transfers, sounds, doors)     map 25-29, common 7-8
//   debug (test-play windows and watches)   map 30-34, common 9-10
//   picture effects (moves, effects)        map 35-39, common 11
//   picture shows (corners, text pictures)  map 40-44, common 12
//   strings (string operations)             map 45-49, common 13
//   saves (saving and loading)              map 50-54, common 14
//   map effects (tiles, scroll, effects, party) map 55-59, common 15
//   common calls (calls, labels, inserted lists) map 60-64, common 16-18
//   fog (fog and panorama changes)          map 65-69, common 19
//   movies (movies in pictures)             map 70-74, common 20
//   download (the notice board)             map 75-79, common 21
//   showcase (rule transition, picture parade, map photo, filter switch,
//             the gallery map)              map 80-89 (pictures 80-89)
// Normal variables each feature takes: input 11-14, run 15-19, transfer
// 20-24, debug 25-29, picture effects 30-34, picture shows 35-39, strings
// 40-45, saves 46-49, map effects 50-54, common calls 55-59, fog 60-64,
// movies 65-69, download 70-74 (and string variable 70) (variable 1 is the
// title's, 3 the records signpost's).
// Drawn events stay off the first screen (x 20 or more, or y 15 or more),
// which the golden frames of the start show.
bool AddRunScenes(Scenes& scenes);
bool AddInputScenes(Scenes& scenes);
bool AddTransferScenes(Scenes& scenes);
bool AddDebugScenes(Scenes& scenes);
bool AddPictureEffectScenes(Scenes& scenes);
bool AddPictureShowScenes(Scenes& scenes);
// The title's banner picture, shown by the title's common event before its
// message; AddPictureShowScenes writes the image and fades it out once a new
// game begins.
writers::EventCommand TitleBannerShow();
bool AddStringScenes(Scenes& scenes);
bool AddSaveScenes(Scenes& scenes);
bool AddMapEffectScenes(Scenes& scenes);
bool AddCommonCallScenes(Scenes& scenes);
bool AddFogScenes(Scenes& scenes);
bool AddMovieScenes(Scenes& scenes);
bool AddDownloadScenes(Scenes& scenes);
bool AddShowcaseScenes(Scenes& scenes);
// The gallery map's file and the rule image's, under the Data folder, for
// the system database's lists.
const char* GalleryMapFile();
const char* RuleImageFile();

}  // namespace demo_game
