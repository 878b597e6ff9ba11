// The demo's scenes of movies shown in pictures. The movie is made here by
// the Ogg Theora writer: a looping picture ("_loop." in its name) with a
// click at the start of every second, so a player can see and hear that the
// pictures and the sound keep in step. The event that shows it waits for the
// picture command.
#include <fstream>

#include "feature_scenes.h"
#include "writers/ogg_theora_writer.h"

namespace demo_game {

namespace {

constexpr const char* kMovieFile = "Picture/demo_clock_loop.ogv";

}  // namespace

bool AddMovieScenes(Scenes& scenes) {
    writers::OggTheoraOptions o;
    o.PictureWidth = 160;
    o.PictureHeight = 120;
    o.RateNumerator = 15;
    o.RateDenominator = 1;
    o.Frames = 45;  // three seconds
    o.KeyFrameInterval = 15;
    o.Quality = 32;
    o.Vorbis = 1;
    const std::vector<std::uint8_t> movie = writers::WriteOggTheora(o);
    if (movie.empty()) return false;
    const std::filesystem::path path = scenes.data / kMovieFile;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
    return static_cast<bool>(out);
}

}  // namespace demo_game
