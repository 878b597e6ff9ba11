// The demo's scenes of movies shown in pictures. The movie is made here by
// the Ogg Theora writer: a looping picture ("_loop." in its name) with a
// click at the start of every second, so a player can see and hear that the
// pictures and the sound keep in step. The event that shows it waits for the
// picture command: a signpost below the wall in the start map's lower half
// shows the movie over the screen while its message is read, then fades it.
#include <fstream>

#include "feature_scenes.h"
#include "writers/media_clip_writer.h"
#include "writers/ogg_theora_writer.h"

namespace demo_game {

namespace {

constexpr const char* kMovieFile = "Picture/demo_stripes_loop.ogv";
constexpr int kMovieSignEvent = 70;
constexpr std::int32_t kMoviePicture = 70;
// The same through the media framework: an MP4 movie with an AAC tone, and
// an M4A tune as the BGM afterwards.
constexpr const char* kMp4File = "Picture/demo_clip_loop.mp4";
constexpr const char* kM4aFile = "BGM/demo_tone.m4a";
constexpr int kMp4SignEvent = 71;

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
    if (!out) return false;
    // The signpost: the movie centred on the screen at twice its size,
    // faded in; it plays (and loops, by its name) while the message is
    // read, then fades out and is erased.
    writers::MapEvent sign = DemoEvent(kMovieSignEvent, 15, 22, "CharaChip/demo_sign$.png", 0);
    //                          settings: anchor 1 (centre)  number  frames div pattern opacity x  y  zoom angle var colour
    sign.pages[0].commands = {
        Command({150, 0x1000, kMoviePicture, 20, 1, 1, 1, 255, 320, 200, 200, 0, 0, 0x646464}, 0, {kMovieFile}),
        Command({180, 20}),
        Command({101}, 0, {"流れる縞模様の動画だ。一秒ごとにカチッと鳴る。"}),
        Command({150, 2, kMoviePicture, 30}),  // erased over 30 frames
        Command({180, 30}),
        writers::EventCommand(),
    };
    scenes.startMap.events.push_back(std::move(sign));

    // The second signpost: the MP4 movie the same way, then the M4A BGM.
    writers::MediaClipOptions clip;
    clip.Container = "mp4";
    clip.AudioCodec = "aac";
    clip.RateNumerator = 15;
    clip.Frames = 45;
    clip.ToneHz = 330.0;
    writers::MediaClipOptions tune;
    tune.Container = "ipod";
    tune.VideoCodec = "";
    tune.AudioCodec = "aac";
    tune.AudioSeconds = 4.0;
    tune.ToneHz = 523.25;
    std::filesystem::create_directories((scenes.data / kM4aFile).parent_path(), ec);
    if (!writers::WriteMediaClip((scenes.data / kMp4File).string(), clip) ||
        !writers::WriteMediaClip((scenes.data / kM4aFile).string(), tune))
        return false;
    writers::MapEvent mp4 = DemoEvent(kMp4SignEvent, 17, 22, "CharaChip/demo_sign$.png", 0);
    mp4.pages[0].commands = {
        Command({150, 0x1000, kMoviePicture, 20, 1, 1, 1, 255, 320, 200, 200, 0, 0, 0x646464}, 0, {kMp4File}),
        Command({180, 20}),
        Command({101}, 0, {"MP4の動画だ。音も鳴っている。"}),
        Command({150, 2, kMoviePicture, 30}),
        Command({180, 30}),
        Command({140, 0x2000000, 0, 0, 0, 0, 0, 0}, 0, {kM4aFile}),  // the M4A tune as the BGM, by name
        writers::EventCommand(),
    };
    scenes.startMap.events.push_back(std::move(mp4));
    return true;
}

}  // namespace demo_game
