// The services the picture commands call on a range of picture numbers:
// the three shows, which find or make the records of the range, and for the
// picture-effect command the screen-mask switch, copying or moving one
// picture into a range, and the effects. Records are always taken by position in the
// sorted list, never by a kept reference, since an insertion may move them.
// Range arithmetic is 64-bit, and a show or a copy never grows the list past the
// pictures a save can carry. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "runtime/presentation/picture_corners.h"
#include "runtime/presentation/picture_show.h"
#include "runtime/presentation/picture_state.h"

namespace runtime {

// The kinds of the picture-effect command these services answer themselves.
inline constexpr std::int32_t kPictureRangeCopy = 15;
inline constexpr std::int32_t kPictureRangeMove = 16;
inline constexpr std::int32_t kPictureRangeMaskOn = 1001;
inline constexpr std::int32_t kPictureRangeMaskOff = 1002;
// The most records the list may hold: a save's picture count is a signed
// 16-bit value.
inline constexpr std::size_t kMaxPictureRecords = 32767;

// Where the command being run is, for ShownBy: the current map number, the
// map event number, the common event number and the line (-1 where none).
// The interpreter installs the source of the last three (none: -1 each);
// the setter returns the source it replaces.
using PictureEventLocationSource = void (*)(std::int32_t* mapEvent, std::int32_t* commonEvent,
                                            std::int32_t* line);
PictureEventLocationSource SetPictureEventLocationSource(PictureEventLocationSource source);
std::array<std::int32_t, 4> PictureEventLocation();

// The shows of pictures first..last (nothing when last < first): each
// number's record is taken, or made in its place in the list, and shown
// with the arguments; it notes the command's location in ShownBy. A range
// of more than 10000 numbers is warned about and still shown. The image
// show takes the window-frame form with `windowFrame` (the arguments' kind
// is not read).
void ShowPictureCommand(std::int32_t first, std::int32_t last, const PictureShowArguments& arguments,
                        bool windowFrame);
void ShowPictureCornersCommand(std::int32_t first, std::int32_t last, const PictureCornerArguments& arguments);
void ShowTextPictureCommand(std::int32_t first, std::int32_t last, const PictureTextArguments& arguments);

// The picture-effect command on the existing pictures first..last (first
// <= last); pictures of the range that do not exist are skipped, none made.
void ApplyPictureRange(std::int32_t first, std::int32_t last, std::int32_t kind, std::int32_t p1, std::int32_t p2,
                       std::int32_t p3, std::int32_t duration);
// Copies picture `source` into first..last (either end first), or moves it
// (the source erased at once). Pictures already there are erased and left, after their
// replacements, for the per-frame update to remove; the samples are not
// rebuilt (a search stays right with samples that lag behind insertions).
void CopyPictureRange(std::int32_t first, std::int32_t last, std::int32_t source, bool move);

}  // namespace runtime
