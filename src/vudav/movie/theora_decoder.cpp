/*
 * Decodes an Ogg Theora stream on a background thread into a small stock of YUV frames, then turns
 * the wanted frame into an XRGB image and, where the device allows, into a luma graph and an
 * interleaved-chroma graph. Opening reads the headers and indexes the whole stream once: the
 * key-frame flag of every video packet and the packet each display slot (time frame) shows. It
 * then starts the thread held and seeks it to time frame 0. The main thread picks frames through
 * SetTheoraFrame and AdvanceTheoraFrames, which set WantedDataFrame; the thread reads packets
 * forward and fills free stock entries. Shared fields are read and written under the decoder's
 * lock, and Converting marks the entry the main thread is reading so the thread leaves it alone.
 */
#include "vudav/movie/theora_decoder.h"

#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstring>
#include <new>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/graphics/graph_format.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/platform.h"
#include "vudav/movie/theora_rows_internal.h"

namespace VuDav {

namespace {

constexpr int kReadBytes = 4096;
// Both index tables start at this many entries and grow by this many each time they fill.
constexpr int kIndexGrowth = 1000;
// A granule position may move the frame counter at most this far ahead;
// anything further is damage and must not grow the time-frame table.
constexpr std::int64_t kGranuleJumpMax = 65536;
// Checked against the coded frame's width and height at open; a larger side rejects the stream as
// damaged.
constexpr std::uint32_t kFrameSideMax = 8192;
// Request code handed to theora_control in SkipTheoraPackets, along with the granule position of
// each packet that carries one.
constexpr int kTheoraSetGranulePosition = 5;

// Idle sleeps a millisecond per step, Seeking covers a rewind done with the lock dropped, Holding
// lasts while HoldRequest is set, and Ended is the last state the thread writes before it leaves
// its loop.
enum : int { kStateIdle = 0, kStateDecoding = 1, kStateSeeking = 2, kStateEnded = 3, kStateHolding = 4 };

}  // namespace

// One decoded frame of the stock. Named outside the anonymous namespace
// since the decoder record, which holds it, is the library's own type.
struct THEORA_FRAME_STOCK {
    // Set only once both planes hold the picture for DataFrame; a seek clears it on every entry,
    // and the thread clears it when evicting an entry.
    int Valid;
    // The packet index (Position) the picture was decoded at, which is what TimeFrames entries and
    // WantedDataFrame compare against.
    int DataFrame;
    // Luma rows are packed, YStride == YWidth; UVPlane holds U,V byte pairs, UVStride == 2 *
    // UVWidth (see CopyIntoSlot).
    std::uint8_t* YPlane;
    std::uint8_t* UVPlane;
    int YWidth, YHeight, YStride;
    int UVWidth, UVHeight, UVStride;
};

// Allocated zeroed and built in place by OpenTheoraDecoder; ReleaseDecoder frees it, including a
// partly built one.
struct THEORA_DECODER {
    TRACKED_CRITICAL_SECTION Lock;
    // Written by the decode thread under the lock; SetTheoraFrame, AcquireWantedSlot and
    // ReleaseDecoder poll it to learn when the thread has parked, finished seeking or ended.
    int ThreadState;
    int HoldRequest;
    int EndRequest;
    // SeekTarget is a packet index; the thread reads target + 1 packets from the start so the
    // decoder's latest picture is that packet.
    int SeekPending;
    // Zero until the open has finished, so the thread only seeks and holds before then.
    int DecodingOn;
    int SeekTarget;
    // Set when packets run out or a picture cannot be copied; only a seek clears it.
    int EndOfStream;
    LIBRARY_THREAD Thread;
    bool ThreadStarted;
    STREAM_CALLBACKS Callbacks;
    STREAM_DATA Stream;
    ogg_sync_state Sync;
    ogg_stream_state OggStream;
    bool StreamReady;
    theora_info Info;
    theora_comment Comment;
    theora_state State;
    bool StateReady;
    // TimeFrames maps each display slot to a packet index; KeyFrames holds one flag byte per
    // packet; TableRoom is the capacity of both.
    int* TimeFrames;
    std::uint8_t* KeyFrames;
    int TableRoom;
    // Data frame numbers are indices among video data packets, header packets excluded.
    std::int64_t PacketCount;
    int TimeFrameCount;
    int CurrentTimeFrame;
    int WantedDataFrame;
    // Index of the last packet fed to the decoder, -1 after a Rewind when nothing has been read
    // yet.
    int Position;
    // Theora header packets decoded so far; 3 means the headers are complete.
    int HeaderCount;
    THEORA_FRAME_STOCK* Stock;
    int StockCount;
    int Converting;  // the stock entry the main thread reads, -1 for none
    BASEIMAGE RgbImage;
    bool HaveRgbImage;
    // Cleared whenever the wanted frame changes; UpdateTheoraFrameImages sets it after converting.
    int RgbUpToDate;
    int UseSurface, SurfaceLost, SurfaceFormat, SurfaceUpToDate;
    // The planes are due only when this is not 1, and graphs are made only when it is 0.
    int CpuOnly;
    // -1 when no graph exists; a graph's deletion writes -1 back here through its lost-flag
    // pointer.
    int YPlaneGraph, UVPlaneGraph;
    int PlanesUpToDate;
    // Log2 of the chroma subsampling per axis: 4:2:0 gives 1 and 1, 4:2:2 gives 1 and 0, 4:4:4
    // gives 0 and 0.
    int ChromaShiftX, ChromaShiftY;
    // The visible picture rectangle inside the coded frame, checked at open to lie within it.
    int PictureX, PictureY, PictureWidth, PictureHeight;
};

namespace {

#define THEORA_LOCK(d) LockTrackedCriticalSection(&(d)->Lock, __FILE__, __LINE__)
#define THEORA_UNLOCK(d) UnlockTrackedCriticalSection(&(d)->Lock)

// Reads up to 4,096 more bytes into the sync buffer; false at the end.
bool FeedSync(THEORA_DECODER* d) {
    // Returns room for kReadBytes in the sync buffer; nothing is counted as read until
    // ogg_sync_wrote.
    char* buffer = ogg_sync_buffer(&d->Sync, kReadBytes);
    if (!buffer) return false;
    const std::size_t got = d->Callbacks.Read(buffer, 1, kReadBytes, d->Stream);
    // A count above the request is treated like end of data rather than committed.
    if (got == 0 || got > static_cast<std::size_t>(kReadBytes)) return false;
    ogg_sync_wrote(&d->Sync, static_cast<long>(got));
    return true;
}

// The next packet of the Theora stream: 1, or 0 at the end of the data.
int NextPacket(THEORA_DECODER* d, ogg_packet* op) {
    for (;;) {
        const int got = ogg_stream_packetout(&d->OggStream, op);
        if (got > 0) return 1;
        // A negative answer reports lost data in the stream; the next call returns the packets
        // after the gap.
        if (got < 0) continue;  // a hole in the data: go on after it
        ogg_page page;
        const int paged = ogg_sync_pageout(&d->Sync, &page);
        if (paged > 0) {
            ogg_stream_pagein(&d->OggStream, &page);  // other streams' pages are refused there
            continue;
        }
        // A negative pageout means bytes were skipped to find the next page, so the loop simply
        // tries again.
        if (paged < 0) continue;
        if (!FeedSync(d)) return 0;
    }
}

// Finds the first stream whose first packet decodes as a Theora header, then collects its other
// two headers; 1 on success, -1 when there is no Theora stream or a header is damaged or cut
// short.
int ReadTheoraHeaders(THEORA_DECODER* d) {
    ogg_page page;
    bool bosDone = false;
    while (!bosDone) {
        const int paged = ogg_sync_pageout(&d->Sync, &page);
        // Zero means more bytes are needed; running out of data ends the search for
        // beginning-of-stream pages.
        if (paged == 0) {
            if (!FeedSync(d)) {
                bosDone = true;
                break;
            }
            continue;
        }
        if (paged < 0) continue;
        // The first page that is not a stream start ends the start pages; it is handed to the
        // Theora stream, which refuses it when its serial number differs.
        if (!ogg_page_bos(&page)) {
            if (d->HeaderCount) ogg_stream_pagein(&d->OggStream, &page);
            break;
        }
        // Each start page gets a throwaway stream of its own serial number, so its first packet
        // can be tested.
        ogg_stream_state probe;
        ogg_stream_init(&probe, ogg_page_serialno(&page));
        ogg_stream_pagein(&probe, &page);
        ogg_packet op;
        // Only the first stream that passes is kept, since HeaderCount becomes 1 once one is
        // found.
        if (!d->HeaderCount && ogg_stream_packetout(&probe, &op) > 0 &&
            theora_decode_header(&d->Info, &d->Comment, &op) >= 0) {
            // The struct copy hands the probe's buffers to OggStream, which is why the probe is
            // cleared only in the other branch.
            d->OggStream = probe;
            d->StreamReady = true;
            d->HeaderCount = 1;
        } else {
            ogg_stream_clear(&probe);
        }
    }
    if (!d->HeaderCount) return -1;
    // The comment and setup headers follow in the same stream, fed page by page until both are
    // decoded.
    while (d->HeaderCount < 3) {
        ogg_packet op;
        const int got = ogg_stream_packetout(&d->OggStream, &op);
        if (got < 0) return -1;
        if (got > 0) {
            if (theora_decode_header(&d->Info, &d->Comment, &op) < 0) return -1;
            ++d->HeaderCount;
            continue;
        }
        const int paged = ogg_sync_pageout(&d->Sync, &page);
        if (paged > 0) {
            ogg_stream_pagein(&d->OggStream, &page);
            continue;
        }
        if (paged < 0) continue;
        if (!FeedSync(d)) return -1;
    }
    return 1;
}

// Resets both Ogg layers and seeks to byte 0; with Position at -1 the next data packet read counts
// as packet 0.
void Rewind(THEORA_DECODER* d) {
    ogg_sync_reset(&d->Sync);
    ogg_stream_reset(&d->OggStream);
    d->Callbacks.Seek(d->Stream, 0, STREAM_SEEKTYPE_SET);
    d->Position = -1;
}

// TableRoom rises only when both reallocations succeed, so it never exceeds either table's real
// size.
bool GrowIndexes(THEORA_DECODER* d) {
    const int room = d->TableRoom + kIndexGrowth;
    void* frames = VD_REALLOC(d->TimeFrames, static_cast<std::size_t>(room) * sizeof(int));
    if (!frames) return false;
    d->TimeFrames = static_cast<int*>(frames);
    void* keys = VD_REALLOC(d->KeyFrames, static_cast<std::size_t>(room));
    if (!keys) return false;
    d->KeyFrames = static_cast<std::uint8_t*>(keys);
    d->TableRoom = room;
    return true;
}

// One pass over the whole stream: the key-frame flag of every video packet
// and the packet each display slot shows.
bool IndexStream(THEORA_DECODER* d) {
    d->PacketCount = 0;
    d->TimeFrameCount = 0;
    // The display slot of the current packet, moved forward by accepted granule positions.
    std::int64_t f = 0;
    ogg_packet op;
    while (NextPacket(d, &op)) {
        const int key = theora_packet_iskeyframe(&op);
        // Header packets answer negative and are not counted, so packet indices match the ones
        // SkipTheoraPackets counts after a Rewind.
        if (key < 0) continue;
        if (op.granulepos >= 0) {
            // The frame number of the packet itself; the granule's time is
            // the end of its slot, which would show every frame one slot late.
            const std::int64_t g = theora_granule_frame(&d->State, op.granulepos);
            // Only forward jumps within the limit are accepted: at f = 10, a packet whose granule
            // names frame 12 sets f to 12, so slots 10, 11 and 12 all show that packet.
            if (g >= f && g <= f + kGranuleJumpMax) f = g;
        }
        // A loop rather than one growth, since an accepted jump can put f several growth steps
        // past the room.
        while (d->PacketCount >= d->TableRoom || f >= d->TableRoom)
            if (!GrowIndexes(d)) return false;
        d->KeyFrames[d->PacketCount] = key == 1 ? 1 : 0;
        while (f >= d->TimeFrameCount) d->TimeFrames[d->TimeFrameCount++] = static_cast<int>(d->PacketCount);
        ++d->PacketCount;
        ++f;
    }
    return true;
}

// Reads `count` packets (data frames position + 1 on); 1 when the last was
// a key frame, 0 when not, -1 at the end of the stream.
int SkipTheoraPackets(THEORA_DECODER* d, int count) {
    // a and b become the last and second-last key frames, by the index, among the packets about to
    // be read.
    int a = -1, b = -1;
    for (int i = 1; i <= count; ++i) {
        const std::int64_t frame = static_cast<std::int64_t>(d->Position) + i;
        if (frame < d->PacketCount && d->KeyFrames[frame]) {
            b = a;
            a = static_cast<int>(frame);
        }
    }
    int lastKey = 0;
    for (int i = 0; i < count;) {
        ogg_packet op;
        if (!NextPacket(d, &op)) return -1;
        const int key = theora_packet_iskeyframe(&op);
        if (key < 0) continue;
        const int frame = d->Position + 1;
        // Packets before b are read but not decoded: from Position -1 with count 100 and keys at
        // 0, 40 and 80, b is 40 and packets 40 to 99 are decoded; with fewer than two keys every
        // packet is decoded.
        if (b == -1 || frame >= b) theora_decode_packetin(&d->State, &op);  // a refused packet is passed over
        if (op.granulepos >= 0) {
            ogg_int64_t gp = op.granulepos;
            // Keeps the decoder's frame counter in step with the stream, since skipped packets
            // never reach it.
            theora_control(&d->State, kTheoraSetGranulePosition, &gp, sizeof gp);
        }
        d->Position = frame;
        lastKey = key == 1 ? 1 : 0;
        ++i;
    }
    return lastKey;
}

void FreeSlotPlanes(THEORA_FRAME_STOCK* s) {
    if (s->YPlane) VD_FREE(s->YPlane);
    if (s->UVPlane) VD_FREE(s->UVPlane);
    s->YPlane = s->UVPlane = nullptr;
}

// The decoded picture (from its offset in the coded frame) into a slot;
// false when a plane cannot be had.
bool CopyIntoSlot(THEORA_DECODER* d, const yuv_buffer& yuv, THEORA_FRAME_STOCK* s) {
    const int yw = d->PictureWidth, yh = d->PictureHeight;
    // Chroma sizes round up: a 321-pixel-wide picture with shift 1 gives (321 + 1) >> 1 = 161
    // chroma columns.
    const int uvw = (yw + (1 << d->ChromaShiftX) - 1) >> d->ChromaShiftX;
    const int uvh = (yh + (1 << d->ChromaShiftY) - 1) >> d->ChromaShiftY;
    // A plane is freed and made again only when its size changes, so entries of a fixed-size
    // stream reuse their memory.
    if (s->YWidth != yw || s->YHeight != yh || s->YStride != yw) {
        if (s->YPlane) VD_FREE(s->YPlane);
        s->YPlane = nullptr;
    }
    if (s->UVWidth != uvw || s->UVHeight != uvh || s->UVStride != uvw * 2) {
        if (s->UVPlane) VD_FREE(s->UVPlane);
        s->UVPlane = nullptr;
    }
    s->YWidth = yw;
    s->YHeight = yh;
    s->YStride = yw;
    s->UVWidth = uvw;
    s->UVHeight = uvh;
    s->UVStride = uvw * 2;
    if (!s->YPlane) s->YPlane = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(yw) * yh));
    if (!s->UVPlane) s->UVPlane = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(uvw) * 2 * uvh));
    // After a failed allocation the entry may keep one plane; its sizes are already updated, so
    // the next call reallocates only the missing one.
    if (!s->YPlane || !s->UVPlane) return false;
    const int cx = d->PictureX >> d->ChromaShiftX, cy = d->PictureY >> d->ChromaShiftY;
    // Refuses a decoded buffer smaller than the picture rectangle, so the row copies below stay
    // inside it.
    if (yuv.y_width < d->PictureX + yw || yuv.y_height < d->PictureY + yh || yuv.uv_width < cx + uvw ||
        yuv.uv_height < cy + uvh)
        return false;
    for (int r = 0; r < yh; ++r)
        std::memcpy(s->YPlane + static_cast<std::ptrdiff_t>(r) * yw,
                    yuv.y + static_cast<std::ptrdiff_t>(d->PictureY + r) * yuv.y_stride + d->PictureX,
                    static_cast<std::size_t>(yw));
    for (int r = 0; r < uvh; ++r) {
        const std::uint8_t* u = yuv.u + static_cast<std::ptrdiff_t>(cy + r) * yuv.uv_stride + cx;
        const std::uint8_t* v = yuv.v + static_cast<std::ptrdiff_t>(cy + r) * yuv.uv_stride + cx;
        std::uint8_t* out = s->UVPlane + static_cast<std::ptrdiff_t>(r) * uvw * 2;
        for (int k = 0; k < uvw; ++k) {
            out[2 * k] = u[k];
            out[2 * k + 1] = v[k];
        }
    }
    return true;
}

// One step of the decode thread, entered with the lock held; 2 when the
// thread is to end.
int TheoraDecodeStep(THEORA_DECODER* d) {
    if (d->EndRequest) {
        d->ThreadState = kStateEnded;
        THEORA_UNLOCK(d);
        return 2;
    }
    if (d->HoldRequest) {
        d->ThreadState = kStateHolding;
        THEORA_UNLOCK(d);
        SleepMilliseconds(1);
        return 0;
    }
    if (d->SeekPending) {
        d->ThreadState = kStateSeeking;
        const int target = d->SeekTarget;
        // The lock is dropped while packets are read, with state Seeking, so readers know the
        // stock is about to be flushed.
        THEORA_UNLOCK(d);
        Rewind(d);
        const int skipped = SkipTheoraPackets(d, target + 1);
        THEORA_LOCK(d);
        // Every entry is invalidated, including one marked Converting, since the stock no longer
        // matches the new position.
        for (int i = 0; i < d->StockCount; ++i) d->Stock[i].Valid = 0;
        d->SeekPending = 0;
        d->EndOfStream = 0;
        if (skipped < 0) d->EndOfStream = 1;
        THEORA_UNLOCK(d);
        return 0;
    }
    if (d->DecodingOn) {
        const std::int64_t w = d->WantedDataFrame, n = d->StockCount, packets = d->PacketCount;
        if (!d->EndOfStream) {
            // An entry behind the wanted frame is kept only if a wrap-around will reach it: with
            // 100 packets, 4 entries and w = 98, entries for packets 0 to 2 stay.
            for (int i = 0; i < d->StockCount; ++i) {
                THEORA_FRAME_STOCK& s = d->Stock[i];
                if (!s.Valid || i == d->Converting) continue;
                const std::int64_t f = s.DataFrame;
                if (f < w) {
                    if (!(w + n >= packets && f <= w + n - packets)) s.Valid = 0;
                } else if (f > d->Position && f > w + n) {
                    s.Valid = 0;
                }
            }
        }
        // target is the first free entry that is not being read; the two flags tell whether the
        // newest picture and the wanted one are already stored.
        int target = -1;
        bool positionHeld = false, wantedHeld = false;
        for (int i = 0; i < d->StockCount; ++i) {
            const THEORA_FRAME_STOCK& s = d->Stock[i];
            if (s.Valid) {
                if (s.DataFrame == d->Position) positionHeld = true;
                if (s.DataFrame == w) wantedHeld = true;
            } else if (target < 0 && i != d->Converting) {
                target = i;
            }
        }
        // With no free entry, the thread goes idle when the wanted frame is stored; otherwise it
        // clears every entry but the one being read, to make room.
        if (target < 0) {
            if (wantedHeld) {
                d->ThreadState = kStateIdle;
            } else {
                for (int i = 0; i < d->StockCount; ++i)
                    if (i != d->Converting) d->Stock[i].Valid = 0;
            }
        } else if (d->EndOfStream && !positionHeld && w <= d->Position) {
            d->ThreadState = kStateIdle;
        } else {
            d->ThreadState = kStateDecoding;
            // The decoder advances only when its current picture is stored or the wanted frame
            // lies ahead; the step jumps straight to the wanted frame when it is ahead and not
            // stored, else moves one packet.
            if (positionHeld || w > d->Position) {
                const std::int64_t step = (!wantedHeld && w > d->Position) ? w - d->Position : 1;
                // Stepping past the end wraps to the start: with 100 packets, Position 99 and step
                // 1, wrapTo is 0, so one packet is read after the Rewind.
                if (d->Position + step >= packets) {
                    const int wrapTo = static_cast<int>(d->Position + step - packets);
                    THEORA_UNLOCK(d);
                    Rewind(d);
                    const int skipped = SkipTheoraPackets(d, wrapTo + 1);
                    THEORA_LOCK(d);
                    if (skipped < 0) {
                        d->EndOfStream = 1;
                        THEORA_UNLOCK(d);
                        SleepMilliseconds(1);
                        return 0;
                    }
                } else {
                    THEORA_UNLOCK(d);
                    const int skipped = SkipTheoraPackets(d, static_cast<int>(step));
                    THEORA_LOCK(d);
                    if (skipped < 0) {
                        d->EndOfStream = 1;
                        THEORA_UNLOCK(d);
                        SleepMilliseconds(1);
                        return 0;
                    }
                }
            }
            // Decoding and copying run unlocked; the target entry is invalid, so readers, who only
            // take valid entries, leave it alone.
            THEORA_UNLOCK(d);
            yuv_buffer yuv{};
            bool copied = false;
            // Position -1 means nothing has been decoded yet, so there is no picture to take.
            if (d->Position >= 0 && theora_decode_YUVout(&d->State, &yuv) == 0)
                copied = CopyIntoSlot(d, yuv, &d->Stock[target]);
            THEORA_LOCK(d);
            if (copied) {
                d->Stock[target].Valid = 1;
                d->Stock[target].DataFrame = d->Position;
            } else if (d->Position >= 0) {
                // No room for the planes: the stream ends here.
                d->EndOfStream = 1;
            }
        }
    }
    // Only an idle thread sleeps; any other state gives up its time slice and steps again at once.
    const int sleep = d->ThreadState == kStateIdle ? 1 : 0;
    THEORA_UNLOCK(d);
    SleepMilliseconds(sleep);
    return 0;
}

// Takes the lock before each step, which releases it on every path.
void TheoraDecodeThreadMain(LIBRARY_THREAD*, void* param) {
    auto* d = static_cast<THEORA_DECODER*>(param);
    for (;;) {
        THEORA_LOCK(d);
        if (TheoraDecodeStep(d) == 2) break;
    }
}

int StartTheoraDecodeThread(THEORA_DECODER* d) {
    // The thread starts held, so it only parks until the open queues its first seek.
    d->HoldRequest = 1;
    d->ThreadState = kStateIdle;
    if (CreateLibraryThread(&d->Thread, &TheoraDecodeThreadMain, d) != 0) {
        AddLogW(u"Theora ムービーデコード用スレッドの作成に失敗しました\n");
        return -1;
    }
    d->ThreadStarted = true;
    while (ResumeLibraryThread(&d->Thread) == 0) SleepMilliseconds(0);
    return 0;
}

// Safe on a decoder from any failing open step: each part is freed only when its flag, handle or
// pointer shows it was made.
void ReleaseDecoder(THEORA_DECODER* d) {
    if (d->ThreadStarted) {
        THEORA_LOCK(d);
        // The thread is asked to end, then polled until it reports Ended, before anything it uses
        // is freed.
        d->EndRequest = 1;
        THEORA_UNLOCK(d);
        for (;;) {
            THEORA_LOCK(d);
            const int state = d->ThreadState;
            THEORA_UNLOCK(d);
            if (state == kStateEnded) break;
            SleepMilliseconds(1);
        }
        CloseLibraryThread(&d->Thread);
    }
    if (d->Stock) {
        for (int i = 0; i < d->StockCount; ++i) FreeSlotPlanes(&d->Stock[i]);
        VD_FREE(d->Stock);
    }
    if (d->TimeFrames) VD_FREE(d->TimeFrames);
    if (d->KeyFrames) VD_FREE(d->KeyFrames);
    if (d->HaveRgbImage) ReleaseBaseImage(&d->RgbImage);
    // The graphs write -1 into the decoder when they go: they stop doing so
    // before the decoder goes.
    for (int* graph : {&d->YPlaneGraph, &d->UVPlaneGraph})
        if (*graph >= 0) {
            SetHandleLostFlagPointer(*graph, nullptr);
            DeleteHandle(*graph);
            *graph = -1;
        }
    if (d->StreamReady) ogg_stream_clear(&d->OggStream);
    if (d->StateReady) theora_clear(&d->State);
    theora_comment_clear(&d->Comment);
    theora_info_clear(&d->Info);
    ogg_sync_clear(&d->Sync);
    DeleteTrackedCriticalSection(&d->Lock);
    // Pairs with the placement new in OpenTheoraDecoder; the raw block is freed afterwards.
    d->~THEORA_DECODER();
    VD_FREE(d);
}

}  // namespace

void ConvertTheoraPlanesToXRGB(const std::uint8_t* y, int yWidth, int yHeight, int yStride, const std::uint8_t* uv,
                               int uvWidth, int uvHeight, int uvStride, int chromaShiftX, int chromaShiftY,
                               BASEIMAGE* dest) {
    // Converts only the overlap of the planes and the image, row by row.
    const int w = yWidth < dest->Width ? yWidth : dest->Width;
    const int h = yHeight < dest->Height ? yHeight : dest->Height;
    // Exact 2:1 sizes on both axes take the half path; an odd width such as 321 over 161 fails the
    // test and takes the shift path.
    const bool half = uvWidth * 2 == yWidth && uvHeight * 2 == yHeight;
    const movie::THEORA_ROW_LEVEL level = movie::BestTheoraRowLevel();
    for (int row = 0; row < h; ++row) {
        auto* out = static_cast<std::uint8_t*>(dest->Pixels) + static_cast<std::ptrdiff_t>(row) * dest->Pitch;
        const std::uint8_t* yr = y + static_cast<std::ptrdiff_t>(row) * yStride;
        const int cyRow = half ? row >> 1 : row >> chromaShiftY;
        // The chroma row is clamped to the last one, so a rounded-down row index never reads past
        // the plane.
        const std::uint8_t* cr = uv + static_cast<std::ptrdiff_t>(cyRow < uvHeight ? cyRow : uvHeight - 1) * uvStride;
        movie::ConvertTheoraRow(yr, cr, uvWidth, out, w, half, chromaShiftX, level);
    }
}

// Builds the decoder in order: Ogg magic, headers, header checks, decoder state, stream index, RGB
// image, stock, thread, first seek. Any failure frees the partial decoder and answers null.
THEORA_DECODER* OpenTheoraDecoder(const STREAM_CALLBACKS* callbacks, STREAM_DATA stream, int stockCount,
                                  int cpuOnly, ASYNC_LOAD_JOB*) {
    char magic[4] = {};
    // Only the first four bytes are checked; the stream is rewound so the header reader sees them
    // again.
    if (callbacks->Read(magic, 1, 4, stream) != 4 || std::memcmp(magic, "OggS", 4) != 0) return nullptr;
    callbacks->Seek(stream, 0, STREAM_SEEKTYPE_SET);
    void* block = VD_ALLOC_ZEROED(sizeof(THEORA_DECODER));
    if (!block) {
        AddLogW(u"Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
        return nullptr;
    }
    auto* d = new (block) THEORA_DECODER{};
    InitializeTrackedCriticalSection(&d->Lock);
    // -1 marks no current or wanted frame, no packet read, no entry being read and no plane
    // graphs.
    d->CurrentTimeFrame = d->WantedDataFrame = -1;
    d->Position = -1;
    d->Converting = -1;
    d->YPlaneGraph = d->UVPlaneGraph = -1;
    d->CpuOnly = cpuOnly;
    ogg_sync_init(&d->Sync);
    theora_info_init(&d->Info);
    theora_comment_init(&d->Comment);
    d->Callbacks = *callbacks;
    d->Stream = stream;
    if (ReadTheoraHeaders(d) != 1) {
        ReleaseDecoder(d);
        return nullptr;
    }
    const theora_info& ti = d->Info;
    // A rate with a zero term, a giant frame or a picture outside the coded
    // frame count as damaged headers.
    if (ti.fps_numerator == 0 || ti.fps_denominator == 0 || ti.width == 0 || ti.height == 0 ||
        ti.width > kFrameSideMax || ti.height > kFrameSideMax || ti.frame_width == 0 || ti.frame_height == 0 ||
        static_cast<std::uint64_t>(ti.offset_x) + ti.frame_width > ti.width ||
        static_cast<std::uint64_t>(ti.offset_y) + ti.frame_height > ti.height) {
        ReleaseDecoder(d);
        return nullptr;
    }
    d->PictureX = static_cast<int>(ti.offset_x);
    d->PictureY = static_cast<int>(ti.offset_y);
    d->PictureWidth = static_cast<int>(ti.frame_width);
    d->PictureHeight = static_cast<int>(ti.frame_height);
    d->ChromaShiftX = ti.pixelformat == OC_PF_444 ? 0 : 1;
    d->ChromaShiftY = ti.pixelformat == OC_PF_420 ? 1 : 0;
    // The lock is held while the decoder state is made and the stream indexed; each failure path
    // releases it before ReleaseDecoder.
    THEORA_LOCK(d);
    if (theora_decode_init(&d->State, &d->Info) != 0) {
        THEORA_UNLOCK(d);
        ReleaseDecoder(d);
        return nullptr;
    }
    d->StateReady = true;
    // Rewind before indexing so packet counts start at the first data packet, and again after so
    // decoding also starts there.
    Rewind(d);
    d->TimeFrames = static_cast<int*>(VD_ALLOC(kIndexGrowth * sizeof(int)));
    if (!d->TimeFrames) AddLogW(u"Theora タイムフレームとデータフレーム対応情報格納用メモリの確保に失敗しました\n");
    d->KeyFrames = static_cast<std::uint8_t*>(VD_ALLOC(kIndexGrowth));
    if (!d->KeyFrames) AddLogW(u"Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
    d->TableRoom = kIndexGrowth;
    if (!d->TimeFrames || !d->KeyFrames || !IndexStream(d) || d->PacketCount == 0 || d->TimeFrameCount == 0) {
        THEORA_UNLOCK(d);
        ReleaseDecoder(d);
        return nullptr;
    }
    Rewind(d);
    THEORA_UNLOCK(d);
    // No device surface is made: the surface state stays cleared.
    THEORA_LOCK(d);
    if (CreateXRGB8BaseImage(d->PictureWidth, d->PictureHeight, &d->RgbImage) != 0) {
        AddLogW(u"Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
        THEORA_UNLOCK(d);
        ReleaseDecoder(d);
        return nullptr;
    }
    d->HaveRgbImage = true;
    // A stock count of zero or less still gives one entry.
    d->StockCount = stockCount > 0 ? stockCount : 1;
    d->Stock = static_cast<THEORA_FRAME_STOCK*>(
        VD_ALLOC_ZEROED(sizeof(THEORA_FRAME_STOCK) * static_cast<std::size_t>(d->StockCount)));
    if (!d->Stock) {
        AddLogW(u"Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
        THEORA_UNLOCK(d);
        ReleaseDecoder(d);
        return nullptr;
    }
    if (StartTheoraDecodeThread(d) != 0) {
        THEORA_UNLOCK(d);
        ReleaseDecoder(d);
        return nullptr;
    }
    THEORA_UNLOCK(d);
    // The wanted frame is still -1, so this queues a seek to the packet of time frame 0 once the
    // held thread has parked.
    SetTheoraFrame(d, 0);
    THEORA_LOCK(d);
    d->DecodingOn = 1;
    THEORA_UNLOCK(d);
    // The RGB image only: an open may run on a loading thread, and the plane
    // graphs are device work, made at the first frame step on the main
    // thread.
    UpdateTheoraFrameImages(d, 1, 0, 0, nullptr);
    return d;
}

int CloseTheoraDecoder(THEORA_DECODER* d) {
    if (!d) return -1;
    ReleaseDecoder(d);
    return 0;
}

int GetTheoraMovieInfo(THEORA_DECODER* d, THEORA_MOVIE_INFO* info) {
    // Both rate terms were checked non-zero at open.
    info->FrameRate = static_cast<double>(d->Info.fps_numerator) / static_cast<double>(d->Info.fps_denominator);
    info->TimeFrameCount = d->TimeFrameCount;
    info->Width = d->PictureWidth;
    info->Height = d->PictureHeight;
    return 0;
}

int GetTheoraCurrentFrame(THEORA_DECODER* d) {
    THEORA_LOCK(d);
    const int t = d->CurrentTimeFrame;
    THEORA_UNLOCK(d);
    return t;
}

// Moves forward and wraps once; a count that overshoots further is clamped. With 300 time frames,
// 290 + 15 gives 5, but 0 + 700 gives 400, clamped to 299. No seek is queued: the thread decodes
// forward or wraps to reach the frame.
int AdvanceTheoraFrames(THEORA_DECODER* d, int count) {
    if (count <= 0) return 0;
    THEORA_LOCK(d);
    std::int64_t t = static_cast<std::int64_t>(d->CurrentTimeFrame) + count;
    if (t >= d->TimeFrameCount) t -= d->TimeFrameCount;
    if (t < 0 || t >= d->TimeFrameCount) t = t < 0 ? 0 : d->TimeFrameCount - 1;
    d->CurrentTimeFrame = static_cast<int>(t);
    d->WantedDataFrame = d->TimeFrames[t];
    d->RgbUpToDate = d->PlanesUpToDate = d->SurfaceUpToDate = 0;
    THEORA_UNLOCK(d);
    return 0;
}

// Clamps the time frame to the table; when it maps to the packet already wanted, nothing changes.
// Otherwise it holds the thread, waits until it has parked, then queues a seek. The wait needs the
// decode thread running.
int SetTheoraFrame(THEORA_DECODER* d, int timeFrame) {
    THEORA_LOCK(d);
    int t = timeFrame < 0 ? 0 : timeFrame;
    if (t >= d->TimeFrameCount) t = d->TimeFrameCount - 1;
    const int target = d->TimeFrames[t];
    if (target != d->WantedDataFrame) {
        d->RgbUpToDate = d->PlanesUpToDate = d->SurfaceUpToDate = 0;
        d->HoldRequest = 1;
        THEORA_UNLOCK(d);
        for (;;) {
            THEORA_LOCK(d);
            const int state = d->ThreadState;
            THEORA_UNLOCK(d);
            if (state == kStateHolding) break;
            SleepMilliseconds(0);
        }
        THEORA_LOCK(d);
        d->WantedDataFrame = target;
        d->CurrentTimeFrame = t;
        d->SeekTarget = target;
        d->SeekPending = 1;
        d->HoldRequest = 0;
    }
    THEORA_UNLOCK(d);
    return 0;
}

int SeekTheoraTime(THEORA_DECODER* d, std::int64_t microseconds) {
    const double rate = static_cast<double>(d->Info.fps_numerator) / static_cast<double>(d->Info.fps_denominator);
    // Microseconds over the frame duration: 2,500,000 at 30 fps over 33,333.3 gives frame 75. The
    // result is kept within int, and SetTheoraFrame clamps it to the last frame.
    const double frame = static_cast<double>(microseconds) / (1000000.0 / rate);
    const int t = frame >= 2147483647.0 ? 2147483647 : frame <= 0.0 ? 0 : static_cast<int>(frame);
    return SetTheoraFrame(d, t);
}

// Converts the wanted frame first when it is out of date, waiting for the thread if needed.
BASEIMAGE* GetTheoraFrameImage(THEORA_DECODER* d) {
    UpdateTheoraFrameImages(d, 1, 0, 0, nullptr);
    return &d->RgbImage;
}

namespace {

// The stock entry holding the wanted frame, waited for while the thread
// seeks or decodes towards it, and marked as read so the thread leaves it
// alone until ReleaseWantedSlot; -1 when the frame cannot come (the stream
// ended before it, or the thread has stopped). Entered and left with the
// lock held.
int AcquireWantedSlot(THEORA_DECODER* d) {
    // Looks for the frame only when no seek or hold is under way, since the stock is about to be
    // flushed then.
    for (;;) {
        const int state = d->ThreadState;
        if (state == kStateEnded) return -1;
        if (state != kStateSeeking && !d->SeekPending && !d->HoldRequest) {
            int slot = -1;
            for (int i = 0; i < d->StockCount; ++i)
                if (d->Stock[i].Valid && d->Stock[i].DataFrame == d->WantedDataFrame) slot = i;
            if (slot >= 0) {
                d->Converting = slot;
                return slot;
            }
            if (d->EndOfStream) return -1;
        }
        THEORA_UNLOCK(d);
        SleepMilliseconds(state == kStateSeeking ? 1 : 0);
        THEORA_LOCK(d);
    }
}

}  // namespace

namespace {

// A plane graph of `channels` 8-bit channels, made when it is missing; the
// graph's deletion (all graphs at a screen change, say) puts -1 back into
// the decoder, so it is made again at the next frame. False when it cannot
// be made.
bool EnsurePlaneGraph(int* graph, int channels, int width, int height) {
    // An existing graph is kept; sizes are not compared against the picture.
    if (*graph >= 0) return true;
    GRAPH_SETUP_PARAM setup{};
    GetCurrentGraphSetupParam(&setup);
    InitGraphSetupParam(&setup, 32, 0, 0);
    setup.ChannelCount = static_cast<std::uint8_t>(channels);
    setup.ChannelBits = 8;
    const int made = CreateEmptyGraphWithParam(&setup, width, height, 0, 0, 0, 0, 0);
    if (made < 0) return false;
    *graph = made;
    // Registers the field so the graph's deletion writes -1 into it.
    SetHandleLostFlagPointer(made, graph);
    return true;
}

// One plane (`channels` bytes a pixel, rows `stride` apart) into its graph.
int TransferPlane(const std::uint8_t* pixels, int channels, int width, int height, int stride, int graph) {
    // Wraps the plane in an image header that points at the entry's memory, without copying it.
    BASEIMAGE plane{};
    InitColorFormat(&plane.ColorFormat, 8 * channels, 0, 0, 0, 0, channels, 8);
    plane.Width = width;
    plane.Height = height;
    plane.Pitch = stride;
    plane.Pixels = const_cast<std::uint8_t*>(pixels);
    plane.MipCount = 1;
    const host::RECT whole{0, 0, width, height};
    return TransferBaseImageToGraph(&whole, 0, 0, graph, &plane, nullptr, 0, 0, 0);
}

}  // namespace

// Answers 1 when something was converted, 0 when nothing was due or the wanted frame cannot come.
// Planes that fail to transfer leave PlanesUpToDate clear, so the next call tries again.
int UpdateTheoraFrameImages(THEORA_DECODER* d, int rgb, int planes, int surface, ASYNC_LOAD_JOB*) {
    // No device surface is ever made, so the surface is never due.
    (void)surface;
    THEORA_LOCK(d);
    // Plane graphs that went (all graphs deleted) are due again.
    const bool planesMissing = d->YPlaneGraph < 0 || d->UVPlaneGraph < 0;
    const bool rgbDue = rgb && !d->RgbUpToDate;
    const bool planesDue = planes && (!d->PlanesUpToDate || planesMissing) && d->CpuOnly != 1;
    if (!rgbDue && !planesDue) {
        THEORA_UNLOCK(d);
        return 0;
    }
    const int slot = AcquireWantedSlot(d);
    if (slot < 0) {
        THEORA_UNLOCK(d);
        return 0;
    }
    // A copy of the entry's sizes and plane pointers; the planes stay put while Converting marks
    // the entry.
    const THEORA_FRAME_STOCK s = d->Stock[slot];
    THEORA_UNLOCK(d);
    // The plane graphs are the main thread's alone: only the stock entry is
    // shared, and the mark keeps the decode thread off it.
    bool planesDone = false;
    // Plane graphs need shader model 200 or above; below that only the RGB image is made.
    if (planesDue && d->CpuOnly == 0 && Graphics_Platform_GetShaderModelVersion() >= 200 &&
        EnsurePlaneGraph(&d->YPlaneGraph, 1, s.YWidth, s.YHeight) &&
        EnsurePlaneGraph(&d->UVPlaneGraph, 2, s.UVWidth, s.UVHeight)) {
        planesDone = TransferPlane(s.YPlane, 1, s.YWidth, s.YHeight, s.YStride, d->YPlaneGraph) == 0 &&
                     TransferPlane(s.UVPlane, 2, s.UVWidth, s.UVHeight, s.UVStride, d->UVPlaneGraph) == 0;
    }
    if (rgbDue)
        ConvertTheoraPlanesToXRGB(s.YPlane, s.YWidth, s.YHeight, s.YStride, s.UVPlane, s.UVWidth, s.UVHeight,
                                  s.UVStride, d->ChromaShiftX, d->ChromaShiftY, &d->RgbImage);
    THEORA_LOCK(d);
    // Clears the mark, so the thread may reuse or evict the entry again.
    d->Converting = -1;
    if (rgbDue) d->RgbUpToDate = 1;
    if (planesDone) d->PlanesUpToDate = 1;
    THEORA_UNLOCK(d);
    return 1;
}

// Copies the wanted frame's planes into the caller's buffers, waiting for the frame if needed; -1
// when it cannot come. Since strides equal widths, luma is YWidth * YHeight bytes and chroma 2 *
// UVWidth * UVHeight.
int CopyTheoraFramePlanes(THEORA_DECODER* d, THEORA_FRAME_PLANES* out) {
    THEORA_LOCK(d);
    const int slot = AcquireWantedSlot(d);
    if (slot < 0) {
        THEORA_UNLOCK(d);
        return -1;
    }
    const THEORA_FRAME_STOCK s = d->Stock[slot];
    THEORA_UNLOCK(d);
    out->YWidth = s.YWidth;
    out->YHeight = s.YHeight;
    out->UVWidth = s.UVWidth;
    out->UVHeight = s.UVHeight;
    out->Y.assign(s.YPlane, s.YPlane + static_cast<std::ptrdiff_t>(s.YStride) * s.YHeight);
    out->UV.assign(s.UVPlane, s.UVPlane + static_cast<std::ptrdiff_t>(s.UVStride) * s.UVHeight);
    THEORA_LOCK(d);
    d->Converting = -1;
    THEORA_UNLOCK(d);
    return 0;
}

// Each answers -1 when its graph has not been made or has been deleted.
int GetTheoraYPlaneGraph(THEORA_DECODER* d) { return d->YPlaneGraph; }
int GetTheoraUVPlaneGraph(THEORA_DECODER* d) { return d->UVPlaneGraph; }
void* GetTheoraDecodeSurface(THEORA_DECODER*) { return nullptr; }
// Only sets the flag; UpdateTheoraFrameImages never reads it.
int MarkTheoraSurfaceLost(THEORA_DECODER* d) {
    THEORA_LOCK(d);
    d->SurfaceLost = 1;
    THEORA_UNLOCK(d);
    return 0;
}

}  // namespace VuDav
