#include "vudav/graphics/graph_movie.h"

#include "vudav/graphics/backend_types.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/movie/movie.h"
#include "vudav/movie/theora_decoder.h"

namespace VuDav {

namespace {

// The graph filter types of the device conversion: the Y graph with the UV
// graph, and the same with the alpha picture in the right half.
constexpr int kYuvToRgb = 14;
constexpr int kYuvToRgbWithRightHalfAlpha = 16;

MOVIE_PLANE_FILTER g_planeFilter = nullptr;

// The graph's movie handle: -1 for a graph that is not valid, 0 for one
// without a movie.
int GraphMovie(int graph, int* movie) {
    GRAPH_ENTRY* e = GetGraphEntry(graph);
    if (!e || !e->Image) return -1;
    *movie = e->Image->Movie;
    return *movie > 0 ? 1 : 0;
}

}  // namespace

int OpenMovieHandleForGraph(int graph, const MOVIE_LOAD_SETTINGS* settings, const char16_t* path, const void* memImage,
                      std::size_t memSize, int* width, int* height, int movieOption, int, int) {
    const int movie = OpenMovieHandle(graph, settings, path, memImage, memSize, width, height, movieOption, 0, nullptr);
    // Frames reach the graph through its update callback; it runs only from
    // the movie step of a draw, after the graph has its image.
    if (movie >= 0) SetMovieUpdateCallback(movie, &UpdateGraphMovieFrame, graph);
    return movie;
}

void SetMoviePlaneFilter(MOVIE_PLANE_FILTER filter) { g_planeFilter = filter; }

void UpdateGraphMovieFrame(MOVIE_HANDLE_DATA* m, int graph) {
    GRAPH_ENTRY* e = GetGraphEntry(graph);
    if (!e) return;
    if (!m->TheoraFlag && m->DS.Graph) {
        // The decoding graph's frame, just copied on this thread by the
        // movie's update, which calls here only when a new one came.
        const BASEIMAGE* frame = m->FrameImage;
        if (!frame || !frame->Pixels) return;
        host::RECT rect{0, 0, e->Width, e->Height};
        TransferBaseImageToGraph(&rect, 0, 0, graph, frame, nullptr, 0, 0, 0);
        m->FrameShown = 1;
        return;
    }
    if (!m->TheoraFlag && m->MF.Reader) {
        // A platform movie's frame: its RGB image, when it changed since the
        // graph last took it.
        ReadMFMovieFrame(m, 1, 0, nullptr);
        if (m->MF.ShownSerial == m->MF.RgbSerial && m->FrameShown) return;
        const BASEIMAGE* frame = m->FrameImage;
        if (!frame || !frame->Pixels) return;
        host::RECT rect{0, 0, e->Width, e->Height};
        TransferBaseImageToGraph(&rect, 0, 0, graph, frame, nullptr, 0, 0, 0);
        m->MF.ShownSerial = m->MF.RgbSerial;
        m->FrameShown = 1;
        return;
    }
    if (!m->TheoraFlag || !m->Decoder) return;
    const int rightHalf = m->LoadSettings.RightHalfAlpha;
    // A device that runs shaders converts the frame itself, from the Y and
    // UV plane graphs, unless the movie asks for the processor's RGB image.
    const bool planes = g_planeFilter && GraphicsSystemState.GraphicsShadersAvailable == 1 &&
                        !m->LoadSettings.RgbConversion && Graphics_Platform_GetShaderModelVersion() >= 200;
    if (planes) {
        const int refreshed = UpdateTheoraFrameImages(m->Decoder, 0, 1, 0, nullptr);
        if (!refreshed && m->FrameShown) return;
        const int yGraph = GetTheoraYPlaneGraph(m->Decoder), uvGraph = GetTheoraUVPlaneGraph(m->Decoder);
        if (yGraph >= 0 && uvGraph >= 0) {
            int yWidth = 0, yHeight = 0;
            QueryGraphSize(yGraph, &yWidth, &yHeight);
            // With right-half alpha the left half is the picture and the
            // right half its alpha's luma.
            const host::RECT left{0, 0, yWidth / 2, yHeight};
            g_planeFilter(yGraph, uvGraph, graph, rightHalf ? &left : nullptr,
                          rightHalf ? kYuvToRgbWithRightHalfAlpha : kYuvToRgb);
            m->FrameShown = 1;
            return;
        }
        // The plane graphs could not be made: the RGB image instead.
    }
    const int refreshed = UpdateTheoraFrameImages(m->Decoder, 1, 0, 0, nullptr);
    if (!refreshed && m->FrameShown) return;
    const BASEIMAGE* frame = m->FrameImage;
    if (!frame || !frame->Pixels) return;
    host::RECT rect{0, 0, e->Width, e->Height};
    if (rightHalf) {
        // The left half is the colour, the right half its alpha.
        const int half = frame->Width / 2;
        BASEIMAGE colour{}, alpha{};
        if (CreateDerivedBaseImage(frame, 0, 0, half, frame->Height, &colour) != 0 ||
            CreateDerivedBaseImage(frame, half, 0, half * 2, frame->Height, &alpha) != 0)
            return;
        TransferBaseImageToGraph(&rect, 0, 0, graph, &colour, &alpha, 0, 0, 0);
    } else {
        TransferBaseImageToGraph(&rect, 0, 0, graph, frame, nullptr, 0, 0, 0);
    }
    m->FrameShown = 1;
}

void InstallMovieGraphHooks() {
    GRAPH_MOVIE_HOOKS hooks{};
    hooks.OpenMovieHandle = &OpenMovieHandleForGraph;
    hooks.FillMovieLoadSettings = &FillMovieLoadSettings;
    SetGraphMovieHooks(&hooks);
}

int GetGraphMovieHandle(int graph) {
    int movie = -1;
    return GraphMovie(graph, &movie) == 1 ? movie : -1;
}

int PlayGraphMovie(int graph, int playType, int addPlay) {
    int movie = -1;
    const int has = GraphMovie(graph, &movie);
    return has <= 0 ? has : PlayMovieHandle(movie, playType, addPlay);
}

int PauseGraphMovie(int graph, int flag) {
    int movie = -1;
    const int has = GraphMovie(graph, &movie);
    return has <= 0 ? has : PauseMovieHandle(movie, flag);
}

int SeekGraphMovie(int graph, int milliseconds) {
    int movie = -1;
    const int has = GraphMovie(graph, &movie);
    return has <= 0 ? has : SeekMovieHandle(movie, milliseconds);
}

int TellGraphMovieTime(int graph) {
    int movie = -1;
    const int has = GraphMovie(graph, &movie);
    return has <= 0 ? has : TellMovieTime(movie);
}

int GetGraphMovieState(int graph) {
    int movie = -1;
    const int has = GraphMovie(graph, &movie);
    return has <= 0 ? has : GetMoviePlayState(movie);
}

int SetGraphMovieVolume(int volume, int graph) {
    int movie = -1;
    const int has = GraphMovie(graph, &movie);
    return has <= 0 ? has : SetMovieVolume(volume, movie);
}

int SetGraphMovieRate(int graph, double rate) {
    int movie = -1;
    const int has = GraphMovie(graph, &movie);
    return has <= 0 ? has : SetMoviePlayRate(movie, rate);
}

std::int64_t GetGraphMovieFrameTime(int graph) {
    int movie = -1;
    const int has = GraphMovie(graph, &movie);
    return has <= 0 ? has : GetMovieFrameTime(movie);
}

int GetGraphMovieTotalFrames(int graph) {
    int movie = -1;
    const int has = GraphMovie(graph, &movie);
    return has <= 0 ? has : GetMovieTotalFrames(movie);
}

}  // namespace VuDav
