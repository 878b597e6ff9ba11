// Movies that are not Ogg Theora, with FFmpeg's libraries hidden: the
// platform players are then not part of this host, so a graph load of such a file logs the graph player's refusal, the
// movie's line and the graph loader's line, in that order, and leaves
// neither a temporary file nor a block behind; a memory image logs the
// movie's memory line. Also the archive members' temporary copy and the
// graph player's branch of the movie operations over given interfaces.
#include <filesystem>

#include "../graphics/graphics_fixture.h"
#include "movie_fixture.h"
#include "vudav/base/memory.h"
#include "vudav/base/win_api.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/stream.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_movie.h"
#include "vudav/media/media_foundation.h"
#include "vudav/movie/platform_movie.h"
#include "vudav/movie/platform_render.h"
#include "writers/archive_writer.h"
#include "vudav/sound/sound_load.h"
#include "writers/wave_writer.h"

namespace movie_test {
namespace {

int PlatformStepMovie(int movie) { return VuDav::UpdateMovieHandle(movie); }

class PlatformOpen : public MovieFixture {
protected:
    void SetUp() override {
        // As on a machine without FFmpeg: the media framework is absent (the
        // function table made again before the sound system's threads use it).
        host::SetMediaLibrariesAbsent(true);
        VuDav::UnloadWinApiTable();
        VuDav::LoadWinApiTable();
        MovieFixture::SetUp();
        Reset();
        VuDav::GRAPHICS_NEIGHBOUR_HOOKS hooks{};
        hooks.IsLibraryStarted = &graphics_test::LibraryStarted;
        hooks.UpdateMovie = &PlatformStepMovie;
        VuDav::SetGraphicsNeighbourHooks(&hooks);
        VuDav::InstallMovieGraphHooks();
        VuDav::SetGraphicsApiChoice(0);
        VuDav::SetGraphicsStartScreen(640, 480, 32);
        ASSERT_EQ(VuDav::InitializeGraphics(), 0);
        graphics_test::g_libraryStarted = 1;
    }
    void TearDown() override {
        Reset();
        VuDav::SetGraphMovieHooks(nullptr);
        VuDav::SetGraphicsNeighbourHooks(nullptr);
        MovieFixture::TearDown();
        host::SetMediaLibrariesAbsent(false);
        VuDav::UnloadWinApiTable();
        VuDav::LoadWinApiTable();
    }
    static void Reset() {
        graphics_test::g_libraryStarted = 0;
        VuDav::TerminateGraphics();
        VuDav::SetGraphicsBackend(nullptr);
        VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_SOFTWARE;
        std::memset(&VuDav::GraphicsSystemState, 0, sizeof VuDav::GraphicsSystemState);
        std::memset(&VuDav::ScreenSettings, 0, sizeof VuDav::ScreenSettings);
        VuDav::NullGraphicsBackend_Reset();
    }
    static std::size_t FilesIn(const std::string& folder) {
        std::size_t n = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(folder);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            ++n;
        return n;
    }
    // The three lines in order, each once, and nothing of the other players.
    static void ExpectRefusalLines(const std::string& log, const std::string& path) {
        const std::size_t a = log.find("CoCreateInstance Error : CLSID_FilterGraph");
        const std::size_t b = log.find("ムービーファイルオープン処理時にエラーが発生しました");
        const std::size_t c = log.find("Image File Load Error : " + path + " ");
        ASSERT_NE(a, std::string::npos) << log;
        ASSERT_NE(b, std::string::npos) << log;
        ASSERT_NE(c, std::string::npos) << log;
        EXPECT_LT(a, b);
        EXPECT_LT(b, c);
        EXPECT_EQ(log.find("MFStartup Error"), std::string::npos);
        EXPECT_EQ(log.find("Could not add renderer"), std::string::npos);
    }
};

// Bytes that no image loader and no Ogg reader takes: a box-structured
// header as such files begin, then filler.
std::vector<std::uint8_t> ForeignMovieBytes(const char* brand) {
    std::vector<std::uint8_t> b = {0, 0, 0, 24, 'f', 't', 'y', 'p'};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(brand[i]));
    for (int i = 0; i < 4000; ++i) b.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    return b;
}

TEST_F(PlatformOpen, LooseAndArchivedForeignMoviesLogTheThreeLinesAndLeaveNothing) {
    const std::string tempFolder = dir_.Path();
    writers::ArchiveWriter writer{writers::ArchiveWriterOptions{}};
    for (const char* name : {"clip.mp4", "clip.avi", "clip.mpg"}) {
        const auto bytes = ForeignMovieBytes(name + 5);
        Put(std::string("loose/") + name, bytes);
        ASSERT_TRUE(writer.AddFile(name, bytes.data(), bytes.size()));
    }
    Put("packed.nisk", writer.Build());
    const VuDav::CHARCODE_FORMAT savedCode = VuDav::CurrentCharCode();
    VuDav::SetCharCharcode(VuDav::CHARCODE_UTF8);
    VuDav::SetArchiveStreamFunctionSet(VuDav::GetArchiveDirFunctions());
    VuDav::SetStreamFunctionsWide(nullptr);
    VuDav::SetUseArchive(1);
    VuDav::SetArchiveExtension("nisk");
    const int blocksAtStart = VuDav::GetAllocationCount();
    for (const char* folder : {"loose", "packed"}) {
        for (const char* name : {"clip.mp4", "clip.avi", "clip.mpg"}) {
            const std::string path = dir_.Path() + "/" + folder + "/" + name;
            SCOPED_TRACE(path);
            Log();  // a fresh log for each file
            VuDav::CloseLogFile();
            std::filesystem::remove(dir_.Path() + "/Log.txt");
            const std::size_t filesBefore = FilesIn(tempFolder);
            const int blocksBefore = VuDav::GetAllocationCount();
            EXPECT_EQ(VuDav::LoadGraphFromFileW(host::Utf8ToUtf16(path).c_str(), 0, 0, 0), -1);
            // An archive stays open (and its index held) once read: its
            // blocks are counted after the archive system ends, below.
            if (std::string(folder) == "loose") {
                EXPECT_EQ(VuDav::GetAllocationCount(), blocksBefore);
            }
            const std::string log = Log();
            EXPECT_EQ(FilesIn(tempFolder), filesBefore + 1);  // the log only
            ExpectRefusalLines(log, path);
        }
    }
    VuDav::TerminateArchiveSystem();
    EXPECT_EQ(VuDav::GetAllocationCount(), blocksAtStart);
    VuDav::SetArchiveExtension("");
    VuDav::SetCharCharcode(savedCode);
    // The framework was never present, so it was never started.
    EXPECT_EQ(VuDav::GetMediaFoundationStartedFlag(), 0);
}

TEST_F(PlatformOpen, AForeignMemoryImageLogsTheMemoryLineOnly) {
    images_.push_back(ForeignMovieBytes("isom"));
    const int blocksBefore = VuDav::GetAllocationCount();
    EXPECT_EQ(VuDav::CreateGraphFromMemoryImage(images_.back().data(), images_.back().size(), nullptr, 0, 1, 0), -1);
    EXPECT_EQ(VuDav::GetAllocationCount(), blocksBefore);
    const std::string log = Log();
    EXPECT_NE(log.find("ムービーファイルオープン処理時に失敗しました"), std::string::npos) << log;
    EXPECT_EQ(log.find("CoCreateInstance Error"), std::string::npos);
}

// The archive member's temporary copy: the whole file in 1 MB chunks under
// the movie's path, deleted again; a second copy while one is held refuses.
TEST_F(PlatformOpen, TemporaryCopyHoldsTheWholeFileAndIsDeleted) {
    std::vector<std::uint8_t> bytes(VuDav::kMovieCopyChunk * 2 + 12345);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 13));
    const std::u16string source = Put("big.avi", bytes);
    auto* movie = static_cast<VuDav::MOVIE_HANDLE_DATA*>(std::calloc(1, sizeof(VuDav::MOVIE_HANDLE_DATA)));
    ASSERT_NE(movie, nullptr);
    const VuDav::STREAM_HANDLE stream = VuDav::OpenStreamFile(source.c_str(), 0, 1, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(VuDav::CopyStreamToTemporaryFile(movie, stream, u"avi"), 0);
    EXPECT_EQ(movie->TemporaryFile, 1);
    std::string copy = host::Utf16ToUtf8(movie->Path);
    for (char& c : copy)
        if (c == '\\') c = '/';
    ASSERT_TRUE(std::filesystem::exists(copy)) << copy;
    EXPECT_EQ(std::filesystem::file_size(copy), bytes.size());
    EXPECT_EQ(copy.substr(copy.size() - 4), ".avi");
    // The name the unique number reserved does not stay behind.
    EXPECT_FALSE(std::filesystem::exists(copy.substr(0, copy.size() - 4)));
    // While the flag is set a second copy refuses (and still closes the stream).
    const VuDav::STREAM_HANDLE again = VuDav::OpenStreamFile(source.c_str(), 0, 1, 0);
    EXPECT_EQ(VuDav::CopyStreamToTemporaryFile(movie, again, nullptr), -1);
    EXPECT_EQ(VuDav::DeleteMovieTemporaryFile(movie), 0);
    EXPECT_EQ(movie->TemporaryFile, 0);
    EXPECT_FALSE(std::filesystem::exists(copy));
    std::free(movie);
}

// Release: the sound streaming from the temporary copy goes before the copy.
TEST_F(PlatformOpen, ReleaseDeletesTheSoundBeforeItsTemporaryCopy) {
    std::vector<std::uint8_t> pcm(48000 * 4);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 5);
    const std::u16string source = Put("track.wav", writers::WritePcmWave(2, 48000, 16, pcm));
    auto* movie = static_cast<VuDav::MOVIE_HANDLE_DATA*>(std::calloc(1, sizeof(VuDav::MOVIE_HANDLE_DATA)));
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(VuDav::CopyStreamToTemporaryFile(movie, VuDav::OpenStreamFile(source.c_str(), 0, 1, 0), nullptr), 0);
    VuDav::SOUND_LOAD_SETTINGS s{};
    VuDav::FillSoundLoadSettings(&s);
    s.CreateMode = 3;  // streamed from the file
    int sound = VuDav::LoadSoundFromFile(&s, movie->Path, 1, -1, 0, 0);
    if (!soundUp_) GTEST_SKIP() << "no sound system";
    ASSERT_GT(sound, 0);
    std::string copy = host::Utf16ToUtf8(movie->Path);
    for (char& c : copy)
        if (c == '\\') c = '/';
    ASSERT_TRUE(std::filesystem::exists(copy));
    const int held = sound;
    EXPECT_EQ(VuDav::ReleasePlatformMovieFiles(movie, &sound), 0);
    EXPECT_EQ(sound, -1);
    EXPECT_EQ(VuDav::GetSoundTotalTime(held), -1);  // the handle is gone
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(movie->TemporaryFile, 0);
    std::free(movie);
}

// The graph player's branch of the movie operations over interfaces the
// test gives: the volume is clamped before the graph sees it; a missing
// interface answers -1.
class RecordingAudio final : public VuDav::IBasicAudio {
public:
    host::HRESULT QueryInterface(const host::IID&, void** object) override {
        *object = nullptr;
        return host::E_NOINTERFACE;
    }
    host::ULONG AddRef() override { return 1; }
    host::ULONG Release() override {
        ++released;
        return 1;
    }
    host::HRESULT GetTypeInfoCount(host::UINT*) override { return host::E_FAIL; }
    host::HRESULT GetTypeInfo(host::UINT, host::DWORD, void**) override { return host::E_FAIL; }
    host::HRESULT GetIDsOfNames(const VuDav::MEDIA_GUID*, void*, host::UINT, host::DWORD, long*) override {
        return host::E_FAIL;
    }
    host::HRESULT Invoke(long, const VuDav::MEDIA_GUID*, host::DWORD, std::uint16_t, void*, void*, void*,
                         host::UINT*) override {
        return host::E_FAIL;
    }
    host::HRESULT put_Volume(long v) override {
        volumes.push_back(v);
        return host::S_OK;
    }
    host::HRESULT get_Volume(long*) override { return host::E_FAIL; }
    host::HRESULT put_Balance(long) override { return host::S_OK; }
    host::HRESULT get_Balance(long*) override { return host::E_FAIL; }
    std::vector<long> volumes;
    int released = 0;
};

TEST(PlatformGraphOperations, VolumeClampsAndMissingInterfacesAnswerAsTheyShould) {
    RecordingAudio audio;
    VuDav::DSHOW_MOVIE_PART part{};
    part.BasicAudio = &audio;
    for (const int v : {12000, 10000, 5000, 0, -300}) EXPECT_EQ(VuDav::SetDirectShowMovieVolume(&part, v), 0);
    EXPECT_EQ(audio.volumes, (std::vector<long>{0, 0, -5000, -10000, -10000}));
    VuDav::DSHOW_MOVIE_PART bare{};
    EXPECT_EQ(VuDav::SetDirectShowMovieVolume(&bare, 100), -1);
    EXPECT_EQ(VuDav::PauseDirectShowMovie(&bare), -1);
    EXPECT_EQ(VuDav::SeekDirectShowMovie(&bare, 100), -1);
    EXPECT_EQ(VuDav::SetDirectShowMovieRate(&bare, 2.0), -1);
    EXPECT_EQ(VuDav::TellDirectShowMovieTime(&bare), -1);
    EXPECT_EQ(VuDav::PlayDirectShowMovie(&bare), 0);
    part.Renderer = VuDav::NewMovieRender(0);
    ASSERT_NE(part.Renderer, nullptr);
    VuDav::ReleaseDirectShowMovie(&part);
    EXPECT_EQ(audio.released, 1);
    EXPECT_EQ(part.Renderer, nullptr);
}

TEST(PlatformGraphOperations, FrameTimeRule) {
    struct Case {
        std::int64_t stop, count, duration, want;
    };
    const Case cases[] = {
        {100'000'000, 300, 100'000'000, 333'333},
        {100'000'000, 300, 0, 166'666},           // no duration: a 60th of a second
        {100'000'000, 0, 100'000'000, 166'666},   // no frames: the same, not a division by zero
        {100'000'000, 0x100000000LL + 300, 1, 333'333},  // the count's low 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VuDav::DirectShowFrameTime(c.stop, c.count, c.duration), c.want);
        VuDav::DSHOW_MOVIE_PART part{};
        part.FrameTime = VuDav::DirectShowFrameTime(c.stop, c.count, c.duration);
        EXPECT_EQ(VuDav::GetDirectShowMovieFrameTime(&part), c.want / 10);
    }
}

}  // namespace
}  // namespace movie_test
