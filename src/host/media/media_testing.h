// Test hooks of the media services, beside the general ones of
// host/testing.h (which hides FFmpeg's libraries and counts the media
// objects); only tests include this.
#pragma once

namespace host {

// While set, the video types a source reader hands out carry a frame rate
// of 0 / 1, as from a source that reports none.
void SetMediaFrameRateUnknown(bool unknown);
// Filter graphs made while set refuse what the flags name, as a damaged
// installation might: 1 adding a filter, 2 the sound interface, 4 the
// control interface, 8 the seeking interface. 0 refuses nothing.
void SetFilterGraphRefusals(int flags);

}  // namespace host
