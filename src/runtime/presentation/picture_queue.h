// The delay queue of a picture, the filling side: a show, move or erase
// given a delay stores its call in the picture's queue (the frame update
// runs it when the delay has passed), with the picture-watch line test play
// logs when it runs. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/presentation/picture_state.h"

namespace runtime {

// The operation kinds of queued calls.
inline constexpr std::int32_t kQueuedShow = 0;
inline constexpr std::int32_t kQueuedTextShow = 1;
inline constexpr std::int32_t kQueuedMove = 2;
inline constexpr std::int32_t kQueuedErase = 3;
inline constexpr std::int32_t kQueuedFigureShow = 4;
inline constexpr std::int32_t kQueuedCornerShow = 5;
inline constexpr std::int32_t kQueuedCornerMove = 6;

// The picture-watch line types.
inline constexpr int kWatchNew = 0;
inline constexpr int kWatchMove = 1;
inline constexpr int kWatchDelete = 2;

// Appends one call: `ints` holds the delay, the kind and the arguments;
// `text` the call's string argument ("" for moves and erases). In test
// play with the debug window open the watch line of `watchType` goes with
// it (possibly empty).
void QueuePictureCall(Picture_State& picture, std::vector<std::int32_t> ints, const std::string& text,
                      int watchType);

// The line the picture watch logs for a delayed operation of `type`, UTF-8;
// empty unless the debug window is open and the picture is watched.
std::string BuildPictureWatchLine(const Picture_State& picture, int type);

// Where the command running now is: its map event (-1 none), common event
// (-1 none) and line. The interpreter installs it; without one the location
// is map event -1, common event -1, line 0. Returns the source it replaces.
using PictureWatchLocation = void (*)(std::int32_t* mapEvent, std::int32_t* commonEvent, std::int32_t* line);
PictureWatchLocation SetPictureWatchLocationSource(PictureWatchLocation source);

}  // namespace runtime
