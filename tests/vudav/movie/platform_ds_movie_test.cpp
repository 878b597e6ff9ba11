// Movies through the filter graph, with the media framework's reader
// switched off: the graph renders the file into the library's renderer,
// whose frames arrive on the graph's streaming thread and are copied on the
// main thread at each update. The frame shown at each step of a scripted
// play, pause, seek and loop is the one the reader's road shows at the same
// clock; a movie that does not loop ends paused and stopped; the volume
// reaches the graph clamped and the sound track plays in the graph at it; an archive member plays from a temporary copy
// deleted at release; a file the graph cannot render, and each step of
// the open a graph refuses, logs its line.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/audio/audio_sink.h"
#include "host/file/file.h"
#include "host/media/media_testing.h"
#include "movie_fixture.h"
#include "vudav/base/memory.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/stream.h"
#include "vudav/movie/platform_movie.h"
#include "vudav/movie/platform_render.h"
#include "writers/archive_writer.h"
#include "writers/media_clip_writer.h"

namespace movie_test {
namespace {

class DSMovie : public MovieFixture {
protected:
    void TearDown() override {
        VuDav::SetMediaFoundationMoviesOff(0);
        MovieFixture::TearDown();
    }
    int Open(const std::u16string& path, bool graph) {
        VuDav::SetMediaFoundationMoviesOff(graph ? 1 : 0);
        return VuDav::OpenMovieHandle(-1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 1, nullptr);
    }
    static VuDav::MOVIE_HANDLE_DATA* Data(int movie) { return VuDav::GetMovieHandleData(movie); }
    static int Code(int movie) { return CodeOfImage(Data(movie)->FrameImage); }
    // The graph delivers on its own thread: updates until the frame shown is
    // `want` (or two seconds have passed), then what is shown.
    static int Settle(int movie, int want) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int shown = -9;
        do {
            VuDav::UpdateMovieHandle(movie);
            shown = Code(movie);
            if (shown == want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < until);
        return shown;
    }
};

TEST_F(DSMovie, TheGraphShowsTheFramesTheReaderShowsThroughPlayPauseSeekAndLoop) {
    const std::u16string path = Put("clock.mp4", Clip(60));
    const int reader = Open(path, false);
    ASSERT_GE(reader, 0) << Log();
    ASSERT_NE(Data(reader)->MF.Reader, nullptr);
    const int graph = Open(path, true);
    ASSERT_GE(graph, 0) << Log();
    VuDav::MOVIE_HANDLE_DATA* g = Data(graph);
    ASSERT_EQ(g->MF.Reader, nullptr);
    ASSERT_NE(g->DS.Graph, nullptr);
    EXPECT_EQ(VuDav::GetMovieTotalFrames(graph), 60);
    EXPECT_EQ(VuDav::GetMovieFrameTime(graph), 33333);
    ASSERT_EQ(VuDav::PlayMovieHandle(reader, 1, 0), 0);
    ASSERT_EQ(VuDav::PlayMovieHandle(graph, 1, 0), 0);
    // Both clocks move together; each step shows the same frame on both.
    auto both = [&](std::int64_t us) {
        AdvanceUs(us);
        VuDav::UpdateMovieHandle(reader);
        const int want = Code(reader);
        EXPECT_EQ(Settle(graph, want), want);
        return want;
    };
    for (int f = 1; f <= 10; ++f) EXPECT_EQ(both(33334), f);
    EXPECT_EQ(both(100000), 13);
    // Paused: the graph's clock stands too.
    ASSERT_EQ(VuDav::PauseMovieHandle(reader, 0), 0);
    ASSERT_EQ(VuDav::PauseMovieHandle(graph, 0), 0);
    EXPECT_EQ(both(500000), 13);
    EXPECT_EQ(VuDav::TellMovieTime(graph), 433);
    // A seek while paused shows the frame there.
    ASSERT_EQ(VuDav::SeekMovieHandle(reader, 1500), 0);
    ASSERT_EQ(VuDav::SeekMovieHandle(graph, 1500), 0);
    EXPECT_EQ(both(0), 45);
    ASSERT_EQ(VuDav::SeekMovieHandle(reader, 100), 0);
    ASSERT_EQ(VuDav::SeekMovieHandle(graph, 100), 0);
    EXPECT_EQ(both(0), 3);
    VuDav::DeleteHandle(reader);
    // Looping: past the end the graph goes back to the start and plays on.
    ASSERT_EQ(VuDav::PlayMovieHandle(graph, 3, 0), 0);
    AdvanceMs(1950);  // the clock at the stop position
    VuDav::UpdateMovieHandle(graph);
    EXPECT_EQ(VuDav::GetMoviePlayState(graph), 1);
    AdvanceUs(33334 * 5);
    EXPECT_EQ(Settle(graph, 5), 5);
    VuDav::DeleteHandle(graph);
}

TEST_F(DSMovie, AMovieThatDoesNotLoopEndsPausedAndTheVolumeReachesTheGraph) {
    const std::u16string path = Put("end.mp4", Clip(20));
    const int movie = Open(path, true);
    ASSERT_GE(movie, 0) << Log();
    VuDav::MOVIE_HANDLE_DATA* m = Data(movie);
    long volume = 1;
    EXPECT_EQ(VuDav::SetMovieVolume(12000, movie), 0);
    ASSERT_EQ(m->DS.BasicAudio->get_Volume(&volume), host::S_OK);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(VuDav::SetMovieVolume(5000, movie), 0);
    ASSERT_EQ(m->DS.BasicAudio->get_Volume(&volume), host::S_OK);
    EXPECT_EQ(volume, -5000);
    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 1, 0), 0);
    AdvanceUs(33334 * 4);
    EXPECT_EQ(Settle(movie, 4), 4);
    AdvanceMs(2000);
    EXPECT_EQ(Settle(movie, 19), 19);
    VuDav::UpdateMovieHandle(movie);
    EXPECT_EQ(VuDav::GetMoviePlayState(movie), 0);
    EXPECT_EQ(m->Paused, 1);
    long state = -1;
    ASSERT_EQ(m->DS.MediaControl->GetState(0, &state), host::S_OK);
    EXPECT_EQ(state, host::State_Paused);
    VuDav::DeleteHandle(movie);
}

// The sound track plays inside the graph, into the host's output: heard
// while the graph runs, at the graph's volume, silent once paused.
TEST_F(DSMovie, TheSoundTrackPlaysInTheGraphAtItsVolume) {
    writers::MediaClipOptions o;
    o.Frames = 60;
    o.AudioCodec = "aac";
    const std::string file = dir_.Path() + "/sound.mp4";
    ASSERT_TRUE(writers::WriteMediaClip(file, o));
    const int movie = Open(host::Utf8ToUtf16(file), true);
    ASSERT_GE(movie, 0) << Log();
    // The loudest sample of the next tenth of a second the output asks for,
    // once the streaming thread has had the time to decode ahead.
    auto loudest = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::int16_t> frames(4800 * 2);
        EXPECT_EQ(host::PullAudioFrames(frames.data(), 4800), 4800);
        int top = 0;
        for (const std::int16_t v : frames) top = std::max(top, std::abs(static_cast<int>(v)));
        return top;
    };
    ASSERT_EQ(VuDav::PlayMovieHandle(movie, 1, 0), 0);
    const int full = loudest();
    EXPECT_GT(full, 3000);
    EXPECT_EQ(VuDav::SetMovieVolume(5000, movie), 0);  // -50 dB
    const int quiet = loudest();
    EXPECT_GT(quiet, 0);
    EXPECT_LT(quiet, full / 100);
    ASSERT_EQ(VuDav::PauseMovieHandle(movie, 0), 0);
    EXPECT_EQ(loudest(), 0);
    VuDav::DeleteHandle(movie);
}

TEST_F(DSMovie, AnArchiveMemberPlaysFromATemporaryCopyDeletedAtRelease) {
    writers::ArchiveWriter writer{writers::ArchiveWriterOptions{}};
    const auto bytes = Clip(20);
    ASSERT_TRUE(writer.AddFile("clip.mp4", bytes.data(), bytes.size()));
    Put("packed.nisk", writer.Build());
    const VuDav::CHARCODE_FORMAT savedCode = VuDav::CurrentCharCode();
    VuDav::SetCharCharcode(VuDav::CHARCODE_UTF8);
    VuDav::SetArchiveStreamFunctionSet(VuDav::GetArchiveDirFunctions());
    VuDav::SetStreamFunctionsWide(nullptr);
    VuDav::SetUseArchive(1);
    VuDav::SetArchiveExtension("nisk");
    const int movie = Open(host::Utf8ToUtf16(dir_.Path() + "/packed/clip.mp4"), true);
    ASSERT_GE(movie, 0) << Log();
    VuDav::MOVIE_HANDLE_DATA* m = Data(movie);
    EXPECT_EQ(m->TemporaryFile, 1);
    std::string copy;
    host::DWORD error = 0;
    ASSERT_TRUE(host::ResolveHostPath(m->Path, host::ResolveMode::Existing, copy, error));
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(copy.substr(copy.size() - 4), ".mp4");
    EXPECT_EQ(VuDav::SeekMovieHandle(movie, 500), 0);
    EXPECT_EQ(Settle(movie, 15), 15);
    VuDav::DeleteHandle(movie);
    EXPECT_FALSE(std::filesystem::exists(copy));
    VuDav::TerminateArchiveSystem();
    VuDav::SetArchiveExtension("");
    VuDav::SetCharCharcode(savedCode);
}

TEST_F(DSMovie, AFileTheGraphCannotRenderIsRefusedWithItsLine) {
    const auto whole = Clip(20);
    const int blocks = VuDav::GetAllocationCount();
    const std::u16string path = Put("broken.mp4", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 100));
    EXPECT_EQ(Open(path, true), -1);
    EXPECT_EQ(VuDav::GetAllocationCount(), blocks);
    const std::string log = Log();
    EXPECT_NE(log.find("Movie File Open Error : "), std::string::npos) << log;
    EXPECT_NE(log.find("broken.mp4"), std::string::npos) << log;
    EXPECT_EQ(log.find("CoCreateInstance Error"), std::string::npos) << log;
}

// Each step of the open that the graph refuses logs its line, releases
// what the open got and leaves no block behind.
TEST_F(DSMovie, EachRefusedStepOfTheOpenLogsItsLine) {
    const std::u16string path = Put("refused.mp4", Clip(10));
    const struct {
        int refusals;
        const char* line;
    } rows[] = {
        {1, "Could not add renderer filter to graph!"},
        {2, "QueryInterface Error : IID_IBasicAudio"},
        {4, "QueryInterface Error : IID_IMediaControl"},
        {8, "QueryInterface Error : IID_IMediaSeeking"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        Log();
        std::filesystem::remove(dir_.Path() + "/Log.txt");
        const int blocks = VuDav::GetAllocationCount();
        host::SetFilterGraphRefusals(row.refusals);
        const int movie = Open(path, true);
        host::SetFilterGraphRefusals(0);
        EXPECT_EQ(movie, -1);
        EXPECT_EQ(VuDav::GetAllocationCount(), blocks);
        const std::string log = Log();
        EXPECT_NE(log.find(row.line), std::string::npos) << log;
        EXPECT_EQ(log.find("Movie File Open Error"), std::string::npos) << log;
    }
}

// A renderer that takes no YUV is given 32-bit rows, top row first.
TEST(DSRenderer, ARendererThatRefusesPlanarFramesIsOfferedRgbRows) {
    class RgbOnly final : public VuDav::D_CBaseVideoRenderer {
    public:
        RgbOnly() : D_CBaseVideoRenderer(VuDav::MEDIA_GUID{}) {}
        host::HRESULT CheckMediaType(const VuDav::AM_MEDIA_TYPE* t) override {
            return t->subtype == VuDav::MEDIASUBTYPE_RGB32 ? host::S_OK : host::E_FAIL;
        }
        host::HRESULT SetMediaType(const VuDav::AM_MEDIA_TYPE* t) override {
            height = reinterpret_cast<const VuDav::VIDEOINFOHEADER*>(t->pbFormat)->bmiHeader.biHeight;
            return host::S_OK;
        }
        host::HRESULT DoRenderSample(VuDav::IMediaSample*) override { return host::S_OK; }
        int height = 0;
    } renderer;
    test_support::TempDir dir("vddsrgb");
    writers::MediaClipOptions o;
    o.Frames = 5;
    const std::string file = dir.Path() + "/rgb.mp4";
    ASSERT_TRUE(writers::WriteMediaClip(file, o));
    host::IGraphBuilder* graph = nullptr;
    ASSERT_EQ(host::CoCreateInstance(&host::CLSID_FilterGraph, nullptr, 1, &host::IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph)),
              host::S_OK);
    ASSERT_EQ(graph->AddFilter(&renderer, u"rgb"), host::S_OK);
    ASSERT_EQ(graph->RenderFile(host::Utf8ToUtf16(file).c_str(), nullptr), host::S_OK);
    EXPECT_TRUE(renderer.Input.IsConnected());
    EXPECT_EQ(renderer.height, -120);
    graph->Release();
    EXPECT_FALSE(renderer.Input.IsConnected());
}

}  // namespace
}  // namespace movie_test
