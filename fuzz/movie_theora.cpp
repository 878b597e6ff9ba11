// Fuzzes the Ogg Theora movie decoder: the open (headers and the index
// pass) over a memory image, then frame moves that make the decode thread
// rewind, skip and decode, and the conversion of what it stocked.
#include <cstddef>
#include <cstdint>

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/image/base_image.h"
#include "vudav/movie/movie.h"
#include "vudav/movie/theora_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        VuDav::SetLogOutput(0);
        VuDav::InitializeBaseFunctions();
        if (!VuDav::IsBaseImageSystemStarted()) VuDav::InitializeBaseImageSystem();
        VuDav::InitializeMovieSystem();
        return true;
    }();
    (void)ready;
    const int movie =
        VuDav::OpenMovieHandle(-1, nullptr, nullptr, data, size, nullptr, nullptr, 0, 1, nullptr);
    if (movie < 0) return 0;
    if (VuDav::MOVIE_HANDLE_DATA* m = VuDav::GetMovieHandleData(movie)) {
        VuDav::THEORA_DECODER* d = m->Decoder;
        const int frames = m->TotalFrames;
        VuDav::AdvanceTheoraFrames(d, 1);
        VuDav::GetTheoraFrameImage(d);
        VuDav::SetTheoraFrame(d, frames - 1);
        VuDav::GetTheoraFrameImage(d);
        VuDav::AdvanceTheoraFrames(d, 2);  // wraps to the start
        VuDav::GetTheoraFrameImage(d);
        VuDav::SeekMovieHandle(movie, m->Length / 2);
        VuDav::TellMovieTime(movie);
        VuDav::GetTheoraFrameImage(d);
    }
    VuDav::DeleteHandle(movie);
    return 0;
}
