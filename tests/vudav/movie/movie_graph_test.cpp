// Movies shown through graphs: the graph loader opens them, a draw steps the
// movie and copies its frame in, and the graph's movie calls forward to the
// movie handle.
#include <algorithm>
#include <chrono>
#include <thread>

#include "../graphics/graphics_fixture.h"
#include "movie_fixture.h"
#include "vudav/filter/apply_graph_filter.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_movie.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/image/base_image_util.h"
#include "vudav/movie/platform_movie.h"

namespace movie_test {
namespace {

// The draw path steps a movie through this hook, which forwards to UpdateMovieHandle.
int StepMovieForGraph(int movie) { return VuDav::UpdateMovieHandle(movie); }

// Stands in for the load-settings hook: clears every setting, then asks for the right half as
// alpha; 0 reports success.
int FillRightHalfAlpha(VuDav::MOVIE_LOAD_SETTINGS* s) {
    *s = {};
    s->RightHalfAlpha = 1;
    return 0;
}

class MovieGraph : public MovieFixture {
protected:
    void SetUp() override {
        // The movie fixture comes up first (log, sound, clock, movie system); the graphics state
        // is then cleared and the hooks installed, so draws can step movies and the graph loader
        // can open them.
        MovieFixture::SetUp();
        VuDav::SetLogOutput(1);
        VuDav::InitializeBaseFunctions();
        Clean();
        VuDav::GRAPHICS_NEIGHBOUR_HOOKS hooks{};
        hooks.IsLibraryStarted = &graphics_test::LibraryStarted;
        hooks.UpdateMovie = &StepMovieForGraph;
        VuDav::SetGraphicsNeighbourHooks(&hooks);
        VuDav::InstallMovieGraphHooks();
    }
    void TearDown() override {
        // Reverse order: graphics cleared and hooks removed before the movie system stops.
        Clean();
        VuDav::SetGraphMovieHooks(nullptr);
        VuDav::SetGraphicsNeighbourHooks(nullptr);
        MovieFixture::TearDown();
    }
    // Resets all global graphics state to a software screen with no device backends and zeroed
    // state structs; tests that loop call it between cases so each case starts from nothing.
    static void Clean() {
        graphics_test::g_libraryStarted = 0;
        VuDav::TerminateGraphics();
        VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D11, nullptr);
        VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D9, nullptr);
        VuDav::SetGraphicsBackend(nullptr);
        VuDav::GRAPHICS_API_TYPE = VuDav::GRAPHICS_API_TYPE_SOFTWARE;
        std::memset(&VuDav::GraphicsSystemState, 0, sizeof VuDav::GraphicsSystemState);
        std::memset(&VuDav::ScreenSettings, 0, sizeof VuDav::ScreenSettings);
        VuDav::NullGraphicsBackend_Reset();
    }
    // Starts graphics on a 640 by 480 screen of the given depth; the tests assert that 0 comes
    // back.
    static int StartSoftware(int depth) {
        VuDav::SetGraphicsApiChoice(0);
        VuDav::SetGraphicsStartScreen(640, 480, depth);
        return VuDav::InitializeGraphics();
    }
    // The bytes stay in images_, as OpenMemory keeps them, so the memory the graph's movie is made
    // from stays alive with the fixture.
    int GraphOf(const std::vector<std::uint8_t>& bytes) {
        images_.push_back(bytes);
        return VuDav::CreateGraphFromMemoryImage(images_.back().data(), images_.back().size(), nullptr, 0, 1, 0);
    }
};

// A 64 by 48 movie of 12 frames with a key frame every 4, shared by the graph tests.
std::vector<std::uint8_t> GraphMovieBytes(int w = 64, int h = 48) {
    writers::OggTheoraOptions o;
    o.PictureWidth = w;
    o.PictureHeight = h;
    o.Frames = 12;
    o.KeyFrameInterval = 4;
    return writers::WriteOggTheora(o);
}

// Channels within `tolerance` (a 16-bit screen keeps 5 or 6 bits).
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    // Compares the three low bytes of each ARGB value, the colours, and ignores alpha. A 16-bit
    // screen keeping 5 bits of red can lose up to 7, hence the tolerance of 8 there.
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xff), cb = static_cast<int>((b >> shift) & 0xff);
        if (ca - cb > tolerance || cb - ca > tolerance) return false;
    }
    return true;
}

TEST_F(MovieGraph, ADrawnMovieGraphHoldsTheFrameOnSoftwareScreensOfBothDepths) {
    // The same checks run on a 32-bit and a 16-bit software screen, each from a cleaned state.
    for (const int depth : {32, 16}) {
        SCOPED_TRACE(depth);
        Clean();
        ASSERT_EQ(StartSoftware(depth), 0);
        graphics_test::g_libraryStarted = 1;
        const int graph = GraphOf(GraphMovieBytes());
        ASSERT_GE(graph, 0) << Log();
        int w = 0, h = 0;
        VuDav::QueryGraphSize(graph, &w, &h);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
        EXPECT_EQ(VuDav::PlayGraphMovie(graph, 1, 0), 0);
        EXPECT_EQ(VuDav::GetGraphMovieState(graph), 1);
        for (int step = 0; step < 5; ++step) {
            // The clock moves 40, 80, 120, 160 and 200 ms, 600 ms in all, so draws land on later
            // frames.
            AdvanceMs(40 * (step + 1));
            // The draw steps the movie and copies its frame into the graph; every pixel is then
            // compared with the movie's frame image, exactly at 32 bits, within 8 at 16.
            VuDav::DrawGraphAt(0, 0, graph, 0);
            VuDav::GRAPH_ENTRY* e = VuDav::GetGraphEntry(graph);
            ASSERT_NE(e, nullptr);
            VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(e->Image->Movie);
            ASSERT_NE(m, nullptr);
            const VuDav::BASEIMAGE* frame = m->FrameImage;
            const auto pixels = graphics_test::ReadGraphPixels(graph);
            ASSERT_EQ(pixels.size(), 64u * 48u);
            int off = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    if (!Near(pixels[static_cast<std::size_t>(y * 64 + x)],
                              VuDav::GetBaseImagePixelARGB(frame, x, y), depth == 32 ? 0 : 8))
                        ++off;
            EXPECT_EQ(off, 0) << "step " << step;
        }
        // After playing, the forwarders report a positive time, 12 frames and a frame time of
        // 40000, and pause, seek, volume and rate each answer 0.
        EXPECT_GT(VuDav::TellGraphMovieTime(graph), 0);
        EXPECT_EQ(VuDav::GetGraphMovieTotalFrames(graph), 12);
        EXPECT_EQ(VuDav::GetGraphMovieFrameTime(graph), 40000);
        EXPECT_EQ(VuDav::PauseGraphMovie(graph, 0), 0);
        EXPECT_EQ(VuDav::GetGraphMovieState(graph), 0);
        EXPECT_EQ(VuDav::SeekGraphMovie(graph, 80), 0);
        EXPECT_EQ(VuDav::SetGraphMovieVolume(5000, graph), 0);
        EXPECT_EQ(VuDav::SetGraphMovieRate(graph, 1.5), 0);
        EXPECT_EQ(VuDav::DeleteGraphHandle(graph), 0);
    }
}

TEST_F(MovieGraph, ForwardersAnswerZeroWithoutAMovieAndMinusOneForABadHandle) {
    ASSERT_EQ(StartSoftware(32), 0);
    graphics_test::g_libraryStarted = 1;
    VuDav::BASEIMAGE picture{};
    ASSERT_EQ(VuDav::CreateXRGB8BaseImage(8, 8, &picture), 0);
    const int plain = VuDav::CreateGraphFromBaseImageSimple(&picture);
    VuDav::ReleaseBaseImage(&picture);
    ASSERT_GE(plain, 0);
    // A graph with no movie answers 0 from every forwarder; -1 and an out-of-range handle answer
    // -1.
    for (const int graph : {plain, -1, 0x7fffffff}) {
        SCOPED_TRACE(graph);
        const int want = graph == plain ? 0 : -1;
        EXPECT_EQ(VuDav::PlayGraphMovie(graph, 1, 0), want);
        EXPECT_EQ(VuDav::PauseGraphMovie(graph, 0), want);
        EXPECT_EQ(VuDav::SeekGraphMovie(graph, 0), want);
        EXPECT_EQ(VuDav::TellGraphMovieTime(graph), want);
        EXPECT_EQ(VuDav::SetGraphMovieVolume(100, graph), want);
        EXPECT_EQ(VuDav::SetGraphMovieRate(graph, 1.0), want);
        EXPECT_EQ(VuDav::GetGraphMovieState(graph), want);
        EXPECT_EQ(VuDav::GetGraphMovieTotalFrames(graph), want);
        EXPECT_EQ(VuDav::GetGraphMovieFrameTime(graph), want);
    }
    // Neither a picture nor a movie.
    const std::vector<std::uint8_t> junk(100, 0x42);
    // A hundred bytes of 0x42 are neither picture nor movie; the loader refuses them and logs its
    // load error line.
    EXPECT_EQ(GraphOf(junk), -1);
    EXPECT_NE(Log().find("Image File Load Error"), std::string::npos);
}

TEST_F(MovieGraph, RightHalfAlphaGivesAHalfWidthGraphWithAlpha) {
    ASSERT_EQ(StartSoftware(32), 0);
    graphics_test::g_libraryStarted = 1;
    // The graph's movie is opened through OpenMovieHandleForGraph with settings from
    // FillRightHalfAlpha, so it asks for the right half as alpha.
    VuDav::GRAPH_MOVIE_HOOKS hooks{};
    hooks.OpenMovieHandle = &VuDav::OpenMovieHandleForGraph;
    hooks.FillMovieLoadSettings = &FillRightHalfAlpha;
    VuDav::SetGraphMovieHooks(&hooks);
    writers::OggTheoraOptions o;
    o.PictureWidth = 640;
    o.PictureHeight = 240;
    o.Frames = 10;
    o.Quality = 20;
    const auto bytes = writers::WriteOggTheora(o);
    const int graph = GraphOf(bytes);
    ASSERT_GE(graph, 0) << Log();
    int w = 0, h = 0;
    VuDav::QueryGraphSize(graph, &w, &h);
    // The 640-wide movie gives a 320-wide graph: its right half becomes the alpha of the left.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    VuDav::GRAPH_ENTRY* e = VuDav::GetGraphEntry(graph);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Image->Format.AlphaChannel, 1);
    // Frame 8 sets code bit 3 only: in the right half the cell of bit 3 is
    // bright and that of bit 4 dark, both grey, so they are the alpha of
    // the left half's pixels at the same places.
    EXPECT_EQ(VuDav::SeekGraphMovie(graph, 8 * 40), 0);
    VuDav::DrawGraphAt(0, 0, graph, 1);
    const auto pixels = graphics_test::ReadGraphPixels(graph);
    ASSERT_EQ(pixels.size(), 320u * 240u);
    // Row 15 at columns 53 and 159, the places of the two cells; the alpha is the top byte of each
    // pixel.
    const int bright = static_cast<int>(pixels[15 * 320 + 53] >> 24);
    const int dark = static_cast<int>(pixels[15 * 320 + 159] >> 24);
    EXPECT_GE(bright, 250);
    EXPECT_LE(dark, 5);
}

TEST_F(MovieGraph, OnDirect3D9TheMovieGraphIsADrawTarget) {
    // Direct3D 9 on the null backend, so the device type is set without a real device.
    VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D9, VuDav::GetNullGraphicsBackend());
    VuDav::SetGraphicsStartScreen(640, 480, 32);
    ASSERT_EQ(VuDav::InitializeGraphics(), 0);
    graphics_test::g_libraryStarted = 1;
    ASSERT_EQ(VuDav::GRAPHICS_API_TYPE, VuDav::GRAPHICS_API_TYPE_D3D9);
    const int graph = GraphOf(GraphMovieBytes());
    ASSERT_GE(graph, 0) << Log();
    // On Direct3D 9 the movie graph is made a draw target, and a draw after play still succeeds.
    EXPECT_EQ(VuDav::IsGraphRenderTarget(graph), 1);
    EXPECT_EQ(VuDav::PlayGraphMovie(graph, 1, 0), 0);
    AdvanceMs(100);
    EXPECT_EQ(VuDav::DrawGraphAt(0, 0, graph, 0), 0);
}

// What the device's YUV conversion was asked, call by call.
struct PlaneFilterCall {
    int Type, Source, Dest, UVGraph;
    int SrcX1, SrcY1, SrcX2, SrcY2;
};
// Global because RecordPlaneFilter is a plain function pointer with no context to carry a list.
std::vector<PlaneFilterCall> g_planeFilterCalls;
// The backend handed to SetGraphicsDeviceBackendForTesting is this global, so it outlives each
// case; it starts as a copy of the null backend.
VuDav::GRAPHICS_BACKEND g_shaderDevice;

// Records the call and reports success, so the conversion itself never runs.
int RecordPlaneFilter(VuDav::GRAPHFILTER_INFO* info, int uvGraph) {
    g_planeFilterCalls.push_back(
        {info->Type, info->SrcHandle, info->DestHandle, uvGraph, info->SrcX1, info->SrcY1, info->SrcX2, info->SrcY2});
    return 0;
}

// The start-up's registration: the filters' calls into a destination.
int PlaneFilterAsStartUpRegisters(int yGraph, int uvGraph, int dest, const host::RECT* rect, int type) {
    // With a rectangle its bounds go to the rectangle form of the filter; without one the whole
    // source is filtered.
    return rect ? VuDav::ApplyGraphFilterRectToDest(yGraph, dest, rect->left, rect->top, rect->right, rect->bottom, 0,
                                                    0, type, uvGraph)
                : VuDav::ApplyGraphFilterToDest(yGraph, dest, type, uvGraph);
}

TEST_F(MovieGraph, OnDevicesWithShadersThePlaneGraphsAreConvertedOncePerNewFrame) {
    struct Case {
        int ApiType;
        int RightHalf;
    };
    // Both shader devices, each with and without right-half alpha.
    for (const Case c : {Case{VuDav::GRAPHICS_API_TYPE_D3D11, 0}, Case{VuDav::GRAPHICS_API_TYPE_D3D11, 1},
                         Case{VuDav::GRAPHICS_API_TYPE_D3D9, 0}, Case{VuDav::GRAPHICS_API_TYPE_D3D9, 1}}) {
        SCOPED_TRACE(::testing::Message() << "device " << c.ApiType << ", right-half alpha " << c.RightHalf);
        Clean();
        // A fresh copy each case, so only the YUV to RGB entry differs from the null backend.
        g_shaderDevice = *VuDav::GetNullGraphicsBackend();
        g_shaderDevice.GraphFilterDevice_YUVToRGB = &RecordPlaneFilter;
        // Shaders reported available at model 200, the lowest model the next test says gets the
        // plane conversion.
        VuDav::NullGraphicsBackend_SetResult("Graphics_Platform_ShadersAvailable", 1);
        VuDav::NullGraphicsBackend_SetResult("Graphics_Platform_GetShaderModelVersion", 200);
        VuDav::SetGraphicsDeviceBackendForTesting(c.ApiType, &g_shaderDevice);
        VuDav::SetGraphicsStartScreen(640, 480, 32);
        ASSERT_EQ(VuDav::InitializeGraphics(), 0);
        ASSERT_EQ(VuDav::GRAPHICS_API_TYPE, c.ApiType);
        ASSERT_EQ(VuDav::GraphicsSystemState.GraphicsShadersAvailable, 1);
        graphics_test::g_libraryStarted = 1;
        // The movie's plane conversion goes through PlaneFilterAsStartUpRegisters, which reaches
        // RecordPlaneFilter through the device's YUV entry.
        VuDav::SetMoviePlaneFilter(&PlaneFilterAsStartUpRegisters);
        VuDav::GRAPH_MOVIE_HOOKS hooks{};
        hooks.OpenMovieHandle = &VuDav::OpenMovieHandleForGraph;
        hooks.FillMovieLoadSettings = c.RightHalf ? &FillRightHalfAlpha : &VuDav::FillMovieLoadSettings;
        VuDav::SetGraphMovieHooks(&hooks);
        g_planeFilterCalls.clear();

        const int graph = GraphOf(GraphMovieBytes());
        ASSERT_GE(graph, 0) << Log();
        // Direct3D 9 draws every movie into a draw target; the other device
        // only the movies it converts whole.
        EXPECT_EQ(VuDav::IsGraphRenderTarget(graph), c.ApiType == VuDav::GRAPHICS_API_TYPE_D3D9 || !c.RightHalf);
        VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(VuDav::GetGraphMovieHandle(graph));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(VuDav::PlayGraphMovie(graph, 1, 0), 0);
        for (int step = 0; step < 4; ++step) {
            // Step 0 draws the first frame without moving the clock; each later step moves 40 ms
            // to a new frame.
            if (step > 0) AdvanceMs(40);
            // Backend calls are cleared here so the transfer count below covers only this step's
            // two draws.
            VuDav::NullGraphicsBackend_ClearCalls();
            const std::size_t before = g_planeFilterCalls.size();
            ASSERT_EQ(VuDav::DrawGraphAt(0, 0, graph, 0), 0);
            VuDav::DrawGraphAt(0, 0, graph, 0);  // the same frame: nothing more asked
            // Two draws, one new frame: exactly one conversion call is recorded.
            ASSERT_EQ(g_planeFilterCalls.size(), before + 1) << "step " << step;
            const int yGraph = VuDav::GetTheoraYPlaneGraph(m->Decoder);
            const int uvGraph = VuDav::GetTheoraUVPlaneGraph(m->Decoder);
            int yw = 0, yh = 0, uvw = 0, uvh = 0;
            ASSERT_EQ(VuDav::QueryGraphSize(yGraph, &yw, &yh), 0);
            ASSERT_EQ(VuDav::QueryGraphSize(uvGraph, &uvw, &uvh), 0);
            EXPECT_EQ(yw, 64);
            EXPECT_EQ(yh, 48);
            // The UV plane is half the Y plane on each axis: 32 by 24 from 64 by 48.
            EXPECT_EQ(uvw, 32);
            EXPECT_EQ(uvh, 24);
            const PlaneFilterCall& call = g_planeFilterCalls.back();
            EXPECT_EQ(call.Type, c.RightHalf ? 16 : 14);
            EXPECT_EQ(call.Source, yGraph);
            EXPECT_EQ(call.UVGraph, uvGraph);
            EXPECT_EQ(call.Dest, graph);
            // With right-half alpha the source rectangle ends at 32, the left half of the 64-wide
            // frame.
            EXPECT_EQ(call.SrcX2, c.RightHalf ? 32 : 64);
            EXPECT_EQ(call.SrcY2, 48);
            // Both planes went to their graphs; the RGB image did not go to
            // the movie's graph.
            EXPECT_EQ(VuDav::NullGraphicsBackend_CountOf("Graphics_Platform_TransferImageToGraph"), 2u);
        }
        // Graphs deleted under the movie (a screen change) are made again.
        VuDav::DeleteGraphHandle(VuDav::GetTheoraYPlaneGraph(m->Decoder));
        // The decoder reports -1 once its Y plane graph is gone.
        EXPECT_EQ(VuDav::GetTheoraYPlaneGraph(m->Decoder), -1);
        AdvanceMs(40);
        VuDav::DrawGraphAt(0, 0, graph, 0);
        // The next draw of a new frame makes the plane graph again, and the conversion reads from
        // the new handle.
        EXPECT_GE(VuDav::GetTheoraYPlaneGraph(m->Decoder), 0);
        EXPECT_EQ(g_planeFilterCalls.back().Source, VuDav::GetTheoraYPlaneGraph(m->Decoder));
        EXPECT_EQ(VuDav::DeleteGraphHandle(graph), 0);
        // The plane filter is removed so later tests do not reach the recorder.
        VuDav::SetMoviePlaneFilter(nullptr);
    }
}

// A shader device whose model is below 2.0, or a movie that asks for the
// processor's conversion, gets the RGB image as before.
TEST_F(MovieGraph, BelowShaderModelTwoOrOnRequestTheFrameIsTheRgbImage) {
    // Model 0 is below 2.0; model 300 is above it but the movie is asked for the processor
    // conversion instead.
    for (const int model : {0, 300}) {
        SCOPED_TRACE(model);
        Clean();
        g_shaderDevice = *VuDav::GetNullGraphicsBackend();
        g_shaderDevice.GraphFilterDevice_YUVToRGB = &RecordPlaneFilter;
        VuDav::NullGraphicsBackend_SetResult("Graphics_Platform_ShadersAvailable", 1);
        VuDav::NullGraphicsBackend_SetResult("Graphics_Platform_GetShaderModelVersion", model);
        VuDav::SetGraphicsDeviceBackendForTesting(VuDav::GRAPHICS_API_TYPE_D3D11, &g_shaderDevice);
        VuDav::SetGraphicsStartScreen(640, 480, 32);
        ASSERT_EQ(VuDav::InitializeGraphics(), 0);
        graphics_test::g_libraryStarted = 1;
        VuDav::SetMoviePlaneFilter(&PlaneFilterAsStartUpRegisters);
        g_planeFilterCalls.clear();
        const int graph = GraphOf(GraphMovieBytes());
        ASSERT_GE(graph, 0) << Log();
        VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(VuDav::GetGraphMovieHandle(graph));
        ASSERT_NE(m, nullptr);
        // RgbConversion is set after the open and before play, and the next draw already honours
        // it.
        if (model >= 200) m->LoadSettings.RgbConversion = 1;
        EXPECT_EQ(VuDav::PlayGraphMovie(graph, 1, 0), 0);
        AdvanceMs(41);
        VuDav::NullGraphicsBackend_ClearCalls();
        VuDav::DrawGraphAt(0, 0, graph, 0);
        // No conversion call, no Y plane graph, and a single transfer: the RGB image into the
        // movie's graph.
        EXPECT_TRUE(g_planeFilterCalls.empty());
        EXPECT_EQ(VuDav::GetTheoraYPlaneGraph(m->Decoder), -1);
        EXPECT_EQ(VuDav::NullGraphicsBackend_CountOf("Graphics_Platform_TransferImageToGraph"), 1u);
        VuDav::SetMoviePlaneFilter(nullptr);
    }
}

// With the media framework's road off an MP4 graph movie plays through the
// decoding graph: each frame the graph delivers reaches the graph image at
// the next draw, whole.
TEST_F(MovieGraph, AGraphMovieThroughTheDecodingGraphTakesEachFrameItShows) {
    ASSERT_EQ(StartSoftware(32), 0);
    graphics_test::g_libraryStarted = 1;
    // The media framework road is off only while the graph loads, so the movie opens through the
    // decoding graph; the flag is restored at once.
    VuDav::SetMediaFoundationMoviesOff(1);
    const std::u16string path = Put("clip.mp4", Clip(30));
    const int graph = VuDav::LoadGraphFromFileW(path.c_str(), 0, 0, 0);
    VuDav::SetMediaFoundationMoviesOff(0);
    ASSERT_GE(graph, 0) << Log();
    VuDav::GRAPH_ENTRY* e = VuDav::GetGraphEntry(graph);
    ASSERT_NE(e, nullptr);
    VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(e->Image->Movie);
    ASSERT_NE(m, nullptr);
    // A non-null decoding graph shows which road the movie took.
    ASSERT_NE(m->DS.Graph, nullptr);
    EXPECT_EQ(VuDav::PlayGraphMovie(graph, 1, 0), 0);
    std::vector<int> codes;
    // Up to 600 steps of 20 virtual ms, stopping at four distinct codes; the 2 ms real sleep gives
    // the decoding graph real time to deliver, which the virtual clock alone does not.
    for (int step = 0; step < 600 && codes.size() < 4; ++step) {
        AdvanceMs(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        VuDav::DrawGraphAt(0, 0, graph, 0);
        // Draws before any frame has been shown have nothing to compare.
        if (!m->FrameShown) continue;
        const VuDav::BASEIMAGE* frame = m->FrameImage;
        const auto pixels = graphics_test::ReadGraphPixels(graph);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(frame->Width) * frame->Height);
        int off = 0;
        for (int y = 0; y < frame->Height; ++y)
            for (int x = 0; x < frame->Width; ++x)
                if ((pixels[static_cast<std::size_t>(y * frame->Width + x)] & 0xFFFFFF) !=
                    (VuDav::GetBaseImagePixelARGB(frame, x, y) & 0xFFFFFF))
                    ++off;
        ASSERT_EQ(off, 0) << "step " << step;
        const int code = CodeOfImage(frame);
        // A code is recorded only when it changes, so a sorted list means the shown frames only
        // went forward.
        if (codes.empty() || codes.back() != code) codes.push_back(code);
    }
    EXPECT_GE(codes.size(), 4u);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(VuDav::DeleteGraphHandle(graph), 0);
}

}  // namespace
}  // namespace movie_test
