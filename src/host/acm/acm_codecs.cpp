// The block drivers: IMA ADPCM, MS ADPCM, A-law and mu-law, written from the
// public format descriptions. Every block is decoded inside its own bytes:
// its size comes from the checked format, never from the data.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/acm/acm_codecs_internal.h"

namespace host {
namespace {

// Reads byte by byte, so the value does not depend on the host's byte order or on alignment.
std::uint16_t Le16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The same bits taken as signed, e.g. bytes FF FF give -1.
std::int16_t LeS16(const BYTE* p) { return static_cast<std::int16_t>(Le16(p)); }

// Writes low byte first; a negative sample keeps its two's complement bits, e.g. -2 becomes FE FF.
void Put16(BYTE* p, int v) {
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

int Clamp16(int v) { return std::clamp(v, -32768, 32767); }

// A codec whose source is a sequence of equal blocks, each giving a fixed
// number of PCM frames.
class BlockCodec : public AcmCodec {
public:
    // Each codec in this file passes block sizes of at least one byte, which the divisions in
    // Convert and the size queries rely on.
    BlockCodec(DWORD sourceBlock, DWORD outputBlock) : sourceBlock_(sourceBlock), outputBlock_(outputBlock) {}

    bool Convert(const BYTE* source, DWORD sourceLength, BYTE* destination, DWORD destinationLength, DWORD* used,
                 DWORD* produced) override {
        // Only whole blocks that fit both buffers are decoded. Example: source block 256, PCM
        // block 1010, 600 source bytes and 5000 destination bytes give min(2, 4) = 2 blocks, 512
        // used and 2020 produced; the trailing 88 bytes stay unused.
        const DWORD blocks = std::min(sourceLength / sourceBlock_, destinationLength / outputBlock_);
        for (DWORD i = 0; i < blocks; ++i)
            DecodeBlock(source + static_cast<std::size_t>(i) * sourceBlock_,
                        destination + static_cast<std::size_t>(i) * outputBlock_);
        *used = blocks * sourceBlock_;
        *produced = blocks * outputBlock_;
        return true;
    }
    // Rounds down to whole source blocks, so an input shorter than one block gives 0; the 64-bit
    // product turns a result past 32 bits into 0 as well.
    DWORD OutputFor(DWORD input) const override {
        const std::uint64_t bytes = std::uint64_t{input / sourceBlock_} * outputBlock_;
        return bytes > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(bytes);
    }
    // Rounds up to whole blocks: asking for 1011 PCM bytes with a 1010-byte PCM block needs 2
    // source blocks.
    DWORD SourceFor(DWORD output) const override {
        const std::uint64_t bytes = std::uint64_t{(output + outputBlock_ - 1) / outputBlock_} * sourceBlock_;
        return bytes > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(bytes);
    }

protected:
    // Reads exactly sourceBlock_ bytes and writes exactly outputBlock_ bytes.
    virtual void DecodeBlock(const BYTE* in, BYTE* out) = 0;

private:
    DWORD sourceBlock_;
    DWORD outputBlock_;
};

// ---- G.711 ----

int ALawToLinear(BYTE a) {
    // The encoding stores its bits with alternate bits inverted; e.g. 0xD5 becomes 0x80: mantissa
    // 0, segment 0, sign set, giving +8.
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    // Segment 0 is linear with a half-step of 8; higher segments add the implied leading bit and
    // the half-step, then shift. Example: 0x35 after the toggle has mantissa 5 and segment 3: 0x50
    // + 0x108 = 0x158, shifted by 2 = 1376, and a clear bit 7 gives -1376.
    if (segment == 0) {
        t += 8;
    } else {
        t += 0x108;
        t <<= segment - 1;
    }
    return (a & 0x80) ? t : -t;
}

// Bytes are stored complemented. Example: 0x00 becomes 0xFF: (15 << 3) + 132 = 252, shifted by 7 =
// 32256, and bit 7 set gives 132 - 32256 = -32124; 0xFF gives 0.
int MuLawToLinear(BYTE u) {
    u = static_cast<BYTE>(~u);
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return (u & 0x80) ? (0x84 - t) : (t - 0x84);
}

// One byte per channel per frame, so a block is a single frame and the expansion is one table
// lookup per byte.
class G711Codec final : public BlockCodec {
public:
    G711Codec(int channels, bool aLaw) : BlockCodec(static_cast<DWORD>(channels), static_cast<DWORD>(channels) * 2) {
        for (int i = 0; i < 256; ++i) table_[i] = aLaw ? ALawToLinear(static_cast<BYTE>(i)) : MuLawToLinear(static_cast<BYTE>(i));
        channels_ = channels;
    }
    // Many frames at once: the per-block call would dominate.
    bool Convert(const BYTE* source, DWORD sourceLength, BYTE* destination, DWORD destinationLength, DWORD* used,
                 DWORD* produced) override {
        // Frames are limited by the source bytes and half the destination, rounded down to whole
        // frames. Stereo with 101 source and 150 destination bytes gives min(101, 75) / 2 = 37
        // frames: 74 used, 148 produced.
        const DWORD frames = std::min(sourceLength, destinationLength / 2) / static_cast<DWORD>(channels_);
        const DWORD samples = frames * static_cast<DWORD>(channels_);
        for (DWORD i = 0; i < samples; ++i) Put16(destination + 2 * static_cast<std::size_t>(i), table_[source[i]]);
        *used = samples;
        *produced = samples * 2;
        return true;
    }

protected:
    void DecodeBlock(const BYTE* in, BYTE* out) override {
        for (int c = 0; c < channels_; ++c) Put16(out + 2 * c, table_[in[c]]);
    }

private:
    // Every possible byte mapped once to its linear sample at construction.
    int table_[256];
    int channels_;
};

// ---- IMA ADPCM ----

constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Magnitudes 0 to 3 move the step index down one place; 4 to 7 move it up by 2 to 8.
constexpr int kImaIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

class ImaAdpcmCodec final : public BlockCodec {
public:
    // Each block yields samplesPerBlock frames of 2 bytes per channel; mono with 505 samples gives
    // 1010 bytes.
    ImaAdpcmCodec(int channels, int blockAlign, int samplesPerBlock)
        : BlockCodec(static_cast<DWORD>(blockAlign), static_cast<DWORD>(samplesPerBlock * channels * 2)),
          channels_(channels),
          samplesPerBlock_(samplesPerBlock) {}

protected:
    void DecodeBlock(const BYTE* in, BYTE* out) override {
        // Header per channel: the first sample, the step index, a reserved
        // byte; then groups of four bytes (eight samples) per channel in
        // turn, low nibble first.
        for (int c = 0; c < channels_; ++c) {
            // Four header bytes per channel: the first sample, the step index, and a byte that is
            // not read.
            const BYTE* header = in + 4 * c;
            int value = LeS16(header);
            // The stored index may be any byte; clamping keeps the step lookup inside the 89-entry
            // table.
            int index = std::clamp<int>(header[2], 0, 88);
            BYTE* o = out + 2 * c;
            Put16(o, value);
            const BYTE* data = in + 4 * channels_ + 4 * c;
            for (int s = 1; s < samplesPerBlock_; ++s) {
                const int k = s - 1;
                // Group k / 8 of this channel lies 4 * channels bytes after the previous one.
                // Stereo channel 1, s = 10: k = 9, the byte is data[8 + 0], taken as its high
                // nibble since k is odd.
                const BYTE byte = data[(k / 8) * 4 * channels_ + (k % 8) / 2];
                const int nibble = (k & 1) ? (byte >> 4) : (byte & 0x0F);
                // diff = step / 8 plus step, step / 2 and step / 4 for the three magnitude bits;
                // step 7 with nibble 5 gives 0 + 7 + 1 = 8.
                int step = kImaSteps[index];
                int diff = step >> 3;
                if (nibble & 4) diff += step;
                if (nibble & 2) diff += step >> 1;
                if (nibble & 1) diff += step >> 2;
                // Bit 3 is the sign; the sum is clamped so a long run of one sign cannot wrap the
                // 16-bit output.
                value = Clamp16((nibble & 8) ? value - diff : value + diff);
                index = std::clamp(index + kImaIndexAdjust[nibble & 7], 0, 88);
                // Output is interleaved: sample s of channel c lands in frame s.
                Put16(o + static_cast<std::size_t>(s) * 2 * channels_, value);
            }
        }
    }

private:
    int channels_;
    int samplesPerBlock_;
};

// ---- MS ADPCM ----

// The largest step: 768 times it, and 8 times it plus a 16-bit prediction,
// still fit an int.
constexpr int kMsMaxStep = 0x7FFFFFFF / 768;
// Factors over 256 for the next step, by code: codes 8 and 0 to 3 and 13 to 15 set the extremes,
// 3x and about 0.9x.
constexpr int kMsAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

class MsAdpcmCodec final : public BlockCodec {
public:
    MsAdpcmCodec(int channels, int blockAlign, int samplesPerBlock, std::vector<int> coefficients)
        : BlockCodec(static_cast<DWORD>(blockAlign), static_cast<DWORD>(samplesPerBlock * channels * 2)),
          channels_(channels),
          samplesPerBlock_(samplesPerBlock),
          coefficients_(std::move(coefficients)) {}

protected:
    void DecodeBlock(const BYTE* in, BYTE* out) override {
        // Header: a predictor index per channel, then per channel the delta,
        // the newer and the older sample; the older comes out first. Then
        // nibbles, high first, channels interleaved.
        const int ch = channels_;
        const int coefficientCount = static_cast<int>(coefficients_.size() / 2);
        // Two entries each suffice, since CreateAcmCodec allows at most two channels.
        int c1[2], c2[2], delta[2], s1[2], s2[2];
        for (int c = 0; c < ch; ++c) {
            const int predictor = in[c];
            // Zeroing the whole block also overwrites anything already written for an earlier
            // channel.
            if (predictor >= coefficientCount) {
                // A predictor outside the table: the block is silent.
                std::memset(out, 0, static_cast<std::size_t>(samplesPerBlock_) * ch * 2);
                return;
            }
            c1[c] = coefficients_[2 * predictor];
            c2[c] = coefficients_[2 * predictor + 1];
            // Header layout for mono: predictor at 0, delta at 1 to 2, newer sample at 3 to 4,
            // older at 5 to 6, nibbles from 7; stereo doubles each field and interleaves channels.
            delta[c] = LeS16(in + ch + 2 * c);
            s1[c] = LeS16(in + 3 * ch + 2 * c);
            s2[c] = LeS16(in + 5 * ch + 2 * c);
            // Frame 0 is the older sample and frame 1 the newer, so decoded samples begin at frame
            // 2.
            Put16(out + 2 * c, s2[c]);
            Put16(out + 2 * (ch + c), s1[c]);
        }
        const BYTE* data = in + 7 * ch;
        // Two frames per channel come from the header; CreateAcmCodec's bound keeps the nibbles' n
        // / 2 bytes inside the block.
        const int nibbles = (samplesPerBlock_ - 2) * ch;
        for (int n = 0; n < nibbles; ++n) {
            const int c = n % ch;
            const BYTE byte = data[n / 2];
            // High nibble first; in stereo even nibbles are channel 0 and odd nibbles channel 1.
            const int code = (n & 1) ? (byte & 0x0F) : (byte >> 4);
            const int step = delta[c];
            // A block header may start the step anywhere in 16 bits; three
            // times a step per sample would overflow in a few dozen samples,
            // so it stays within what the arithmetic can hold.
            const int next = static_cast<int>((std::int64_t{kMsAdapt[code]} * step) >> 8);
            delta[c] = std::clamp(next, 16, kMsMaxStep);
            // Coefficients are fixed point with 8 fraction bits, applied to the two previous
            // samples.
            const int predicted = (s1[c] * c1[c] + s2[c] * c2[c]) >> 8;
            // Reads the code as 4-bit two's complement: 12 becomes -4, 7 stays 7.
            const int signedCode = code - ((code & 8) << 1);
            // Uses the step from before adapting; doing the adaptation first would change every
            // sample after the header.
            const int value = Clamp16(predicted + signedCode * step);
            s2[c] = s1[c];
            s1[c] = value;
            // Interleaved index 2 * ch + n puts nibble n right after the two header frames.
            Put16(out + 2 * static_cast<std::size_t>(2 * ch + n), value);
        }
    }

private:
    int channels_;
    int samplesPerBlock_;
    std::vector<int> coefficients_;
};

// Rejects a zero rate and rates above 768000.
bool RateValid(DWORD rate) { return rate >= 1 && rate <= 768000; }

}  // namespace

// Returns null for any tag, channel count, sample width or block layout the decoders cannot walk
// inside one block; the block sizes every codec uses are fixed here.
std::unique_ptr<AcmCodec> CreateAcmCodec(const WAVEFORMATEX* f) {
    if (f == nullptr || !RateValid(f->nSamplesPerSec)) return nullptr;
    const int ch = f->nChannels;
    const int align = f->nBlockAlign;
    // Extra bytes are read only after each tag checks that cbSize holds them.
    const BYTE* extra = WaveFormatExtra(f);
    switch (f->wFormatTag) {
        case WAVE_FORMAT_ALAW:
        case WAVE_FORMAT_MULAW:
            if (ch < 1 || ch > 8 || f->wBitsPerSample != 8 || align != ch) return nullptr;
            return std::make_unique<G711Codec>(ch, f->wFormatTag == WAVE_FORMAT_ALAW);
        case WAVE_FORMAT_IMA_ADPCM: {
            if (ch < 1 || ch > 2 || f->wBitsPerSample != 4 || f->cbSize < 2) return nullptr;
            // The block must be the header plus whole 4-byte groups per channel; mono 256 leaves
            // 252 bytes, 63 groups.
            if (align <= 4 * ch || (align - 4 * ch) % (4 * ch) != 0) return nullptr;
            const int samples = Le16(extra);
            // Two samples per data byte shared among channels, plus the header sample: mono 256
            // allows at most 505, stereo 2048 at most 2041.
            if (samples < 1 || samples > (align - 4 * ch) * 2 / ch + 1) return nullptr;
            return std::make_unique<ImaAdpcmCodec>(ch, align, samples);
        }
        case WAVE_FORMAT_ADPCM: {
            if (ch < 1 || ch > 2 || f->wBitsPerSample != 4 || f->cbSize < 4) return nullptr;
            // The header needs 7 bytes per channel.
            if (align < 7 * ch) return nullptr;
            const int samples = Le16(extra);
            const int count = Le16(extra + 2);
            // Two header samples plus two per data byte shared among channels: mono 256 allows at
            // most 500.
            if (samples < 2 || samples > (align - 7 * ch) * 2 / ch + 2) return nullptr;
            // The table needs count pairs of 2-byte values after the first 4 extra bytes, so
            // cbSize must hold 4 + 4 * count.
            if (count < 1 || count > kAdpcmMaxCoefficients || f->cbSize < 4 + 4 * count) return nullptr;
            std::vector<int> coefficients(static_cast<std::size_t>(count) * 2);
            // Stored as flat pairs, first and second coefficient of each predictor in turn.
            for (int i = 0; i < 2 * count; ++i) coefficients[i] = LeS16(extra + 4 + 2 * i);
            return std::make_unique<MsAdpcmCodec>(ch, align, samples, std::move(coefficients));
        }
        case WAVE_FORMAT_MPEGLAYER3:
            return CreateMp3Codec(f);
        default:
            return nullptr;
    }
}

// Builds a codec and discards it, so what counts as a source is decided in one place.
bool IsAcmSourceFormat(const WAVEFORMATEX* source) { return CreateAcmCodec(source) != nullptr; }

// The MS ADPCM block with the largest coefficient table: 4 + 4 * 256 = 1028 extra bytes.
DWORD AcmMaxFormatSize() { return WaveFormatBlockSize(4 + 4 * kAdpcmMaxCoefficients); }

}  // namespace host
