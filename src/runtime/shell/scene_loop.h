// The second half of the game's run: the title/reset entry, which puts the
// whole game back to the state of a new game, and the scene loop, which runs
// the scene SceneState selects until the game ends, going back through the
// entry whenever a scene returns with SceneState 0 (a reset, a return to the
// title, a replay that ended).
#pragma once
#include <cstdint>

#include "runtime/core/stand_ins.h"
#include "runtime/map/map_scene.h"

namespace runtime {

// The entry's steps. `firstEntry`: the one right after start-up, which
// outside test play keeps the databases start-up has just loaded. False
// when the common events cannot be loaded (the loader has reported it): the
// game cannot run and ends.
bool RunTitleEntry(bool firstEntry);

// Entry 0 does nothing; entry 1 is the map scene's frame loop.
using SceneFunction = void (*)(Map_Scene& scene);
extern SceneFunction SceneTable[2];

// What ended the scene loop.
enum class SceneLoopEnd {
    Ended,       // SceneState -1 or the window closing
    EntryFailed  // a title/reset entry could not load the common events
};

// The first title/reset entry, then the scenes until SceneState is -1 or
// `pump` (the library's message call) reports the window closing; then the
// scene object is destroyed and the pending saves are written. After a
// failed entry nothing more runs.
SceneLoopEnd RunSceneLoop(Map_Scene& scene, int (*pump)());

// A half-tile cell from a whole-tile number out of the database, held to
// the int range.
std::int32_t HalfTileCell(std::int32_t tiles);

}  // namespace runtime
