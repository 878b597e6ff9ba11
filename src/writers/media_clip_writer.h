// Writes short movie and sound files in the containers and codecs the
// media framework reads (MPEG-4 or H.264 in MP4, VP8 in WebM, WMV2 with WMA
// in ASF, MJPEG in AVI; AAC in M4A, WMA, FLAC, MP3), with FFmpeg's own encoders,
// for tests, benchmarks and the demo game. Every frame carries its frame
// number in the cell code of the Theora writer; the sound is a sine tone.
// Also FFmpeg's own decode of such a file, the reference a reader's output
// is held against.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct MediaClipOptions {
    // The container by FFmpeg's name ("mp4", "webm", "asf", "avi", "ipod"
    // for M4A, "flac", "mp3" (written without an information frame)), and
    // the encoders by name; an empty name leaves that
    // track out.
    std::string Container = "mp4";
    std::string VideoCodec = "mpeg4";
    std::string AudioCodec;
    int Width = 160, Height = 120;
    int RateNumerator = 30, RateDenominator = 1;
    int Frames = 30;
    int SampleRate = 44100, Channels = 2;
    double ToneHz = 440.0;
    // 0 makes the sound as long as the pictures (or one second without).
    double AudioSeconds = 0.0;
    // Frames between key frames.
    int KeyFrameInterval = 10;
};

// True when the file was written; `error` says why not (an encoder or the
// container missing from this build of FFmpeg, among others).
bool WriteMediaClip(const std::string& path, const MediaClipOptions& options, std::string* error = nullptr);
// The bytes of such a file, written at `path` and removed again; empty (and
// `error` says why) when it could not be written.
std::vector<std::uint8_t> MediaClipBytes(const std::string& path, const MediaClipOptions& options,
                                         std::string* error = nullptr);
// True when this build of FFmpeg has an encoder of that name.
bool HasMediaEncoder(const std::string& name);

// A decoded picture in planar 4:2:0, planes without padding.
struct ReferenceFrame {
    std::int64_t Time;  // 100-ns units from the stream's start
    int Width, Height;
    std::vector<std::uint8_t> Y, U, V;  // width x height, then ((w+1)/2) x ((h+1)/2) each
};
// Every frame of the first video stream as FFmpeg decodes it (converted to
// planar 4:2:0 only when the codec gives another form).
std::vector<ReferenceFrame> DecodeReferenceVideo(const std::string& path);
// The first audio stream as FFmpeg decodes it, converted by libswresample
// to interleaved 16-bit samples at the stream's own rate and channels.
std::vector<std::int16_t> DecodeReferenceAudio(const std::string& path, int* sampleRate, int* channels);

}  // namespace writers
