// Loading sound handles from memory images and files, directly or as load
// jobs, and the stream sources behind stream sounds.
#include "vudav/sound/sound_load.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/charcode.h"
#include "vudav/base/library_state.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/file/file_path.h"
#include "vudav/sound/sound_handle_internal.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_play.h"

namespace VuDav {
namespace {

// Length in UTF-16 units of the full-path buffers. LoadSoundFromFile passes its size to the path
// conversion in bytes. The loop-text name buffer adds 16 units to it so the suffix fits.
constexpr int kFullPathChars = 2048;
// The format chunk size that generated WAVE images use: the 16 bytes of the PCM fields plus the
// 2-byte cbSize. BuildWaveImage accepts only sizes from 16 to this value.
constexpr int kWaveFormatBytes = 18;
// Enough raw bytes for 480 bytes of text in any of the four encodings.
constexpr int kLoopTextRawBytes = 2048;

// The call each load job makes before anything else; null means none. It is atomic because it may
// be set on one thread while a job on another thread reads it.
std::atomic<void (*)()> g_jobHook{nullptr};

// The hook is loaded once into a local, so a reset to null between the test and the call cannot
// lead to calling null.
void RunJobHook() {
    if (void (*hook)() = g_jobHook.load()) hook();
}

// A loop area counts as given when either the millisecond pair or the sample pair differs. Equal
// pairs, such as 0 and 0, mean no loop area.
bool HasLoopArea(const SOUND_LOAD_SETTINGS& s) {
    return s.LoopStartMilliseconds != s.LoopEndMilliseconds || s.LoopStartSamples != s.LoopEndSamples;
}

// A loop area from the caller, or the ignore flag, wins; only otherwise is the decoder's area
// (sample frames) copied into the sample pair. Both values start at -1, so a decoder that reports
// none leaves the settings untouched.
void TakeDecoderLoopArea(SOUND_LOAD_SETTINGS* s, SOUND_CONVERT_DATA* decoder) {
    if (HasLoopArea(*s) || s->IgnoreLoopInfo) return;
    std::int64_t start = -1, end = -1;
    GetSoundDecoderLoopArea(decoder, &start, &end);
    if (start < 0 || end < 0) return;
    s->LoopStartSamples = static_cast<std::uint64_t>(start);
    s->LoopEndSamples = static_cast<std::uint64_t>(end);
}

// Milliseconds take precedence over samples whenever the millisecond pair differs, and
// IgnoreLoopInfo blocks both. Example: ms 0/0 with samples 1000/5000 takes the sample path; ms
// 500/1500 takes the time path whatever the samples hold.
void ApplyLoopArea(const SOUND_LOAD_SETTINGS& s, int handle, int inJob) {
    if (s.LoopStartMilliseconds == s.LoopEndMilliseconds || s.IgnoreLoopInfo) {
        if (s.LoopStartSamples != s.LoopEndSamples && !s.IgnoreLoopInfo)
            SetSoundLoopAreaSample(static_cast<std::int64_t>(s.LoopStartSamples),
                                   static_cast<std::int64_t>(s.LoopEndSamples), handle, inJob);
    } else {
        SetSoundLoopAreaTime(static_cast<std::int64_t>(s.LoopStartMilliseconds),
                             static_cast<std::int64_t>(s.LoopEndMilliseconds), handle, inJob);
    }
}

// The whole stream from its start in a new block; its size is what the
// stream holds, and a memory stream over it counts in 32 bits.
int ReadWholeStream(const STREAM_CALLBACKS* cb, STREAM_DATA data, void** image, std::int64_t* size) {
    // The length comes from seeking to the end and reading the position. The stream is then put
    // back at its start for the read loop.
    cb->Seek(data, 0, STREAM_SEEKTYPE_END);
    const std::int64_t length = cb->Tell(data);
    cb->Seek(data, 0, STREAM_SEEKTYPE_SET);
    // Tell reports a negative length when it fails. Lengths above INT32_MAX are refused because
    // callers keep the size in an int and memory streams count in 32 bits.
    if (length < 0 || length > INT32_MAX) return -1;
    // At least one byte is allocated, so an empty stream still yields a non-null block the caller
    // frees; the reported size is then 0.
    auto* block = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(std::max<std::int64_t>(length, 1))));
    if (!block) return -1;
    std::int64_t got = 0;
    // Reads until the measured length or until a read returns nothing. A source shorter than it
    // claimed gives a smaller size and no error.
    while (got < length) {
        const std::size_t n = cb->Read(block + got, 1, static_cast<std::uint32_t>(length - got), data);
        if (n == 0) break;
        got += static_cast<std::int64_t>(n);
    }
    *image = block;
    *size = got;
    return 0;
}

// Opens the file through the active table's stream and closes it on both outcomes. On success the
// block belongs to the caller.
int ReadWholeFile(const char16_t* path, void** image, std::int64_t* size) {
    const STREAM_HANDLE f = OpenStreamFile(path, 0, 1, 0);
    if (!f) {
        AddLogFormatPlainW(u"File Open Error : %s", path);
        return -1;
    }
    const int result = ReadWholeStream(GetFileStreamCallbacks(), f, image, size);
    CloseFileStream(f);
    if (result < 0) AddLogFormatPlainW(u"File Load : Memory Alloc Error : %s", path);
    return result;
}

// A decoder over a memory stream of its own, for whole decodes.
struct MemoryDecoder {
    // Opened holds OpenSoundDecoder's result and stays -1 when the stream could not be made. This
    // way the destructor closes only a decoder that actually opened.
    MEMORY_STREAM* Stream = nullptr;
    SOUND_CONVERT_DATA Decoder{};
    int Opened = -1;
    MemoryDecoder(const void* image, std::int64_t size, const SOUND_LOAD_SETTINGS& s) {
        // Sizes outside 0 to UINT32_MAX leave Opened at -1, since memory streams count in 32 bits.
        if (size < 0 || size > UINT32_MAX) return;
        Stream = OpenMemStream(image, static_cast<std::uint32_t>(size));
        if (!Stream) return;
        Opened = OpenSoundDecoder(&Decoder, GetMemStreamCallbacks(), reinterpret_cast<STREAM_DATA>(Stream),
                                  s.DecoderDisableFlags, s.DecoderParamA, s.DecoderParamB);
    }
    // The decoder is closed before the memory stream it reads through. The image itself is not
    // owned and is never freed here.
    ~MemoryDecoder() {
        if (Opened == 0) CloseSoundDecoder(&Decoder);
        if (Stream) CloseMemStream(reinterpret_cast<STREAM_DATA>(Stream));
    }
    MemoryDecoder(const MemoryDecoder&) = delete;
    MemoryDecoder& operator=(const MemoryDecoder&) = delete;
};

// Every WAVEFORMATEX field is compared, cbSize included, so all stream sources of one handle feed
// the ring in one identical format.
bool SameFormat(const host::WAVEFORMATEX& a, const host::WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample && a.cbSize == b.cbSize;
}

// What a source holds besides the caller's stream: its decoder, its image and
// the memory stream over the image.
void ReleaseSource(STREAM_SOURCE& s, bool closeStream) {
    // InitializeFlag marks an opened decoder. A false closeStream keeps the caller's stream open
    // (kind 3). The slot is then reset to defaults so it can be reused.
    if (s.Decoder.InitializeFlag) CloseSoundDecoder(&s.Decoder);
    if (closeStream && s.Stream.Close) s.Stream.Close(s.StreamData);
    if (s.Image) VD_FREE(s.Image);
    s = STREAM_SOURCE{};
}

// Requires Image and ImageSize to be set. The memory stream becomes the source's own stream. When
// the decoder refuses, that stream is left in the source, so the caller must run ReleaseSource
// with stream closing.
int OpenSourceOverImage(STREAM_SOURCE& s, const SOUND_LOAD_SETTINGS& settings) {
    MEMORY_STREAM* ms = OpenMemStream(s.Image, static_cast<std::uint32_t>(s.ImageSize));
    if (!ms) return -1;
    s.Stream = *GetMemStreamCallbacks();
    s.StreamData = reinterpret_cast<STREAM_DATA>(ms);
    return OpenSoundDecoder(&s.Decoder, &s.Stream, s.StreamData, settings.DecoderDisableFlags, settings.DecoderParamA,
                            settings.DecoderParamB);
}

// Reads the parameters in exactly the order LoadSoundFromFile's writer put them: settings, handle,
// path, voice count, share. It runs the core as a job and reports the result to the handle. The
// job itself returns 0 whatever the load gave.
int RunLoadSoundFromFileJob(ASYNC_LOAD_JOB* job) {
    RunJobHook();
    const std::uint8_t* params = job->Params();
    int cursor = 0;
    SOUND_LOAD_SETTINGS settings;
    // Copied into a local because the core rewrites CreateMode and the loop fields.
    std::memcpy(&settings, GetASyncParamData(params, &cursor), sizeof settings);
    const int handle = GetASyncParamInt(params, &cursor);
    const char16_t* path = GetASyncParamString(params, &cursor);
    const int voiceCount = GetASyncParamInt(params, &cursor);
    const int share = GetASyncParamInt(params, &cursor);
    const int result = LoadSoundFileCore(&settings, handle, path, voiceCount, share, 1);
    EndHandleASyncLoadJob(handle, result);
    return 0;
}

// Reads the parameters in the order LoadSoundFromMemImageCore wrote them. The image arrives as the
// caller's pointer value, not as a copy of its bytes.
int RunLoadSoundFromMemImageJob(ASYNC_LOAD_JOB* job) {
    RunJobHook();
    const std::uint8_t* params = job->Params();
    int cursor = 0;
    SOUND_LOAD_SETTINGS settings;
    std::memcpy(&settings, GetASyncParamData(params, &cursor), sizeof settings);
    const int makeNew = GetASyncParamInt(params, &cursor);
    const int handle = GetASyncParamInt(params, &cursor);
    const auto* image = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(GetASyncParamInt64(params, &cursor)));
    const std::int64_t size = GetASyncParamInt64(params, &cursor);
    const int voiceCount = GetASyncParamInt(params, &cursor);
    const int share = GetASyncParamInt(params, &cursor);
    const int result = LoadSoundMemByMemImageBase(&settings, handle, image, size, voiceCount, share, 1);
    // makeNew tells the job's end that this load created the handle.
    EndHandleASyncLoadJob(handle, result, makeNew != 0);
    return 0;
}

}  // namespace

void SetSoundLoadJobHook(void (*hook)()) { g_jobHook = hook; }

// The voice count is clamped to 0..kSoundVoiceMax so a bad count neither indexes past Voices nor
// loops on a negative value. A lock may hand back two parts, and the second part receives the PCM
// bytes after the first s1. The first failure stops the copy, leaving earlier voices filled.
int FillSoundVoicesWithPcm(SOUND_HANDLE_DATA* d) {
    for (int i = 0; i < std::clamp(d->VoiceCount, 0, kSoundVoiceMax); ++i) {
        void *p1 = nullptr, *p2 = nullptr;
        std::int64_t s1 = 0, s2 = 0;
        if (LockVoice(&d->Voices[i], 0, d->PcmSize, &p1, &s1, &p2, &s2) < 0) {
            AddLogW(u"サウンドデータの転送に失敗しました_1");
            return -1;
        }
        std::memcpy(p1, d->Pcm, static_cast<std::size_t>(s1));
        if (p2) std::memcpy(p2, static_cast<const std::uint8_t*>(d->Pcm) + s1, static_cast<std::size_t>(s2));
        if (UnlockVoice(&d->Voices[i], p1, s1, p2, s2) < 0) {
            AddLogW(u"サウンドデータの転送に失敗しました_2");
            return -1;
        }
    }
    return 0;
}

// A stream gets one voice of `size` bytes (its ring), cannot share another handle's voice, and
// joins the stream list only once. A non-stream voice takes the format and size of the source
// handle when one is given. It tries to duplicate that handle's first voice, falls back to a new
// voice, then adds duplicates up to min(voiceCount, kSoundVoiceMax).
int CreateSoundHandleVoices(const host::WAVEFORMATEX* format, std::int64_t size, int streamFlag, int voiceCount,
                            int handle, int sourceHandle, int inJob) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle, inJob);
    if (!d) return -1;
    if (streamFlag) {
        if (sourceHandle != -1) return -1;
        if (CreateVoice(&d->Voices[0], size, format, nullptr) < 0) {
            AddLogW(u"ストリーム風サウンドバッファの作成に失敗しました\n");
            return -1;
        }
        d->VoiceCount = 1;
        SOUND_SYSTEM_STATE& s = SoundSystemState();
        // The stream list is changed only under the system's stream lock. InStreamList keeps a
        // second call from inserting the node twice.
        ScopedTrackedLock lock(s.StreamLock);
        if (!d->InStreamList) {
            InsertListNodeAfter(&s.StreamHead, &d->StreamNode, handle, d);
            d->InStreamList = 1;
        }
    } else {
        SOUND_HANDLE_DATA* src = nullptr;
        if (sourceHandle != -1 && !(src = GetSoundHandleData(sourceHandle, inJob))) return -1;
        if (src) {
            format = &src->Format;
            size = src->PcmSize;
        }
        if (!src || DuplicateVoice(&d->Voices[0], &src->Voices[0]) < 0) {
            if (CreateVoice(&d->Voices[0], size, format, nullptr) < 0) {
                AddLogW(u"DirectSoundBuffer の作成に失敗しました\n");
                return -1;
            }
        }
        // Counting starts at 1 for the voice already in place. The first failed duplicate ends the
        // loop: asking for 4 voices when the third duplicate fails leaves VoiceCount at 2.
        int made = 1;
        SOUNDBUFFER* first = src ? &src->Voices[0] : &d->Voices[0];
        for (; made < std::min(voiceCount, kSoundVoiceMax); ++made)
            if (DuplicateVoice(&d->Voices[made], first) < 0) break;
        d->VoiceCount = made;
    }
    d->StreamFlag = streamFlag;
    return 0;
}

// The image is a 12-byte RIFF header, an 8-byte fmt header plus formatSize, an 8-byte data header,
// then the PCM, so total = pcm + formatSize + 28. Example: formatSize 18 and 1000 PCM bytes give
// 1046 bytes, with a RIFF size field of 1038.
int BuildWaveImage(const host::WAVEFORMATEX* format, int formatSize, const void* pcm, std::uint32_t pcmSize,
                   void** image, std::uint32_t* imageSize) {
    const std::uint64_t total = static_cast<std::uint64_t>(pcmSize) + static_cast<std::uint64_t>(formatSize) + 28;
    // A format size outside 16..18 or a total above 4 GiB is refused through the same log as a
    // failed allocation.
    auto* out = total <= UINT32_MAX && formatSize >= 16 && formatSize <= kWaveFormatBytes
                    ? static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(total)))
                    : nullptr;
    if (!out) {
        AddLogW(u"仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
        return -1;
    }
    std::uint8_t* p = out;
    auto tag = [&p](const char* t) {
        std::memcpy(p, t, 4);
        p += 4;
    };
    // Writes the low byte first, the little-endian order RIFF fields use.
    auto put = [&p](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
    };
    tag("RIFF");
    put(static_cast<std::uint32_t>(total - 8), 4);
    tag("WAVE");
    tag("fmt ");
    put(static_cast<std::uint32_t>(formatSize), 4);
    put(format->wFormatTag, 2);
    put(format->nChannels, 2);
    put(format->nSamplesPerSec, 4);
    put(format->nAvgBytesPerSec, 4);
    put(format->nBlockAlign, 2);
    put(format->wBitsPerSample, 2);
    if (formatSize == kWaveFormatBytes) put(format->cbSize, 2);
    tag("data");
    put(pcmSize, 4);
    if (pcmSize) std::memcpy(p, pcm, pcmSize);
    *image = out;
    *imageSize = static_cast<std::uint32_t>(total);
    return 0;
}

// Appends one source, at most three per handle. Kind 3 decodes straight from the caller's stream
// and keeps it. Kind 2 reads the whole stream into its own image and decodes from that. Kind 0
// decodes the whole sound to PCM and wraps it in a built WAVE image. Any other kind is refused.
// The first source fixes the format and makes the ring; a later one needs a stream handle that is
// not playing.
int AddSreamSound(SOUND_LOAD_SETTINGS* settings, const STREAM_CALLBACKS* stream, STREAM_DATA data, int repeatCount,
                  int handle, int kind, int* copied, int, int inJob) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle, inJob);
    if (!d) return -1;
    if (d->SourceCount > 0) {
        if (!d->StreamFlag) {
            AddLogW(u"ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
            return -1;
        }
        if (CheckVoicePlaying(&d->Voices[0]) == 1) {
            AddLogW(u"既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
            return -1;
        }
        if (d->SourceCount >= 3) {
            AddLogW(u"ストリーム風サウンドの制御データ領域がいっぱいです\n");
            return -1;
        }
    }
    STREAM_SOURCE& s = d->Sources[d->SourceCount];
    // The slot starts from defaults: restart at 0 and no loop end (-1).
    s = STREAM_SOURCE{};
    s.Kind = kind;
    s.RestartPosition = 0;
    s.LoopEnd = -1;
    // Rewinds the caller's stream so every kind reads from position 0.
    stream->Seek(data, 0, STREAM_SEEKTYPE_SET);
    int copiedFlag = 1;
    if (kind == 3) {
        // The ring and fill sizes follow the first source.
        if (d->SourceCount == 0) d->HasFileSource = 1;
        s.Stream = *stream;
        s.StreamData = data;
        copiedFlag = 0;
        if (OpenSoundDecoder(&s.Decoder, stream, data, settings->DecoderDisableFlags, settings->DecoderParamA,
                             settings->DecoderParamB) < 0) {
            AddLogW(u"音声データのオープンに失敗しました");
            // The slot is reset without closing the caller's stream, which stays the caller's to
            // close.
            s = STREAM_SOURCE{};
            if (d->SourceCount == 0) d->HasFileSource = 0;
            return -1;
        }
        TakeDecoderLoopArea(settings, &s.Decoder);
    } else if (kind == 2) {
        void* image = nullptr;
        std::int64_t size = 0;
        if (ReadWholeStream(stream, data, &image, &size) < 0) {
            AddLogW(u"ストリームの読み込みに必要なメモリの確保に失敗しました");
            AddLogW(u"音声データの読み込みに失敗しました");
            return -1;
        }
        s.Image = image;
        // ReadWholeStream limits the size to INT32_MAX, so it fits the int field.
        s.ImageSize = static_cast<int>(size);
        if (OpenSourceOverImage(s, *settings) < 0) {
            ReleaseSource(s, true);
            AddLogW(u"音声データのオープンに失敗しました");
            return -1;
        }
        TakeDecoderLoopArea(settings, &s.Decoder);
    } else if (kind == 0) {
        void* raw = nullptr;
        std::int64_t rawSize = 0;
        if (ReadWholeStream(stream, data, &raw, &rawSize) < 0) {
            AddLogW(u"音声データの読み込みに失敗しました");
            return -1;
        }
        void* pcm = nullptr;
        std::int64_t pcmBytes = 0;
        host::WAVEFORMATEX format{};
        int decoded = -1;
        {
            // Scoped so the temporary decoder and its memory stream close before `raw`, which they
            // read, is freed.
            MemoryDecoder temp(raw, rawSize, *settings);
            if (temp.Opened == 0) decoded = DecodeSoundWhole(&temp.Decoder, &format, &pcm, &pcmBytes);
        }
        VD_FREE(raw);
        // Keeping the PCM at least 64 bytes under INT32_MAX leaves room for BuildWaveImage's 46
        // bytes of headers, so the image size still fits the int field.
        if (decoded < 0 || pcmBytes > INT32_MAX - 64) {
            if (pcm) VD_FREE(pcm);
            AddLogW(u"音声データの変換に失敗しました");
            return -1;
        }
        void* wave = nullptr;
        std::uint32_t waveSize = 0;
        const int built = BuildWaveImage(&format, kWaveFormatBytes, pcm, static_cast<std::uint32_t>(pcmBytes), &wave,
                                         &waveSize);
        VD_FREE(pcm);
        if (built < 0) return -1;
        s.Image = wave;
        s.ImageSize = static_cast<int>(waveSize);
        if (OpenSourceOverImage(s, *settings) < 0) {
            ReleaseSource(s, true);
            AddLogW(u"音声データのオープンに失敗しました");
            return -1;
        }
    } else {
        return -1;
    }
    // The caller's own stream (kind 3) stays the caller's to close on failure.
    const bool ownStream = kind != 3;

    host::WAVEFORMATEX format{};
    // The decoder's output format is always integer PCM, so sources of any input format can be
    // compared.
    GetSoundDecoderFormat(&s.Decoder, &format);
    if (d->SourceCount > 0) {
        // A mismatching later source is released alone; the handle keeps its earlier sources and
        // ring.
        if (!SameFormat(format, d->Format)) {
            ReleaseSource(s, ownStream);
            AddLogW(u"フォーマットの違う音声データは同時に使うことは出来ません");
            return -1;
        }
    } else {
        // The format is the handle's once its ring exists: a memory sound
        // whose ring cannot be made keeps its own.
        const STREAM_TIMING t = GetStreamTiming(format, d->HasFileSource);
        // The ring is refused when its size is not positive or exceeds INT32_MAX. On failure
        // HasFileSource is cleared so the next first source starts afresh.
        if (t.RingSize <= 0 || t.RingSize > INT32_MAX ||
            CreateSoundHandleVoices(&format, t.RingSize, 1, 1, handle, -1, inJob) < 0) {
            ReleaseSource(s, ownStream);
            d->HasFileSource = 0;
            return -1;
        }
        d->Format = format;
        d->RingSize = static_cast<std::uint32_t>(t.RingSize);
        d->Frequency = static_cast<int>(format.nSamplesPerSec);
    }
    s.RepeatCount = repeatCount;
    // A ring filled before this source came may already end in silence: the
    // next play fills it again from the start.
    if (d->SourceCount > 0) {
        // Playback state goes back to the start, so the next play refills the ring over all
        // sources from the first one.
        d->Prepared = d->EndOfData = d->JumpPending = d->AllSourcesDone = 0;
        d->BytesDecoded = d->PlayPosition = 0;
        d->PassCount = d->CurrentSource = 0;
    }
    // TotalSamples is the sum of each source's output bytes divided by block align; unknown
    // (negative) sizes count as 0. Example: 400000 and 200000 bytes at block align 4 give 150000
    // frames. An align of 0 is taken as 1.
    ++d->SourceCount;
    std::uint64_t total = 0;
    const std::int64_t align = d->Format.nBlockAlign ? d->Format.nBlockAlign : 1;
    for (int i = 0; i < d->SourceCount; ++i)
        total += static_cast<std::uint64_t>(std::max<std::int64_t>(GetSoundDecoderOutputSize(&d->Sources[i].Decoder), 0) / align);
    d->TotalSamples = total;
    // 1 tells the caller it may close its stream now (kinds 0 and 2 copied the data); 0 means the
    // source keeps reading it.
    if (copied) *copied = copiedFlag;
    return 0;
}

// The file stays open only when the source reads it directly. On failure it is closed here, and it
// is also closed when the source copied the data.
int AddStreamSourceFromFile(SOUND_LOAD_SETTINGS* settings, const char16_t* path, int repeatCount, int handle,
                            int kind, int shareHandle, int inJob) {
    if (!GetSoundHandleData(handle, inJob)) return -1;
    const STREAM_HANDLE f = OpenStreamFile(path, 0, 1, 0);
    if (!f) {
        AddLogFormatPlainW(u"Sound File Open Error : %s", path);
        return -1;
    }
    int copied = 0;
    if (AddSreamSound(settings, GetFileStreamCallbacks(), f, repeatCount, handle, kind, &copied, shareHandle, inJob) < 0) {
        CloseFileStream(f);
        AddLogFormatPlainW(u"Sound File Setup Error : %s", path);
        return -1;
    }
    if (copied) CloseFileStream(f);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle, 1);
    // The flag is set on the slot of the source just added, whatever its kind.
    if (d) d->OwnsSourceStream[d->SourceCount - 1] = 1;
    return 0;
}

int AddStreamSourceFromMemImage(SOUND_LOAD_SETTINGS* settings, const void* image, std::int64_t size,
                                int repeatCount, int handle, int kind, int shareHandle, int inJob) {
    if (!GetSoundHandleData(handle, inJob)) return -1;
    // Sizes outside 0 to UINT32_MAX get no stream, since memory streams count in 32 bits.
    MEMORY_STREAM* ms = size >= 0 && size <= UINT32_MAX ? OpenMemStream(image, static_cast<std::uint32_t>(size)) : nullptr;
    if (!ms) {
        AddLogW(u"ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
        return -1;
    }
    const auto data = reinterpret_cast<STREAM_DATA>(ms);
    int copied = 0;
    // Kind 3 is turned into 2, so the source always holds its own copy. The memory stream made
    // here is then closed on both outcomes.
    if (AddSreamSound(settings, GetMemStreamCallbacks(), data, repeatCount, handle, kind == 3 ? 2 : kind, &copied,
                      shareHandle, inJob) < 0) {
        CloseMemStream(data);
        AddLogW(u"ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
        return -1;
    }
    if (copied) CloseMemStream(data);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle, 1);
    if (d) d->OwnsSourceStream[d->SourceCount - 1] = 1;
    return 0;
}

int LoadSoundMemByMemImageBase(SOUND_LOAD_SETTINGS* settings, int handle, const void* image, std::int64_t size,
                               int voiceCount, int shareHandle, int inJob) {
    // Whole mode decodes everything to PCM held by the handle. It switches to stream mode 2 when a
    // loop area exists, or when the sound is too long, too large, or without voices. Example:
    // 16-bit stereo at 44100 Hz is 176400 B/s, so 1764000 bytes count as 10 seconds against
    // kSoundWholeSecondsMax.
    if (!IsSoundOutputReady() || voiceCount > kSoundVoiceMax) return -1;
    if (settings->CreateMode == 0) {
        host::WAVEFORMATEX format{};
        void* pcm = nullptr;
        std::int64_t bytes = 0;
        {
            MemoryDecoder m(image, size, *settings);
            if (m.Opened != 0) {
                AddLogW(u"音声ファイルのＰＣＭへの変換に失敗しました");
                return -1;
            }
            if (DecodeSoundWhole(&m.Decoder, &format, &pcm, &bytes) < 0) {
                AddLogW(u"音声ファイルを格納するメモリ領域の確保に失敗しました");
                return -1;
            }
            // Taken before the scope ends, while the decoder is still open.
            TakeDecoderLoopArea(settings, &m.Decoder);
        }
        // A loop area needs a stream sound, so the decoded PCM is dropped and the image is
        // reopened as a stream source.
        if (HasLoopArea(*settings) && !settings->IgnoreLoopInfo) {
            VD_FREE(pcm);
            settings->CreateMode = 2;
        } else if (format.nAvgBytesPerSec == 0 || bytes / format.nAvgBytesPerSec > kSoundWholeSecondsMax ||
                   bytes > INT32_MAX || CreateSoundHandleVoices(&format, bytes, 0, voiceCount, handle, -1, inJob) < 0) {
            VD_FREE(pcm);
            settings->CreateMode = 2;
        } else {
            SOUND_HANDLE_DATA* d = GetSoundHandleData(handle, inJob);
            if (!d) {
                VD_FREE(pcm);
                return -1;
            }
            d->Frequency = static_cast<int>(format.nSamplesPerSec);
            // The PCM's shared reference count, starting at 1 for this handle.
            auto* count = static_cast<int*>(VD_ALLOC(sizeof(int)));
            if (!count) {
                VD_FREE(pcm);
                AddLogW(u"サウンドデータの参照数を保存するメモリ領域の確保に失敗しました");
                return -1;
            }
            *count = 1;
            d->Format = format;
            d->Pcm = pcm;
            d->PcmSize = static_cast<std::uint32_t>(bytes);
            d->PcmRefCount = count;
            if (FillSoundVoicesWithPcm(d) < 0) return -1;
            ApplyLoopArea(*settings, handle, inJob);
            return 0;
        }
    }
    // The loop area is applied after the source exists, because the time form converts with the
    // handle's rate.
    if (AddStreamSourceFromMemImage(settings, image, size, 0, handle, settings->CreateMode, shareHandle, inJob) < 0)
        return -1;
    PrepareStreamSound(handle, inJob);
    ApplyLoopArea(*settings, handle, inJob);
    return 0;
}

// makeNew creates the handle first. An asynchronous call outside a job only queues the parameters
// and returns at once, with the new handle or 0. The image pointer is queued as a value, not its
// bytes. If queuing fails, a handle made here is deleted.
int LoadSoundFromMemImageCore(const SOUND_LOAD_SETTINGS* settings, int makeNew, int handle, const void* image,
                              std::int64_t size, int voiceCount, int shareHandle, int async, int inJob) {
    if (!IsSoundOutputReady()) return -1;
    if (makeNew && (handle = CreateSoundHandle(settings->KeepOnDeleteAll, inJob)) < 0) return -1;
    if (async && !inJob) {
        const int queued = QueueHandleASyncLoadJob(
            handle,
            [&](std::uint8_t* b, int* c) {
                int r = PutASyncParamData(b, c, settings, sizeof *settings);
                r |= PutASyncParamInt(b, c, makeNew);
                r |= PutASyncParamInt(b, c, handle);
                r |= PutASyncParamInt64(b, c, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(image)));
                r |= PutASyncParamInt64(b, c, size);
                r |= PutASyncParamInt(b, c, voiceCount);
                r |= PutASyncParamInt(b, c, shareHandle);
                return r;
            },
            RunLoadSoundFromMemImageJob);
        if (queued != 0) {
            if (makeNew) DeleteHandle(handle);
            return -1;
        }
        return makeNew ? handle : 0;
    }
    // The base rewrites CreateMode and the loop fields, so it works on a copy and the caller's
    // settings stay as given.
    SOUND_LOAD_SETTINGS copy = *settings;
    const int result = LoadSoundMemByMemImageBase(&copy, handle, image, size, voiceCount, shareHandle, inJob);
    // A job that made its own handle releases the async count it holds on it.
    if (makeNew && inJob) DecrementHandleASyncCount(handle);
    if (result < 0) {
        if (makeNew) DeleteHandle(handle);
        return -1;
    }
    return makeNew ? handle : 0;
}

int LoadSoundFromMemImage(const void* image, std::int64_t size, int voiceCount, int shareHandle) {
    SOUND_LOAD_SETTINGS settings;
    FillSoundLoadSettings(&settings);
    return LoadSoundFromMemImageCore(&settings, 1, -1, image, size, voiceCount, shareHandle, IsASyncLoadEnabled(), 0);
}

// A "<name>_loop.txt" file is consulted only when no loop area was given and loop info is not
// ignored; one found there forces stream mode 2. Whole mode reads the file into memory, runs the
// memory load, and frees the image. Otherwise the file becomes a stream source.
int LoadSoundFileCore(SOUND_LOAD_SETTINGS* settings, int handle, const char16_t* fullPath, int voiceCount,
                      int shareHandle, int inJob) {
    // Capped here because LoadSoundMemByMemImageBase refuses counts above the limit.
    voiceCount = std::min(voiceCount, kSoundVoiceMax);
    if (!HasLoopArea(*settings) && !settings->IgnoreLoopInfo) {
        std::int64_t start = 0, end = 0;
        if (ReadSoundLoopTextFile(fullPath, &start, &end) == 0) {
            settings->LoopStartSamples = static_cast<std::uint64_t>(start);
            settings->LoopEndSamples = static_cast<std::uint64_t>(end);
            if (settings->CreateMode == 0) settings->CreateMode = 2;
        }
    }
    if (settings->CreateMode == 0) {
        void* image = nullptr;
        std::int64_t size = 0;
        if (ReadWholeFile(fullPath, &image, &size) < 0) {
            AddLogFormatPlainW(u"Sound File Load Error : %s", fullPath);
            return -1;
        }
        // The memory load applies the loop area itself.
        const int result = LoadSoundMemByMemImageBase(settings, handle, image, size, voiceCount, -1, inJob);
        if (result < 0) AddLogFormatPlainW(u"Sound File Setup Error : %s", fullPath);
        VD_FREE(image);
        return result < 0 ? -1 : 0;
    }
    if (AddStreamSourceFromFile(settings, fullPath, 0, handle, settings->CreateMode, shareHandle, inJob) < 0) return -1;
    PrepareStreamSound(handle, inJob);
    ApplyLoopArea(*settings, handle, inJob);
    return 0;
}

int LoadSoundFromFile(const SOUND_LOAD_SETTINGS* settings, const char16_t* path, int voiceCount, int shareHandle,
                      int async, int inJob) {
    if (!IsSoundOutputReady() || !path) return -1;
    const int handle = CreateSoundHandle(settings->KeepOnDeleteAll, inJob);
    if (handle < 0) return -1;
    char16_t full[kFullPathChars];
    // The path is made full on the calling thread, so a queued job does not depend on the current
    // folder when it runs. The buffer size is passed in bytes.
    if (ConvertFullPathW(path, full, sizeof full, nullptr) != 0) {
        if (inJob) DecrementHandleASyncCount(handle);
        DeleteHandle(handle);
        return -1;
    }
    if (async && !inJob) {
        const int queued = QueueHandleASyncLoadJob(
            handle,
            [&](std::uint8_t* b, int* c) {
                int r = PutASyncParamData(b, c, settings, sizeof *settings);
                r |= PutASyncParamInt(b, c, handle);
                r |= PutASyncParamString(b, c, full);
                r |= PutASyncParamInt(b, c, voiceCount);
                r |= PutASyncParamInt(b, c, shareHandle);
                return r;
            },
            RunLoadSoundFromFileJob);
        if (queued != 0) {
            DeleteHandle(handle);
            return -1;
        }
        // The handle returns before the load ends; the queued job finishes it.
        return handle;
    }
    SOUND_LOAD_SETTINGS copy = *settings;
    const int result = LoadSoundFileCore(&copy, handle, full, voiceCount, shareHandle, inJob);
    if (inJob) DecrementHandleASyncCount(handle);
    if (result < 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

// The last three characters are compared to "wav" with ASCII case folding. A WAVE file loads in
// mode 3, read from the file stream. Anything else loads in mode 2, read whole into memory.
int LoadStreamingSoundW(const char16_t* name) {
    if (!name) return -1;
    std::size_t length = 0;
    while (name[length]) ++length;
    bool wav = length >= 3;
    for (std::size_t i = 0; wav && i < 3; ++i) {
        char16_t c = name[length - 3 + i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        wav = c == u"wav"[i];
    }
    SOUND_LOAD_SETTINGS& global = SoundSystemState().Settings;
    const int saved = global.CreateMode;
    // The global mode is changed only so FillSoundLoadSettings copies it, and it is restored as
    // soon as the load call returns.
    global.CreateMode = wav ? 3 : 2;
    SOUND_LOAD_SETTINGS settings;
    FillSoundLoadSettings(&settings);
    const int handle = LoadSoundFromFile(&settings, name, 1, -1, IsASyncLoadEnabled(), 0);
    global.CreateMode = saved;
    return handle;
}

int LoadStreamingSound(const char* name) {
    if (!name) return -1;
    const std::size_t length = std::strlen(name);
    char16_t stack[256];
    char16_t* wide = stack;
    std::size_t bytes = sizeof stack;
    // Names that do not fit the 256-unit stack buffer get a heap buffer of twice the needed bytes.
    // For example, 300 characters give 1204 bytes.
    if ((length + 1) * sizeof(char16_t) > sizeof stack) {
        bytes = (length + 1) * sizeof(char16_t) * 2;
        wide = static_cast<char16_t*>(VD_ALLOC(bytes));
        if (!wide) return -1;
    }
    int handle = -1;
    if (ConvertCharcodeString(name, -1, CurrentCharCode(), wide, bytes, CHARCODE_UTF16LE) > 0)
        handle = LoadStreamingSoundW(wide);
    if (wide != stack) VD_FREE(wide);
    return handle;
}

// A handle that is already a stream returns 0. The PCM is wrapped in a WAVE image, and volume,
// position, frequency and pan are saved. The handle is then deleted and remade under the same
// number with a kind 0 source, and the saved values are restored. If remaking fails after the
// delete, the handle is gone.
int ConvertSoundToStream(int handle) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle);
    if (!d) return -1;
    if (d->StreamFlag) return 0;
    void* wave = nullptr;
    std::uint32_t waveSize = 0;
    if (!d->Pcm || BuildWaveImage(&d->Format, kWaveFormatBytes, d->Pcm, d->PcmSize, &wave, &waveSize) < 0) {
        AddLogW(u"ストリームサウンドハンドルの作成に失敗しました\n");
        return -1;
    }
    const int volume = GetSoundHandleVolumeDbScale(0, handle);
    const std::int64_t position = GetSoundCurrentPosition(handle);
    const int frequency = GetSoundHandleFrequency(handle);
    const int pan = GetSoundHandlePan(handle);
    StopSoundHandle(handle, 0);
    DeleteHandle(handle);
    int result = -1;
    // Proceeds only when the handle system hands back the same number.
    if (CreateHandle(HANDLE_TYPE_SOUND, 0, handle) == handle) {
        SOUND_LOAD_SETTINGS settings;
        FillSoundLoadSettings(&settings);
        MEMORY_STREAM* ms = OpenMemStream(wave, waveSize);
        int copied = 0;
        if (ms) {
            result = AddSreamSound(&settings, GetMemStreamCallbacks(), reinterpret_cast<STREAM_DATA>(ms), 0, handle, 0,
                                   &copied, -1, 0);
            // Kind 0 copies the data, so the memory stream and then the image can go at once.
            CloseMemStream(reinterpret_cast<STREAM_DATA>(ms));
        }
        if (result < 0) DeleteHandle(handle);
    }
    VD_FREE(wave);
    if (result < 0) {
        AddLogW(u"ストリームサウンドハンドルの作成に失敗しました\n");
        return -1;
    }
    SetSoundHandleVolumeDbScale(volume, handle);
    SetStreamCurrentPositionCore(position, handle, 0);
    SetSoundHandleFrequency(frequency, handle);
    SetSoundHandlePan(pan, handle);
    return 0;
}

int SetSoundLoopAreaSample(std::int64_t start, std::int64_t end, int handle, int inJob) {
    // Start must be below end. The start goes to SetSoundLoopPointCore, and only if that succeeds
    // does the end go to SetSoundLoopStartCore.
    if (!(start < end)) return -1;
    if (SetSoundLoopPointCore(start, handle, inJob) < 0) return -1;
    return SetSoundLoopStartCore(end, handle, inJob);
}

int SetSoundLoopAreaTime(std::int64_t startMs, std::int64_t endMs, int handle, int inJob) {
    SOUND_HANDLE_DATA* d = GetSoundHandleData(handle, inJob);
    if (!d) return -1;
    // Milliseconds become samples at the handle's own output rate.
    const int rate = static_cast<int>(d->Format.nSamplesPerSec);
    return SetSoundLoopAreaSample(MillisecondsToSamples(rate, startMs), MillisecondsToSamples(rate, endMs), handle,
                                  inJob);
}

int ParseSoundLoopText(const void* bytes, std::int64_t size, std::int64_t* start, std::int64_t* end) {
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    CHARCODE_FORMAT code = CHARCODE_SHIFTJIS;
    std::int64_t skip = 0;
    int unit = 1;
    // A byte-order mark picks the encoding and is skipped: FF FE is UTF-16LE, FE FF is UTF-16BE,
    // EF BB BF is UTF-8. No mark means Shift-JIS.
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        code = CHARCODE_UTF16LE;
        skip = 2;
        unit = 2;
    } else if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        code = CHARCODE_UTF16BE;
        skip = 2;
        unit = 2;
    } else if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        code = CHARCODE_UTF8;
        skip = 3;
    }
    // Code units after the mark, capped at kLoopTextRawBytes. An odd UTF-16 byte count drops its
    // last byte. An empty file skips conversion and fails at the LOOPSTART check.
    const std::int64_t units = std::min<std::int64_t>((size - skip) / unit, kLoopTextRawBytes);
    // Zero-filled with one spare element, so the converted text always ends in a terminator.
    char16_t text[kLoopTextBytes / 2 + 1] = {};
    if (units > 0 && ConvertCharcodeString(b + skip, static_cast<int>(units), code, text, kLoopTextBytes, CHARCODE_UTF16LE) <= 0)
        return -1;
    std::size_t n = 0;
    while (n < kLoopTextBytes / 2 && text[n]) ++n;

    auto startsWith = [&](std::size_t at, const char* word) {
        for (std::size_t i = 0; word[i]; ++i)
            if (at + i >= n || text[at + i] != static_cast<char16_t>(word[i])) return false;
        return true;
    };
    auto find = [&](std::size_t from, char16_t c) {
        while (from < n && text[from] != c) ++from;
        return from;
    };
    // The first run of digits after `from`, saturating at the 32-bit limit.
    auto number = [&](std::size_t from, std::size_t* after, std::int64_t* value) {
        while (from < n && !(text[from] >= u'0' && text[from] <= u'9')) ++from;
        if (from >= n) return false;
        std::int64_t v = 0;
        while (from < n && text[from] >= u'0' && text[from] <= u'9') {
            v = std::min<std::int64_t>(v * 10 + (text[from] - u'0'), INT32_MAX);
            ++from;
        }
        *after = from;
        *value = v;
        return true;
    };

    // The first capital L in the text must begin LOOPSTART; any earlier capital L makes the parse
    // fail.
    std::size_t at = find(0, u'L');
    if (at >= n || !startsWith(at, "LOOPSTART")) return -1;
    at = find(at, u'=');
    std::int64_t restart = 0, second = 0;
    // Text must remain after the first number, since a second key has to follow it.
    if (at >= n || !number(at, &at, &restart) || at >= n) return -1;
    at = find(at, u'L');
    const bool isEnd = startsWith(at, "LOOPEND");
    if (at >= n || (!isEnd && !startsWith(at, "LOOPLENGTH"))) return -1;
    at = find(at, u'=');
    if (at >= n || !number(at, &at, &second)) return -1;
    // LOOPLENGTH counts from the start, capped at INT32_MAX. "LOOPSTART=1000 LOOPLENGTH=5000"
    // gives 1000 to 6000, while "LOOPEND=5000" gives 1000 to 5000.
    const std::int64_t finish = isEnd ? second : std::min<std::int64_t>(restart + second, INT32_MAX);
    // An empty or reversed area, such as LOOPEND equal to LOOPSTART, is refused.
    if (!(restart < finish)) return -1;
    *start = restart;
    *end = finish;
    return 0;
}

int ReadSoundLoopTextFile(const char16_t* soundPath, std::int64_t* start, std::int64_t* end) {
    std::size_t length = 0;
    while (soundPath[length]) ++length;
    // The extension is cut at the last "." of the file name, never of a folder.
    std::size_t cut = length;
    // Scans back from the end and stops at the first separator. A name with no extension, such as
    // "C:\snd\bgm", gets the suffix appended.
    for (std::size_t i = length; i > 0; --i) {
        const char16_t c = soundPath[i - 1];
        if (c == u'\\' || c == u'/') break;
        if (c == u'.') {
            cut = i - 1;
            break;
        }
    }
    static constexpr char16_t kSuffix[] = u"_loop.txt";
    char16_t name[kFullPathChars + 16];
    // std::size counts the suffix's terminator, so the check guarantees room for the whole name
    // and its end.
    if (cut + std::size(kSuffix) > std::size(name)) return -1;
    std::memcpy(name, soundPath, cut * sizeof(char16_t));
    std::memcpy(name + cut, kSuffix, sizeof kSuffix);
    const STREAM_HANDLE f = OpenStreamFile(name, 0, 1, 0);
    if (!f) return -1;
    std::uint8_t raw[kLoopTextRawBytes];
    // Reads at most kLoopTextRawBytes bytes; the rest of a longer file is ignored.
    const std::size_t got = ReadFileStream(raw, 1, sizeof raw, f);
    CloseFileStream(f);
    return ParseSoundLoopText(raw, static_cast<std::int64_t>(got), start, end);
}

}  // namespace VuDav
