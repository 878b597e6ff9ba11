// The WAVE and RF64 decoder behind the front end: formats and layouts, the
// float conversion, loop areas, seeking and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "sound_test_util.h"
#include "vudav/sound/sound_convert.h"
#include "writers/wave_writer.h"

namespace {

using namespace VuDav;
using sound_test::Bytes;
using sound_test::OpenSound;
using writers::MakeWaveChunk;
using writers::WaveChunk;
using writers::WaveFileLayout;

// Fills n bytes with seed + 7i + i/8, kept to the low 8 bits, so neighbouring bytes differ and a
// dropped or shifted byte changes the comparison; with seed 1, bytes 0, 1 and 8 are 1, 8 and 58.
Bytes Ramp(std::size_t n, std::uint8_t seed = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 3));
    return b;
}

WaveChunk Chunk(const char* id, Bytes body) { return MakeWaveChunk(id, std::move(body)); }
// Builds the chunk from its body, then overwrites the size field, so the header can claim a size
// other than the body's length.
WaveChunk SizedChunk(const char* id, Bytes body, std::uint32_t sizeField) {
    WaveChunk c = MakeWaveChunk(id, std::move(body));
    c.SizeField = sizeField;
    return c;
}

// One file layout with the format the decoder must report and the PCM it must give; a loop start
// and end of -1 mean no loop area is expected.
struct LayoutCase {
    const char* name;
    WaveFileLayout layout;
    int channels, rate, bits;
    Bytes expected;  // the PCM the decoder must give
    std::int64_t loopStart = -1, loopEnd = -1;
};

std::vector<LayoutCase> PcmLayouts() {
    // 1200 bytes: 300 frames of 16-bit stereo, or 1200 frames of 8-bit mono.
    const Bytes data = Ramp(4 * 300);
    std::vector<LayoutCase> cases;
    // Every case but the last goes through this; the loop bounds default to -1, no loop.
    auto add = [&](const char* name, bool rf64, std::vector<WaveChunk> chunks, int ch, int rate, int bits, Bytes expected,
                   std::int64_t ls = -1, std::int64_t le = -1) {
        WaveFileLayout l;
        l.Rf64 = rf64;
        l.Chunks = std::move(chunks);
        cases.push_back({name, std::move(l), ch, rate, bits, std::move(expected), ls, le});
    };
    using writers::WavePcmFormat;
    using writers::WaveSmplBody;
    add("16-bit stereo", false, {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", data)}, 2, 44100, 16, data);
    add("8-bit mono", false, {Chunk("fmt ", WavePcmFormat(1, 8000, 8)), Chunk("data", data)}, 1, 8000, 8, data);
    add("24-bit stereo", false, {Chunk("fmt ", WavePcmFormat(2, 96000, 24)), Chunk("data", Ramp(6 * 50))}, 2, 96000, 24,
        Ramp(6 * 50));
    add("6 channels", false, {Chunk("fmt ", WavePcmFormat(6, 48000, 16)), Chunk("data", Ramp(12 * 20))}, 6, 48000, 16,
        Ramp(12 * 20));
    add("18-byte fmt", false, {Chunk("fmt ", WavePcmFormat(2, 22050, 16, 0)), Chunk("data", data)}, 2, 22050, 16, data);
    {
        // A 16-byte fmt whose bits field is wrong: the bits follow the block align.
        Bytes fmt = WavePcmFormat(2, 44100, 16);
        // Byte 14 is the low byte of the bits field; the block align stays 4 for 2 channels, so
        // the decoder must report 4 / 2 x 8 = 16 bits, not 12.
        fmt[14] = 12;
        add("16-byte fmt, wrong bits", false, {Chunk("fmt ", fmt), Chunk("data", data)}, 2, 44100, 16, data);
    }
    {
        // The bytes-per-second field is never trusted: rate x block align.
        for (std::uint32_t lie : {0u, 1u, 0xFFFFFFFFu}) {
            Bytes fmt = WavePcmFormat(2, 44100, 16, 0);
            // Writes the lie little-endian into bytes 8 to 11, the bytes-per-second field; the
            // expected format still reports 44100 x 4 = 176400.
            for (int i = 0; i < 4; ++i) fmt[8 + i] = static_cast<std::uint8_t>(lie >> (8 * i));
            add("bytes per second field ignored", false, {Chunk("fmt ", fmt), Chunk("data", data)}, 2, 44100, 16, data);
        }
    }
    add("LIST between fmt and data", false,
        {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("LIST", Ramp(26)), Chunk("data", data)}, 2, 44100, 16, data);
    // The 3- and 5-byte bodies are odd, so the reader must step over a pad byte to find the next
    // chunk.
    add("odd chunk before fmt", false,
        {Chunk("junk", Ramp(3)), Chunk("fmt ", WavePcmFormat(1, 44100, 16)), Chunk("odd ", Ramp(5)), Chunk("data", data)}, 1,
        44100, 16, data);
    // 43 bytes at a block align of 4 hold 10 whole frames; only those 40 bytes come out and the
    // 3-byte tail is dropped.
    add("odd data size", false, {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", Ramp(4 * 10 + 3))}, 2, 44100,
        16, Ramp(40));
    add("smpl after data", false,
        {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", data), Chunk("smpl", WaveSmplBody(100, 250))}, 2, 44100,
        16, data, 100, 250);
    // With 8-bit mono, 7 bytes are 7 whole frames, so all of them come out; the smpl is still
    // found past the odd data and the LIST.
    add("smpl after odd data and LIST", false,
        {Chunk("fmt ", WavePcmFormat(1, 44100, 8)), Chunk("data", Ramp(7)), Chunk("LIST", Ramp(9)),
         Chunk("smpl", WaveSmplBody(1, 6))},
        1, 44100, 8, Ramp(7), 1, 6);
    add("smpl before fmt", false,
        {Chunk("smpl", WaveSmplBody(7, 9)), Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", data)}, 2, 44100, 16,
        data, 7, 9);
    // Two smpl chunks: the later one's loop, 11 to 12, is the one reported.
    add("smpl on both sides: after wins", false,
        {Chunk("smpl", WaveSmplBody(7, 9)), Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", data),
         Chunk("smpl", WaveSmplBody(11, 12))},
        2, 44100, 16, data, 11, 12);
    {
        Bytes shortSmpl = WaveSmplBody(5, 6);
        // Cut to 59 bytes, the smpl is not read as a loop, and the case expects no loop area.
        shortSmpl.resize(59);
        add("59-byte smpl: no loop", false,
            {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", data), Chunk("smpl", shortSmpl)}, 2, 44100, 16, data);
    }
    add("loop end 0", false,
        {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", data), Chunk("smpl", WaveSmplBody(0, 0))}, 2, 44100, 16,
        data, 0, 0);
    // The 32-bit loop values come back unchanged as 64-bit numbers, so 0xFFFFFFFF is 4294967295,
    // not -1.
    add("largest loop values", false,
        {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", data), Chunk("smpl", WaveSmplBody(0xFFFFFFFFu, 0xFFFFFFFEu))},
        2, 44100, 16, data, 0xFFFFFFFFll, 0xFFFFFFFEll);
    add("RF64", true, {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", data)}, 2, 44100, 16, data);
    add("RF64 with smpl after data", true,
        {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", data), Chunk("smpl", WaveSmplBody(3, 4))}, 2, 44100, 16,
        data, 3, 4);
    add("RF64 with smpl before fmt", true,
        {Chunk("smpl", WaveSmplBody(1, 2)), Chunk("fmt ", WavePcmFormat(1, 44100, 16)), Chunk("data", data)}, 1, 44100, 16,
        data, 1, 2);
    // The size field claims 1000000 bytes but 38 are present; the decoder gives the 9 whole frames
    // there are, 36 bytes.
    add("data claims more than the file holds", false,
        {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), SizedChunk("data", Ramp(4 * 9 + 2), 1000000)}, 2, 44100, 16,
        Ramp(36));
    // An empty data chunk still opens, with an output size of 0.
    add("empty data", false, {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", {})}, 2, 44100, 16, {});
    {
        // RF64 whose ds64 size is smaller than the data chunk's body.
        WaveFileLayout l;
        l.Rf64 = true;
        // The ds64 size of 40 wins over the 1200-byte data body, so only the first 40 bytes, 10
        // frames, come out.
        l.Ds64DataSize = 40;
        l.Chunks = {Chunk("fmt ", WavePcmFormat(2, 44100, 16)), Chunk("data", data)};
        cases.push_back({"RF64 ds64 size rules", std::move(l), 2, 44100, 16, Bytes(data.begin(), data.begin() + 40)});
    }
    return cases;
}

// Writes each layout to a file, opens it and checks the reported format, the output size, the loop
// area and the decoded bytes, both pumped and whole.
TEST(WaveDecoder, PcmLayoutsDecodeAsStored) {
    for (LayoutCase& c : PcmLayouts()) {
        SCOPED_TRACE(c.name);
        const Bytes file = writers::WriteWaveFile(c.layout);
        OpenSound s(file);
        ASSERT_EQ(s.result, 0);
        EXPECT_EQ(s.context.DecoderKind, SOUND_DECODER_WAVE);
        const host::WAVEFORMATEX f = s.Format();
        EXPECT_EQ(f.wFormatTag, host::WAVE_FORMAT_PCM);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.nSamplesPerSec, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(f.wBitsPerSample, c.bits);
        // Block align and bytes per second must match channels, bits and rate, whatever the file's
        // own fields said.
        EXPECT_EQ(f.nBlockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(f.nAvgBytesPerSec, f.nBlockAlign * f.nSamplesPerSec);
        EXPECT_EQ(GetSoundDecoderOutputSize(&s.context), static_cast<std::int64_t>(c.expected.size()));
        // Both start at 5, so a case without a loop shows that the call writes -1 into them while
        // returning -1.
        std::int64_t ls = 5, le = 5;
        EXPECT_EQ(GetSoundDecoderLoopArea(&s.context, &ls, &le), c.loopStart >= 0 ? 0 : -1);
        EXPECT_EQ(ls, c.loopStart);
        EXPECT_EQ(le, c.loopEnd);
        EXPECT_EQ(s.Pump(7), c.expected);
        EXPECT_EQ(IsSoundDecoderAtEnd(&s.context), 1);
        // After the pump has reached the end, Whole must still give every byte.
        EXPECT_EQ(s.Whole(), c.expected);
        EXPECT_EQ(s.source.Closes(), 0);  // the source is never closed
    }
}

TEST(WaveDecoder, FloatSamplesTruncateAndClamp) {
    struct Sample {
        float in;
        std::int16_t out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Sample table[] = {
        {0.5f, 16384},    {-0.5f, -16384},       {1.0f, 32767},        {1.5f, 32767},      {-1.0f, -32768},
        {-1.5f, -32768},  {0.99999f, 32767},     {-0.00001f, 0},       {0.00002f, 0},      {0.25003f, 8192},
        {-0.25003f, -8192}, {1e30f, 32767},      {-1e30f, -32768},     {inf, 32767},       {-inf, -32768},
        {nan, -32768},    {3.0517578e-05f, 1},   {-3.0517578e-05f, -1}, {0.0f, 0},         {-0.0f, 0},
    };
    std::vector<float> samples;
    Bytes expected;
    for (const Sample& s : table) {
        samples.push_back(s.in);
        // Each expected sample as two little-endian bytes, low byte first.
        expected.push_back(static_cast<std::uint8_t>(s.out));
        expected.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s.out) >> 8));
    }
    for (bool rf64 : {false, true}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "rf64 " << rf64 << " channels " << channels);
            WaveFileLayout l;
            l.Rf64 = rf64;
            Bytes data(samples.size() * 4);
            std::memcpy(data.data(), samples.data(), data.size());
            // The smpl chunk checks that the loop area is still reported when the samples are
            // float.
            l.Chunks = {Chunk("fmt ", writers::WaveFloatFormat(channels, 32000)), Chunk("data", data),
                        Chunk("smpl", writers::WaveSmplBody(2, 4))};
            OpenSound s(writers::WriteWaveFile(l));
            ASSERT_EQ(s.result, 0);
            const host::WAVEFORMATEX f = s.Format();
            EXPECT_EQ(f.wFormatTag, host::WAVE_FORMAT_PCM);
            EXPECT_EQ(f.wBitsPerSample, 16);
            // The output is 16-bit PCM whatever the source, so a frame is 2 bytes per channel.
            EXPECT_EQ(f.nBlockAlign, 2 * channels);
            EXPECT_EQ(f.nAvgBytesPerSec, 2u * channels * 32000);
            // N frames of float give 2 x channels x N bytes.
            EXPECT_EQ(GetSoundDecoderOutputSize(&s.context), static_cast<std::int64_t>(expected.size()));
            // Null pointers for both ends are accepted; the call still returns 0 because a loop
            // exists.
            EXPECT_EQ(GetSoundDecoderLoopArea(&s.context, nullptr, nullptr), 0);
            EXPECT_EQ(s.Pump(6), expected);
            EXPECT_EQ(s.Whole(), expected);
        }
    }
}

// 11 floats in stereo are 5 whole frames and one lone sample; 5 frames x 2 channels x 2 bytes give
// 20 bytes.
TEST(WaveDecoder, FloatDataOfAPartFrameEndsAtTheLastWholeFrame) {
    // 5 stereo frames and half a frame: the half frame is not handed out.
    std::vector<float> samples(11, 0.5f);
    Bytes data(samples.size() * 4);
    std::memcpy(data.data(), samples.data(), data.size());
    WaveFileLayout l;
    l.Chunks = {Chunk("fmt ", writers::WaveFloatFormat(2, 8000)), Chunk("data", data)};
    OpenSound s(writers::WriteWaveFile(l));
    ASSERT_EQ(s.result, 0);
    EXPECT_EQ(GetSoundDecoderOutputSize(&s.context), 20);
    EXPECT_EQ(s.Pump().size(), 20u);
}

TEST(WaveDecoder, LongSoundsStreamInOneSecondBlocks) {
    // 2.5 seconds at a low rate: the pump crosses block boundaries.
    const Bytes data = Ramp(2 * 1000 * 5 / 2 * 2);
    OpenSound s(writers::WritePcmWave(1, 1000, 16, data));
    ASSERT_EQ(s.result, 0);
    // The output buffer holds one second: 1000 samples x 2 bytes.
    EXPECT_EQ(s.context.OutputBufferSize, 2000);
    EXPECT_EQ(s.Pump(333), data);

    std::vector<float> samples(1000 * 5 / 2);
    // Values from -1.0 up to 0.99 in steps of 0.01, starting again every 200 samples.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 200) / 100.0f - 1.0f;
    OpenSound f(writers::WriteFloatWave(1, 1000, samples));
    ASSERT_EQ(f.result, 0);
    const auto out = sound_test::AsInt16(f.Pump(999));
    ASSERT_EQ(out.size(), samples.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double v = static_cast<double>(samples[i]) * 32768.0;
        // The samples never go below -1.0, so only the upper rail needs clamping here; -1.0 x
        // 32768 is -32768 exactly.
        EXPECT_EQ(out[i], v >= 32767 ? 32767 : static_cast<int>(std::trunc(v))) << i;
    }
}

// The float conversion, whole and through the pump, against the scalar rule
// (scale by 32768 in double, clamp to the rails with NaN on the lower one,
// truncate) over random bit patterns: NaN, infinities, subnormals, values
// far out and the rails' neighbours. Odd channel counts and lengths leave
// samples outside whole vector rows; 2.5 s at a low rate crosses blocks.
TEST(WaveDecoder, FloatConversionMatchesTheScalarRuleOnRandomSamples) {
    // NaN fails the first comparison, so it becomes -32768 and passes the second one unchanged;
    // infinities are clamped by the same two comparisons.
    auto rule = [](float x) {
        double v = static_cast<double>(x) * 32768.0;
        v = v > -32768.0 ? v : -32768.0;
        v = v < 32767.0 ? v : 32767.0;
        return static_cast<std::int16_t>(static_cast<int>(v));
    };
    // A fixed seed, so each run draws the same samples.
    std::mt19937 random(1451);
    const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, 32767.0f / 32768.0f, 32767.5f / 32768.0f, -32768.5f / 32768.0f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min()};
    for (int channels : {1, 2, 3}) {
        // 1 and 7 frames leave samples outside whole vector rows; 2501 frames at 1000 per second
        // cross output blocks.
        for (std::size_t frames : {std::size_t{1}, std::size_t{7}, std::size_t{2501}}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
            std::vector<float> samples(frames * static_cast<std::size_t>(channels));
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const std::uint32_t bits = random();
                float x;
                std::memcpy(&x, &bits, 4);
                // Half the samples in the usual range, some on the edges.
                if (i % 3 == 0) x = std::ldexp(static_cast<float>(static_cast<std::int32_t>(bits)), -31) * 1.01f;
                // Samples 5, 16, 27 and so on take the edge values in turn.
                if (i % 11 == 5) x = edges[(i / 11) % std::size(edges)];
                samples[i] = x;
            }
            const Bytes file = writers::WriteFloatWave(channels, 1000, samples);
            // Two contexts on the same file: one decoded whole, one pumped in 997-byte pieces,
            // both held to the rule.
            OpenSound whole(file);
            ASSERT_EQ(whole.result, 0);
            const auto fromWhole = sound_test::AsInt16(whole.Whole());
            OpenSound pumped(file);
            ASSERT_EQ(pumped.result, 0);
            const auto fromPump = sound_test::AsInt16(pumped.Pump(997));
            ASSERT_EQ(fromWhole.size(), samples.size());
            ASSERT_EQ(fromPump.size(), samples.size());
            for (std::size_t i = 0; i < samples.size(); ++i) {
                ASSERT_EQ(fromWhole[i], rule(samples[i])) << i << " " << samples[i];
                ASSERT_EQ(fromPump[i], rule(samples[i])) << i << " " << samples[i];
            }
        }
    }
}

// Decodes each file whole once, then for each target seeks a fresh context and expects the tail of
// that output from the target on.
TEST(WaveDecoder, SeekThenDecodeEqualsDecodeAndSkip) {
    // 3000 stereo frames; PCM 16-bit and float both decode to 4 bytes a frame, 12000 bytes.
    const Bytes data = Ramp(4 * 3000);
    std::vector<float> fs(2 * 3000);
    for (std::size_t i = 0; i < fs.size(); ++i) fs[i] = std::sin(static_cast<float>(i) * 0.01f);
    for (const Bytes& file : {writers::WritePcmWave(2, 1000, 16, data), writers::WriteFloatWave(2, 1000, fs)}) {
        OpenSound whole(file);
        ASSERT_EQ(whole.result, 0);
        const Bytes all = whole.Pump();
        // 2996 is byte 11984, 16 bytes before the end of 12000, far enough out for the seek to
        // act.
        for (std::int64_t sample : {2996, 1500, 1, 0, 1000, 2000, 2500}) {
            SCOPED_TRACE(sample);
            OpenSound s(file);
            ASSERT_EQ(s.result, 0);
            s.Pump(999);  // past the end first: the seek clears the end flag
            ASSERT_EQ(IsSoundDecoderAtEnd(&s.context), 1);
            EXPECT_EQ(SeekSoundDecoder(&s.context, sample), 0);
            EXPECT_EQ(IsSoundDecoderAtEnd(&s.context), 0);
            // The output position is the sample times 4 bytes: sample 1500 gives 6000.
            EXPECT_EQ(s.context.OutputPosition, sample * 4);
            EXPECT_EQ(s.Pump(777), Bytes(all.begin() + sample * 4, all.end()));
        }
        // Within 16 bytes of the end the seek is ignored, end flag and all.
        OpenSound s(file);
        s.Pump();
        // 2997 is byte 11988, 12 bytes from the position at the end, under 16, so nothing changes
        // and the end flag stays set.
        EXPECT_EQ(SeekSoundDecoder(&s.context, 2997), 0);
        EXPECT_EQ(IsSoundDecoderAtEnd(&s.context), 1);
    }
}

// Counts source calls around each seek to tell which seeks reach the source.
TEST(WaveDecoder, SeeksWithinSixteenBytesDoNotTouchTheSource) {
    OpenSound s(writers::WritePcmWave(1, 8000, 16, Ramp(200)));
    ASSERT_EQ(s.result, 0);
    Bytes first(20);
    ASSERT_EQ(DecodeSoundBytes(&s.context, first.data(), 20), 20);  // output position 20 (sample 10)
    struct Seek {
        std::int64_t sample;
        bool touches;
    };
    // Samples are 2 bytes: |target - 20| < 16 is samples 3..17.
    for (const Seek& k : {Seek{10, false}, Seek{3, false}, Seek{17, false}, Seek{2, true}, Seek{18, true}}) {
        SCOPED_TRACE(k.sample);
        const int before = s.source.Calls();
        EXPECT_EQ(SeekSoundDecoder(&s.context, k.sample), 0);
        EXPECT_EQ(s.source.Calls() != before, k.touches);
        // Sample 10 is byte 20 again, so the next row starts from the same place.
        if (k.touches) SeekSoundDecoder(&s.context, 10);  // back for the next row
        // A seek within 16 bytes leaves the output position at 20 too, not at the target.
        EXPECT_EQ(s.context.OutputPosition, 20);
    }
}

TEST(WaveDecoder, RestartPointIsSamplesTimesBlockAlign) {
    OpenSound s(writers::WritePcmWave(2, 8000, 24, Ramp(60)));
    ASSERT_EQ(s.result, 0);
    EXPECT_EQ(s.context.RestartPoint, 0);
    EXPECT_EQ(SetSoundDecoderRestartPoint(&s.context, 7), 0);
    // 2 channels of 24 bits give a block align of 6 bytes; 7 samples x 6 = 42.
    EXPECT_EQ(s.context.RestartPoint, 42);
}

TEST(WaveDecoder, RefusedFormats) {
    using writers::WavePcmFormat;
    // Writes a 16-bit value little-endian at the given fmt offset: 0 is the format tag, 2 the
    // channels, 12 the block align and 14 the bits.
    auto fmtWith = [](Bytes fmt, std::size_t at, std::uint16_t v) {
        fmt[at] = static_cast<std::uint8_t>(v);
        fmt[at + 1] = static_cast<std::uint8_t>(v >> 8);
        return fmt;
    };
    auto fmtRate = [](Bytes fmt, std::uint32_t rate) {
        // Writes the sample rate little-endian into fmt bytes 4 to 7.
        for (int i = 0; i < 4; ++i) fmt[4 + i] = static_cast<std::uint8_t>(rate >> (8 * i));
        return fmt;
    };
    const Bytes data = Ramp(64);
    auto file = [&](Bytes fmt) {
        WaveFileLayout l;
        l.Chunks = {Chunk("fmt ", std::move(fmt)), Chunk("data", data)};
        return writers::WriteWaveFile(l);
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    Bytes notRiff = writers::WritePcmWave(2, 8000, 16, data);
    // Byte 0 starts the RIFF id.
    notRiff[0] = 'X';
    Bytes notWave = writers::WritePcmWave(2, 8000, 16, data);
    // Byte 8 starts the WAVE form type.
    notWave[8] = 'X';
    Bytes noData;
    {
        WaveFileLayout l;
        l.Chunks = {Chunk("fmt ", WavePcmFormat(2, 8000, 16)), Chunk("LIST", data)};
        noData = writers::WriteWaveFile(l);
    }
    Bytes noFmt;
    {
        WaveFileLayout l;
        l.Chunks = {Chunk("data", data)};
        noFmt = writers::WriteWaveFile(l);
    }
    Bytes dataBeforeFmt;
    {
        WaveFileLayout l;
        l.Chunks = {Chunk("data", data), Chunk("fmt ", WavePcmFormat(2, 8000, 16))};
        dataBeforeFmt = writers::WriteWaveFile(l);
    }
    Bytes rf64NoDs64 = writers::WritePcmWave(2, 8000, 16, data);
    // The RIFF id becomes RF64 while the file has no ds64 chunk.
    std::memcpy(rf64NoDs64.data(), "RF64", 4);
    Bytes shortFmt = WavePcmFormat(2, 8000, 16);
    // 14 bytes stop right where the bits field would begin.
    shortFmt.resize(14);
    Bytes floatFmt = writers::WaveFloatFormat(2, 8000);

    // Each file here must be refused: bad headers, missing or misplaced chunks, other format tags,
    // bit depths the decoder does not take, block aligns that disagree with channels and bits, no
    // channels, and rates of 0 or above 768000.
    const Case cases[] = {
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"no fmt", noFmt},
        {"data before fmt", dataBeforeFmt},
        {"no data", noData},
        {"RF64 without ds64", rf64NoDs64},
        {"14-byte fmt", file(shortFmt)},
        {"extensible", file(fmtWith(WavePcmFormat(2, 8000, 16, 22), 0, 0xFFFE))},
        {"ADPCM", file(fmtWith(WavePcmFormat(2, 8000, 16, 0), 0, 2))},
        {"32-bit PCM", file(WavePcmFormat(2, 8000, 32, 0))},
        {"12-bit PCM", file(fmtWith(WavePcmFormat(2, 8000, 16, 0), 14, 12))},
        {"block align too small", file(fmtWith(WavePcmFormat(2, 8000, 16, 0), 12, 2))},
        {"block align too large", file(fmtWith(WavePcmFormat(2, 8000, 16, 0), 12, 8))},
        {"16-byte fmt, align not whole bytes", file(fmtWith(WavePcmFormat(2, 8000, 16), 12, 3))},
        {"no channels", file(fmtWith(WavePcmFormat(2, 8000, 16, 0), 2, 0))},
        {"no channels, 16-byte fmt", file(fmtWith(WavePcmFormat(2, 8000, 16), 2, 0))},
        {"rate 0", file(fmtRate(WavePcmFormat(2, 8000, 16), 0))},
        {"rate 768001", file(fmtRate(WavePcmFormat(2, 8000, 16), 768001))},
        {"rate 2^32-1", file(fmtRate(WavePcmFormat(2, 8000, 16), 0xFFFFFFFFu))},
        {"64-bit float", file(fmtWith(fmtWith(floatFmt, 14, 64), 12, 16))},
        {"float, align wrong", file(fmtWith(floatFmt, 12, 4))},
        {"float, no channels", file(fmtWith(floatFmt, 2, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound_test::CountingSource source(c.file);
        // The allocation count before the open; a refused open must leave it unchanged.
        const int blocks = GetAllocationCount();
        SOUND_CONVERT_DATA context;
        EXPECT_EQ(OpenSoundDecoder(&context, source.Callbacks(), source.Data(), 0, 2, 0), -1);
        EXPECT_EQ(GetAllocationCount(), blocks);  // a refusal leaves nothing behind
    }
    // The highest rate is still taken.
    OpenSound top(file(fmtRate(WavePcmFormat(1, 8000, 16), 768000)));
    // 768000 itself opens, so the upper rate limit is inclusive.
    EXPECT_EQ(top.result, 0);
}

// With the wave decoder disabled, no decoder opens this file; with the others disabled, the wave
// decoder alone takes it.
TEST(WaveDecoder, DisabledWaveIsLeftToTheOthers) {
    const Bytes file = writers::WritePcmWave(2, 8000, 16, Ramp(64));
    OpenSound off(file, SOUND_DISABLE_WAVE);
    EXPECT_EQ(off.result, -1);
    OpenSound others(file, SOUND_DISABLE_OGG_VORBIS | SOUND_DISABLE_OPUS | SOUND_DISABLE_ACM);
    EXPECT_EQ(others.result, 0);
}

TEST(WaveDecoder, CloseTwiceAndUnopenedContexts) {
    OpenSound s(writers::WriteFloatWave(1, 8000, std::vector<float>(10, 0.25f)));
    ASSERT_EQ(s.result, 0);
    const int blocks = GetAllocationCount();
    // The context is copied and closed through the copy; a second close of the same copy returns
    // -1.
    SOUND_CONVERT_DATA copy = s.context;
    EXPECT_EQ(CloseSoundDecoder(&copy), 0);
    EXPECT_EQ(GetAllocationCount(), blocks - 2);  // output and float buffers
    EXPECT_EQ(CloseSoundDecoder(&copy), -1);
    s.result = -1;  // closed through the copy
    Bytes out(8);
    EXPECT_EQ(DecodeSoundBytes(&copy, out.data(), 8), 0);  // a closed context decodes nothing
}

}  // namespace
