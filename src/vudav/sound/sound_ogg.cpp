// The Ogg Vorbis and Opus decoders, over vorbisfile and opusfile. Both read
// the context's source through adapters and never close it.
//
// A movie's sound track (parameter B) shares the one vorbisfile instance with
// every other sound: the library keeps no state between files, so nothing
// is gained by a second one.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <opus/opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vudav/base/memory.h"
#include "vudav/sound/ogg_vorbis_track.h"
#include "vudav/sound/sound_convert_internal.h"

namespace VuDav {
namespace {

// Both decoders hand out at most this many bytes per step.
constexpr int kOggStepBytes = 4096;

struct VorbisDecoderState {
    int Opened;
    OggVorbis_File File;
    int BytesPerSample;
    std::int64_t LoopStart;  // sample frames, -1 none
    std::int64_t LoopEnd;
    // A file holding other streams beside the Vorbis one: the track's own
    // pages, which vorbisfile reads in its place (null otherwise).
    std::uint8_t* Track;
    std::size_t TrackSize;
    std::size_t TrackPosition;
};

struct OpusDecoderState {
    int Opened;
    OggOpusFile* File;
    int BlockAlign;
};

VorbisDecoderState* Vorbis(SOUND_CONVERT_DATA* c) { return SoundDecoderState<VorbisDecoderState>(c); }
OpusDecoderState* Opus(SOUND_CONVERT_DATA* c) { return SoundDecoderState<OpusDecoderState>(c); }

SOUND_CONVERT_DATA* Context(void* source) { return static_cast<SOUND_CONVERT_DATA*>(source); }

// ---- source adapters ----

std::size_t VorbisRead(void* buffer, std::size_t size, std::size_t count, void* source) {
    SOUND_CONVERT_DATA* c = Context(source);
    if (c == nullptr) return 0;
    // The stream counts in 32 bits; vorbisfile asks for a few KiB at a time.
    const auto cappedSize = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
    const auto cappedCount = static_cast<std::uint32_t>(std::min<std::size_t>(count, UINT32_MAX / std::max<std::size_t>(size, 1)));
    return c->Stream.Read(buffer, cappedSize, cappedCount, c->StreamData);
}

int OggSeek(void* source, ogg_int64_t offset, int whence) {
    SOUND_CONVERT_DATA* c = Context(source);
    if (c == nullptr) return -1;
    return c->Stream.Seek(c->StreamData, offset, whence);
}

long VorbisTell(void* source) {
    SOUND_CONVERT_DATA* c = Context(source);
    if (c == nullptr) return -1;
    return static_cast<long>(c->Stream.Tell(c->StreamData));
}

// The copied track, read as a file.
std::size_t TrackRead(void* buffer, std::size_t size, std::size_t count, void* source) {
    SOUND_CONVERT_DATA* c = Context(source);
    if (c == nullptr || size == 0) return 0;
    VorbisDecoderState* st = SoundDecoderState<VorbisDecoderState>(c);
    const std::size_t left = st->TrackSize - st->TrackPosition;
    const std::size_t whole = std::min(count, left / size);
    std::memcpy(buffer, st->Track + st->TrackPosition, whole * size);
    st->TrackPosition += whole * size;
    return whole;
}

int TrackSeek(void* source, ogg_int64_t offset, int whence) {
    SOUND_CONVERT_DATA* c = Context(source);
    if (c == nullptr) return -1;
    VorbisDecoderState* st = SoundDecoderState<VorbisDecoderState>(c);
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(st->TrackPosition)
                             : whence == SEEK_END ? static_cast<ogg_int64_t>(st->TrackSize)
                                                  : -1;
    if (base < 0 || offset < -base || offset > static_cast<ogg_int64_t>(st->TrackSize) - base) return -1;
    st->TrackPosition = static_cast<std::size_t>(base + offset);
    return 0;
}

long TrackTell(void* source) {
    SOUND_CONVERT_DATA* c = Context(source);
    if (c == nullptr) return -1;
    return static_cast<long>(SoundDecoderState<VorbisDecoderState>(c)->TrackPosition);
}

int OpusRead(void* source, unsigned char* buffer, int bytes) {
    SOUND_CONVERT_DATA* c = Context(source);
    if (c == nullptr) return -1;
    if (bytes <= 0) return 0;
    return static_cast<int>(c->Stream.Read(buffer, 1, static_cast<std::uint32_t>(bytes), c->StreamData));
}

opus_int64 OpusTell(void* source) {
    SOUND_CONVERT_DATA* c = Context(source);
    if (c == nullptr) return -1;
    return c->Stream.Tell(c->StreamData);
}

int OggClose(void*) { return 0; }

// ---- loop tags ----

// The decimal number after "=": optional sign, digits, saturating.
std::int64_t ParseTagNumber(const char* text, std::size_t length) {
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
    }
    return negative ? -value : value;
}

void ReadLoopTags(VorbisDecoderState* st, vorbis_comment* comments, std::int64_t totalSamples) {
    std::int64_t start = -1;
    std::int64_t length = -1;
    for (int i = 0; comments != nullptr && i < comments->comments; ++i) {
        const char* text = comments->user_comments[i];
        if (text == nullptr) continue;
        const std::size_t size = comments->comment_lengths ? static_cast<std::size_t>(std::max(comments->comment_lengths[i], 0)) : std::strlen(text);
        if (size >= 10 && std::memcmp(text, "LOOPSTART=", 10) == 0) start = ParseTagNumber(text + 10, size - 10);
        else if (size >= 11 && std::memcmp(text, "LOOPLENGTH=", 11) == 0) length = ParseTagNumber(text + 11, size - 11);
    }
    st->LoopStart = st->LoopEnd = -1;
    if (start >= 0 && length > 0) {
        // An end past the largest position is no loop area at all.
        if (length > INT64_MAX - start) return;
        st->LoopStart = start;
        st->LoopEnd = start + length;
    } else if (start >= 0) {
        st->LoopStart = start;
        st->LoopEnd = totalSamples;
    } else if (start < 0 && length > 0) {
        st->LoopStart = 0;
        st->LoopEnd = length;
    }
}

}  // namespace

// ---- Ogg Vorbis ----

int OpenVorbisDecoder(SOUND_CONVERT_DATA* c) {
    VorbisDecoderState* st = Vorbis(c);
    std::memset(st, 0, sizeof(*st));
    st->LoopStart = st->LoopEnd = -1;
    // 8-bit (unsigned) or 16-bit output are all the mixer reads.
    if (c->ParameterA != 1 && c->ParameterA != 2) return -1;
    ov_callbacks callbacks = {VorbisRead, OggSeek, OggClose, VorbisTell};
    // Another stream beside the Vorbis one (a movie's pictures): the track
    // is read from a copy of its own pages.
    const std::int64_t start = c->Stream.Tell(c->StreamData);
    const bool several = OggFileHoldsSeveralStreams(&c->Stream, c->StreamData);
    c->Stream.Seek(c->StreamData, start, STREAM_SEEKTYPE_SET);
    if (several) {
        st->Track = ExtractVorbisTrack(&c->Stream, c->StreamData, &st->TrackSize);
        if (st->Track == nullptr) return -1;
        callbacks = {TrackRead, TrackSeek, OggClose, TrackTell};
    }
    // A failed open has cleared the file itself: nothing to close here. (A
    // damaged chained stream leaks what libvorbisfile 1.3.7's seekable open
    // had parsed of its links, out of any caller's reach; see fuzz/lsan.supp.)
    if (ov_open_callbacks(c, &st->File, nullptr, 0, callbacks) != 0) {
        CloseVorbisDecoder(c);
        return -1;
    }
    st->Opened = 1;

    const vorbis_info* info = ov_info(&st->File, -1);
    if (info == nullptr || info->rate <= 0 || info->channels <= 0 ||
        !IsSoundRateAndChannelsValid(static_cast<std::uint32_t>(std::min<long>(info->rate, UINT32_MAX)),
                                     static_cast<std::uint32_t>(info->channels))) {
        CloseVorbisDecoder(c);
        return -1;
    }
    st->BytesPerSample = c->ParameterA;
    ReadLoopTags(st, ov_comment(&st->File, -1), ov_pcm_total(&st->File, -1));

    SetSoundPcmFormat(&c->OutFormat, info->channels, static_cast<std::uint32_t>(info->rate), st->BytesPerSample);
    c->OutputBufferSize = kOggStepBytes;
    c->DataSize = GetVorbisOutputSize(c);
    c->DecoderKind = SOUND_DECODER_OGG_VORBIS;
    return 0;
}

int DecodeVorbisBlock(SOUND_CONVERT_DATA* c) {
    VorbisDecoderState* st = Vorbis(c);
    const int word = st->BytesPerSample;
    for (;;) {
        int link = 0;
        const long got = ov_read(&st->File, static_cast<char*>(c->OutputBuffer), kOggStepBytes, 0, word,
                                 word == 1 ? 0 : 1, &link);
        // A hole (lost or damaged pages) is stepped over; any other error
        // ends the data, as the end of the stream does.
        if (got == OV_HOLE) continue;
        if (got <= 0) return -1;
        c->AvailableBytes = got;
        return 0;
    }
}

int SeekVorbisDecoder(SOUND_CONVERT_DATA* c, std::int64_t sample) {
    ov_pcm_seek(&Vorbis(c)->File, sample);
    ResetSoundOutputAt(c, sample);
    return 0;
}

int CloseVorbisDecoder(SOUND_CONVERT_DATA* c) {
    VorbisDecoderState* st = Vorbis(c);
    if (st->Opened) {
        ov_clear(&st->File);
        st->Opened = 0;
    }
    if (st->Track) VD_FREE(st->Track);
    st->Track = nullptr;
    st->TrackSize = st->TrackPosition = 0;
    return 0;
}

std::int64_t GetVorbisOutputSize(SOUND_CONVERT_DATA* c) {
    VorbisDecoderState* st = Vorbis(c);
    return SaturatingMultiply(ov_pcm_total(&st->File, -1), st->BytesPerSample * c->OutFormat.nChannels);
}

int GetVorbisLoopArea(SOUND_CONVERT_DATA* c, std::int64_t* loopStart, std::int64_t* loopEnd) {
    const VorbisDecoderState* st = Vorbis(c);
    return ReportSoundLoopArea(st->LoopStart, st->LoopEnd, loopStart, loopEnd);
}

// ---- a Vorbis track beside other streams ----

std::uint8_t* ExtractVorbisTrack(const STREAM_CALLBACKS* callbacks, STREAM_DATA stream, std::size_t* size) {
    constexpr long kChunk = 16384;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    std::vector<std::uint8_t> track;
    bool found = false, failed = false;
    int serial = 0;
    for (;;) {
        char* buffer = ogg_sync_buffer(&sync, kChunk);
        if (!buffer) {
            failed = true;
            break;
        }
        const std::size_t got = callbacks->Read(buffer, 1, static_cast<std::uint32_t>(kChunk), stream);
        if (got == 0 || got > static_cast<std::size_t>(kChunk)) break;
        ogg_sync_wrote(&sync, static_cast<long>(got));
        ogg_page page;
        for (int r; (r = ogg_sync_pageout(&sync, &page)) != 0;) {
            if (r < 0) continue;  // bytes skipped to the next page
            if (!found && ogg_page_bos(&page) && page.body_len >= 7 && page.body[0] == 1 &&
                std::memcmp(page.body + 1, "vorbis", 6) == 0) {
                found = true;
                serial = ogg_page_serialno(&page);
            }
            if (!found || ogg_page_serialno(&page) != serial) continue;
            track.insert(track.end(), page.header, page.header + page.header_len);
            track.insert(track.end(), page.body, page.body + page.body_len);
        }
    }
    ogg_sync_clear(&sync);
    if (failed || track.empty()) return nullptr;
    auto* copy = static_cast<std::uint8_t*>(VD_ALLOC(track.size()));
    if (!copy) return nullptr;
    std::memcpy(copy, track.data(), track.size());
    *size = track.size();
    return copy;
}

bool OggFileHoldsSeveralStreams(const STREAM_CALLBACKS* callbacks, STREAM_DATA stream) {
    // The beginning pages of a file's streams all come before any other
    // page and are small; a file whose first pages do not settle it within
    // this much is taken as one stream.
    constexpr long kChunk = 4096;
    constexpr int kChunksMax = 16;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    int beginnings = 0;
    bool settled = false;
    for (int chunk = 0; chunk < kChunksMax && !settled; ++chunk) {
        char* buffer = ogg_sync_buffer(&sync, kChunk);
        if (!buffer) break;
        const std::size_t got = callbacks->Read(buffer, 1, static_cast<std::uint32_t>(kChunk), stream);
        if (got == 0 || got > static_cast<std::size_t>(kChunk)) break;
        ogg_sync_wrote(&sync, static_cast<long>(got));
        ogg_page page;
        bool anyPage = false;
        for (int r; !settled && (r = ogg_sync_pageout(&sync, &page)) != 0;) {
            if (r < 0) continue;
            anyPage = true;
            if (ogg_page_bos(&page)) ++beginnings;
            else settled = true;
        }
        // A first page (a stream's identification header alone) is small:
        // bytes that give none are no Ogg file.
        if (chunk == 0 && !anyPage) break;
    }
    ogg_sync_clear(&sync);
    return beginnings > 1;
}

// ---- Opus ----

int OpenOpusDecoder(SOUND_CONVERT_DATA* c) {
    OpusDecoderState* st = Opus(c);
    std::memset(st, 0, sizeof(*st));
    const OpusFileCallbacks callbacks = {OpusRead, OggSeek, OpusTell, OggClose};
    // A failed open returns nothing to free (libopusfile 0.12 may leak a
    // damaged chained stream's tags inside; see fuzz/lsan.supp).
    st->File = op_open_callbacks(c, &callbacks, nullptr, 0, nullptr);
    if (st->File == nullptr) return -1;
    st->Opened = 1;
    const OpusHead* head = op_head(st->File, -1);
    if (head == nullptr || !IsSoundRateAndChannelsValid(48000, static_cast<std::uint32_t>(std::max(head->channel_count, 0)))) {
        CloseOpusDecoder(c);
        return -1;
    }
    // Opus always decodes at 48 kHz, whatever rate the header names.
    SetSoundPcmFormat(&c->OutFormat, head->channel_count, 48000, 2);
    st->BlockAlign = c->OutFormat.nBlockAlign;
    c->OutputBufferSize = kOggStepBytes;
    c->DataSize = GetOpusOutputSize(c);
    c->DecoderKind = SOUND_DECODER_OPUS;
    return 0;
}

int DecodeOpusBlock(SOUND_CONVERT_DATA* c) {
    OpusDecoderState* st = Opus(c);
    const int frames = op_read(st->File, static_cast<opus_int16*>(c->OutputBuffer), kOggStepBytes / st->BlockAlign, nullptr);
    if (frames <= 0) return -1;
    c->AvailableBytes = static_cast<std::int64_t>(frames) * st->BlockAlign;
    return 0;
}

int SeekOpusDecoder(SOUND_CONVERT_DATA* c, std::int64_t sample) {
    op_pcm_seek(Opus(c)->File, sample);
    ResetSoundOutputAt(c, sample);
    return 0;
}

int CloseOpusDecoder(SOUND_CONVERT_DATA* c) {
    OpusDecoderState* st = Opus(c);
    if (st->Opened) {
        op_free(st->File);
        st->File = nullptr;
        st->Opened = 0;
    }
    return 0;
}

std::int64_t GetOpusOutputSize(SOUND_CONVERT_DATA* c) {
    OpusDecoderState* st = Opus(c);
    return SaturatingMultiply(op_pcm_total(st->File, -1), st->BlockAlign);
}

}  // namespace VuDav
