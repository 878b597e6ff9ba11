// A picture whose file claims a format only the platform players read but
// is damaged: neither player takes it, the picture reports that its file
// could not be made into an image, and the log tells why (the filter graph,
// tried last, names the file it could not render).
#include "picture_test_util.h"
#include "vudav/base/log.h"
#include "vudav/graphics/graph_movie.h"
#include "vudav/movie/movie.h"

namespace {

using namespace runtime;
using data_test::Reports;

class PicturePlatformMovie : public picture_test::PictureTest {};

TEST_F(PicturePlatformMovie, AnMp4PictureIsReportedAndTheLogHoldsThePlayersLines) {
    VuDav::SetLogOutput(1);
    VuDav::InitializeMovieSystem();
    VuDav::InstallMovieGraphHooks();
    std::vector<std::uint8_t> bytes = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'};
    bytes.resize(2048, 0x5A);
    PutBytes("Data/opening.mp4", bytes);
    Picture_State& p = Picture(3);
    p.GraphHandle = 0;
    EXPECT_FALSE(LoadPictureImage(p, 1, 1, "opening.mp4"));
    EXPECT_EQ(p.GraphHandle, 0);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].message.find("ピクチャ"), std::string::npos);
    EXPECT_NE(Reports()[0].text2.find("opening.mp4"), std::string::npos);
    EXPECT_NE(Reports()[0].text2.find("画像データにできませんでした"), std::string::npos) << Reports()[0].text2;
    VuDav::TerminateMovieSystem();
    VuDav::SetGraphMovieHooks(nullptr);
    VuDav::CloseLogFile();
    VuDav::SetLogOutput(0);
    const std::string log = Get("Log.txt");
    const std::size_t a = log.find("Movie File Open Error : ");
    const std::size_t b = log.find("ムービーファイルオープン処理時にエラーが発生しました");
    const std::size_t c = log.find("Image File Load Error : ");
    ASSERT_NE(a, std::string::npos) << log;
    ASSERT_NE(b, std::string::npos) << log;
    ASSERT_NE(c, std::string::npos) << log;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

}  // namespace
