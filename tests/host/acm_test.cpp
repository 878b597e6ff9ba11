// The host's compression manager: checked stream handles, format checks per
// tag, header states, size queries and whole-block conversion.
#include "host/acm/acm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace host;

// A format block with its extra bytes.
struct Format {
    // The block is WaveFormatBlockSize(extra count) bytes long, so the extra bytes follow the
    // header. The byte rate is taken as rate times align.
    explicit Format(WORD tag, WORD channels, DWORD rate, WORD align, WORD bits, std::vector<BYTE> extra = {})
        : bytes(WaveFormatBlockSize(static_cast<DWORD>(extra.size()))) {
        WAVEFORMATEX* f = Get();
        *f = WAVEFORMATEX{tag, channels, rate, rate * align, align, bits, static_cast<WORD>(extra.size())};
        if (!extra.empty()) std::memcpy(WaveFormatExtra(f), extra.data(), extra.size());
    }
    // The pointer is taken again on each call, so it stays correct after a Format is copied or
    // moved.
    WAVEFORMATEX* Get() { return reinterpret_cast<WAVEFORMATEX*>(bytes.data()); }
    std::vector<BYTE> bytes;
};

WAVEFORMATEX Pcm16(WORD channels, DWORD rate) {
    // 16-bit PCM uses 2 bytes per channel per frame, so stereo at 22050 Hz gives a block align of
    // 4 and a byte rate of 88200.
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * 2u * channels, static_cast<WORD>(2 * channels), 16, 0};
}

Format Ima(WORD channels, WORD align, WORD samples) {
    // The two extra bytes hold the samples per block, low byte first.
    return Format(WAVE_FORMAT_IMA_ADPCM, channels, 22050, align, 4, {BYTE(samples), BYTE(samples >> 8)});
}

TEST(HostAcm, FormatsAreCheckedAgainstTheirTag) {
    struct Case {
        const char* name;
        Format format;
        bool taken;
    };
    // Each case is named for its defect. taken says whether acmFormatSuggest accepts the source
    // with a PCM target. A mono IMA block of 256 bytes has a 4-byte header and 252 bytes of 4-bit
    // samples: 504 samples plus the header's sample gives 505, so 506 is too many.
    Case cases[] = {
        {"IMA mono", Ima(1, 256, 505), true},
        {"IMA samples per block too many", Ima(1, 256, 506), false},
        {"IMA block align not whole groups", Ima(1, 258, 505), false},
        {"IMA three channels", Ima(3, 256, 505), false},
        {"IMA without extra bytes", Format(WAVE_FORMAT_IMA_ADPCM, 1, 22050, 256, 4), false},
        {"MS ADPCM one coefficient pair", Format(WAVE_FORMAT_ADPCM, 1, 22050, 256, 4, {0xF4, 0x01, 1, 0, 0, 1, 0, 0}), true},
        {"MS ADPCM pairs beyond the extra bytes", Format(WAVE_FORMAT_ADPCM, 1, 22050, 256, 4, {0xF4, 0x01, 2, 0, 0, 1, 0, 0}), false},
        {"MS ADPCM no pairs", Format(WAVE_FORMAT_ADPCM, 1, 22050, 256, 4, {0xF4, 0x01, 0, 0}), false},
        {"MS ADPCM block smaller than its header", Format(WAVE_FORMAT_ADPCM, 2, 22050, 13, 4, {2, 0, 1, 0, 0, 1, 0, 0}), false},
        {"A-law stereo", Format(WAVE_FORMAT_ALAW, 2, 8000, 2, 8), true},
        {"mu-law block align not channels", Format(WAVE_FORMAT_MULAW, 2, 8000, 1, 8), false},
        {"mu-law rate 0", Format(WAVE_FORMAT_MULAW, 1, 0, 1, 8), false},
        {"MP3", Format(WAVE_FORMAT_MPEGLAYER3, 2, 44100, 1, 0, {1, 0, 0, 0, 0, 0, 0x80, 1, 1, 0, 0xBC, 2}), true},
        {"MP3 odd rate", Format(WAVE_FORMAT_MPEGLAYER3, 2, 44000, 1, 0, {1, 0, 0, 0, 0, 0, 0x80, 1, 1, 0, 0xBC, 2}), false},
        {"MP3 short extra", Format(WAVE_FORMAT_MPEGLAYER3, 2, 44100, 1, 0, {1, 0, 0, 0}), false},
        {"PCM", Format(WAVE_FORMAT_PCM, 1, 8000, 2, 16), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        WAVEFORMATEX* source = c.format.Get();
        WAVEFORMATEX suggested{};
        suggested.wFormatTag = WAVE_FORMAT_PCM;
        // The target is chosen by tag alone into an 18-byte buffer, so a full WAVEFORMATEX with
        // cbSize comes back.
        const MMRESULT r = acmFormatSuggest(nullptr, source, &suggested, 18, ACM_FORMATSUGGESTF_WFORMATTAG);
        EXPECT_EQ(r == MMSYSERR_NOERROR, c.taken);
        // Refused cases stop here. An accepted one must get 16-bit PCM at the source's channel
        // count and rate.
        if (r != MMSYSERR_NOERROR) continue;
        const WAVEFORMATEX want = Pcm16(source->nChannels, source->nSamplesPerSec);
        EXPECT_EQ(suggested.wFormatTag, want.wFormatTag);
        EXPECT_EQ(suggested.nChannels, want.nChannels);
        EXPECT_EQ(suggested.nSamplesPerSec, want.nSamplesPerSec);
        EXPECT_EQ(suggested.nAvgBytesPerSec, want.nAvgBytesPerSec);
        EXPECT_EQ(suggested.nBlockAlign, want.nBlockAlign);
        EXPECT_EQ(suggested.wBitsPerSample, 16);
        EXPECT_EQ(suggested.cbSize, 0);
        // The suggested pair must also be one a stream can open. The query flag only checks and
        // takes no handle pointer.
        EXPECT_EQ(acmStreamOpen(nullptr, nullptr, source, &suggested, nullptr, 0, 0, ACM_STREAMOPENF_QUERY), MMSYSERR_NOERROR);
    }
}

TEST(HostAcm, StaleAndForeignHandlesAreRefused) {
    Format f(WAVE_FORMAT_MULAW, 1, 8000, 1, 8);
    WAVEFORMATEX out = Pcm16(1, 8000);
    HACMSTREAM stream = nullptr;
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, f.Get(), &out, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), MMSYSERR_NOERROR);
    ASSERT_NE(stream, nullptr);
    // The stream is closed before the loop, so its handle is stale. Together with null and a
    // made-up pointer, each of the five calls must answer MMSYSERR_INVALHANDLE.
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
    BYTE src[4] = {}, dst[8] = {};
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = src;
    h.cbSrcLength = 4;
    h.pbDst = dst;
    h.cbDstLength = 8;
    DWORD size = 0;
    for (HACMSTREAM bad : {stream, static_cast<HACMSTREAM>(nullptr), reinterpret_cast<HACMSTREAM>(std::uintptr_t{0x1234})}) {
        EXPECT_EQ(acmStreamClose(bad, 0), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(acmStreamPrepareHeader(bad, &h, 0), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(acmStreamConvert(bad, &h, 0), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(acmStreamUnprepareHeader(bad, &h, 0), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(acmStreamSize(bad, 4, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_INVALHANDLE);
    }
}

TEST(HostAcm, ConvertsWholeBlocksOfPreparedHeadersOnly) {
    // One IMA block of 256 bytes gives 505 samples.
    Format f = Ima(1, 256, 505);
    WAVEFORMATEX out = Pcm16(1, 22050);
    HACMSTREAM stream = nullptr;
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, f.Get(), &out, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    DWORD size = 0;
    // 600 bytes hold two whole 256-byte blocks, with 88 bytes left over. Each block gives 505 mono
    // 16-bit samples, so the output is 2 * 505 * 2 = 2020 bytes.
    EXPECT_EQ(acmStreamSize(stream, 600, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 2u * 505 * 2);
    // 100 bytes is less than one block, so there is no output size to give.
    EXPECT_EQ(acmStreamSize(stream, 100, &size, ACM_STREAMSIZEF_SOURCE), ACMERR_NOTPOSSIBLE);
    // 1011 bytes is one more than one block's 1010 bytes of output. The answer is two blocks of
    // source, 512 bytes, so this direction rounds up to whole blocks.
    EXPECT_EQ(acmStreamSize(stream, 1011, &size, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 512u);

    // The destination is filled with 0xEE, so any byte the conversion does not write stays
    // recognisable.
    std::vector<BYTE> src(600, 0x77), dst(4000, 0xEE);
    src[0] = 0x10;  // first sample 0x0010
    src[2] = 200;   // step index beyond the table: taken as the last
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = src.data();
    h.cbSrcLength = 600;
    h.pbDst = dst.data();
    h.cbDstLength = 1500;  // room for one block's output only
    // A header must be prepared before it can be converted.
    EXPECT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), ACMERR_UNPREPARED);
    ACMSTREAMHEADER small = h;
    // A cbStruct of 20 is smaller than the header, so prepare refuses it.
    small.cbStruct = 20;
    EXPECT_EQ(acmStreamPrepareHeader(stream, &small, 0), MMSYSERR_INVALPARAM);
    ASSERT_EQ(acmStreamPrepareHeader(stream, &h, 0), MMSYSERR_NOERROR);
    // With BLOCKALIGN and room for only one block's 1010 bytes, exactly one 256-byte source block
    // is used.
    ASSERT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    EXPECT_EQ(h.cbSrcLengthUsed, 256u);
    EXPECT_EQ(h.cbDstLengthUsed, 1010u);
    // The block header's first sample becomes the first PCM sample, so its low byte lands at the
    // start.
    EXPECT_EQ(dst[0], 0x10);
    EXPECT_EQ(dst[1010], 0xEE);  // nothing written past the block
    EXPECT_EQ(acmStreamUnprepareHeader(stream, &h, 0), MMSYSERR_NOERROR);
    // The first unprepare cleared the prepared state, so a second one is refused.
    EXPECT_EQ(acmStreamUnprepareHeader(stream, &h, 0), ACMERR_UNPREPARED);
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
}

TEST(HostAcm, LargestFormatHoldsTheLargestCoefficientTable) {
    DWORD size = 0;
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &size), MMSYSERR_NOERROR);
    // The largest format is an ADPCM block whose extra bytes are 4 fixed bytes plus 4 per
    // coefficient pair, at kAdpcmMaxCoefficients pairs.
    EXPECT_EQ(size, WaveFormatBlockSize(4 + 4 * kAdpcmMaxCoefficients));
    // A null result pointer is refused.
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, nullptr), MMSYSERR_INVALPARAM);
}

}  // namespace
