// The library's own video renderer for the filter-graph player: it takes
// the decoded frames the graph delivers and keeps the newest one in buffers
// of its own, as RGB rows (top row first) and, for YUV formats on a device
// that converts colour itself, as a luma plane and an interleaved chroma
// plane. The movie borrows the RGB buffer as its frame image.
//
// Like the other media classes of the library it is not reference counted:
// its owner destroys it.
#pragma once
#include <atomic>
#include <cstdint>

#include "vudav/image/base_image.h"
#include <mutex>

#include "vudav/media/base_renderer.h"
#include "vudav/media/media_types.h"

namespace VuDav {

// Format index: the accepted subtypes.
enum MOVIE_RENDER_FORMAT {
    MOVIE_RENDER_RGB24 = 0,
    MOVIE_RENDER_RGB32 = 1,
    MOVIE_RENDER_YV12 = 2,
    MOVIE_RENDER_NV12 = 3,
    MOVIE_RENDER_YUY2 = 4,
    MOVIE_RENDER_UYVY = 5,
    MOVIE_RENDER_YVYU = 6,
    MOVIE_RENDER_NV11 = 7,
    MOVIE_RENDER_RGB565 = 8,
    MOVIE_RENDER_RGB555 = 9,
    MOVIE_RENDER_RGB8 = 10,
};

// Frames wider or taller than this are refused: no movie the library plays
// comes near, and the buffers stay well inside 32-bit sizes.
inline constexpr int kMovieRenderMaxSide = 16384;

class D_CMovieRender final : public D_CBaseVideoRenderer {
public:
    // Asks the device in use for its shader model each time a media type is
    // set (200 and above takes plane graphs; no device answers 0).
    D_CMovieRender();
    // With a fixed shader model in place of the device's answer.
    explicit D_CMovieRender(int shaderModelVersion);
    ~D_CMovieRender() override;
    D_CMovieRender(const D_CMovieRender&) = delete;
    D_CMovieRender& operator=(const D_CMovieRender&) = delete;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT AllocBuffers();
    // On the delivering thread, under FrameLock.
    HRESULT DoRenderSample(IMediaSample* sample) override;
    // The count stays (the base's AddRef and Release answer 1): the renderer
    // is destroyed by its owner, and the buffers it lends stay valid.

    // Held while a frame or a media type is written; a reader on another
    // thread takes it to copy the frame whole.
    std::mutex FrameLock;

    int MediaTypeSet = 0;
    int NoPlanes = 0;
    int RgbProduced = 0;
    int Convert = 0;
    BASEIMAGE* ConversionImage = nullptr;
    int FormatIndex = 0;
    std::uint8_t Palette[256 * 4]{};
    std::uint8_t* RgbBuffer = nullptr;
    std::uint8_t* PlaneBlock = nullptr;
    std::uint8_t* UVPlane = nullptr;
    std::atomic<int> NewFrame{0};
    int BottomUp = 0;
    int Width = 0, Height = 0;
    int RgbPitch = 0;
    int YWidth = 0, YHeight = 0, YPitch = 0;
    int UVWidth = 0, UVHeight = 0, UVPitch = 0;

private:
    void FreeBuffers();
    bool IsYuv() const { return FormatIndex >= MOVIE_RENDER_YV12 && FormatIndex <= MOVIE_RENDER_NV11; }
    std::int64_t SourceFrameBytes() const;
    std::int64_t UVBlockBytes() const;
    int shaderModelVersion_;
};

// Null when out of memory.
D_CMovieRender* NewMovieRender(int shaderModelVersion);
// One that asks the device in use (see the constructor).
D_CMovieRender* NewMovieRender();
void DeleteMovieRender(D_CMovieRender* render);

// The movie's frame image over the renderer's RGB buffer (borrowed): the
// colour format by the format index; useAlpha makes RGB32 A8R8G8B8.
void SetFrameImageFromRenderer(const D_CMovieRender* render, int useAlpha, BASEIMAGE* image);

}  // namespace VuDav
