// Loading sound handles: a memory sound decodes its whole file once into
// PCM its voices hold; a stream sound keeps the file open (create mode 3)
// or its image in memory (mode 2) and decodes into a ring while it plays.
// A whole-PCM load turns itself into a memory stream when the sound lasts
// more than 180 seconds or has loop information ("_loop.txt" beside the
// file, "smpl", Vorbis LOOPSTART/LOOPLENGTH). Loads run on the calling
// thread or as load jobs; every failure gives -1 and is logged.
#pragma once
#include <cstdint>

#include "host/audio/wave_format.h"
#include "vudav/file/stream.h"
#include "vudav/sound/sound_system.h"

namespace VuDav {

inline constexpr int kSoundWholeSecondsMax = 180;
inline constexpr int kLoopTextBytes = 480;

// From a file image in memory with the library-wide settings; a load job
// when asynchronous loading is on (the image must then live until the job
// has ended). The new handle, or -1.
int LoadSoundFromMemImage(const void* image, std::int64_t size, int voiceCount, int shareHandle = -1);
// makeNew 1: a new handle is made and given; 0: loads into `handle` (in a
// job) and gives 0.
int LoadSoundFromMemImageCore(const SOUND_LOAD_SETTINGS* settings, int makeNew, int handle, const void* image,
                              std::int64_t size, int voiceCount, int shareHandle, int async, int inJob);
int LoadSoundMemByMemImageBase(SOUND_LOAD_SETTINGS* settings, int handle, const void* image, std::int64_t size,
                               int voiceCount, int shareHandle, int inJob);
// From a file (an archive member or a loose file alike). The new handle, or -1.
int LoadSoundFromFile(const SOUND_LOAD_SETTINGS* settings, const char16_t* path, int voiceCount, int shareHandle,
                      int async, int inJob);
int LoadSoundFileCore(SOUND_LOAD_SETTINGS* settings, int handle, const char16_t* fullPath, int voiceCount,
                      int shareHandle, int inJob);
// A stream from a file: names ending in "wav" (any case) decode from the
// open file, others from the file image in memory.
int LoadStreamingSound(const char* name);
int LoadStreamingSoundW(const char16_t* name);

// Adds a source to a stream handle (at most three, one format). kind 0: the
// whole source decoded now and kept as PCM; 2: its image kept in memory; 3:
// decoded from the given stream, which then belongs to the source. *copied
// is 1 when the source took a copy and the caller's stream may close.
int AddSreamSound(SOUND_LOAD_SETTINGS* settings, const STREAM_CALLBACKS* stream, STREAM_DATA data, int repeatCount,
                  int handle, int kind, int* copied, int shareHandle, int inJob);
int AddStreamSourceFromFile(SOUND_LOAD_SETTINGS* settings, const char16_t* path, int repeatCount, int handle,
                            int kind, int shareHandle, int inJob);
int AddStreamSourceFromMemImage(SOUND_LOAD_SETTINGS* settings, const void* image, std::int64_t size,
                                int repeatCount, int handle, int kind, int shareHandle, int inJob);
// The voices of a handle: up to ten over one PCM block, or one ring for a
// stream (which joins the stream list). With a source handle a memory
// handle's voices share the source's PCM.
int CreateSoundHandleVoices(const host::WAVEFORMATEX* format, std::int64_t size, int streamFlag, int voiceCount,
                            int handle, int sourceHandle, int inJob);
// A WAVE file image of the PCM in a new tracked block: "RIFF", "fmt " of
// formatSize bytes, "data". 0, or -1.
int BuildWaveImage(const host::WAVEFORMATEX* format, int formatSize, const void* pcm, std::uint32_t pcmSize,
                   void** image, std::uint32_t* imageSize);
// Turns a memory sound into a stream with the same handle value, keeping
// its volume, position, frequency and pan; left stopped.
int ConvertSoundToStream(int handle);

int SetSoundLoopAreaSample(std::int64_t start, std::int64_t end, int handle, int inJob);
int SetSoundLoopAreaTime(std::int64_t startMs, std::int64_t endMs, int handle, int inJob);

// The loop text file beside a sound file: restart and end sample, or -1.
int ReadSoundLoopTextFile(const char16_t* soundPath, std::int64_t* start, std::int64_t* end);
// The same over a file's bytes: byte-order marks for UTF-16 LE/BE and
// UTF-8, else code page 932.
int ParseSoundLoopText(const void* bytes, std::int64_t size, std::int64_t* start, std::int64_t* end);

// Tests: called at the start of every sound load job (null: none).
void SetSoundLoadJobHook(void (*hook)());

}  // namespace VuDav
