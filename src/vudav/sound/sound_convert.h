// The sound decoder front end: one context turns a sound source of any
// supported format into integer PCM, block by block or whole.
//
// A context reads only through the STREAM_CALLBACKS set and data handle it
// is given (a file stream of the active table, or a MEMORY_STREAM) and never
// closes that source. Decoders are tried in a fixed order, each from
// position 0: WAVE and RF64, Ogg Vorbis, Opus, then the platform decoders.
#pragma once
#include <cstdint>

#include "host/audio/wave_format.h"
#include "vudav/file/stream.h"

namespace VuDav {

enum : int {
    SOUND_DECODER_WAVE = 0,
    SOUND_DECODER_OGG_VORBIS = 1,
    SOUND_DECODER_OPUS = 2,
    SOUND_DECODER_ACM = 3,
    SOUND_DECODER_MP3_DSHOW = 4,
    SOUND_DECODER_MEDIA_FOUNDATION = 5,
};

// Bits of OpenSoundDecoder's disable flags: a set bit skips that decoder.
enum : int {
    SOUND_DISABLE_WAVE = 1 << 0,
    SOUND_DISABLE_OGG_VORBIS = 1 << 1,
    SOUND_DISABLE_OPUS = 1 << 2,
    SOUND_DISABLE_ACM = 1 << 3,
    SOUND_DISABLE_MP3_ACM = 1 << 4,
    SOUND_DISABLE_MP3_DSHOW = 1 << 5,
    SOUND_DISABLE_MEDIA_FOUNDATION = 1 << 6,
};

// Every decoder's output lies within these bounds; a source outside them is
// refused (the mixer and the ring size themselves from the rate).
inline constexpr std::uint32_t kSoundMaxSampleRate = 768000;

// Private state of the chosen decoder; each decoder checks that its record fits.
inline constexpr int kSoundDecoderAreaSize = 1024;

struct SOUND_CONVERT_DATA {
    int InitializeFlag;
    int EndOfDataFlag;
    int DecoderKind;

    STREAM_CALLBACKS Stream;
    STREAM_DATA StreamData;

    std::int64_t FormatChunkPosition;
    std::int64_t FormatChunkSize;
    std::int64_t DataStart;
    std::int64_t DataSize;

    host::WAVEFORMATEX OutFormat;  // always integer PCM

    alignas(16) unsigned char DecoderArea[kSoundDecoderAreaSize];

    void* OutputBuffer;
    std::int64_t OutputBufferSize;
    std::int64_t AvailableBytes;  // decoded, not yet handed out
    std::int64_t ConsumedBytes;   // of the output buffer, already handed out
    std::int64_t OutputPosition;  // output bytes since the start or the last seek target

    std::int64_t RestartPoint;  // output bytes

    int ParameterA;  // bytes per Ogg Vorbis output sample: 1 or 2
    int ParameterB;  // 1 for a movie's sound track
};

// Once at library start-up: 0, or -1 when already started or when the
// platform decoders cannot start (the compression manager module or one of
// its entry points is missing).
int InitializeSoundConverter();
int TerminateSoundConverter();

// 0, or -1 when no decoder accepts the data.
int OpenSoundDecoder(SOUND_CONVERT_DATA* context, const STREAM_CALLBACKS* stream, STREAM_DATA data,
                     int disableFlags, int parameterA, int parameterB);
int CloseSoundDecoder(SOUND_CONVERT_DATA* context);

int GetSoundDecoderFormat(SOUND_CONVERT_DATA* context, host::WAVEFORMATEX* format);
std::int64_t GetSoundDecoderOutputSize(SOUND_CONVERT_DATA* context);
// Sample frames; either output may be null. 0, or -1 (outputs -1) when the
// source gives no loop area.
int GetSoundDecoderLoopArea(SOUND_CONVERT_DATA* context, std::int64_t* loopStart, std::int64_t* loopEnd);
int IsSoundDecoderAtEnd(SOUND_CONVERT_DATA* context);

// Bytes written: fewer than asked only at the end of the data.
std::int64_t DecodeSoundBytes(SOUND_CONVERT_DATA* context, void* destination, std::int64_t byteCount);
// A target within 16 bytes of the current output position costs nothing.
int SeekSoundDecoder(SOUND_CONVERT_DATA* context, std::int64_t sample);
int SetSoundDecoderRestartPoint(SOUND_CONVERT_DATA* context, std::int64_t sample);

// The whole sound in a new tracked block the caller frees. 0, or -1 when the
// block cannot be had. A compressed source's block grows as PCM arrives, so
// a header claiming more than the data holds costs nothing.
int DecodeSoundWhole(SOUND_CONVERT_DATA* context, host::WAVEFORMATEX* format, void** block, std::int64_t* byteCount);

// The message call the MP3 conversion through a decoding graph runs while
// it waits for the graph (0 go on, -1 the program is ending); null: none.
void SetSoundConvertMessagePump(int (*pump)());

// The steps of that conversion a test may make fail, in order.
enum class Mp3GraphStep {
    None = 0,
    MemStream,
    MemReader,
    NullRenderer,
    Graph,
    Grabber,
    AcceptedType,
    AddGrabber,
    AddReader,
    Render,
    AddNullRenderer,
    SwapRenderer,
    ConnectedType,
    FormatType,
    FormatTag,
    Callback,
    AllocatePcm,
    MediaFilter,
    MediaControl,
    MediaEvent,
    ProgramEnding,
    GrowPcm,
};
// Tests: the step that fails from now on (None: none).
void SetMp3GraphStepFailureForTesting(Mp3GraphStep step);

}  // namespace VuDav
