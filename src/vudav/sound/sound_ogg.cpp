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
#include <cstring>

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
    const ov_callbacks callbacks = {VorbisRead, OggSeek, OggClose, VorbisTell};
    // A failed open has cleared the file itself: nothing to close here. (A
    // damaged chained stream leaks what libvorbisfile 1.3.7's seekable open
    // had parsed of its links, out of any caller's reach; see fuzz/lsan.supp.)
    if (ov_open_callbacks(c, &st->File, nullptr, 0, callbacks) != 0) return -1;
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
