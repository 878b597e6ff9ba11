// The decoder front end: the try order, the byte pump, seeking and whole-sound
// conversion shared by every decoder.
#include "vudav/sound/sound_convert.h"

#include <algorithm>
#include <cstring>

#include "vudav/base/memory.h"
#include "vudav/sound/sound_convert_internal.h"

namespace VuDav {
namespace {

// Set only by a successful InitializeSoundConverter and cleared by TerminateSoundConverter, so a
// second start or a stop without a start returns -1.
int g_converterStarted = 0;

// A compressed source's whole-sound block starts at a size its bytes can
// justify (a generous ratio over their count, at least 64 KiB) and doubles as
// PCM arrives, never beyond the size the source claims: a header claiming
// hours in a few bytes costs nothing.
constexpr std::int64_t kWholeBlockMinimum = 1 << 16;
// Worked example: a 10,000-byte source allows 160,000 bytes at first, while a 2,000-byte one would
// allow 32,000 and is raised to the 65,536 minimum.
constexpr std::int64_t kWholeBlockRatio = 16;

// The clamp bound for seeks and restart points: nBlockAlign is a 16-bit field, so sample times
// block align stays below 2^60 and cannot overflow.
constexpr std::int64_t kMaxSeekSample = std::int64_t{1} << 44;

// Each dispatcher goes by the kind the accepted decoder set; an unknown kind (-1 before any
// decoder accepted) returns -1, which DecodeSoundBytes treats as the end of the data.
int RunDecodeStep(SOUND_CONVERT_DATA* c) {
    switch (c->DecoderKind) {
        case SOUND_DECODER_WAVE: return DecodeWaveBlock(c);
        case SOUND_DECODER_OGG_VORBIS: return DecodeVorbisBlock(c);
        case SOUND_DECODER_OPUS: return DecodeOpusBlock(c);
        case SOUND_DECODER_ACM: return DecodeAcmBlock(c);
        case SOUND_DECODER_MP3_DSHOW: return DecodeGraphMp3Block(c);
        case SOUND_DECODER_MEDIA_FOUNDATION: return DecodeMediaFoundationBlock(c);
        default: return -1;
    }
}

int RunSeek(SOUND_CONVERT_DATA* c, std::int64_t sample) {
    switch (c->DecoderKind) {
        case SOUND_DECODER_WAVE: return SeekWaveDecoder(c, sample);
        case SOUND_DECODER_OGG_VORBIS: return SeekVorbisDecoder(c, sample);
        case SOUND_DECODER_OPUS: return SeekOpusDecoder(c, sample);
        case SOUND_DECODER_ACM: return SeekAcmDecoder(c, sample);
        case SOUND_DECODER_MP3_DSHOW: return SeekGraphMp3Decoder(c, sample);
        case SOUND_DECODER_MEDIA_FOUNDATION: return SeekMediaFoundationDecoder(c, sample);
        default: return -1;
    }
}

// An unknown kind does nothing, so OpenSoundDecoder can call this before any decoder has been
// chosen.
void RunRelease(SOUND_CONVERT_DATA* c) {
    switch (c->DecoderKind) {
        case SOUND_DECODER_WAVE: CloseWaveDecoder(c); break;
        case SOUND_DECODER_OGG_VORBIS: CloseVorbisDecoder(c); break;
        case SOUND_DECODER_OPUS: CloseOpusDecoder(c); break;
        case SOUND_DECODER_ACM: CloseAcmDecoder(c); break;
        case SOUND_DECODER_MP3_DSHOW: CloseGraphMp3Decoder(c); break;
        case SOUND_DECODER_MEDIA_FOUNDATION: CloseMediaFoundationDecoder(c); break;
        default: break;
    }
}

// The Seek result is ignored; a decoder that cannot open from a bad position simply rejects the
// source.
void RewindSource(SOUND_CONVERT_DATA* c) { c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_SET); }

// Tries the decoders in order, each from position 0; 0 when one accepted.
int ChooseDecoder(SOUND_CONVERT_DATA* c, int disableFlags) {
    struct Candidate {
        int disableBit;
        int (*open)(SOUND_CONVERT_DATA*);
    };
    // The order matters: the first decoder whose open returns 0 wins, and the platform decoders
    // are only asked after all of these have declined.
    static constexpr Candidate kOrder[] = {
        {SOUND_DISABLE_WAVE, OpenWaveDecoder},
        {SOUND_DISABLE_OGG_VORBIS, OpenVorbisDecoder},
        {SOUND_DISABLE_OPUS, OpenOpusDecoder},
    };
    // The source may be anywhere on entry, and a rejected open may have moved it, so every
    // candidate starts from byte 0.
    RewindSource(c);
    for (const Candidate& candidate : kOrder) {
        if (disableFlags & candidate.disableBit) continue;
        if (candidate.open(c) == 0) return 0;
        RewindSource(c);
    }
    // The platform decoder gets the disable flags too, to apply the bits that concern it.
    return OpenPlatformSoundDecoder(c, disableFlags);
}

}  // namespace

// There is no upper bound on channels here.
bool IsSoundRateAndChannelsValid(std::uint32_t rate, std::uint32_t channels) {
    return rate >= 1 && rate <= kSoundMaxSampleRate && channels >= 1;
}

// Example: 2 channels of 2 bytes at 44,100 Hz give nBlockAlign 4 and nAvgBytesPerSec 176,400.
void SetSoundPcmFormat(host::WAVEFORMATEX* f, int channels, std::uint32_t rate, int bytesPerSample) {
    f->wFormatTag = host::WAVE_FORMAT_PCM;
    f->nChannels = static_cast<host::WORD>(channels);
    f->nSamplesPerSec = rate;
    f->wBitsPerSample = static_cast<host::WORD>(bytesPerSample * 8);
    f->nBlockAlign = static_cast<host::WORD>(channels * bytesPerSample);
    f->nAvgBytesPerSec = f->nBlockAlign * rate;
    f->cbSize = 0;
}

// A non-positive factor gives 0 and an overflowing product gives INT64_MAX; e.g. INT64_MAX times
// 16 (an unknown source length times kWholeBlockRatio) stays INT64_MAX.
std::int64_t SaturatingMultiply(std::int64_t a, std::int64_t b) {
    if (a <= 0 || b <= 0) return 0;
    if (a > INT64_MAX / b) return INT64_MAX;
    return a * b;
}

// Drops whatever the output buffer still holds and sets the byte position; sample 1,000 at block
// align 4 gives position 4,000.
void ResetSoundOutputAt(SOUND_CONVERT_DATA* c, std::int64_t sample) {
    c->AvailableBytes = c->ConsumedBytes = 0;
    c->OutputPosition = sample * c->OutFormat.nBlockAlign;
}

// Nothing is written when either end is negative; null pointers are skipped.
int ReportSoundLoopArea(std::int64_t start, std::int64_t end, std::int64_t* loopStart, std::int64_t* loopEnd) {
    if (start < 0 || end < 0) return -1;
    if (loopStart) *loopStart = start;
    if (loopEnd) *loopEnd = end;
    return 0;
}

// The stream is put back where it was; a failed Tell at the end reports INT64_MAX, which the
// whole-sound bound treats as no limit from the source.
std::int64_t SoundSourceLength(SOUND_CONVERT_DATA* c) {
    const std::int64_t here = c->Stream.Tell(c->StreamData);
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_END);
    const std::int64_t end = c->Stream.Tell(c->StreamData);
    c->Stream.Seek(c->StreamData, here, STREAM_SEEKTYPE_SET);
    return end < 0 ? INT64_MAX : end;
}

int InitializeSoundConverter() {
    if (g_converterStarted) return -1;
    if (StartPlatformSoundDecoders() != 0) return -1;
    g_converterStarted = 1;
    return 0;
}

// The flag is cleared even when the platform stop fails, so a later InitializeSoundConverter can
// run.
int TerminateSoundConverter() {
    if (!g_converterStarted) return -1;
    const int result = StopPlatformSoundDecoders();
    g_converterStarted = 0;
    return result != 0 ? -1 : 0;
}

int OpenSoundDecoder(SOUND_CONVERT_DATA* c, const STREAM_CALLBACKS* stream, STREAM_DATA data, int disableFlags,
                     int parameterA, int parameterB) {
    // The whole record starts zeroed, so a decoder's open sees no stale fields and
    // OutputBufferSize is whatever the accepted open set.
    std::memset(c, 0, sizeof(*c));
    c->ParameterA = parameterA;
    c->ParameterB = parameterB;
    c->Stream = *stream;
    c->StreamData = data;
    c->RestartPoint = 0;
    // -1 keeps RunRelease from closing any decoder if none accepts.
    c->DecoderKind = -1;

    if (ChooseDecoder(c, disableFlags) != 0) return -1;

    // InitializeFlag becomes 1 only once the buffer exists; CloseSoundDecoder and DecodeSoundBytes
    // refuse a record without it.
    c->InitializeFlag = 0;
    c->EndOfDataFlag = 0;
    c->OutputBuffer = VD_ALLOC(static_cast<std::size_t>(c->OutputBufferSize));
    if (c->OutputBuffer == nullptr) {
        RunRelease(c);
        return -1;
    }
    c->AvailableBytes = c->ConsumedBytes = c->OutputPosition = 0;
    c->InitializeFlag = 1;
    return 0;
}

int CloseSoundDecoder(SOUND_CONVERT_DATA* c) {
    if (!c->InitializeFlag) return -1;
    VD_FREE(c->OutputBuffer);
    c->OutputBuffer = nullptr;
    RunRelease(c);
    c->InitializeFlag = 0;
    return 0;
}

int GetSoundDecoderFormat(SOUND_CONVERT_DATA* c, host::WAVEFORMATEX* format) {
    *format = c->OutFormat;
    return 0;
}

std::int64_t GetSoundDecoderOutputSize(SOUND_CONVERT_DATA* c) {
    switch (c->DecoderKind) {
        case SOUND_DECODER_WAVE: return GetWaveOutputSize(c);
        case SOUND_DECODER_OGG_VORBIS: return GetVorbisOutputSize(c);
        case SOUND_DECODER_OPUS: return GetOpusOutputSize(c);
        case SOUND_DECODER_ACM: return GetAcmOutputSize(c);
        case SOUND_DECODER_MP3_DSHOW: return GetGraphMp3OutputSize(c);
        case SOUND_DECODER_MEDIA_FOUNDATION: return GetMediaFoundationOutputSize(c);
        default: return 0;
    }
}

// Both outputs are preset to -1, so kinds other than WAVE and Vorbis leave them at -1 and return
// -1.
int GetSoundDecoderLoopArea(SOUND_CONVERT_DATA* c, std::int64_t* loopStart, std::int64_t* loopEnd) {
    if (loopStart) *loopStart = -1;
    if (loopEnd) *loopEnd = -1;
    switch (c->DecoderKind) {
        case SOUND_DECODER_WAVE: return GetWaveLoopArea(c, loopStart, loopEnd);
        case SOUND_DECODER_OGG_VORBIS: return GetVorbisLoopArea(c, loopStart, loopEnd);
        default: return -1;
    }
}

int IsSoundDecoderAtEnd(SOUND_CONVERT_DATA* c) { return c->EndOfDataFlag; }

// The output buffer holds AvailableBytes from offset ConsumedBytes; it is refilled only when
// empty, so fewer than byteCount bytes come back only at the end. Example: 10 asked with 4
// buffered copies 4, runs one step, then copies 6.
std::int64_t DecodeSoundBytes(SOUND_CONVERT_DATA* c, void* destination, std::int64_t byteCount) {
    if (!c->InitializeFlag || c->EndOfDataFlag || byteCount <= 0) return 0;
    auto* out = static_cast<unsigned char*>(destination);
    std::int64_t written = 0;
    while (written < byteCount) {
        if (c->AvailableBytes == 0) {
            // Each refill is read from the buffer's start.
            c->ConsumedBytes = 0;
            if (RunDecodeStep(c) == -1) {
                // Once set, the flag makes every later call return 0 until a seek clears it.
                c->EndOfDataFlag = 1;
                return written;
            }
            // A step that produced nothing would spin the pump for ever: it
            // ends the data like the end itself.
            if (c->AvailableBytes <= 0) {
                c->AvailableBytes = 0;
                c->EndOfDataFlag = 1;
                return written;
            }
        }
        const std::int64_t k = std::min(byteCount - written, c->AvailableBytes);
        std::memcpy(out + written, static_cast<unsigned char*>(c->OutputBuffer) + c->ConsumedBytes,
                    static_cast<std::size_t>(k));
        c->AvailableBytes -= k;
        c->ConsumedBytes += k;
        c->OutputPosition += k;
        written += k;
    }
    return written;
}

// A target within 15 bytes either way of the current output position is taken as reached: no
// decoder seek, and the end flag is left as it is. Example: block align 4, sample 1,000 targets
// 4,000; at position 3,992 the distance 8 skips the seek.
int SeekSoundDecoder(SOUND_CONVERT_DATA* c, std::int64_t sample) {
    // Far beyond any sound (265 days at the highest rate), and small enough
    // that no byte offset overflows.
    sample = std::clamp<std::int64_t>(sample, -kMaxSeekSample, kMaxSeekSample);
    const std::int64_t target = sample * c->OutFormat.nBlockAlign;
    const std::int64_t distance = target - c->OutputPosition;
    if (distance > -16 && distance < 16) return 0;
    const int result = RunSeek(c, sample);
    // The end flag is cleared whatever RunSeek returned.
    c->EndOfDataFlag = 0;
    return result;
}

int SetSoundDecoderRestartPoint(SOUND_CONVERT_DATA* c, std::int64_t sample) {
    sample = std::clamp<std::int64_t>(sample, -kMaxSeekSample, kMaxSeekSample);
    // Stored in bytes, clamped as seeks are; nothing in this file reads it.
    c->RestartPoint = sample * c->OutFormat.nBlockAlign;
    return 0;
}

// Returns -1 only when memory runs out, leaving the outputs unwritten; otherwise the block may
// hold fewer bytes than the decoder's size if the data ended early.
int DecodeSoundWhole(SOUND_CONVERT_DATA* c, host::WAVEFORMATEX* format, void** block, std::int64_t* byteCount) {
    const std::int64_t size = std::max<std::int64_t>(GetSoundDecoderOutputSize(c), 0);
    SeekSoundDecoder(c, 0);

    std::int64_t count = 0;
    void* data = nullptr;
    if (c->DecoderKind == SOUND_DECODER_WAVE && IsWavePcm(c)) {
        // PCM as stored; the data size was bounded by the bytes the source holds.
        data = VD_ALLOC(static_cast<std::size_t>(size));
        if (data == nullptr) return -1;
        c->Stream.Seek(c->StreamData, c->DataStart, STREAM_SEEKTYPE_SET);
        auto* bytes = static_cast<unsigned char*>(data);
        while (count < size) {
            // At most 2^30 bytes a read, so the count fits the 32-bit ask.
            const auto ask = static_cast<std::uint32_t>(std::min<std::int64_t>(size - count, 1 << 30));
            const std::size_t got = c->Stream.Read(bytes + count, 1, ask, c->StreamData);
            if (got == 0) break;
            // The min keeps a callback reporting more than it was asked from pushing count past
            // the block.
            count += static_cast<std::int64_t>(std::min<std::size_t>(got, ask));
        }
        // A short source gives what it held, whole frames only.
        if (c->OutFormat.nBlockAlign != 0) count -= count % c->OutFormat.nBlockAlign;
    } else {
        // Float WAVE: its data size is bounded by the source, so the block
        // is whole from the start and each file block is converted straight
        // into it rather than through the output buffer and a second copy.
        const bool floatWave = c->DecoderKind == SOUND_DECODER_WAVE && c->AvailableBytes == 0 && !c->EndOfDataFlag;
        // Example: a claimed 100 MB from a 1 MB source starts at min(100 MB, max(64 KiB, 16 MB)) =
        // 16 MB.
        std::int64_t capacity =
            floatWave ? size
                      : std::min(size, std::max(kWholeBlockMinimum, SaturatingMultiply(SoundSourceLength(c), kWholeBlockRatio)));
        data = VD_ALLOC(static_cast<std::size_t>(capacity));
        if (data == nullptr) return -1;
        if (floatWave) {
            while (count < size) {
                const std::int64_t got = DecodeWaveFloatBlockInto(c, static_cast<unsigned char*>(data) + count, size - count);
                // The reader declines this block; the pump below continues from the same place.
                if (got == -2) break;  // the rest through the output buffer below
                if (got < 0) {
                    c->EndOfDataFlag = 1;
                    break;
                }
                count += got;
                // Kept in step with the direct writes so the pump and later seeks measure from the
                // right byte.
                c->OutputPosition += got;
            }
        }
        while (count < size) {
            if (count == capacity) {
                // Doubling until past half the size, then exactly the size: with 40 MB claimed, 16
                // MB grows to 32 MB and then to 40 MB.
                const std::int64_t grown = capacity > size / 2 ? size : capacity * 2;
                void* larger = VD_REALLOC(data, static_cast<std::size_t>(grown));
                if (larger == nullptr) {
                    VD_FREE(data);
                    return -1;
                }
                data = larger;
                capacity = grown;
            }
            const std::int64_t ask = capacity - count;
            const std::int64_t got = DecodeSoundBytes(c, static_cast<unsigned char*>(data) + count, ask);
            count += got;
            // DecodeSoundBytes returns short only at the end of the data.
            if (got < ask) break;  // the data ended
        }
    }
    *format = c->OutFormat;
    *block = data;
    *byteCount = count;
    return 0;
}

}  // namespace VuDav
