// MP3 through the decoding graph (kind 4): an MP3 whose sample rate changes
// in the middle, which the frame scanner refuses, decodes through the
// library's memory source, the graph's MPEG audio decoder and the sample
// grabber to the PCM FFmpeg's own decode gives (each frame at its own
// rate); seeks land on the sample; each refused step logs its line and
// leaves nothing behind; damaged bytes are refused without a crash.
#include <gtest/gtest.h>

#include <fstream>

#include "sound_test_util.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/sound/sound_convert.h"
#include "vudav/sound/sound_convert_internal.h"
#include "writers/media_clip_writer.h"

namespace {

using namespace VuDav;
using sound_test::Bytes;
using sound_test::OpenSound;

// The graph road alone.
constexpr int kGraphOnly = ~SOUND_DISABLE_MP3_DSHOW;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes AsBytes(const std::vector<std::int16_t>& pcm) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(pcm.data());
    return Bytes(p, p + pcm.size() * 2);
}

class GraphMp3 : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogOutput(1);
        CloseLogFile();
        SetLogFolder(dir_.Path16().c_str());
        ASSERT_EQ(InitializeSoundConverter(), 0);
    }
    void TearDown() override {
        SetMp3GraphStepFailureForTesting(Mp3GraphStep::None);
        EXPECT_EQ(TerminateSoundConverter(), 0);
        CloseLogFile();
        SetLogFolder(u"");
    }
    std::string TakeLog() {
        CloseLogFile();
        const std::string log = dir_.Get("Log.txt");
        std::filesystem::remove(dir_.Path() + "/Log.txt");
        return log;
    }
    // A stereo tone in MP3 at the rate, as its own file.
    std::string WritePart(const std::string& name, int rate, double hz) {
        writers::MediaClipOptions o;
        o.Container = "mp3";
        o.VideoCodec = "";
        o.AudioCodec = "libmp3lame";
        o.SampleRate = rate;
        o.AudioSeconds = 0.4;
        o.ToneHz = hz;
        const std::string path = dir_.Path() + "/" + name;
        std::string error;
        EXPECT_TRUE(writers::WriteMediaClip(path, o, &error)) << error;
        return path;
    }
    // 44.1 kHz, then 32 kHz, end to end in one file.
    std::string WriteRateChange(Bytes* a, Bytes* b) {
        *a = ReadFile(WritePart("a.mp3", 44100, 440.0));
        *b = ReadFile(WritePart("b.mp3", 32000, 660.0));
        Bytes joined = *a;
        joined.insert(joined.end(), b->begin(), b->end());
        const std::string path = dir_.Path() + "/joined.mp3";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(joined.data()),
                                                   static_cast<std::streamsize>(joined.size()));
        return path;
    }
    test_support::TempDir dir_{"vdgraphmp3"};
};

TEST_F(GraphMp3, ARateChangeTheScannerRefusesDecodesToFfmpegsOwnPcmAndSeeks) {
    if (!writers::HasMediaEncoder("libmp3lame")) GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    Bytes a, b;
    const std::string joined = WriteRateChange(&a, &b);
    const Bytes file = ReadFile(joined);
    Mp3ScanResult scan;
    EXPECT_NE(ScanMp3Frames(file.data(), static_cast<std::int64_t>(file.size()), &scan), 0);

    const Bytes reference = AsBytes(writers::DecodeReferenceAudio(joined, nullptr, nullptr));
    const Bytes first = AsBytes(writers::DecodeReferenceAudio(dir_.Path() + "/a.mp3", nullptr, nullptr));
    const Bytes second = AsBytes(writers::DecodeReferenceAudio(dir_.Path() + "/b.mp3", nullptr, nullptr));
    ASSERT_GT(first.size(), 0u);

    const int blocks = GetAllocationCount();
    {
        // The compression manager's road refuses it: the graph takes it.
        OpenSound s(file, SOUND_DISABLE_MEDIA_FOUNDATION);
        ASSERT_EQ(s.result, 0) << TakeLog();
        EXPECT_EQ(s.context.DecoderKind, SOUND_DECODER_MP3_DSHOW);
        const host::WAVEFORMATEX f = s.Format();
        EXPECT_EQ(f.nSamplesPerSec, 44100u);
        EXPECT_EQ(f.nChannels, 2);
        EXPECT_EQ(f.wBitsPerSample, 16);
        EXPECT_EQ(f.nAvgBytesPerSec, 44100u * 4);
        EXPECT_EQ(GetSoundDecoderOutputSize(&s.context), static_cast<std::int64_t>(reference.size()));
        const Bytes pcm = s.Pump();
        ASSERT_EQ(pcm.size(), reference.size());
        EXPECT_TRUE(pcm == reference);
        // Each part at its own rate: the first whole, then as many samples
        // as the second gives alone.
        EXPECT_EQ(pcm.size(), first.size() + second.size());
        EXPECT_TRUE(std::equal(first.begin(), first.end(), pcm.begin()));

        // A seek into the second part, then back to the start.
        const std::int64_t target = static_cast<std::int64_t>(first.size() / 4) + 1000;
        ASSERT_EQ(SeekSoundDecoder(&s.context, target), 0);
        const Bytes tail = s.Pump(1000);
        ASSERT_EQ(tail.size(), pcm.size() - static_cast<std::size_t>(target) * 4);
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), pcm.begin() + target * 4));
        ASSERT_EQ(SeekSoundDecoder(&s.context, 0), 0);
        EXPECT_TRUE(s.Pump() == pcm);
    }
    EXPECT_EQ(GetAllocationCount(), blocks);
    EXPECT_EQ(TakeLog().find("MP3"), std::string::npos);
}

TEST_F(GraphMp3, EachRefusedStepAndDamagedBytesLogTheirLineAndLeaveNothing) {
    if (!writers::HasMediaEncoder("libmp3lame")) GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    const Bytes mp3 = ReadFile(WritePart("tone.mp3", 44100, 440.0));
    const struct {
        Mp3GraphStep step;
        const char* line;
    } kSteps[] = {
        {Mp3GraphStep::MemStream, "MP3変換用 D_CMemStream の作成に失敗しました"},
        {Mp3GraphStep::MemReader, "MP3変換用 D_CMemReader の作成に失敗しました"},
        {Mp3GraphStep::NullRenderer, "MP3変換用 NullRender の作成に失敗しました"},
        {Mp3GraphStep::Graph, "MP3変換用 IGraphBuilder の作成に失敗しました"},
        {Mp3GraphStep::Grabber, "MP3変換用 D_CSampleGrabber の作成に失敗しました"},
        {Mp3GraphStep::AcceptedType, "サンプルグラバフィルタのメディアタイプの設定に失敗しました"},
        {Mp3GraphStep::AddGrabber, "サンプルグラバフィルタのグラフへの追加に失敗しました"},
        {Mp3GraphStep::AddReader, "メモリファイルフィルタのグラフへの追加に失敗しました"},
        {Mp3GraphStep::Render, "グラフの構築に失敗しました"},
        {Mp3GraphStep::AddNullRenderer, "ヌルレンダラーフィルタのグラフへの追加に失敗しました"},
        {Mp3GraphStep::SwapRenderer, "既存レンダラーをNullレンダラーと交換する処理が失敗しました"},
        {Mp3GraphStep::ConnectedType, "音声が含まれていないか、オーディオフォーマットの取得に失敗しました。"},
        {Mp3GraphStep::FormatType, "サポート外のストリームフォーマットです。"},
        {Mp3GraphStep::FormatTag, "サポート外のオーディオフォーマットです。"},
        {Mp3GraphStep::Callback, "コールバック関数を設定できません"},
        {Mp3GraphStep::AllocatePcm, "PCMデータを格納するメモリ領域の確保に失敗しました"},
        {Mp3GraphStep::MediaFilter, "IMediaFilter の取得に失敗しました"},
        {Mp3GraphStep::MediaControl, "IMediaControl の取得に失敗しました"},
        {Mp3GraphStep::MediaEvent, "IMediaEvent の取得に失敗しました"},
        {Mp3GraphStep::ProgramEnding, "MP3変換の途中でソフトが終了しました"},
        {Mp3GraphStep::GrowPcm, "PCMデータを格納するメモリ領域の再確保に失敗しました"},
    };
    for (const auto& k : kSteps) {
        SetMp3GraphStepFailureForTesting(k.step);
        const int blocks = GetAllocationCount();
        {
            OpenSound s(mp3, kGraphOnly);
            EXPECT_EQ(s.result, -1) << k.line;
        }
        EXPECT_EQ(GetAllocationCount(), blocks) << k.line;
        const std::string log = TakeLog();
        EXPECT_NE(log.find(k.line), std::string::npos) << k.line << "\n" << log;
    }
    SetMp3GraphStepFailureForTesting(Mp3GraphStep::None);

    // No MPEG audio at all: the graph cannot be built.
    Bytes noise(4000);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
    {
        OpenSound s(noise, kGraphOnly);
        EXPECT_EQ(s.result, -1);
    }
    EXPECT_NE(TakeLog().find("グラフの構築に失敗しました"), std::string::npos);
    // Frame headers over damaged bodies, and a file cut inside its first
    // frame: whatever the decoder makes of them, the set-up ends with PCM
    // of whole sample frames or a refusal with its line.
    Bytes damaged = mp3;
    for (std::size_t i = 400; i < damaged.size(); i += 3) damaged[i] ^= 0x5A;
    for (const Bytes& bad : {damaged, Bytes(mp3.begin(), mp3.begin() + 200)}) {
        OpenSound s(bad, kGraphOnly);
        if (s.result == 0) EXPECT_EQ(s.Pump().size() % 4, 0u);
        else EXPECT_FALSE(TakeLog().empty());
    }
}

}  // namespace
