// An Ogg file's Vorbis track on its own. libvorbisfile cannot read a Vorbis
// stream that shares its file with another logical stream (a movie's
// pictures) from the start (its first read after opening finds the end)
// nor seek in it (a seek fails and the sound goes on from wherever it
// was), so such a track is read from a copy of its own pages.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vudav/file/stream.h"

namespace VuDav {

// The pages of the first logical stream whose first packet is a Vorbis
// identification header, in file order, read from the stream's position to
// its end, in a block of the library's allocator the caller frees (null
// when there is no such stream, or memory runs out). Never larger than
// what was read.
std::uint8_t* ExtractVorbisTrack(const STREAM_CALLBACKS* callbacks, STREAM_DATA stream, std::size_t* size);

// Whether the Ogg file at the stream's position begins with more than one
// logical stream (several beginning-of-stream pages before the first other
// page). Reads a little from the position on and leaves it moved.
bool OggFileHoldsSeveralStreams(const STREAM_CALLBACKS* callbacks, STREAM_DATA stream);

}  // namespace VuDav
