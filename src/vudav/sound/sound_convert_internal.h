// The decoders behind the front end. Each has four steps the front end calls
// by kind: set-up (fills the output format, data size and output-buffer
// size; 0, or -1 leaving nothing behind), decode step (fills the output
// buffer and sets the available count; -1 at the end), seek to a sample and
// release.
#pragma once
#include <cstdint>
#include <new>

#include "vudav/sound/sound_convert.h"

namespace VuDav {

// The decoder record placed in a context's private area.
template <typename T>
T* SoundDecoderState(SOUND_CONVERT_DATA* context) {
    static_assert(sizeof(T) <= kSoundDecoderAreaSize && alignof(T) <= 16);
    return std::launder(reinterpret_cast<T*>(context->DecoderArea));
}

// Output formats every decoder must give: integer PCM of 1 to 768,000 Hz and
// at least one channel.
bool IsSoundRateAndChannelsValid(std::uint32_t rate, std::uint32_t channels);
// Integer PCM with block align = channels x bytes per sample and bytes per
// second = block align x rate.
void SetSoundPcmFormat(host::WAVEFORMATEX* format, int channels, std::uint32_t rate, int bytesPerSample);
// The source's length (INT64_MAX when it cannot tell), its position kept.
std::int64_t SoundSourceLength(SOUND_CONVERT_DATA* context);
// After a decoder's seek: nothing decoded is left and the output position
// is the target's.
void ResetSoundOutputAt(SOUND_CONVERT_DATA* context, std::int64_t sample);
// Writes a loop area found in the file (either output may be null): 0, or
// -1 when the file gave none.
int ReportSoundLoopArea(std::int64_t start, std::int64_t end, std::int64_t* loopStart, std::int64_t* loopEnd);
// a x b, saturating at INT64_MAX; both at least 0.
std::int64_t SaturatingMultiply(std::int64_t a, std::int64_t b);

int OpenWaveDecoder(SOUND_CONVERT_DATA* context);
int DecodeWaveBlock(SOUND_CONVERT_DATA* context);
// For float data: the next block straight into `destination`, as
// DecodeWaveBlock would give it, without the output buffer between. The
// bytes written; -1 at the end of the data (as DecodeWaveBlock's -1), -2
// (reading nothing) when the block would not fit in `room` bytes.
std::int64_t DecodeWaveFloatBlockInto(SOUND_CONVERT_DATA* context, void* destination, std::int64_t room);
int SeekWaveDecoder(SOUND_CONVERT_DATA* context, std::int64_t sample);
int CloseWaveDecoder(SOUND_CONVERT_DATA* context);
std::int64_t GetWaveOutputSize(SOUND_CONVERT_DATA* context);
int GetWaveLoopArea(SOUND_CONVERT_DATA* context, std::int64_t* loopStart, std::int64_t* loopEnd);
// 1 when the source holds integer PCM the whole-sound load may read as it is.
int IsWavePcm(SOUND_CONVERT_DATA* context);

int OpenVorbisDecoder(SOUND_CONVERT_DATA* context);
int DecodeVorbisBlock(SOUND_CONVERT_DATA* context);
int SeekVorbisDecoder(SOUND_CONVERT_DATA* context, std::int64_t sample);
int CloseVorbisDecoder(SOUND_CONVERT_DATA* context);
std::int64_t GetVorbisOutputSize(SOUND_CONVERT_DATA* context);
int GetVorbisLoopArea(SOUND_CONVERT_DATA* context, std::int64_t* loopStart, std::int64_t* loopEnd);

int OpenOpusDecoder(SOUND_CONVERT_DATA* context);
int DecodeOpusBlock(SOUND_CONVERT_DATA* context);
int SeekOpusDecoder(SOUND_CONVERT_DATA* context, std::int64_t sample);
int CloseOpusDecoder(SOUND_CONVERT_DATA* context);
std::int64_t GetOpusOutputSize(SOUND_CONVERT_DATA* context);

// The platform decoders over the compression manager module: compressed
// WAVE and MP3 (kind 3). Start-up fails when the module or one of its entry
// points is missing.
int StartPlatformSoundDecoders();
int StopPlatformSoundDecoders();
int OpenPlatformSoundDecoder(SOUND_CONVERT_DATA* context, int disableFlags);
int DecodeAcmBlock(SOUND_CONVERT_DATA* context);
int SeekAcmDecoder(SOUND_CONVERT_DATA* context, std::int64_t sample);
int CloseAcmDecoder(SOUND_CONVERT_DATA* context);
std::int64_t GetAcmOutputSize(SOUND_CONVERT_DATA* context);
// Conversions run by the main stream since set-up (for tests of the pre-roll).
std::int64_t GetAcmConvertedChunks(SOUND_CONVERT_DATA* context);
// The media-framework decoders: MP3 through a decoding graph (kind 4: the
// whole file decoded at set-up into one PCM block, each refusal logged with
// the step that failed) and the second framework's source reader (kind 5).
// Both need the host's FFmpeg; without it the graph cannot be made (logged)
// and the reader's set-up refuses without a line.
int OpenGraphMp3Decoder(SOUND_CONVERT_DATA* context);
int DecodeGraphMp3Block(SOUND_CONVERT_DATA* context);
int SeekGraphMp3Decoder(SOUND_CONVERT_DATA* context, std::int64_t sample);
int CloseGraphMp3Decoder(SOUND_CONVERT_DATA* context);
std::int64_t GetGraphMp3OutputSize(SOUND_CONVERT_DATA* context);
int OpenMediaFoundationSoundDecoder(SOUND_CONVERT_DATA* context);
int DecodeMediaFoundationBlock(SOUND_CONVERT_DATA* context);
int SeekMediaFoundationDecoder(SOUND_CONVERT_DATA* context, std::int64_t sample);
int CloseMediaFoundationDecoder(SOUND_CONVERT_DATA* context);
std::int64_t GetMediaFoundationOutputSize(SOUND_CONVERT_DATA* context);

// An MPEG audio frame header as the scanner keeps it. version: 1, 2 or 25
// (MPEG-2.5); layer 1 to 3.
struct Mp3FrameHeader {
    int version;
    int layer;
    int bitrateIndex;
    int rateIndex;
    int padding;
    int channels;
    int sampleRate;
    int bitrate;  // kbit/s
    int frameLength;
    int samplesPerFrame;
};

struct Mp3ScanResult {
    std::int64_t audioStart = 0;  // after an ID3v2 tag
    std::int64_t endTagSize = 0;  // 128 with an ID3v1 tag
    std::int64_t firstFrame = -1;
    Mp3FrameHeader firstHeader{};
    std::int64_t totalSamples = 0;
    std::int64_t frameCount = 0;  // frames counted in total samples
    std::int64_t dataEnd = 0;
};

// False when the four bytes are not a frame header.
bool ParseMp3FrameHeader(const unsigned char* bytes, Mp3FrameHeader* header);
// Where the audio starts after an ID3v2 tag (never beyond the size).
std::int64_t Mp3AudioStart(const unsigned char* data, std::int64_t size);
// The two-pass frame scan over a whole file: 0, or -1 when refused.
int ScanMp3Frames(const unsigned char* data, std::int64_t size, Mp3ScanResult* result);

}  // namespace VuDav
