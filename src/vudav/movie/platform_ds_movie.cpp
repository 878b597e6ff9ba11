// Movies through a filter graph: the library's renderer added to a graph
// that renders the file (an archive member from a temporary copy), the
// graph's clock driving the pictures and its sound. The renderer receives
// the frames on the graph's streaming thread; the per-draw step copies the
// newest one, under the renderer's frame lock, into a buffer of the movie's
// own, which the frame image shows.
#include <cstring>

#include "vudav/base/com_call.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/win_api.h"
#include "vudav/file/stream.h"
#include "vudav/movie/movie.h"
#include "vudav/movie/platform_movie.h"
#include "vudav/movie/platform_render.h"

namespace VuDav {
namespace {

constexpr host::DWORD kInprocServerOrHandler = 3;

template <class T>
void ReleaseGraphInterface(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The renderer's newest frame into the movie's copy; false when it has
// none yet or the copy cannot be had.
bool CopyRendererFrame(MOVIE_HANDLE_DATA* m) {
    DSHOW_MOVIE_PART* ds = &m->DS;
    D_CMovieRender* r = ds->Renderer;
    std::lock_guard guard(r->FrameLock);
    r->NewFrame = 0;
    if (!r->RgbBuffer || r->RgbPitch <= 0 || r->Height <= 0) return false;
    const std::size_t size = static_cast<std::size_t>(r->RgbPitch) * static_cast<std::size_t>(r->Height);
    if (ds->FrameCopySize != size) {
        if (ds->FrameCopy) VD_FREE(ds->FrameCopy);
        ds->FrameCopy = static_cast<std::uint8_t*>(VD_ALLOC(size));
        ds->FrameCopySize = ds->FrameCopy ? size : 0;
        if (!ds->FrameCopy) return false;
    }
    std::memcpy(ds->FrameCopy, r->RgbBuffer, size);
    SetFrameImageFromRenderer(r, m->LoadSettings.Alpha, &m->PlatformFrameImage);
    m->PlatformFrameImage.Pixels = ds->FrameCopy;
    m->ImageBorrowed = 1;
    m->FrameImage = &m->PlatformFrameImage;
    return true;
}

}  // namespace

int OpenMovieByDirectShow(MOVIE_HANDLE_DATA* movie, const char16_t*, int* width, int* height, int,
                          ASYNC_LOAD_JOB* asyncJob) {
    EnsureWinApiTable();
    movie->PlatformFrameImage.Pixels = nullptr;
    movie->CallbackRan = 0;
    DSHOW_MOVIE_PART* ds = &movie->DS;
    std::memset(ds, 0, sizeof *ds);
    const HRESULT made = CallCoCreateInstance_ASync(&CLSID_FilterGraph, nullptr, kInprocServerOrHandler,
                                                    &IID_IGraphBuilder, reinterpret_cast<void**>(&ds->Graph),
                                                    asyncJob ? 1 : 0);
    if (host::Failed(made) || !ds->Graph) {
        ds->Graph = nullptr;
        AddLogRawW(u"CoCreateInstance Error : CLSID_FilterGraph\n");
        return -1;
    }
    auto fail = [&](const char16_t* line, bool withPath) {
        ReleaseGraphInterface(ds->BasicAudio);
        ReleaseGraphInterface(ds->MediaSeeking);
        ReleaseGraphInterface(ds->MediaControl);
        ReleaseGraphInterface(ds->Graph);
        AddLogRawW(line);
        if (withPath) {
            AddLogRawW(movie->Path);
            AddLogRawW(u"\n");
        }
        return -1;
    };
    // Shader model 0: the frames come as RGB rows, which the movie copies;
    // the platform path hands the graph no planes.
    ds->Renderer = NewMovieRender(0);
    if (!ds->Renderer ||
        host::Failed(ds->Graph->AddFilter(static_cast<host::IBaseFilter*>(ds->Renderer), u"MovieRenderer")))
        return fail(u"Could not add renderer filter to graph!\n", false);
    if (host::Failed(ds->Graph->QueryInterface(host::IID_IBasicAudio, reinterpret_cast<void**>(&ds->BasicAudio))))
        return fail(u"QueryInterface Error : IID_IBasicAudio\n", false);
    if (host::Failed(ds->Graph->QueryInterface(host::IID_IMediaControl, reinterpret_cast<void**>(&ds->MediaControl))))
        return fail(u"QueryInterface Error : IID_IMediaControl\n", false);
    if (host::Failed(ds->Graph->QueryInterface(host::IID_IMediaSeeking, reinterpret_cast<void**>(&ds->MediaSeeking))))
        return fail(u"QueryInterface Error : IID_IMediaSeeking\n", false);
    for (char16_t* c = movie->Path; *c; ++c)
        if (*c == u'/') *c = u'\\';
    const STREAM_HANDLE stream = OpenStreamFile(movie->Path, 0, 1, 0);
    if (!stream) return fail(u"Movie File Open Error : ", true);
    if (IsStreamArchiveMember(stream)) {
        // The graph reads files by name: a member goes to a temporary copy
        // under its own extension.
        const char16_t* dot = nullptr;
        for (const char16_t* c = movie->Path; *c; ++c) {
            if (*c == u'\\') dot = nullptr;
            else if (*c == u'.') dot = c;
        }
        char16_t extension[16] = {};
        if (dot)
            for (int k = 0; k < 15 && dot[k + 1]; ++k) extension[k] = dot[k + 1];
        if (CopyStreamToTemporaryFile(movie, stream, dot ? extension : nullptr) != 0)
            return fail(u"Movie File Open Error : ", true);
        if (host::Failed(ds->Graph->RenderFile(movie->Path, nullptr))) {
            DeleteMovieTemporaryFile(movie);
            return fail(u"Movie File Open Error : ", true);
        }
    } else {
        GetStreamFunctionTable()->Close(stream);
        if (host::Failed(ds->Graph->RenderFile(movie->Path, nullptr))) return fail(u"Movie File Open Error : ", true);
    }
    std::int64_t duration = 0;
    ds->MediaSeeking->GetStopPosition(&movie->StopPosition);
    ds->MediaSeeking->SetTimeFormat(&host::TIME_FORMAT_FRAME);
    ds->MediaSeeking->GetStopPosition(&ds->FrameCount);
    ds->MediaSeeking->SetTimeFormat(&host::TIME_FORMAT_MEDIA_TIME);
    ds->MediaSeeking->GetDuration(&duration);
    ds->FrameTime = DirectShowFrameTime(movie->StopPosition, ds->FrameCount, duration);
    // The frame image: the copy of the renderer's frame, black until the
    // first frame arrives.
    D_CMovieRender* r = ds->Renderer;
    const std::size_t size = static_cast<std::size_t>(r->RgbPitch) * static_cast<std::size_t>(r->Height);
    ds->FrameCopy = size ? static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(size)) : nullptr;
    ds->FrameCopySize = ds->FrameCopy ? size : 0;
    SetFrameImageFromRenderer(r, movie->LoadSettings.Alpha, &movie->PlatformFrameImage);
    movie->PlatformFrameImage.Pixels = ds->FrameCopy;
    movie->ImageBorrowed = 1;
    movie->FrameImage = &movie->PlatformFrameImage;
    if (width) *width = r->Width;
    if (height) *height = r->Height;
    return 0;
}

int UpdateDirectShowMovie(MOVIE_HANDLE_DATA* m) {
    DSHOW_MOVIE_PART* ds = &m->DS;
    if (ds->Renderer && ds->Renderer->NewFrame.load()) {
        m->NewFrame = 1;
        if (CopyRendererFrame(m) && m->UpdateCallback) {
            m->UpdateCallback(m, m->UserData);
            m->CallbackRan = 1;
        }
    }
    if (ds->MediaSeeking && ds->MediaControl) {
        std::int64_t position = 0;
        if (ds->MediaSeeking->GetCurrentPosition(&position) == host::S_OK && position >= m->StopPosition) {
            if (m->PlayType & 2) {
                std::int64_t start = 0;
                ds->MediaSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                               AM_SEEKING_NoPositioning);
                ds->MediaControl->Run();
            } else {
                ds->MediaControl->Pause();
                m->Playing = 0;
                m->Paused = 1;
            }
        }
    }
    return 0;
}

int GetDirectShowMoviePlayState(MOVIE_HANDLE_DATA* m) {
    DSHOW_MOVIE_PART* ds = &m->DS;
    if (!ds->MediaSeeking || !ds->MediaControl) return m->Playing;
    long state = 0;
    if (ds->MediaControl->GetState(1000, &state) != host::S_OK) return m->Playing;
    std::int64_t position = 0;
    ds->MediaSeeking->GetCurrentPosition(&position);
    if (m->PlayType & 2) return m->Playing;
    if (position >= m->StopPosition && state == host::State_Stopped) {
        m->Playing = 0;
        m->Paused = 1;
    }
    return m->Playing;
}

}  // namespace VuDav
