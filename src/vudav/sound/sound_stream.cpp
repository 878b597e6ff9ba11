// The ring of a stream sound: filled ahead of the play cursor from the
// stream's sources (repeats, the endless loop of a loop point, the next
// source, the wrap of a looping play), silence after the last source, and
// the play position followed from the cursor. Loop jumps are written into
// the ring ahead of time; the position takes them when the cursor passes.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/sound/sound_handle_internal.h"
#include "vudav/sound/sound_output.h"
#include "vudav/sound/sound_play.h"
#include "vudav/sound/sound_voice.h"

namespace VuDav {
namespace {

// One locked stretch of the ring while it is filled; the first part is
// filled before the second.
struct STREAM_LOCK {
    // Ring offset where Part1 begins; Part2, when present, begins at ring offset 0.
    std::uint32_t StartOffset;
    std::uint8_t* Part1;
    std::uint8_t* Part2;
    std::int64_t Size1, Size2;
    // For each part, Filled plus Left always equals Size. Filled is where the next byte goes, and
    // Left is the room still open.
    std::int64_t Filled1, Filled2;
    std::int64_t Left1, Left2;
};

// X < P < Y, or across the ring's end when Y < X; nothing when X = Y.
bool StrictlyInside(std::int64_t p, std::int64_t x, std::int64_t y) {
    if (x < y) return x < p && p < y;
    // Across the ring end: with x = 900 and y = 100, both 950 and 50 lie inside, but 500 does not.
    if (y < x) return p < y || p > x;
    return false;
}

// The same with both ends included; equal ends hold only themselves.
bool InsideInclusive(std::int64_t p, std::int64_t x, std::int64_t y) {
    if (x < y) return x <= p && p <= y;
    if (y < x) return p <= y || p >= x;
    return p == x;
}

std::int64_t Forward(std::int64_t from, std::int64_t to, std::int64_t ring) {
    // Distance moving forward around the ring. With a ring of 1000, going from 900 to 100 is 200.
    return to >= from ? to - from : to + ring - from;
}

std::int64_t ReadCursor(SOUND_HANDLE_DATA* d) {
    std::int64_t play = 0;
    // The play cursor of voice 0, the stream's ring voice, or -1 when it cannot be read.
    if (GetVoicePosition(&d->Voices[0], &play, nullptr) < 0) return -1;
    return play;
}

// The ring offset of the next byte to be written.
std::uint32_t NextWriteOffset(const STREAM_LOCK& l) {
    // For example, StartOffset 800, Size1 200 and Left1 50 give 950. Once Part1 is full the offset
    // lies inside Part2, counted from 0.
    if (l.Left1 > 0) return static_cast<std::uint32_t>(l.StartOffset + l.Size1 - l.Left1);
    return static_cast<std::uint32_t>(l.Size2 - l.Left2);
}

// Decodes up to n bytes into Part1 first and then Part2. It stops early when the decoder gives 0
// or less or both parts are full. A result of 0 tells the caller the source has nothing more.
std::int64_t CopyDecodedSound(STREAM_LOCK& l, SOUND_CONVERT_DATA* decoder, std::int64_t n) {
    std::int64_t written = 0;
    while (written < n) {
        std::uint8_t* at;
        std::int64_t room;
        if (l.Left1 > 0) {
            at = l.Part1 + l.Filled1;
            room = l.Left1;
        } else if (l.Left2 > 0) {
            at = l.Part2 + l.Filled2;
            room = l.Left2;
        } else {
            break;
        }
        const std::int64_t got = DecodeSoundBytes(decoder, at, std::min(room, n - written));
        if (got <= 0) break;
        if (l.Left1 > 0) {
            l.Filled1 += got;
            l.Left1 -= got;
        } else {
            l.Filled2 += got;
            l.Left2 -= got;
        }
        written += got;
    }
    return written;
}

// 8-bit PCM is unsigned: its silence is 127 here, one below the centre.
void FillLockedSilence(const SOUND_HANDLE_DATA* d, STREAM_LOCK& l, std::int64_t n) {
    // Writes at most n bytes, fewer when the locked parts have less room.
    const int value = d->Format.wBitsPerSample == 8 ? 127 : 0;
    std::int64_t k = std::min(n, l.Left1);
    if (k > 0) {
        std::memset(l.Part1 + l.Filled1, value, static_cast<std::size_t>(k));
        l.Filled1 += k;
        l.Left1 -= k;
        n -= k;
    }
    k = std::min(n, l.Left2);
    if (k > 0) {
        std::memset(l.Part2 + l.Filled2, value, static_cast<std::size_t>(k));
        l.Filled2 += k;
        l.Left2 -= k;
    }
}

void SeekCurrentSource(SOUND_HANDLE_DATA* d) {
    STREAM_SOURCE& s = d->Sources[d->CurrentSource];
    const int align = d->Format.nBlockAlign ? d->Format.nBlockAlign : 1;
    // Seeks to sample BytesDecoded / align; for example, 8000 bytes at block align 4 is sample
    // 2000.
    SeekSoundDecoder(&s.Decoder, static_cast<std::int64_t>(d->BytesDecoded / static_cast<std::uint64_t>(align)));
}

void MarkJump(SOUND_HANDLE_DATA* d, const STREAM_LOCK& l) {
    d->JumpPending = 1;
    // The ring offset where the data after the jump begins. UpdateStreamPlayPositionCore resets
    // PlayPosition to PositionAfterJump once the cursor passes it.
    d->JumpOffset = NextWriteOffset(l);
}

// The current source has no more data, or reached its loop end. 0, or -1
// when the fill must stop for now.
int AdvanceStreamSource(SOUND_HANDLE_DATA* d, STREAM_LOCK& l, std::int64_t cursor) {
    STREAM_SOURCE& s = d->Sources[d->CurrentSource];
    const int align = d->Format.nBlockAlign;
    // PassCount counts the finished passes of the current source. With RepeatCount 2 the source
    // plays three times, because only the third end makes 2 < 3 true.
    ++d->PassCount;
    const int repeat = static_cast<std::int8_t>(s.RepeatCount & 0xFF);
    // A FinishRequest overrides the endless loop and goes on to the next source.
    if (!d->FinishRequest && (s.RepeatCount & 0xFF) == 0xFF) {
        // One jump at a time in the ring: the play position must take the
        // first before the second can be told apart.
        if (d->JumpPending) return -1;
        // RestartPosition is in samples and BytesDecoded in bytes.
        d->BytesDecoded = s.RestartPosition * static_cast<std::uint64_t>(align);
        d->PositionAfterJump = d->BytesDecoded;
        MarkJump(d, l);
    } else if (d->FinishRequest || repeat < d->PassCount) {
        const bool last = d->CurrentSource == d->SourceCount - 1;
        // A looping play waits to wrap to source 0 until the earlier jump has been taken.
        if (last && d->PlayType == SOUND_PLAYTYPE_LOOP && d->JumpPending) return -1;
        d->PassCount = 0;
        ++d->CurrentSource;
        if (last) {
            d->AllSourcesDone = 1;
            if (d->PlayType != SOUND_PLAYTYPE_LOOP) {
                d->EndOfData = 1;
                d->EndOffset = NextWriteOffset(l);
                d->CursorAtEnd = static_cast<std::uint32_t>(cursor < 0 ? 0 : cursor);
                // Kept on the last source, so Sources[CurrentSource] stays a valid index after the
                // end.
                d->CurrentSource = d->SourceCount - 1;
                // One chunk of silence follows the data. The EndOfData branch of
                // RefillStreamSoundCore keeps writing silence until the cursor passes EndOffset.
                FillLockedSilence(d, l, GetStreamTiming(d->Format, d->HasFileSource).Chunk);
                return 0;
            }
            d->CurrentSource = 0;
            d->PositionAfterJump = 0;
            MarkJump(d, l);
        }
        // The next source, or a repeat of the same one, starts from its first byte.
        d->BytesDecoded = 0;
    } else {
        d->BytesDecoded = 0;
    }
    SeekCurrentSource(d);
    return 0;
}

}  // namespace

// At 44100 Hz, 16-bit stereo (176400 bytes a second, block align 4) from a file, the ring is
// 2293200 bytes (13 s), the first fill 2249100 and a chunk 22048. TargetLead is in 1/512 s, so
// 6144 is 12 s; without a file it is 0.375 s, with a one-second ring.
STREAM_TIMING GetStreamTiming(const host::WAVEFORMATEX& f, int fileSource) {
    const std::int64_t a = f.nAvgBytesPerSec;
    const std::int64_t b = f.nBlockAlign ? f.nBlockAlign : 1;
    auto up = [b](std::int64_t v) { return b * ((v + b - 1) / b); };
    auto down = [b](std::int64_t v) { return b * (v / b); };
    STREAM_TIMING t;
    t.RingSize = up(a * (fileSource ? 3328 : 256) / 256);
    t.FirstFill = down(a * (fileSource ? 3264 : 192) / 256);
    t.TargetLead = fileSource ? 6144 : 192;
    t.Chunk = down(a / 8);
    t.FillLimitDistance = up(a * (fileSource ? 3264 : 192) / 256);
    return t;
}

int UpdateStreamPlayPositionCore(SOUND_HANDLE_DATA* d, std::int64_t cursor) {
    if (!d->StreamFlag || !d->Prepared) return 0;
    if (cursor < 0) cursor = ReadCursor(d);
    if (cursor < 0) return 0;
    const auto p = static_cast<std::uint32_t>(cursor);
    const std::uint32_t c = d->LastCursor;
    // Adds the forward distance since LastCursor; a move of a whole ring or more between calls is
    // not seen. For example, with a ring of 1000, going from 900 to 100 adds 200.
    if (p == c) return 0;
    const std::int64_t ring = d->RingSize;
    if (d->JumpPending) {
        const std::uint32_t j = d->JumpOffset;
        // The jump counts as passed when its offset lies in (c, p], wrapping. For example, with c
        // = 900, p = 100 and j = 50, the new position is PositionAfterJump + 50.
        const bool passed = c < p ? (c < j && j <= p) : (j > c || j <= p);
        if (passed) {
            d->PlayPosition = d->PositionAfterJump + static_cast<std::uint64_t>(Forward(j, p, ring));
            d->JumpPending = 0;
            d->LastCursor = p;
            return 0;
        }
    }
    d->PlayPosition += static_cast<std::uint64_t>(Forward(c, p, ring));
    d->LastCursor = p;
    return 0;
}

int UpdateStreamPlayPosition(int handle, std::int64_t cursor, int inJob) {
    LockedSoundHandle h(handle, inJob);
    if (!h.data) return -1;
    return UpdateStreamPlayPositionCore(h.data, cursor);
}

int RefillStreamSoundCore(SOUND_HANDLE_DATA* d) {
    if (!d->StreamFlag || !d->Prepared || d->SourceCount == 0) return 0;
    UpdateStreamPlayPositionCore(d, -1);
    SOUNDBUFFER* voice = &d->Voices[0];
    const STREAM_TIMING t = GetStreamTiming(d->Format, d->HasFileSource);
    const std::int64_t ring = d->RingSize;
    const std::int64_t a = d->Format.nAvgBytesPerSec;
    const std::int64_t b = d->Format.nBlockAlign;
    // A zero ring size, byte rate or block align gives -1 before any division by them.
    if (ring <= 0 || a <= 0 || b <= 0) return -1;

    if (d->EndOfData) {
        std::int64_t p = ReadCursor(d);
        // CursorAtEnd to EndOffset is the real data still to play. Once the cursor leaves it, the
        // stream stops and rewinds, with Prepared cleared for the next play.
        if (!InsideInclusive(p, d->CursorAtEnd, d->EndOffset)) {
            // The cursor has passed the end of the real data: over.
            StopVoice(voice);
            d->EndOfData = 0;
            d->JumpPending = 0;
            d->BytesDecoded = 0;
            d->PlayPosition = 0;
            d->PassCount = 0;
            d->CurrentSource = 0;
            d->Prepared = 0;
            return 0;
        }
        p = ReadCursor(d);
        // A cursor strictly between WritePosition and FillLimit is more than FillLimitDistance
        // bytes behind the write position, so nothing is written and -1 is returned.
        if (StrictlyInside(p, d->WritePosition, d->FillLimit)) return -1;
        STREAM_LOCK l{};
        void *p1 = nullptr, *p2 = nullptr;
        if (LockVoice(voice, d->WritePosition, t.Chunk, &p1, &l.Size1, &p2, &l.Size2) < 0) return -1;
        l.StartOffset = static_cast<std::uint32_t>(d->WritePosition);
        l.Part1 = static_cast<std::uint8_t*>(p1);
        l.Part2 = static_cast<std::uint8_t*>(p2);
        l.Left1 = l.Size1;
        l.Left2 = l.Size2;
        FillLockedSilence(d, l, t.Chunk);
        UnlockVoice(voice, p1, l.Filled1, p2, l.Filled2);
        d->WritePosition = static_cast<int>((d->WritePosition + t.Chunk) % ring);
    } else {
        std::int64_t n, start, p = 0;
        if (CheckVoicePlaying(voice) == 1) {
            p = ReadCursor(d);
            // While the voice plays, the first fill is never made here; only a stopped voice gets
            // it.
            if (d->WritePosition == kStreamWritePositionUnfilled) return 0;
            if (StrictlyInside(p, d->WritePosition, d->FillLimit)) return -1;
            // Lead in 1/512 s: 88200 bytes ahead at 176400 bytes a second is 256.
            const std::int64_t lead = Forward(p, d->WritePosition, ring) * 512 / a;
            // Below TargetLead it writes enough to reach it, in whole frames; otherwise one chunk.
            // From a file, a lead of 256 asks for 5888 × 176400 / 512 = 2028600 bytes.
            n = lead < t.TargetLead ? b * (((t.TargetLead - lead) * a / 512) / b) : t.Chunk;
            start = d->WritePosition;
        } else {
            // A stopped stream whose ring is already filled is not written again.
            if (d->WritePosition != kStreamWritePositionUnfilled) return 0;
            p = ReadCursor(d);
            start = 0;
            n = t.FirstFill;
        }
        // Never more than one full ring in a single lock.
        n = std::min(n, ring);
        STREAM_LOCK l{};
        void *p1 = nullptr, *p2 = nullptr;
        // With n = 0 nothing is locked, both Left values stay 0, and the loop below does not run.
        if (n > 0) {
            if (LockVoice(voice, start, n, &p1, &l.Size1, &p2, &l.Size2) < 0) return -1;
            l.StartOffset = static_cast<std::uint32_t>(start);
            l.Part1 = static_cast<std::uint8_t*>(p1);
            l.Part2 = static_cast<std::uint8_t*>(p2);
            l.Left1 = l.Size1;
            l.Left2 = l.Size2;
        }
        while (!d->EndOfData && l.Left1 + l.Left2 > 0) {
            const int current = d->CurrentSource;
            STREAM_SOURCE& s = d->Sources[current];
            const std::int64_t left = l.Left1 + l.Left2;
            std::int64_t take = left;
            const std::int64_t endBytes = s.LoopEnd < 0 ? -1 : s.LoopEnd * b;
            // LoopEnd is in samples. With LoopEnd 1000 and block align 4 the end is byte 4000;
            // with 3900 decoded and 500 of room, only 100 bytes are taken.
            if (endBytes >= 0 && static_cast<std::int64_t>(d->BytesDecoded) + left > endBytes)
                take = std::max<std::int64_t>(0, endBytes - static_cast<std::int64_t>(d->BytesDecoded));
            const std::int64_t got = take > 0 ? CopyDecodedSound(l, &s.Decoder, take) : 0;
            if (got > 0) {
                d->BytesDecoded += static_cast<std::uint64_t>(got);
            } else if (AdvanceStreamSource(d, l, p) < 0) {
                break;
            }
            if (d->CurrentSource == current && endBytes >= 0 &&
                static_cast<std::int64_t>(d->BytesDecoded) >= endBytes)
                break;  // the next pass makes the jump
        }
        const std::int64_t written = l.Filled1 + l.Filled2;
        if (n > 0) UnlockVoice(voice, p1, l.Filled1, p2, l.Filled2);
        if (d->WritePosition == kStreamWritePositionUnfilled) {
            // After the first fill, FillLimit 0 is the starting limit for the next refill.
            d->WritePosition = static_cast<int>(written % ring);
            d->FillLimit = 0;
            return 0;
        }
        d->WritePosition = static_cast<int>((d->WritePosition + written) % ring);
    }
    // With a ring of 1000, a write position of 100 and a distance of 300, the limit wraps to 800.
    std::int64_t limit = d->WritePosition - t.FillLimitDistance;
    if (limit < 0) limit += ring;
    d->FillLimit = static_cast<int>(limit);
    return 0;
}

int RefillStreamSound(int handle, int inJob) {
    LockedSoundHandle h(handle, inJob);
    if (!h.data) return -1;
    return RefillStreamSoundCore(h.data);
}

// Resets the ring and writes its first fill from the stored position. Prepared is set before
// RefillStreamSoundCore, which does nothing for an unprepared stream.
int PrepareStreamSound(int handle, int inJob) {
    if (!IsSoundOutputReady()) return -1;
    LockedSoundHandle h(handle, inJob);
    SOUND_HANDLE_DATA* d = h.data;
    if (!d || !d->StreamFlag || d->SourceCount == 0) return 0;
    // Outside a job, a stream that is sounding is left as it is.
    if (!inJob && CheckStreamSoundPlayingCore(d) == 1) return 0;
    if (d->Prepared) return 0;
    // The voice rewinds to ring offset 0, matching LastCursor 0 and the first fill's start at 0.
    SetVoicePosition(&d->Voices[0], 0);
    d->WritePosition = kStreamWritePositionUnfilled;
    d->FillLimit = -1;
    d->LastCursor = 0;
    d->EndOfData = 0;
    // The source is sought to BytesDecoded, so a stream that was moved or stopped goes on from
    // there.
    SeekCurrentSource(d);
    d->Prepared = 1;
    RefillStreamSoundCore(d);
    return 0;
}

// Takes the type lock and then the stream list lock, and refills each prepared stream in the list
// once per call.
int RefillStreamSounds() {
    HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_SOUND);
    SOUND_SYSTEM_STATE& s = SoundSystemState();
    if (!s.Started || !t || !t->Initialized || !s.ListLocksMade) return 0;
    ScopedTrackedLock typeLock(t->Lock);
    ScopedTrackedLock listLock(s.StreamLock);
    for (HANDLE_LIST_NODE* n = s.StreamHead.Next; n && n != &s.StreamTail; n = n->Next) {
        auto* d = static_cast<SOUND_HANDLE_DATA*>(n->Data);
        // A handle its load job still fills is the job's until it ends.
        if (!d || !d->Prepared || std::atomic_ref<int>(d->Header.ASyncLoadCount).load() > 0) continue;
        RefillStreamSoundCore(d);
    }
    return 0;
}

}  // namespace VuDav
