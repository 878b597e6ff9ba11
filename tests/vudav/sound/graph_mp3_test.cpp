// MP3 through the decoding graph on a host without the graph: with the
// compression manager's MP3 switch off the set-up reads the file, makes its
// memory source, fails to make the null renderer (before and after setting
// up COM), logs that and refuses; with the switch on the compression
// manager decodes it as before.
#include <gtest/gtest.h>

#include "sound_test_util.h"
#include "test_support/temp_dir.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/sound/sound_convert.h"

namespace {

class GraphMp3 : public ::testing::Test {
protected:
    void SetUp() override {
        VuDav::SetLogOutput(1);
        VuDav::CloseLogFile();
        VuDav::SetLogFolder(dir_.Path16().c_str());
        ASSERT_EQ(VuDav::InitializeSoundConverter(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(VuDav::TerminateSoundConverter(), 0);
        VuDav::CloseLogFile();
        VuDav::SetLogFolder(u"");
    }
    std::string Log() {
        VuDav::CloseLogFile();
        return dir_.Get("Log.txt");
    }
    test_support::TempDir dir_{"vdgraphmp3"};
};

TEST_F(GraphMp3, WithoutTheCompressionManagerPathTheNullRendererLineAndARefusal) {
    const sound_test::Bytes mp3 = sound_test::ReadFixture("mp3_cbr_stereo44_id3v2.mp3");
    const int blocks = VuDav::GetAllocationCount();
    {
        sound_test::OpenSound s(mp3, VuDav::SOUND_DISABLE_MP3_ACM | VuDav::SOUND_DISABLE_MEDIA_FOUNDATION);
        EXPECT_EQ(s.result, -1);
    }
    EXPECT_EQ(VuDav::GetAllocationCount(), blocks);
    const std::string log = Log();
    EXPECT_NE(log.find("MP3変換用 NullRender の作成に失敗しました"), std::string::npos) << log;
    EXPECT_EQ(log.find("D_CMemStream"), std::string::npos);
    EXPECT_EQ(log.find("D_CMemReader"), std::string::npos);
    EXPECT_EQ(log.find("IGraphBuilder"), std::string::npos);
    // Both framework paths off: refused without a line.
    VuDav::CloseLogFile();
    std::filesystem::remove(dir_.Path() + "/Log.txt");
    {
        sound_test::OpenSound s(mp3, VuDav::SOUND_DISABLE_MP3_ACM | VuDav::SOUND_DISABLE_MP3_DSHOW |
                                         VuDav::SOUND_DISABLE_MEDIA_FOUNDATION);
        EXPECT_EQ(s.result, -1);
    }
    EXPECT_EQ(Log().find("NullRender"), std::string::npos);
}

TEST_F(GraphMp3, WithTheSwitchOnTheCompressionManagerDecodesAsBefore) {
    const sound_test::Bytes mp3 = sound_test::ReadFixture("mp3_cbr_stereo44_id3v2.mp3");
    sound_test::OpenSound s(mp3);
    ASSERT_EQ(s.result, 0);
    EXPECT_EQ(s.context.DecoderKind, VuDav::SOUND_DECODER_ACM);
    EXPECT_GT(s.Pump().size(), 0u);
    EXPECT_EQ(Log().find("NullRender"), std::string::npos);
}

}  // namespace
