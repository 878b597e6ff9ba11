/*
 * Encodes Ogg Theora test clips, optionally with a Vorbis click track, where each frame carries
 * its number as a grid of bright and dark cells. It also provides Ogg page helpers for tests.
 * WriteOggTheora keeps pages in separate lists (first pages, other header pages, data pages with
 * end times) for video and sound. It then assembles them in the order the options ask for, and can
 * patch zero frame-rate terms into the identification header and recompute that page's CRC.
 * OggPageOffsets walks the page structure, and the checksum and filter helpers work on the pages
 * it finds. PaintTheoraFrameCode and ReadTheoraFrameCode share CodeCell, so the written and read
 * cell positions always match.
 */
#include "writers/ogg_theora_writer.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace writers {

namespace {

// The code is laid out kCodeColumns cells per row.
constexpr int kCodeColumns = kTheoraCodeBits / 2;
constexpr long kSoundRate = 22050;

struct Page {
    std::vector<std::uint8_t> Bytes;
    // Data pages are merged in EndTime order when interleaving.
    double EndTime;  // seconds; header pages -1
};

Page TakePage(const ogg_page& og, double endTime) {
    Page p;
    p.Bytes.insert(p.Bytes.end(), og.header, og.header + og.header_len);
    p.Bytes.insert(p.Bytes.end(), og.body, og.body + og.body_len);
    p.EndTime = endTime;
    return p;
}

// The cell (column, row) of the code covers this rectangle of the picture.
void CodeCell(int index, int w, int h, int* x0, int* y0, int* x1, int* y1) {
    // Cells of one row split the width evenly, and each row is an eighth of the height tall (at
    // least 1 pixel), starting from the top. Cell 0 spans x from 0 to w / kCodeColumns.
    const int col = index % kCodeColumns, row = index / kCodeColumns;
    const int rowH = std::max(1, h / 8);
    *x0 = col * w / kCodeColumns;
    *x1 = (col + 1) * w / kCodeColumns;
    *y0 = row * rowH;
    *y1 = (row + 1) * rowH;
}

// Fills the planes of frame `n` (the coded frame, picture at the offset).
void PaintFrame(const OggTheoraOptions& o, int n, th_ycbcr_buffer buf) {
    // Chroma subsampling shifts: 4:4:4 has none, 4:2:2 halves x, and 4:2:0 halves both x and y.
    const int hs = o.Chroma == 444 ? 0 : 1;
    const int vs = o.Chroma == 420 ? 1 : 0;
    for (int pl = 0; pl < 3; ++pl) {
        th_img_plane& p = buf[pl];
        for (int y = 0; y < p.height; ++y) {
            std::uint8_t* row = p.data + static_cast<std::ptrdiff_t>(y) * p.stride;
            for (int x = 0; x < p.width; ++x) {
                std::uint8_t v;
                if (o.Flat) {
                    v = pl == 0 ? o.FlatY : pl == 1 ? o.FlatU : o.FlatV;
                } else if (pl == 0) {
                    // The same luma ramp as the media clip writer, 40..199, shifting 3 pixels per
                    // frame.
                    v = static_cast<std::uint8_t>(40 + ((x + 3 * n) * 5 + y * 3) % 160);
                } else {
                    const int fx = pl == 0 ? x : x << hs, fy = pl == 0 ? y : y << vs;
                    // Chroma is a moving checkerboard of 8-pixel squares measured in luma pixels.
                    // U and V take opposite ±24 offsets.
                    v = static_cast<std::uint8_t>(128 + (((fx + fy + n * 2) / 8) % 2 ? 24 : -24) * (pl == 1 ? 1 : -1));
                }
                row[x] = v;
            }
        }
    }
    if (o.Flat || !o.FrameCode) return;
    // The code: bright cells for set bits, dark for clear, chroma neutral.
    for (int bit = 0; bit < kTheoraCodeBits; ++bit) {
        int x0, y0, x1, y1;
        CodeCell(bit, o.PictureWidth, o.PictureHeight, &x0, &y0, &x1, &y1);
        // Levels 235 and 16 are far enough from each other that ReadTheoraFrameCode's thresholds
        // of 80 and 170 separate them after lossy coding.
        const std::uint8_t level = (n >> bit) & 1 ? 235 : 16;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // The code is positioned in picture coordinates, so it is shifted by the picture
                // offset into the coded frame. Chroma samples are addressed with the subsampling
                // shifts.
                const int fx = x + o.OffsetX, fy = y + o.OffsetY;
                buf[0].data[static_cast<std::ptrdiff_t>(fy) * buf[0].stride + fx] = level;
                buf[1].data[static_cast<std::ptrdiff_t>(fy >> vs) * buf[1].stride + (fx >> hs)] = 128;
                buf[2].data[static_cast<std::ptrdiff_t>(fy >> vs) * buf[2].stride + (fx >> hs)] = 128;
            }
    }
}

// A click of 20 ms at the start of every second.
std::vector<float> ClickTrack(double seconds) {
    // One second is kSoundRate samples, and the click lasts for the first kSoundRate / 50 = 441
    // samples (20 ms), a 1 kHz sine at 0.8.
    const long total = static_cast<long>(seconds * kSoundRate);
    std::vector<float> s(static_cast<std::size_t>(std::max(0L, total)), 0.0f);
    for (long i = 0; i < total; ++i) {
        const long inSecond = i % kSoundRate;
        if (inSecond < kSoundRate / 50)
            s[static_cast<std::size_t>(i)] = 0.8f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 1000.0 * i / kSoundRate));
    }
    return s;
}

// Owns the libvorbis and libogg state of the sound track. Ready marks that the analysis, block and
// stream states were initialised, so the destructor clears those only then. Info and comment are
// always cleared.
struct VorbisTrack {
    vorbis_info Info;
    vorbis_comment Comment;
    vorbis_dsp_state Dsp;
    vorbis_block Block;
    ogg_stream_state Stream;
    bool Ready = false;
    VorbisTrack() {
        vorbis_info_init(&Info);
        vorbis_comment_init(&Comment);
    }
    ~VorbisTrack() {
        if (Ready) {
            vorbis_block_clear(&Block);
            vorbis_dsp_clear(&Dsp);
            ogg_stream_clear(&Stream);
        }
        vorbis_comment_clear(&Comment);
        vorbis_info_clear(&Info);
    }
};

}  // namespace

std::vector<std::uint8_t> WriteOggTheora(const OggTheoraOptions& o) {
    if (o.PictureWidth <= 0 || o.PictureHeight <= 0 || o.Frames < 0) return {};
    if (o.Chroma != 420 && o.Chroma != 422 && o.Chroma != 444) return {};
    // By default the frame is the picture plus its offset, rounded up to a multiple of 16. For
    // example, a width of 100 with an offset of 3 gives 103 + 15 = 118, and & ~15 gives 112.
    const int fw = o.FrameWidth ? o.FrameWidth : (o.PictureWidth + o.OffsetX + 15) & ~15;
    const int fh = o.FrameHeight ? o.FrameHeight : (o.PictureHeight + o.OffsetY + 15) & ~15;
    th_info ti;
    th_info_init(&ti);
    ti.frame_width = static_cast<ogg_uint32_t>(fw);
    ti.frame_height = static_cast<ogg_uint32_t>(fh);
    ti.pic_width = static_cast<ogg_uint32_t>(o.PictureWidth);
    ti.pic_height = static_cast<ogg_uint32_t>(o.PictureHeight);
    ti.pic_x = static_cast<ogg_uint32_t>(o.OffsetX);
    ti.pic_y = static_cast<ogg_uint32_t>(o.OffsetY);
    // A zero rate term is replaced by 1 for the encoder. The zero is written back into the header
    // at the end.
    ti.fps_numerator = o.RateNumerator ? o.RateNumerator : 1;
    ti.fps_denominator = o.RateDenominator ? o.RateDenominator : 1;
    ti.aspect_numerator = ti.aspect_denominator = 1;
    ti.colorspace = TH_CS_UNSPECIFIED;
    ti.pixel_fmt = o.Chroma == 420 ? TH_PF_420 : o.Chroma == 422 ? TH_PF_422 : TH_PF_444;
    ti.quality = o.Quality;
    ti.target_bitrate = 0;
    int shift = 0;
    while ((1 << (shift + 1)) <= std::max(1, o.KeyFrameInterval)) ++shift;
    ti.keyframe_granule_shift = shift + 1;
    th_enc_ctx* enc = th_encode_alloc(&ti);
    th_info_clear(&ti);
    if (!enc) return {};
    ogg_uint32_t kfi = static_cast<ogg_uint32_t>(std::max(1, o.KeyFrameInterval));
    // Forces key frames exactly at this interval.
    th_encode_ctl(enc, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &kfi, sizeof kfi);

    ogg_stream_state vs;
    ogg_stream_init(&vs, static_cast<int>(kTheoraWriterVideoSerial));
    std::vector<Page> videoHeads, videoBos, videoData;
    th_comment tc;
    th_comment_init(&tc);
    ogg_packet op;
    bool first = true;
    // The first header packet is flushed alone, so it gets a page of its own (the
    // beginning-of-stream page). The remaining headers are flushed together after the loop onto
    // separate header pages.
    while (th_encode_flushheader(enc, &tc, &op) > 0) {
        ogg_stream_packetin(&vs, &op);
        if (first) {
            ogg_page og;
            while (ogg_stream_flush(&vs, &og)) videoBos.push_back(TakePage(og, -1));
            first = false;
        }
    }
    th_comment_clear(&tc);
    {
        ogg_page og;
        while (ogg_stream_flush(&vs, &og)) videoHeads.push_back(TakePage(og, -1));
    }

    // The frames.
    const int hs = o.Chroma == 444 ? 0 : 1, vsub = o.Chroma == 420 ? 1 : 0;
    std::vector<std::uint8_t> planes[3];
    th_ycbcr_buffer buf;
    for (int pl = 0; pl < 3; ++pl) {
        // Chroma planes are subsampled from the frame size, with stride equal to width and
        // zero-filled storage.
        buf[pl].width = pl ? fw >> hs : fw;
        buf[pl].height = pl ? fh >> vsub : fh;
        buf[pl].stride = buf[pl].width;
        planes[pl].assign(static_cast<std::size_t>(buf[pl].width) * static_cast<std::size_t>(buf[pl].height), 0);
        buf[pl].data = planes[pl].data();
    }
    const double rate = static_cast<double>(o.RateNumerator ? o.RateNumerator : 1) /
                        static_cast<double>(o.RateDenominator ? o.RateDenominator : 1);
    int inPage = 0;
    bool ok = true;
    for (int n = 0; n < o.Frames && ok; ++n) {
        if (o.DuplicateEvery > 0 && n > 0 && n % o.DuplicateEvery == 0 && n + 1 < o.Frames) {
            // This frame repeats the one before: one encoded picture stands
            // for both, followed by an empty packet.
            continue;
        }
        PaintFrame(o, n, buf);
        if (o.DuplicateEvery > 0 && n + 2 < o.Frames && (n + 1) % o.DuplicateEvery == 0) {
            int dups = 1;
            th_encode_ctl(enc, TH_ENCCTL_SET_DUP_COUNT, &dups, sizeof dups);
        }
        if (th_encode_ycbcr_in(enc, buf) != 0) {
            ok = false;
            break;
        }
        // The last frame is flagged so the encoder marks the end of the stream.
        while (th_encode_packetout(enc, n + 1 >= o.Frames ? 1 : 0, &op) > 0) {
            ogg_stream_packetin(&vs, &op);
            ++inPage;
            ogg_page og;
            // With PacketsPerPage set, a page is flushed after every that many packets. Otherwise
            // libogg decides where pages break. Each page's end time comes from its granule
            // position.
            if (o.PacketsPerPage > 0) {
                if (inPage >= o.PacketsPerPage && ogg_stream_flush(&vs, &og)) {
                    videoData.push_back(TakePage(og, th_granule_time(enc, ogg_page_granulepos(&og))));
                    inPage = 0;
                }
            } else {
                while (ogg_stream_pageout(&vs, &og))
                    videoData.push_back(TakePage(og, th_granule_time(enc, ogg_page_granulepos(&og))));
            }
        }
    }
    {
        // Flushes the packets still buffered into final pages.
        ogg_page og;
        while (ogg_stream_flush(&vs, &og))
            videoData.push_back(TakePage(og, th_granule_time(enc, ogg_page_granulepos(&og))));
    }
    th_encode_free(enc);
    ogg_stream_clear(&vs);
    if (!ok) return {};

    // The sound.
    std::vector<Page> soundBos, soundHeads, soundData;
    if (o.Vorbis) {
        VorbisTrack v;
        // Mono, VBR at quality 0.3, at kSoundRate.
        if (vorbis_encode_init_vbr(&v.Info, 1, kSoundRate, 0.3f) != 0) return {};
        vorbis_analysis_init(&v.Dsp, &v.Info);
        vorbis_block_init(&v.Dsp, &v.Block);
        ogg_stream_init(&v.Stream, static_cast<int>(kTheoraWriterSoundSerial));
        v.Ready = true;
        ogg_packet h[3];
        vorbis_analysis_headerout(&v.Dsp, &v.Comment, &h[0], &h[1], &h[2]);
        ogg_page og;
        ogg_stream_packetin(&v.Stream, &h[0]);
        while (ogg_stream_flush(&v.Stream, &og)) soundBos.push_back(TakePage(og, -1));
        ogg_stream_packetin(&v.Stream, &h[1]);
        ogg_stream_packetin(&v.Stream, &h[2]);
        while (ogg_stream_flush(&v.Stream, &og)) soundHeads.push_back(TakePage(og, -1));
        // The sound lasts as long as the video (Frames / rate) plus SoundExtraSeconds.
        const std::vector<float> pcm = ClickTrack(o.Frames / rate + o.SoundExtraSeconds);
        std::size_t at = 0;
        bool ended = false;
        while (!ended) {
            // The PCM is fed in chunks of up to 1024 samples. Once it is used up, a write of 0
            // tells libvorbis the input has ended, so the remaining blocks and the end-of-stream
            // packet come out.
            const std::size_t chunk = std::min<std::size_t>(1024, pcm.size() - at);
            if (chunk == 0) {
                vorbis_analysis_wrote(&v.Dsp, 0);
            } else {
                float** b = vorbis_analysis_buffer(&v.Dsp, static_cast<int>(chunk));
                std::memcpy(b[0], pcm.data() + at, chunk * sizeof(float));
                vorbis_analysis_wrote(&v.Dsp, static_cast<int>(chunk));
                at += chunk;
            }
            while (vorbis_analysis_blockout(&v.Dsp, &v.Block) == 1) {
                vorbis_analysis(&v.Block, nullptr);
                vorbis_bitrate_addblock(&v.Block);
                ogg_packet p;
                while (vorbis_bitrate_flushpacket(&v.Dsp, &p)) {
                    ogg_stream_packetin(&v.Stream, &p);
                    while (ogg_stream_pageout(&v.Stream, &og))
                        soundData.push_back(TakePage(og, static_cast<double>(ogg_page_granulepos(&og)) / kSoundRate));
                    if (p.e_o_s) ended = true;
                }
            }
            // The loop stops after the end-of-input round, or earlier if an end-of-stream packet
            // appears.
            if (chunk == 0) ended = true;
        }
        while (ogg_stream_flush(&v.Stream, &og))
            soundData.push_back(TakePage(og, static_cast<double>(ogg_page_granulepos(&og)) / kSoundRate));
    }

    // The file: every first page, then the other header pages, then the data.
    std::vector<std::uint8_t> out;
    auto put = [&out](const std::vector<Page>& pages) {
        for (const Page& p : pages) out.insert(out.end(), p.Bytes.begin(), p.Bytes.end());
    };
    // Vorbis 1 places the sound's pages before the video's in each header group, and Vorbis 2
    // places them after.
    if (o.Vorbis == 1) put(soundBos);
    put(videoBos);
    if (o.Vorbis == 2) put(soundBos);
    if (o.Vorbis == 1) put(soundHeads);
    put(videoHeads);
    if (o.Vorbis == 2) put(soundHeads);
    if (o.Interleave) {
        std::size_t a = 0, b = 0;
        while (a < videoData.size() || b < soundData.size()) {
            // Pages are merged by end time, and video wins ties. When one list is used up, the
            // other is emptied.
            const bool takeVideo = b >= soundData.size() ||
                                   (a < videoData.size() && videoData[a].EndTime <= soundData[b].EndTime);
            const Page& p = takeVideo ? videoData[a++] : soundData[b++];
            out.insert(out.end(), p.Bytes.begin(), p.Bytes.end());
        }
    } else {
        put(videoData);
        put(soundData);
    }

    // A zero rate term is written over the encoder's 1 in the identification
    // header (bytes 22-25 numerator, 26-29 denominator, big-endian), and the
    // page's checksum made again.
    if (o.RateNumerator == 0 || o.RateDenominator == 0) {
        // The video identification page is at the start of the output, or right after the sound's
        // first page when that comes first.
        const std::size_t pageAt = o.Vorbis == 1 ? soundBos[0].Bytes.size() : 0;
        std::uint8_t* page = out.data() + pageAt;
        // Byte 26 of a page header is its segment count. The header is 27 bytes plus one lacing
        // byte per segment.
        const std::size_t headerLen = 27u + page[26];
        std::uint8_t* body = page + headerLen;
        for (int i = 0; i < 4; ++i) {
            if (o.RateNumerator == 0) body[22 + i] = 0;
            if (o.RateDenominator == 0) body[26 + i] = 0;
        }
        ogg_page og;
        og.header = page;
        og.header_len = static_cast<long>(headerLen);
        og.body = body;
        // The body length comes from the unchanged video first page, since patching does not
        // change its size.
        og.body_len = static_cast<long>(videoBos[0].Bytes.size() - headerLen);
        ogg_page_checksum_set(&og);
    }
    return out;
}

// Collects each page start by walking header and lacing sizes from offset 0. The walk stops at the
// first spot without "OggS" or with a truncated lacing table. Whether the body fits is not checked
// here, so callers check it.
std::vector<std::size_t> OggPageOffsets(const std::vector<std::uint8_t>& b) {
    std::vector<std::size_t> offsets;
    std::size_t at = 0;
    while (at + 27 <= b.size() && std::memcmp(b.data() + at, "OggS", 4) == 0) {
        const std::size_t segments = b[at + 26];
        if (at + 27 + segments > b.size()) break;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += b[at + 27 + i];
        offsets.push_back(at);
        at += 27 + segments + body;
    }
    return offsets;
}

namespace {
std::size_t PageLength(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The lacing values sum to the body size.
    const std::size_t segments = b[at + 26];
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += b[at + 27 + i];
    return 27 + segments + body;
}
// The stream serial number, little-endian at header bytes 14..17.
std::uint32_t PageSerial(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at + 14]) | static_cast<std::uint32_t>(b[at + 15]) << 8 |
           static_cast<std::uint32_t>(b[at + 16]) << 16 | static_cast<std::uint32_t>(b[at + 17]) << 24;
}
}  // namespace

// Recomputes the CRC of every whole page in place, after tests have edited the bytes. It stops at
// the first page that runs past the end.
void RestoreOggChecksums(std::vector<std::uint8_t>& b) {
    for (const std::size_t at : OggPageOffsets(b)) {
        const std::size_t length = PageLength(b, at);
        if (at + length > b.size()) break;
        ogg_page og;
        og.header = b.data() + at;
        og.header_len = static_cast<long>(27 + b[at + 26]);
        og.body = b.data() + at + og.header_len;
        og.body_len = static_cast<long>(length) - og.header_len;
        ogg_page_checksum_set(&og);
    }
}

// With keep true, only the pages of `serial` are kept; with keep false, only the others are kept.
// Order is preserved, and a truncated last page is dropped.
std::vector<std::uint8_t> FilterOggPages(const std::vector<std::uint8_t>& b, std::uint32_t serial, bool keep) {
    std::vector<std::uint8_t> out;
    for (const std::size_t at : OggPageOffsets(b)) {
        const std::size_t length = PageLength(b, at);
        if (at + length > b.size()) break;
        if ((PageSerial(b, at) == serial) == keep)
            out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    return out;
}

// Paints only the luma cells, with no offset. `plane` must point at the picture's top-left sample.
void PaintTheoraFrameCode(std::uint8_t* plane, int stride, int w, int h, int number) {
    for (int bit = 0; bit < kTheoraCodeBits; ++bit) {
        int x0, y0, x1, y1;
        CodeCell(bit, w, h, &x0, &y0, &x1, &y1);
        const std::uint8_t level = (number >> bit) & 1 ? 235 : 16;
        for (int y = y0; y < y1; ++y) std::memset(plane + static_cast<std::ptrdiff_t>(y) * stride + x0, level, static_cast<std::size_t>(x1 - x0));
    }
}

int ReadTheoraFrameCode(const std::uint8_t* plane, int stride, int w, int h) {
    int n = 0;
    for (int bit = 0; bit < kTheoraCodeBits; ++bit) {
        int x0, y0, x1, y1;
        CodeCell(bit, w, h, &x0, &y0, &x1, &y1);
        // Averages up to a 3×3 block at the cell centre, clamped to the cell, to avoid coding
        // noise at the edges.
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        int sum = 0, count = 0;
        for (int y = std::max(y0, cy - 1); y <= std::min(y1 - 1, cy + 1); ++y)
            for (int x = std::max(x0, cx - 1); x <= std::min(x1 - 1, cx + 1); ++x) {
                sum += plane[static_cast<std::ptrdiff_t>(y) * stride + x];
                ++count;
            }
        const int level = count ? sum / count : 0;
        // Averages above 170 are set bits, and 80 or below are clear bits. Anything in between is
        // not a code cell, and the result is -1.
        if (level > 170) n |= 1 << bit;
        else if (level > 80) return -1;
    }
    return n;
}

}  // namespace writers
