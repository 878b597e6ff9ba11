// The WAVE and RF64 decoder: integer PCM as stored, 32-bit float turned
// into 16-bit PCM, and the loop area of a "smpl" chunk.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vudav/base/base_functions.h"
#include "vudav/base/memory.h"
#include "vudav/sound/sound_convert_internal.h"

namespace VuDav {
namespace {

// The part of "fmt " the reader uses: the fixed fields and cbSize.
constexpr int kFormatBytes = 18;
constexpr int kFormatMinimumBytes = 16;
// ds64: RIFF size, data size, sample count, table length.
constexpr int kDs64DataSizeOffset = 8;
constexpr int kDs64Skipped = 28;
// "smpl": a 36-byte header and at least one 24-byte loop record; the first
// loop's start and end frames.
constexpr std::uint32_t kSmplMinimumBytes = 60;
constexpr int kSmplLoopStartOffset = 44;
constexpr int kSmplLoopEndOffset = 48;

struct WaveDecoderState {
    void* FloatBuffer;
    std::int64_t FloatBufferSize;
    std::int64_t LoopStart;  // sample frames, -1 none
    std::int64_t LoopEnd;
    unsigned char SourceFormat[kFormatBytes];  // the file's own "fmt " bytes
    int SourceFormatBytes;
    int FloatFlag;
    int FileBlockAlign;  // bytes per frame in the file
    int ShortReadFlag;   // the source held less than the data chunk claims
};

// trunc(x x 32768), clamped before truncating so far-out values land on the
// rail they lie beyond; NaN gives the lower rail, as a truncating convert
// followed by the clamp does.
std::int16_t FloatSampleToPcm16(float x) {
    double v = static_cast<double>(x) * 32768.0;
    v = v > -32768.0 ? v : -32768.0;
    v = v < 32767.0 ? v : 32767.0;
    return static_cast<std::int16_t>(TruncateToInt32(v));
}

WaveDecoderState* State(SOUND_CONVERT_DATA* c) { return SoundDecoderState<WaveDecoderState>(c); }

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Le64(const unsigned char* p) { return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32); }

std::int64_t SaturatingAdd(std::int64_t a, std::uint64_t b) {
    if (a < 0) a = 0;  // a position the source could not tell
    const auto room = static_cast<std::uint64_t>(INT64_MAX - a);
    return b > room ? INT64_MAX : a + static_cast<std::int64_t>(b);
}

// The source as the walks see it: its length, and RF64's 64-bit data size.
struct Source {
    SOUND_CONVERT_DATA* c;
    std::int64_t size;
    bool rf64;
    std::uint64_t ds64DataSize;

    std::int64_t Tell() const { return c->Stream.Tell(c->StreamData); }
    void SeekTo(std::int64_t position) const { c->Stream.Seek(c->StreamData, position, STREAM_SEEKTYPE_SET); }
    bool ReadWhole(void* buffer, std::uint32_t bytes) const {
        return c->Stream.Read(buffer, 1, bytes, c->StreamData) == bytes;
    }
    void Skip(std::uint64_t bytes) const { SeekTo(std::min(SaturatingAdd(Tell(), bytes), size)); }

    // Walks chunks from the current position to `id`, looking only at chunks
    // whose header begins before `limit`. Found: the source stands at its
    // body. A walk ends where a whole chunk header cannot be read.
    bool FindChunk(const char* id, std::int64_t limit, std::int64_t* bodyPosition, std::uint32_t* bodySize) const {
        for (;;) {
            const std::int64_t position = Tell();
            if (position < 0 || position >= limit) return false;
            unsigned char header[8];
            if (!ReadWhole(header, 8)) return false;
            const std::uint32_t chunkSize = Le32(header + 4);
            if (std::memcmp(header, id, 4) == 0) {
                *bodyPosition = position + 8;
                *bodySize = chunkSize;
                return true;
            }
            Skip(PaddedSkip(header, chunkSize));
        }
    }

    // What to skip after a chunk header: its body and pad byte; an RF64 data
    // chunk holds the ds64 size instead of its own.
    std::uint64_t PaddedSkip(const unsigned char* header, std::uint32_t chunkSize) const {
        const std::uint64_t body = rf64 && std::memcmp(header, "data", 4) == 0 ? ds64DataSize : chunkSize;
        return body == UINT64_MAX ? body : body + (body & 1);
    }
};

// Reads and checks "fmt "; fills the output format. The file's format must
// be one the mixer can read as it is, or 32-bit float.
bool ReadFormat(const Source& s, SOUND_CONVERT_DATA* c, WaveDecoderState* st) {
    std::int64_t body = 0;
    std::uint32_t size = 0;
    if (!s.FindChunk("fmt ", INT64_MAX, &body, &size)) return false;
    c->FormatChunkPosition = body;
    c->FormatChunkSize = size;
    if (size < kFormatMinimumBytes) return false;
    const std::uint32_t keep = std::min<std::uint32_t>(size, kFormatBytes);
    unsigned char f[kFormatBytes] = {};
    if (!s.ReadWhole(f, keep)) return false;
    std::memcpy(st->SourceFormat, f, keep);
    st->SourceFormatBytes = static_cast<int>(keep);

    const std::uint16_t tag = Le16(f);
    const std::uint16_t channels = Le16(f + 2);
    const std::uint32_t rate = Le32(f + 4);
    const std::uint16_t blockAlign = Le16(f + 12);
    std::uint16_t bits = Le16(f + 14);
    if (!IsSoundRateAndChannelsValid(rate, channels)) return false;

    host::WAVEFORMATEX& out = c->OutFormat;
    if (tag == host::WAVE_FORMAT_PCM) {
        if (size == kFormatMinimumBytes) bits = static_cast<std::uint16_t>(blockAlign / channels * 8);
        if (bits != 8 && bits != 16 && bits != 24) return false;
        if (blockAlign != channels * (bits / 8)) return false;
        SetSoundPcmFormat(&out, channels, rate, bits / 8);
        out.cbSize = keep == kFormatBytes ? Le16(f + 16) : 0;
        st->FloatFlag = 0;
        st->FileBlockAlign = blockAlign;
        return true;
    }
    if (tag == host::WAVE_FORMAT_IEEE_FLOAT) {
        if (bits != 32 || blockAlign != channels * 4) return false;
        SetSoundPcmFormat(&out, channels, rate, 2);
        st->FloatFlag = 1;
        st->FileBlockAlign = blockAlign;
        return true;
    }
    return false;
}

// The first loop of a "smpl" chunk at the current position's walk.
bool FindLoop(const Source& s, std::int64_t limit, WaveDecoderState* st) {
    std::int64_t body = 0;
    std::uint32_t size = 0;
    if (!s.FindChunk("smpl", limit, &body, &size)) return false;
    unsigned char smpl[kSmplLoopEndOffset + 4];
    if (size < kSmplMinimumBytes || !s.ReadWhole(smpl, sizeof smpl)) return true;
    st->LoopStart = Le32(smpl + kSmplLoopStartOffset);
    st->LoopEnd = Le32(smpl + kSmplLoopEndOffset);
    return true;
}

}  // namespace

int OpenWaveDecoder(SOUND_CONVERT_DATA* c) {
    WaveDecoderState* st = State(c);
    std::memset(st, 0, sizeof(*st));
    st->LoopStart = st->LoopEnd = -1;

    Source s{c, SoundSourceLength(c), false, 0};
    unsigned char riff[12];
    if (!s.ReadWhole(riff, sizeof riff)) return -1;
    if (std::memcmp(riff, "RF64", 4) == 0) s.rf64 = true;
    else if (std::memcmp(riff, "RIFF", 4) != 0) return -1;
    if (std::memcmp(riff + 8, "WAVE", 4) != 0) return -1;
    const std::int64_t afterWave = s.Tell();

    if (s.rf64) {
        std::int64_t body = 0;
        std::uint32_t size = 0;
        if (!s.FindChunk("ds64", INT64_MAX, &body, &size)) return -1;
        unsigned char ds64[kDs64DataSizeOffset + 8];
        if (!s.ReadWhole(ds64, sizeof ds64)) return -1;
        s.ds64DataSize = Le64(ds64 + kDs64DataSizeOffset);
        s.SeekTo(std::min(body + kDs64Skipped, s.size));
    }

    if (!ReadFormat(s, c, st)) return -1;

    s.SeekTo(std::min(SaturatingAdd(c->FormatChunkPosition, c->FormatChunkSize + (c->FormatChunkSize & 1)), s.size));
    std::int64_t dataStart = 0;
    std::uint32_t dataChunkSize = 0;
    if (!s.FindChunk("data", INT64_MAX, &dataStart, &dataChunkSize)) return -1;
    c->DataStart = dataStart;
    // Never more than the source holds, in whole frames of the file.
    const std::uint64_t claimed = s.rf64 ? s.ds64DataSize : dataChunkSize;
    const std::int64_t held = std::max<std::int64_t>(s.size - dataStart, 0);
    std::int64_t dataSize = claimed > static_cast<std::uint64_t>(held) ? held : static_cast<std::int64_t>(claimed);
    dataSize -= dataSize % st->FileBlockAlign;
    c->DataSize = dataSize;

    // One second of sound per buffer, but never more than the data itself.
    const std::int64_t fileSecond = static_cast<std::int64_t>(c->OutFormat.nSamplesPerSec) * st->FileBlockAlign;
    const std::int64_t fileBlock = std::min(fileSecond, std::max<std::int64_t>(dataSize, st->FileBlockAlign));
    c->OutputBufferSize = fileBlock / st->FileBlockAlign * c->OutFormat.nBlockAlign;

    // The loop area: after the data first, then among the chunks before it.
    s.SeekTo(dataStart);
    const unsigned char dataHeader[4] = {'d', 'a', 't', 'a'};
    s.Skip(s.PaddedSkip(dataHeader, dataChunkSize));
    if (!FindLoop(s, INT64_MAX, st)) {
        s.SeekTo(afterWave);
        FindLoop(s, dataStart, st);
    }

    if (st->FloatFlag) {
        st->FloatBuffer = VD_ALLOC(static_cast<std::size_t>(fileBlock));
        if (st->FloatBuffer == nullptr) return -1;
        st->FloatBufferSize = fileBlock;
    }
    s.SeekTo(dataStart);
    c->DecoderKind = SOUND_DECODER_WAVE;
    return 0;
}

namespace {

// Converts `count` samples. The vector rows give each sample what
// FloatSampleToPcm16 gives: scaling a float by 2^15 is exact in float as in
// double (a product beyond the float range is infinite and meets the same
// rail), max and min keep their operand order so NaN lands on the lower rail,
// and every clamped value is exact in float and truncates alike.
void ConvertFloatSamples(const unsigned char* in, std::int16_t* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(32768.0f);
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    for (; i + 8 <= count; i += 8) {
        __m128 a = _mm_mul_ps(_mm_loadu_ps(reinterpret_cast<const float*>(in + i * 4)), scale);
        __m128 b = _mm_mul_ps(_mm_loadu_ps(reinterpret_cast<const float*>(in + i * 4 + 16)), scale);
        // maxps(v, low) is v > low ? v : low; minps(v, high) is v < high ? v : high.
        a = _mm_min_ps(_mm_max_ps(a, low), high);
        b = _mm_min_ps(_mm_max_ps(b, low), high);
        const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
#endif
    for (; i < count; ++i) {
        float x;
        std::memcpy(&x, in + i * 4, 4);
        out[i] = FloatSampleToPcm16(x);
    }
}

// Reads the next block of float data (at most `left` bytes) and converts its
// whole frames into `out`: the frames converted.
std::int64_t ReadFloatBlock(SOUND_CONVERT_DATA* c, WaveDecoderState* st, std::int64_t left, std::int16_t* out) {
    const auto ask = static_cast<std::uint32_t>(std::min(left, st->FloatBufferSize));
    std::size_t got = c->Stream.Read(st->FloatBuffer, 1, ask, c->StreamData);
    got = std::min<std::size_t>(got, ask);
    if (got < ask) st->ShortReadFlag = 1;
    const std::size_t frames = got / st->FileBlockAlign;
    ConvertFloatSamples(static_cast<const unsigned char*>(st->FloatBuffer), out, frames * c->OutFormat.nChannels);
    return static_cast<std::int64_t>(frames);
}

}  // namespace

int DecodeWaveBlock(SOUND_CONVERT_DATA* c) {
    WaveDecoderState* st = State(c);
    const std::int64_t position = c->Stream.Tell(c->StreamData) - c->DataStart;
    if (st->ShortReadFlag || position < 0 || position >= c->DataSize) return -1;
    const std::int64_t left = c->DataSize - position;
    const int outAlign = c->OutFormat.nBlockAlign;

    if (!st->FloatFlag) {
        const auto ask = static_cast<std::uint32_t>(std::min(left, c->OutputBufferSize));
        std::size_t got = c->Stream.Read(c->OutputBuffer, 1, ask, c->StreamData);
        got = std::min<std::size_t>(got, ask);
        // A source shorter than its header claims ends here, whole frames only.
        if (got < ask) st->ShortReadFlag = 1;
        got -= got % outAlign;
        c->AvailableBytes = static_cast<std::int64_t>(got);
        return got == 0 ? -1 : 0;
    }

    const std::int64_t frames = ReadFloatBlock(c, st, left, static_cast<std::int16_t*>(c->OutputBuffer));
    c->AvailableBytes = frames * outAlign;
    return frames == 0 ? -1 : 0;
}

std::int64_t DecodeWaveFloatBlockInto(SOUND_CONVERT_DATA* c, void* destination, std::int64_t room) {
    WaveDecoderState* st = State(c);
    const std::int64_t position = c->Stream.Tell(c->StreamData) - c->DataStart;
    if (st->ShortReadFlag || position < 0 || position >= c->DataSize) return -1;
    const std::int64_t left = c->DataSize - position;
    const int outAlign = c->OutFormat.nBlockAlign;
    if (std::min(left, st->FloatBufferSize) / st->FileBlockAlign * outAlign > room) return -2;
    const std::int64_t frames = ReadFloatBlock(c, st, left, static_cast<std::int16_t*>(destination));
    return frames == 0 ? -1 : frames * outAlign;
}

int SeekWaveDecoder(SOUND_CONVERT_DATA* c, std::int64_t sample) {
    WaveDecoderState* st = State(c);
    c->Stream.Seek(c->StreamData, c->DataStart + sample * st->FileBlockAlign, STREAM_SEEKTYPE_SET);
    ResetSoundOutputAt(c, sample);
    st->ShortReadFlag = 0;
    return 0;
}

int CloseWaveDecoder(SOUND_CONVERT_DATA* c) {
    WaveDecoderState* st = State(c);
    VD_FREE(st->FloatBuffer);
    st->FloatBuffer = nullptr;
    return 0;
}

std::int64_t GetWaveOutputSize(SOUND_CONVERT_DATA* c) {
    // Float data is 32 bits a sample, output 16.
    return State(c)->FloatFlag ? c->DataSize / 2 : c->DataSize;
}

int GetWaveLoopArea(SOUND_CONVERT_DATA* c, std::int64_t* loopStart, std::int64_t* loopEnd) {
    const WaveDecoderState* st = State(c);
    return ReportSoundLoopArea(st->LoopStart, st->LoopEnd, loopStart, loopEnd);
}

int IsWavePcm(SOUND_CONVERT_DATA* c) { return !State(c)->FloatFlag; }

}  // namespace VuDav
