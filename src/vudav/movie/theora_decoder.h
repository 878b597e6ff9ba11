// The library's own Ogg Theora decoder. Opening reads the whole stream once
// and indexes it (which video packets are key frames, which packet each
// display slot shows); a decode thread then decodes ahead of the shown frame
// into a stock of frames, and the main thread converts the stocked frame it
// wants into an X8R8G8B8 image, or hands its planes to two graphs that a
// shader device converts.
#pragma once
#include <cstdint>
#include <vector>

#include "vudav/base/async_load.h"
#include "vudav/file/stream.h"
#include "vudav/image/base_image.h"

namespace VuDav {

struct THEORA_DECODER;

struct THEORA_MOVIE_INFO {
    double FrameRate;
    int TimeFrameCount;
    int Width;  // the picture's size
    int Height;
};

// A ready decoder showing time frame 0, or null (a stream that does not
// start with "OggS" is refused without a log line).
THEORA_DECODER* OpenTheoraDecoder(const STREAM_CALLBACKS* callbacks, STREAM_DATA stream, int stockCount,
                                  int cpuOnly, ASYNC_LOAD_JOB* asyncJob);
// Ends the thread and frees everything; the stream is the caller's to close.
int CloseTheoraDecoder(THEORA_DECODER* decoder);
int GetTheoraMovieInfo(THEORA_DECODER* decoder, THEORA_MOVIE_INFO* info);
int GetTheoraCurrentFrame(THEORA_DECODER* decoder);
int AdvanceTheoraFrames(THEORA_DECODER* decoder, int count);
int SetTheoraFrame(THEORA_DECODER* decoder, int timeFrame);
int SeekTheoraTime(THEORA_DECODER* decoder, std::int64_t microseconds);
// The RGB image, refreshed first when it is not up to date.
BASEIMAGE* GetTheoraFrameImage(THEORA_DECODER* decoder);
// 1 when it refreshed what was asked for, 0 when nothing was due or the
// wanted frame cannot come (the stream ended before it).
int UpdateTheoraFrameImages(THEORA_DECODER* decoder, int rgb, int planes, int surface, ASYNC_LOAD_JOB* asyncJob);
// The stocked planes of the frame the current time frame shows, as the
// decode thread left them: Y of the picture's size and U, V interleaved (U
// first), each row exactly its width. 0, or -1 when the frame cannot come.
struct THEORA_FRAME_PLANES {
    int YWidth, YHeight, UVWidth, UVHeight;
    std::vector<std::uint8_t> Y, UV;
};
int CopyTheoraFramePlanes(THEORA_DECODER* decoder, THEORA_FRAME_PLANES* out);
int GetTheoraYPlaneGraph(THEORA_DECODER* decoder);
int GetTheoraUVPlaneGraph(THEORA_DECODER* decoder);
// No device surface is ever made: always null.
void* GetTheoraDecodeSurface(THEORA_DECODER* decoder);
int MarkTheoraSurfaceLost(THEORA_DECODER* decoder);

// A Y plane and an interleaved U, V plane (U first) into X8R8G8B8 (blue,
// green, red, 255). Exactly half-size chroma takes the fixed-point table
// form; any other takes the float form, with chroma at the given
// subsampling shifts. Studio range: Y 16 is black, 235 white.
void ConvertTheoraPlanesToXRGB(const std::uint8_t* y, int yWidth, int yHeight, int yStride, const std::uint8_t* uv,
                               int uvWidth, int uvHeight, int uvStride, int chromaShiftX, int chromaShiftY,
                               BASEIMAGE* dest);

}  // namespace VuDav
