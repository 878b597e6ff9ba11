// The platform decoders, tried after WAVE, Ogg Vorbis and Opus: compressed
// WAVE data and MP3 through the compression manager module ("msacm32.dll").
// The whole compressed data is kept in memory and converted 2048 source
// bytes a step. A second stream, the pre-roll, decodes towards a point
// 10240 bytes before the restart point while the sound plays, so a loop
// back to the restart point continues from there instead of decoding the
// file from its start. The media-framework decoders (kinds 4 and 5) are in
// sound_platform_media.cpp.
#include <algorithm>
#include <cstring>

#include "host/acm/acm.h"
#include "host/module.h"
#include "vudav/base/memory.h"
#include "vudav/sound/sound_convert_internal.h"

namespace VuDav {
namespace {

// Entry points of the compression manager, looked up by StartPlatformSoundDecoders; all eight must
// be found, or none of them is kept.
struct AcmFunctions {
    decltype(&host::acmFormatSuggest) FormatSuggest;
    decltype(&host::acmStreamOpen) StreamOpen;
    decltype(&host::acmStreamClose) StreamClose;
    decltype(&host::acmMetrics) Metrics;
    decltype(&host::acmStreamPrepareHeader) StreamPrepareHeader;
    decltype(&host::acmStreamConvert) StreamConvert;
    decltype(&host::acmStreamUnprepareHeader) StreamUnprepareHeader;
    decltype(&host::acmStreamSize) StreamSize;
};

// Null until StartPlatformSoundDecoders succeeds, and g_acm is filled only at that same moment;
// OpenPlatformSoundDecoder refuses every decoder while this is null.
host::HMODULE g_acmModule = nullptr;
AcmFunctions g_acm{};

// ConvertChunk hands at most this many compressed bytes to one conversion, and fewer once the
// source block nears its end.
constexpr std::int64_t kChunkSourceBytes = 2048;
// The pre-roll stops once its output reaches RestartPoint minus this lead: with a restart point of
// 100000 it decodes until its output is at least 89760.
constexpr std::int64_t kPrerollLead = 10240;

// Both streams read the same in-memory sourceBlock, each from its own position: sourceUsed for the
// main stream, prerollSourceUsed for the pre-roll. The pre-roll's output lands in prerollBlock and
// is thrown away each step; only its count, prerollOutput, is kept.
struct AcmDecoder {
    host::WAVEFORMATEX* sourceFormat;
    host::HACMSTREAM mainStream;
    host::HACMSTREAM prerollStream;
    unsigned char* sourceBlock;
    std::int64_t sourceSize;
    std::int64_t sourceUsed;
    std::int64_t totalSamples;  // -1 when not counted in advance
    std::int64_t prerollSourceUsed;
    std::int64_t prerollOutput;
    unsigned char* prerollBlock;
    std::int64_t convertedChunks;  // by the main stream
};

AcmDecoder* Acm(SOUND_CONVERT_DATA* c) { return SoundDecoderState<AcmDecoder>(c); }

// p[3] is widened to 32 bits before the shift, so a top byte of 0x80 or more is not shifted into
// an int's sign bit.
std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// A short read counts as failure: the result is true only when every requested byte arrives.
bool ReadExact(SOUND_CONVERT_DATA* c, void* buffer, std::uint32_t size) {
    return c->Stream.Read(buffer, 1, size, c->StreamData) == size;
}

// Both streams are opened with the same source and output formats, so SeekAcmDecoder can swap one
// for the other.
host::MMRESULT OpenStream(AcmDecoder* d, SOUND_CONVERT_DATA* c, host::HACMSTREAM* stream) {
    return g_acm.StreamOpen(stream, nullptr, d->sourceFormat, &c->OutFormat, nullptr, 0, 0,
                            host::ACM_STREAMOPENF_NONREALTIME);
}

// A null handle is skipped and the handle is always nulled, so this can run on a partly set-up
// decoder or run twice.
void CloseStream(host::HACMSTREAM* stream) {
    if (*stream) g_acm.StreamClose(*stream, 0);
    *stream = nullptr;
}

// Every failure path after the decoder's blocks may exist ends here; zeroing the struct leaves
// each handle and pointer null.
void ReleaseAcm(AcmDecoder* d) {
    CloseStream(&d->mainStream);
    CloseStream(&d->prerollStream);
    VD_FREE(d->sourceFormat);
    VD_FREE(d->sourceBlock);
    VD_FREE(d->prerollBlock);
    std::memset(d, 0, sizeof(*d));
}

// One conversion of at most 2048 source bytes from `sourcePos` into
// `output`: 0 with the bytes used and produced, -1 when the header cannot be
// prepared.
int ConvertChunk(AcmDecoder* d, host::HACMSTREAM stream, std::int64_t sourcePos, unsigned char* output,
                 std::int64_t outputSize, std::int64_t* used, std::int64_t* produced) {
    // The header lives on the stack, so it is prepared, converted and unprepared within this one
    // call. The source length is whatever is left up to 2048: with sourceSize 5000 and sourcePos
    // 4096 it is 904.
    host::ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(header);
    header.pbSrc = d->sourceBlock + sourcePos;
    header.cbSrcLength = static_cast<host::DWORD>(std::min(kChunkSourceBytes, d->sourceSize - sourcePos));
    header.pbDst = output;
    // The destination length is capped at 0x7FFFFFFF so that a larger 64-bit size is not cut short
    // by the cast to DWORD.
    header.cbDstLength = static_cast<host::DWORD>(std::min<std::int64_t>(outputSize, 0x7FFFFFFF));
    // Only a failed prepare is reported. The conversion's own result is not checked; the used and
    // produced counts carry the outcome.
    if (g_acm.StreamPrepareHeader(stream, &header, 0) != host::MMSYSERR_NOERROR) return -1;
    // With block alignment only whole source blocks are converted, so the used count can fall
    // short of the bytes handed over. The rest is handed over again on the next call.
    g_acm.StreamConvert(stream, &header, host::ACM_STREAMCONVERTF_BLOCKALIGN);
    g_acm.StreamUnprepareHeader(stream, &header, 0);
    *used = std::min<std::int64_t>(header.cbSrcLengthUsed, header.cbSrcLength);
    *produced = std::min<std::int64_t>(header.cbDstLengthUsed, header.cbDstLength);
    return 0;
}

// Set-up steps shared by compressed WAVE and MP3, from the suggested output
// format on: the source block (data start to data end), both streams and
// the pre-roll block. 0, or -1 with the decoder's blocks left for the caller
// to release.
int FinishAcmSetUp(SOUND_CONVERT_DATA* c, AcmDecoder* d, const unsigned char* data, std::int64_t outputRatioNum,
                   std::int64_t outputRatioDen) {
    // The suggestion is asked with the tag fixed to PCM, and 18 is the size of the output record
    // given.
    std::memset(&c->OutFormat, 0, sizeof(c->OutFormat));
    c->OutFormat.wFormatTag = host::WAVE_FORMAT_PCM;
    if (g_acm.FormatSuggest(nullptr, d->sourceFormat, &c->OutFormat, 18, host::ACM_FORMATSUGGESTF_WFORMATTAG) !=
        host::MMSYSERR_NOERROR)
        return -1;
    // The suggestion is checked again: a zero block align would turn every sample position in
    // SeekAcmDecoder into byte 0.
    if (c->OutFormat.wFormatTag != host::WAVE_FORMAT_PCM || c->OutFormat.nBlockAlign == 0 ||
        !IsSoundRateAndChannelsValid(c->OutFormat.nSamplesPerSec, c->OutFormat.nChannels))
        return -1;

    // This starts from the claimed DataSize; the stream path below replaces it with the count of
    // bytes actually read.
    d->sourceSize = c->DataSize;
    if (data != nullptr) {
        // At least one byte is asked for, so a DataSize of 0 still requests a non-empty block.
        d->sourceBlock = static_cast<unsigned char*>(VD_ALLOC(static_cast<std::size_t>(std::max<std::int64_t>(c->DataSize, 1))));
        if (d->sourceBlock == nullptr) return -1;
        std::memcpy(d->sourceBlock, data, static_cast<std::size_t>(c->DataSize));
    } else {
        // The block grows as bytes arrive: a source that cannot tell its
        // length never makes the claimed size an allocation.
        c->Stream.Seek(c->StreamData, c->DataStart, STREAM_SEEKTYPE_SET);
        // The capacity starts at DataSize clamped to 1 MiB and doubles as needed. A DataSize of
        // 3000000 grows 1048576, then 2097152, then min(3000000, 4194304) = 3000000.
        std::int64_t capacity = std::clamp<std::int64_t>(c->DataSize, 1, 1 << 20);
        d->sourceBlock = static_cast<unsigned char*>(VD_ALLOC(static_cast<std::size_t>(capacity)));
        if (d->sourceBlock == nullptr) return -1;
        std::int64_t got = 0;
        while (got < c->DataSize) {
            if (got == capacity) {
                const std::int64_t grown = std::min(c->DataSize, capacity * 2);
                void* larger = VD_REALLOC(d->sourceBlock, static_cast<std::size_t>(grown));
                if (larger == nullptr) return -1;
                d->sourceBlock = static_cast<unsigned char*>(larger);
                capacity = grown;
            }
            // The request is the room that is left. The data size came from a 32-bit field, so the
            // room fits the cast.
            const auto ask = static_cast<std::uint32_t>(capacity - got);
            const std::size_t n = c->Stream.Read(d->sourceBlock + got, 1, ask, c->StreamData);
            // A read of zero bytes means the source ended early; the loop stops with what it has.
            if (n == 0) break;
            // A reader that reports more bytes than were asked for is counted only up to the
            // request.
            got += static_cast<std::int64_t>(std::min<std::size_t>(n, ask));
        }
        // A source shorter than it claimed keeps the bytes it had.
        d->sourceSize = c->DataSize = got;
    }
    // From here on the decoder reads only from sourceBlock; the stream is left at the data start.
    c->Stream.Seek(c->StreamData, c->DataStart, STREAM_SEEKTYPE_SET);
    d->sourceUsed = 0;

    // On a failure of either open the caller's ReleaseAcm closes whichever stream did open.
    if (OpenStream(d, c, &d->mainStream) != host::MMSYSERR_NOERROR) return -1;
    if (OpenStream(d, c, &d->prerollStream) != host::MMSYSERR_NOERROR) return -1;

    // The output block holds the output's bytes per second times num/den, and never less than one
    // block. At 44100 Hz stereo 16-bit (176400 bytes per second), WAVE's 1/1 gives 176400 and
    // MP3's 4/3 gives 235200.
    c->OutputBufferSize = std::max<std::int64_t>(
        static_cast<std::int64_t>(c->OutFormat.nAvgBytesPerSec) * outputRatioNum / outputRatioDen, c->OutFormat.nBlockAlign);
    // The pre-roll block has the same size; its content is scratch.
    d->prerollBlock = static_cast<unsigned char*>(VD_ALLOC(static_cast<std::size_t>(c->OutputBufferSize)));
    if (d->prerollBlock == nullptr) return -1;
    d->prerollSourceUsed = d->prerollOutput = 0;
    // The decoder kind is set only after every step has succeeded.
    c->DecoderKind = SOUND_DECODER_ACM;
    return 0;
}

// ---- compressed WAVE ----

int OpenAcmWave(SOUND_CONVERT_DATA* c) {
    // The state is cleared first, so ReleaseAcm on any later failure finds only nulls.
    AcmDecoder* d = Acm(c);
    std::memset(d, 0, sizeof(*d));
    // The file's length bounds both the format chunk and the data size below.
    const std::int64_t fileSize = SoundSourceLength(c);
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_SET);

    unsigned char head[12];
    // Only the two tags of the 12-byte RIFF header are checked; its size field is not used.
    if (!ReadExact(c, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return -1;
    unsigned char chunk[8];
    if (!ReadExact(c, chunk, 8)) return -1;
    if (std::memcmp(chunk, "bext", 4) == 0) {
        // Only a broadcast-extension chunk may stand before the format.
        c->Stream.Seek(c->StreamData, Le32(chunk + 4), STREAM_SEEKTYPE_CUR);
        if (!ReadExact(c, chunk, 8)) return -1;
    }
    if (std::memcmp(chunk, "fmt ", 4) != 0) return -1;

    // The format body: the 18-byte record and at most 65535 extra bytes, no
    // more than the file holds.
    const std::int64_t formatPosition = c->Stream.Tell(c->StreamData);
    const std::int64_t formatSize = Le32(chunk + 4);
    // The format size must be at least 16 and fit between its position and the file's end: with
    // fileSize 1000 and the body at 20, up to 980 is accepted.
    if (formatSize < 16 || formatSize > fileSize - formatPosition) return -1;
    // At most 18 + 65535 = 65553 bytes are read; a larger chunk is skipped as a whole by the seek
    // below.
    const std::int64_t bodySize = std::min<std::int64_t>(formatSize, 18 + 0xFFFF);
    auto* body = static_cast<unsigned char*>(VD_ALLOC(static_cast<std::size_t>(bodySize)));
    if (body == nullptr) return -1;
    // The read result is checked only after sourceFormat is allocated, so one failure path frees
    // both.
    const bool bodyRead = ReadExact(c, body, static_cast<std::uint32_t>(bodySize));
    std::uint32_t extra = 0;
    // The extra size is the body's own field, but no more than the body holds after 18 bytes. A
    // 20-byte body claiming 22 gives 2, and a body of 16 or 17 bytes gives 0.
    if (bodySize >= 18) extra = std::min<std::uint32_t>(Le16(body + 16), static_cast<std::uint32_t>(bodySize - 18));
    d->sourceFormat = static_cast<host::WAVEFORMATEX*>(VD_ALLOC_ZEROED(host::WaveFormatBlockSize(extra)));
    if (!bodyRead || d->sourceFormat == nullptr) {
        VD_FREE(body);
        ReleaseAcm(d);
        return -1;
    }
    host::WAVEFORMATEX* f = d->sourceFormat;
    f->wFormatTag = Le16(body);
    f->nChannels = Le16(body + 2);
    f->nSamplesPerSec = Le32(body + 4);
    f->nAvgBytesPerSec = Le32(body + 8);
    f->nBlockAlign = Le16(body + 12);
    // A 16-byte body has no bits field, so the bits are derived from the block align: 4 bytes over
    // 2 channels gives 16 bits, and zero channels gives 0.
    if (bodySize == 16) {
        f->wBitsPerSample = static_cast<host::WORD>(f->nChannels ? f->nBlockAlign / f->nChannels * 8 : 0);
        f->cbSize = 0;
    } else {
        f->wBitsPerSample = Le16(body + 14);
        f->cbSize = static_cast<host::WORD>(extra);
        std::memcpy(host::WaveFormatExtra(f), body + 18, extra);
    }
    VD_FREE(body);
    // The format chunk's place and size are recorded in the converter.
    c->FormatChunkPosition = formatPosition;
    c->FormatChunkSize = formatSize;
    // The seek goes to the chunk's end plus one pad byte when the size is odd: a 19-byte body at
    // 20 leads to 40.
    c->Stream.Seek(c->StreamData, formatPosition + formatSize + (formatSize & 1), STREAM_SEEKTYPE_SET);

    // Walk to the data; its size is clamped to the bytes the file holds.
    for (;;) {
        // Running out of chunks before "data" fails.
        if (!ReadExact(c, chunk, 8)) {
            ReleaseAcm(d);
            return -1;
        }
        const std::int64_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            c->DataStart = c->Stream.Tell(c->StreamData);
            // The claimed size is clamped to what the file holds: with fileSize 10000, DataStart
            // 44 and a claim of 20000 it gives 9956, and a DataStart past the end gives 0.
            c->DataSize = std::clamp<std::int64_t>(fileSize - c->DataStart, 0, size);
            break;
        }
        // Any other chunk is skipped along with its pad byte; a failing seek ends the open.
        if (c->Stream.Seek(c->StreamData, size + (size & 1), STREAM_SEEKTYPE_CUR) != 0) {
            ReleaseAcm(d);
            return -1;
        }
    }

    // The length of compressed WAVE is not known in advance, so GetAcmOutputSize asks the manager
    // for it.
    d->totalSamples = -1;
    // A null data pointer makes FinishAcmSetUp read the data through the stream; the output block
    // holds one second.
    if (FinishAcmSetUp(c, d, nullptr, 1, 1) != 0) {
        ReleaseAcm(d);
        return -1;
    }
    return 0;
}

}  // namespace

// ---- MP3 frame scanner ----

bool ParseMp3FrameHeader(const unsigned char* b, Mp3FrameHeader* h) {
    // Bitrates in kbit/s, with a row chosen by table below. Index 0 gives 0, so its frame length
    // is 0 and ScanMp3Frames rejects it; index 15 is refused before the lookup.
    static constexpr int kBitrates[5][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 Layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 Layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 Layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG-2 Layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG-2 Layers II, III
    };
    // The row is chosen by version (1, 2, then 25), the column by rateIndex.
    static constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    // A frame starts with 11 set sync bits.
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    // These bit values are reserved, so the header is refused.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    // versionBits 3, 2 and 0 map to 1, 2 and 25.
    h->version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    // layerBits 3, 2 and 1 map to layers 1, 2 and 3.
    h->layer = 4 - layerBits;
    h->bitrateIndex = bitrateIndex;
    h->rateIndex = rateIndex;
    h->padding = (b[2] >> 1) & 1;
    // Channel mode 3 means one channel; every other mode counts as two.
    h->channels = (b[3] >> 6) == 3 ? 1 : 2;
    h->sampleRate = kRates[h->version == 1 ? 0 : h->version == 2 ? 1 : 2][rateIndex];
    // Version 1 uses rows 0–2 by layer. The other versions use row 3 for layer 1 and row 4 for
    // layers 2 and 3.
    const int table = h->version == 1 ? h->layer - 1 : (h->layer == 1 ? 3 : 4);
    h->bitrate = kBitrates[table][bitrateIndex];
    const std::int64_t bits = std::int64_t{h->bitrate} * 1000;
    if (h->layer == 1) {
        h->frameLength = static_cast<int>((12 * bits / h->sampleRate + h->padding) * 4);
        h->samplesPerFrame = 384;
    } else if (h->layer == 2 || h->version == 1) {
        // MPEG-1 Layer III at 128 kbit/s and 44100 Hz gives 144 × 128000 / 44100 = 417, or 418
        // with padding.
        h->frameLength = static_cast<int>(144 * bits / h->sampleRate + h->padding);
        h->samplesPerFrame = 1152;
    } else {
        // At 64 kbit/s and 22050 Hz this gives 72 × 64000 / 22050 = 208.
        h->frameLength = static_cast<int>(72 * bits / h->sampleRate + h->padding);
        h->samplesPerFrame = 576;
    }
    return true;
}

// Returns where the audio starts after a leading ID3 tag. The size takes 7 bits from each of bytes
// 6–9: bytes 00 00 02 01 give 257, so the audio starts at 267. Version 4 with bit 0x10 set adds 10
// more bytes.
std::int64_t Mp3AudioStart(const unsigned char* data, std::int64_t size) {
    if (size < 10 || std::memcmp(data, "ID3", 3) != 0) return 0;
    const std::int64_t tagSize = (std::int64_t{data[6] & 0x7F} << 21) | ((data[7] & 0x7F) << 14) |
                                 ((data[8] & 0x7F) << 7) | (data[9] & 0x7F);
    std::int64_t start = tagSize + 10;
    if (data[3] == 4 && (data[5] & 0x10)) start += 10;
    // A tag claiming more than the file holds ends at the file's end.
    return std::min(start, size);
}

int ScanMp3Frames(const unsigned char* data, std::int64_t size, Mp3ScanResult* result) {
    *result = Mp3ScanResult{};
    result->audioStart = Mp3AudioStart(data, size);
    // A trailing 128-byte block starting with "TAG" is kept out of the frame walk.
    if (size > 128 && std::memcmp(data + size - 128, "TAG", 3) == 0) result->endTagSize = 128;
    const std::int64_t limit = size - result->endTagSize;

    int highestRate = 0;
    // Pass 1 takes the first frame and notes the highest rate. If it ran out of bytes, its result
    // stands. If it stopped at the limit instead, pass 2 walks again and counts only from the
    // first frame at that highest rate.
    for (int pass = 1; pass <= 2; ++pass) {
        std::int64_t pos = result->audioStart;
        std::int64_t first = -1;
        std::int64_t total = 0;
        std::int64_t lastEnd = 0;
        Mp3FrameHeader firstHeader{};
        bool reachedEnd = false;
        std::int64_t dataEnd = 0;
        for (;;) {
            // Running out of bytes sets reachedEnd; the data end is then the end of the last
            // counted frame.
            if (pos >= size) {
                reachedEnd = true;
                break;
            }
            // Bytes are scanned one at a time up to the next 0xFF.
            if (data[pos] != 0xFF) {
                ++pos;
                continue;
            }
            if (pos + 1 >= size) {
                reachedEnd = true;
                break;
            }
            // When the second byte fails the sync check, both bytes are skipped.
            if ((data[pos + 1] & 0xE0) != 0xE0) {
                pos += 2;
                continue;
            }
            // A header needs four bytes.
            if (pos + 3 >= size) {
                reachedEnd = true;
                break;
            }
            Mp3FrameHeader h;
            // A sync whose header is invalid or gives length 0 fails the whole scan; there is no
            // search past it.
            if (!ParseMp3FrameHeader(data + pos, &h) || h.frameLength == 0) return -1;
            bool counts = true;
            if (pass == 1) {
                if (first < 0) {
                    first = pos;
                    firstHeader = h;
                }
                highestRate = std::max(highestRate, h.sampleRate);
            } else if (first < 0) {
                if (h.sampleRate == highestRate) {
                    first = pos;
                    firstHeader = h;
                } else {
                    // Frames before the first one are not part of the data.
                    counts = false;
                }
            } else if (h.channels != firstHeader.channels || h.sampleRate != firstHeader.sampleRate) {
                return -1;
            }
            if (counts) {
                total += h.samplesPerFrame;
                ++result->frameCount;
            }
            const std::int64_t next = pos + h.frameLength;
            if (counts) lastEnd = next;
            // The walk stops at the first frame reaching the limit. A frame at 9900 of length 418
            // with a limit of 10000 sets dataEnd to 10000.
            if (next < limit) {
                pos = next;
                continue;
            }
            dataEnd = std::min(next, limit);
            break;
        }
        result->firstFrame = first;
        result->firstHeader = firstHeader;
        result->totalSamples = total;
        result->dataEnd = reachedEnd ? std::min(lastEnd, size) : dataEnd;
        if (reachedEnd || pass == 2) break;
        // The other counts are local to each pass; only the frame count must be reset.
        result->frameCount = 0;
    }
    // The scan fails when no frame was taken or the span from the first frame is empty.
    if (result->firstFrame < 0 || result->dataEnd <= result->firstFrame) return -1;
    return 0;
}

namespace {

// ---- MP3 ----

int OpenAcmMp3(SOUND_CONVERT_DATA* c) {
    AcmDecoder* d = Acm(c);
    std::memset(d, 0, sizeof(*d));
    const std::int64_t size = SoundSourceLength(c);
    // The size must fit in 31 bits so that the allocation and the 32-bit read size hold it.
    if (size <= 4 || size > 0x7FFFFFFF) return -1;
    c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_SET);
    auto* file = static_cast<unsigned char*>(VD_ALLOC(static_cast<std::size_t>(size)));
    if (file == nullptr) return -1;
    Mp3ScanResult scan;
    // The whole file is read and scanned in memory.
    if (!ReadExact(c, file, static_cast<std::uint32_t>(size)) || ScanMp3Frames(file, size, &scan) != 0) {
        VD_FREE(file);
        return -1;
    }

    host::DWORD formatSize = 0;
    // The manager's largest format must hold the layer-3 record with its extra bytes, because the
    // record is allocated at that size.
    if (g_acm.Metrics(nullptr, host::ACM_METRIC_MAX_SIZE_FORMAT, &formatSize) != host::MMSYSERR_NOERROR ||
        formatSize < host::WaveFormatBlockSize(host::kMpegLayer3ExtraSize)) {
        VD_FREE(file);
        return -1;
    }
    d->sourceFormat = static_cast<host::WAVEFORMATEX*>(VD_ALLOC_ZEROED(formatSize));
    if (d->sourceFormat == nullptr) {
        VD_FREE(file);
        return -1;
    }
    const Mp3FrameHeader& h = scan.firstHeader;
    host::WAVEFORMATEX* f = d->sourceFormat;
    f->wFormatTag = host::WAVE_FORMAT_MPEGLAYER3;
    f->nChannels = static_cast<host::WORD>(h.channels);
    f->nSamplesPerSec = static_cast<host::DWORD>(h.sampleRate);
    // Bytes per second come from the first frame's bitrate: 128 kbit/s gives 16000.
    f->nAvgBytesPerSec = static_cast<host::DWORD>(h.bitrate * 1000 / 8);
    f->nBlockAlign = 1;
    f->wBitsPerSample = 0;
    f->cbSize = host::kMpegLayer3ExtraSize;
    unsigned char* extra = host::WaveFormatExtra(f);
    // Writes a 16-bit value little-endian.
    auto put16 = [](unsigned char* p, unsigned v) {
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
    };
    // The extra fields go at offsets 0, 2, 6, 8 and 10; offset 4 stays zero from the zeroed
    // allocation.
    put16(extra, host::MPEGLAYER3_ID_MPEG);
    put16(extra + 2, static_cast<unsigned>(h.padding));  // flags, low half
    put16(extra + 6, static_cast<unsigned>(h.frameLength));
    put16(extra + 8, 1);
    put16(extra + 10, 700);

    // The data runs from the first counted frame to the scan's data end.
    c->DataStart = scan.firstFrame;
    c->DataSize = scan.dataEnd - scan.firstFrame;
    // The sample count is known from the frames, so GetAcmOutputSize answers without asking the
    // manager.
    d->totalSamples = scan.totalSamples;
    // The in-memory bytes from the first frame on are copied into the source block; the output
    // block holds 4/3 of a second.
    const int result = FinishAcmSetUp(c, d, file + scan.firstFrame, 4, 3);
    // The file copy is freed either way, since FinishAcmSetUp keeps its own copy.
    VD_FREE(file);
    if (result != 0) {
        ReleaseAcm(d);
        return -1;
    }
    return 0;
}

}  // namespace

// A second call while the module is loaded does nothing and returns 0.
int StartPlatformSoundDecoders() {
    if (g_acmModule) return 0;
    host::HMODULE module = host::LoadLibraryA("msacm32.dll");
    if (module == nullptr) return -1;
    AcmFunctions f{};
    // Casts the looked-up address to the slot's own pointer type; false when the name is not
    // found.
    auto load = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(host::GetProcAddress(module, name));
        return slot != nullptr;
    };
    // The first missing name stops the lookups; the module is freed and g_acm is left as it was.
    if (!load(f.FormatSuggest, "acmFormatSuggest") || !load(f.StreamOpen, "acmStreamOpen") ||
        !load(f.StreamClose, "acmStreamClose") || !load(f.Metrics, "acmMetrics") ||
        !load(f.StreamPrepareHeader, "acmStreamPrepareHeader") || !load(f.StreamConvert, "acmStreamConvert") ||
        !load(f.StreamUnprepareHeader, "acmStreamUnprepareHeader") || !load(f.StreamSize, "acmStreamSize")) {
        host::FreeLibrary(module);
        return -1;
    }
    g_acmModule = module;
    g_acm = f;
    return 0;
}

// After this the module is null, so OpenPlatformSoundDecoder refuses until a new start.
int StopPlatformSoundDecoders() {
    if (g_acmModule) host::FreeLibrary(g_acmModule);
    g_acmModule = nullptr;
    g_acm = AcmFunctions{};
    return 0;
}

// Decoders are tried in order (compressed WAVE, MP3 through the manager, MP3 through the graph,
// media framework), each skipped by its disable flag. The stream is rewound after a failed WAVE or
// media-framework open.
int OpenPlatformSoundDecoder(SOUND_CONVERT_DATA* c, int disableFlags) {
    if (g_acmModule == nullptr) return -1;
    if (!(disableFlags & SOUND_DISABLE_ACM)) {
        if (OpenAcmWave(c) == 0) return 0;
        c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_SET);
    }
    if (!(disableFlags & SOUND_DISABLE_MP3_ACM)) {
        if (OpenAcmMp3(c) == 0) return 0;
    }
    if (!(disableFlags & SOUND_DISABLE_MP3_DSHOW)) {
        if (OpenGraphMp3Decoder(c) == 0) return 0;
    }
    if (!(disableFlags & SOUND_DISABLE_MEDIA_FOUNDATION)) {
        if (OpenMediaFoundationSoundDecoder(c) == 0) return 0;
        c->Stream.Seek(c->StreamData, 0, STREAM_SEEKTYPE_SET);
    }
    return -1;
}

// Each call does at most one pre-roll step, then one main conversion into OutputBuffer.
int DecodeAcmBlock(SOUND_CONVERT_DATA* c) {
    AcmDecoder* d = Acm(c);
    // Pre-roll: towards 10240 bytes before the restart point.
    if (c->RestartPoint != d->prerollOutput) {
        // A restart point behind what the pre-roll has produced makes it start over: with output
        // 50000 and a restart of 20000 it reopens and heads for 9760.
        if (d->prerollOutput > c->RestartPoint) {
            CloseStream(&d->prerollStream);
            if (OpenStream(d, c, &d->prerollStream) != host::MMSYSERR_NOERROR) return -1;
            d->prerollSourceUsed = d->prerollOutput = 0;
        }
        // A step is taken only while the output is short of the restart point minus 10240 and
        // source remains; after that the pre-roll idles.
        if (d->prerollOutput < c->RestartPoint - kPrerollLead && d->prerollSourceUsed < d->sourceSize) {
            std::int64_t used = 0, produced = 0;
            // The room never runs past the restart point.
            const std::int64_t room = std::min(c->OutputBufferSize, c->RestartPoint - d->prerollOutput);
            if (ConvertChunk(d, d->prerollStream, d->prerollSourceUsed, d->prerollBlock, room, &used, &produced) != 0)
                return -1;
            d->prerollSourceUsed += used;
            d->prerollOutput += produced;
        }
    }
    // Main.
    if (d->sourceUsed >= d->sourceSize) return -1;
    std::int64_t used = 0, produced = 0;
    if (ConvertChunk(d, d->mainStream, d->sourceUsed, static_cast<unsigned char*>(c->OutputBuffer),
                     c->OutputBufferSize, &used, &produced) != 0)
        return -1;
    // The main conversions are counted for GetAcmConvertedChunks.
    ++d->convertedChunks;
    c->AvailableBytes = produced;
    d->sourceUsed += used;
    // A conversion that produces nothing is taken as the end: the source is marked used up, so the
    // next call returns -1 at once.
    if (produced == 0) {
        c->AvailableBytes = 0;
        d->sourceUsed = d->sourceSize;
        return -1;
    }
    return 0;
}

int SeekAcmDecoder(SOUND_CONVERT_DATA* c, std::int64_t sample) {
    AcmDecoder* d = Acm(c);
    // A place before the start is the start: the way back from a later place
    // decodes from the start and would leave the consumed count negative,
    // and the next copy would read from before the output block.
    if (sample < 0) sample = 0;
    // Samples become bytes through the output block align: sample 1000 at 4 bytes gives byte 4000.
    const std::int64_t target = sample * c->OutFormat.nBlockAlign;
    // A target inside the current block is only a consumption: with position 8192, 4096 available
    // and a target of 10000, 1808 bytes are consumed.
    if (target >= c->OutputPosition && target <= c->OutputPosition + c->AvailableBytes) {
        const std::int64_t step = target - c->OutputPosition;
        c->ConsumedBytes += step;
        c->OutputPosition += step;
        c->AvailableBytes -= step;
        return 0;
    }
    // A target behind the current position but not behind the pre-roll's output resumes from the
    // pre-roll. With restart 100000 and pre-roll output 89760, a seek to 100000 decodes only 10240
    // bytes forward.
    if (target < c->OutputPosition && target >= d->prerollOutput) {
        // The pre-roll stream becomes the main one; the old main starts over
        // as the pre-roll.
        std::swap(d->mainStream, d->prerollStream);
        d->sourceUsed = d->prerollSourceUsed;
        c->OutputPosition = d->prerollOutput;
        c->AvailableBytes = c->ConsumedBytes = 0;
        CloseStream(&d->prerollStream);
        // If the reopen fails, the pre-roll handle stays null.
        if (OpenStream(d, c, &d->prerollStream) != host::MMSYSERR_NOERROR) d->prerollStream = nullptr;
        d->prerollSourceUsed = d->prerollOutput = 0;
    } else if (target < c->OutputPosition) {
        CloseStream(&d->mainStream);
        if (OpenStream(d, c, &d->mainStream) != host::MMSYSERR_NOERROR) d->mainStream = nullptr;
        c->Stream.Seek(c->StreamData, c->DataStart, STREAM_SEEKTYPE_SET);
        d->sourceUsed = 0;
        c->AvailableBytes = c->ConsumedBytes = c->OutputPosition = 0;
    }
    // Whole blocks are decoded and stepped over until the target falls inside the current one.
    while (c->OutputPosition + c->AvailableBytes < target) {
        c->OutputPosition += c->AvailableBytes;
        c->AvailableBytes = c->ConsumedBytes = 0;
        // If the data ends before the target, the end flag is set and 0 is returned rather than a
        // failure.
        if (DecodeAcmBlock(c) == -1) {
            c->EndOfDataFlag = 1;
            c->AvailableBytes = 0;
            return 0;
        }
    }
    // The target's offset within the last block is consumed.
    const std::int64_t skip = target - c->OutputPosition;
    c->ConsumedBytes += skip;
    c->AvailableBytes -= skip;
    c->OutputPosition = target;
    return 0;
}

int CloseAcmDecoder(SOUND_CONVERT_DATA* c) {
    ReleaseAcm(Acm(c));
    return 0;
}

// With a known sample count the size is exact: 1152000 samples at a 4-byte block align give
// 4608000 bytes. Otherwise the manager estimates it from the source size, and a failure gives 0.
std::int64_t GetAcmOutputSize(SOUND_CONVERT_DATA* c) {
    AcmDecoder* d = Acm(c);
    if (d->totalSamples >= 0) return d->totalSamples * c->OutFormat.nBlockAlign;
    host::DWORD bytes = 0;
    // The source size is capped at the largest DWORD.
    const auto input = static_cast<host::DWORD>(std::min<std::int64_t>(d->sourceSize, 0xFFFFFFFF));
    if (g_acm.StreamSize(d->mainStream, input, &bytes, host::ACM_STREAMSIZEF_SOURCE) != host::MMSYSERR_NOERROR) return 0;
    return bytes;
}

std::int64_t GetAcmConvertedChunks(SOUND_CONVERT_DATA* c) { return Acm(c)->convertedChunks; }

}  // namespace VuDav
