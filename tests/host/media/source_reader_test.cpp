// The media framework over FFmpeg: the modules load only with FFmpeg's
// libraries present; the source reader's frames equal FFmpeg's own decode
// byte for byte, plane by plane, in every container the clip writer makes;
// its PCM equals libswresample's conversion of FFmpeg's decode; seeks,
// damaged files and the objects' counts.
#include "host/media/media.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/module.h"
#include "host/testing.h"
#include "host/utf.h"
#include "test_support/temp_dir.h"
#include "writers/media_clip_writer.h"
#include "writers/ogg_theora_writer.h"

namespace {

using namespace host;

// Name is the file's name in the temporary directory, and Container is the writer's format name.
// An empty Video or Audio means the clip has no such stream, and Write then skips the encoder
// check for it.
struct ClipCase {
    const char* Name;
    const char* Container;
    const char* Video;
    const char* Audio;
};

// The first case is also used by the seek and damage tests, so those tests rely on mp4 with mpeg4
// and aac. The x264 and mjpeg clips have no sound track.
const ClipCase kMovieCases[] = {
    {"clip.mp4", "mp4", "mpeg4", "aac"},
    {"clip264.mp4", "mp4", "libx264", ""},
    {"clip.webm", "webm", "libvpx", "libvorbis"},
    {"clip.wmv", "asf", "wmv2", "wmav2"},
    {"clip.avi", "avi", "mjpeg", ""},
};

class MediaReader : public ::testing::Test {
protected:
    // An ASSERT failure here stops the test before its body runs. The live-object count is taken
    // after MFStartup, and TearDown compares against it to show that every object a test made was
    // released.
    void SetUp() override {
        ASSERT_TRUE(media::LoadLibraries());
        ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
        alive_ = MediaObjectsAlive();
    }
    void TearDown() override {
        // Shutdown comes before the count check, so any objects that the framework frees at
        // shutdown are not counted as leaks.
        MFShutdown();
        EXPECT_EQ(MediaObjectsAlive(), alive_);
    }
    // False (the case skipped) when this FFmpeg lacks an encoder.
    bool Write(const ClipCase& c, writers::MediaClipOptions o, std::string* path) {
        o.Container = c.Container;
        o.VideoCodec = c.Video;
        o.AudioCodec = c.Audio;
        if ((!o.VideoCodec.empty() && !writers::HasMediaEncoder(o.VideoCodec)) ||
            (!o.AudioCodec.empty() && !writers::HasMediaEncoder(o.AudioCodec)))
            return false;
        *path = dir_.Path() + "/" + c.Name;
        std::string error;
        // A failed write is only an EXPECT, and Write still returns true. The caller then goes on
        // to Open, whose null result stops the case with its own ASSERT.
        EXPECT_TRUE(writers::WriteMediaClip(*path, o, &error)) << c.Name << ": " << error;
        return true;
    }
    static IMFSourceReader* Open(const std::string& path) {
        IMFSourceReader* reader = nullptr;
        // Any HRESULT other than S_OK gives a null reader. Callers therefore test one pointer, and
        // the damage test counts a null as the file being refused.
        const HRESULT hr = MFCreateSourceReaderFromURL(reinterpret_cast<LPCWSTR>(Utf8ToUtf16(path).c_str()), nullptr, &reader);
        return hr == S_OK ? reader : nullptr;
    }
    // Only the major type and subtype are given. The reader must accept this partial type and work
    // out the rest from the stream. The local reference is released because the reader is expected
    // to keep its own.
    static void SetType(IMFSourceReader* reader, DWORD stream, const GUID& major, const GUID& subtype) {
        IMFMediaType* type = nullptr;
        ASSERT_EQ(MFCreateMediaType(&type), S_OK);
        type->SetGUID(MF_MT_MAJOR_TYPE, major);
        type->SetGUID(MF_MT_SUBTYPE, subtype);
        EXPECT_EQ(reader->SetCurrentMediaType(stream, nullptr, type), S_OK);
        type->Release();
    }
    // The next sample's bytes and time; false at the end.
    static bool Next(IMFSourceReader* reader, DWORD stream, std::vector<std::uint8_t>* bytes, std::int64_t* time) {
        DWORD flags = 0;
        IMFSample* sample = nullptr;
        EXPECT_EQ(reader->ReadSample(stream, 0, nullptr, &flags, time, &sample), S_OK);
        if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) || !sample) {
            if (sample) sample->Release();
            return false;
        }
        IMFMediaBuffer* buffer = nullptr;
        EXPECT_EQ(sample->ConvertToContiguousBuffer(&buffer), S_OK);
        std::uint8_t* data = nullptr;
        DWORD length = 0;
        EXPECT_EQ(buffer->Lock(&data, nullptr, &length), S_OK);
        bytes->assign(data, data + length);
        buffer->Unlock();
        buffer->Release();
        sample->Release();
        return true;
    }

    test_support::TempDir dir_{"mediareader"};
    int alive_ = 0;
};

TEST_F(MediaReader, FramesEqualFfmpegsOwnDecodeInEveryContainer) {
    for (const ClipCase& c : kMovieCases) {
        SCOPED_TRACE(c.Name);
        writers::MediaClipOptions o;
        o.Width = 176;  // not a multiple of 16: the rows are padded
        o.Height = 120;
        o.Frames = 24;
        std::string path;
        if (!Write(c, o, &path)) continue;
        const auto reference = writers::DecodeReferenceVideo(path);
        // The reference is FFmpeg's own decode of the same file, and it must hold every one of the
        // 24 frames written.
        ASSERT_EQ(reference.size(), 24u);
        IMFSourceReader* reader = Open(path);
        ASSERT_NE(reader, nullptr);
        IMFMediaType* native = nullptr;
        ASSERT_EQ(reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &native), S_OK);
        UINT64 size = 0, rate = 0, aspect = 0;
        EXPECT_EQ(native->GetUINT64(MF_MT_FRAME_SIZE, &size), S_OK);
        EXPECT_EQ(native->GetUINT64(MF_MT_FRAME_RATE, &rate), S_OK);
        EXPECT_EQ(native->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &aspect), S_OK);
        native->Release();
        // The width is in the high 32 bits and the height in the low 32: (176 << 32) | 120.
        EXPECT_EQ(size, (176ull << 32) | 120u);
        // The numerator over the denominator must come to exactly 30 frames per second, for
        // example 30/1 or 30000/1000.
        EXPECT_EQ(static_cast<double>(rate >> 32) / static_cast<double>(rate & 0xFFFFFFFFu), 30.0);
        // Equal halves mean square pixels.
        EXPECT_EQ(aspect >> 32, aspect & 0xFFFFFFFFu);
        PROPVARIANT duration{};
        ASSERT_EQ(reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &duration), S_OK);
        // ASF counts its sound track's last packet whole.
        EXPECT_NEAR(static_cast<double>(duration.uhVal), 8000000.0, 1000000.0);
        SetType(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, MFMediaType_Video, MFVideoFormat_IYUV);
        // The layout: 16-byte rows, 16-row planes.
        const int yPitch = 176, yRows = 128, cPitch = 88, cRows = 64;
        std::vector<std::uint8_t> bytes;
        std::int64_t time = 0;
        std::size_t n = 0;
        while (Next(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, &bytes, &time)) {
            ASSERT_LT(n, reference.size());
            const auto& r = reference[n];
            ASSERT_EQ(bytes.size(), static_cast<std::size_t>(yPitch * yRows + 2 * cPitch * cRows));
            EXPECT_EQ(time, r.Time);
            bool same = true;
            // Only the 120 visible rows of 176 bytes are compared, so the padding rows may hold
            // anything. The reference rows are packed at exactly 176 bytes.
            for (int y = 0; y < 120 && same; ++y)
                same = std::memcmp(&bytes[static_cast<std::size_t>(y * yPitch)], &r.Y[static_cast<std::size_t>(y * 176)], 176) == 0;
            // U starts after the padded Y plane, and V starts after the padded U plane, not after
            // the 60 visible chroma rows.
            const std::uint8_t* u = bytes.data() + yPitch * yRows;
            const std::uint8_t* v = u + cPitch * cRows;
            for (int y = 0; y < 60 && same; ++y)
                same = std::memcmp(u + y * cPitch, &r.U[static_cast<std::size_t>(y * 88)], 88) == 0 &&
                       std::memcmp(v + y * cPitch, &r.V[static_cast<std::size_t>(y * 88)], 88) == 0;
            EXPECT_TRUE(same) << "frame " << n;
            // The code read from the luma plane must equal the frame's index, so the frames arrive
            // in order with none skipped or repeated.
            EXPECT_EQ(writers::ReadTheoraFrameCode(bytes.data(), yPitch, 176, 120), static_cast<int>(n));
            ++n;
        }
        // Fewer frames than the reference holds would mean the reader ended early.
        EXPECT_EQ(n, reference.size());
        reader->Release();
    }
}

TEST_F(MediaReader, SeekingGoesBackToAKeyFrameAtOrBeforeTheTarget) {
    writers::MediaClipOptions o;
    o.Frames = 60;
    // With a key frame every 10 frames, a seek may land up to 10 frames before its target.
    o.KeyFrameInterval = 10;
    std::string path;
    ASSERT_TRUE(Write(kMovieCases[0], o, &path));
    IMFSourceReader* reader = Open(path);
    ASSERT_NE(reader, nullptr);
    SetType(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, MFMediaType_Video, MFVideoFormat_IYUV);
    struct {
        int Frame;
    } targets[] = {{35}, {0}, {59}, {10}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.Frame);
        PROPVARIANT at{};
        at.vt = VT_I8;
        // The frame number is converted to 100 ns units at 30 fps. For example, frame 35 gives 35
        // * 10,000,000 / 30 = 11,666,666.
        at.uhVal = static_cast<std::uint64_t>(t.Frame) * 10000000 / 30;
        ASSERT_EQ(reader->SetCurrentPosition(MF_GUID_NULL, at), S_OK);
        std::vector<std::uint8_t> bytes;
        std::int64_t time = 0;
        ASSERT_TRUE(Next(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, &bytes, &time));
        // This clip keeps the default size, so it is read here as 160 by 120 with rows 160 bytes
        // apart.
        const int code = writers::ReadTheoraFrameCode(bytes.data(), 160, 160, 120);
        // Target 35 must land on one of frames 25 through 35: never after the target, and never
        // more than one key-frame interval before it.
        EXPECT_LE(code, t.Frame);
        EXPECT_GE(code, t.Frame - 10);
        // The sample's time must be that of the frame actually landed on, using the same
        // conversion as the target.
        EXPECT_EQ(time, static_cast<std::int64_t>(code) * 10000000 / 30);
    }
    PROPVARIANT bad{};
    bad.vt = VT_EMPTY;
    // A position with no value type is refused, not treated as a seek to zero.
    EXPECT_EQ(reader->SetCurrentPosition(MF_GUID_NULL, bad), E_INVALIDARG);
    reader->Release();
}

TEST_F(MediaReader, SoundsDecodeToTheResamplersOutputOfFfmpegsDecode) {
    const ClipCase kSounds[] = {
        {"tone.m4a", "ipod", "", "aac"},
        {"tone.flac", "flac", "", "flac"},
        {"tone.wma", "asf", "", "wmav2"},
        {"tone.mp4", "mp4", "mpeg4", "aac"},  // the sound of a movie
    };
    for (const ClipCase& c : kSounds) {
        SCOPED_TRACE(c.Name);
        writers::MediaClipOptions o;
        o.AudioSeconds = 1.5;
        // FLAC is written at 48 kHz, so a second sample rate is covered besides 44.1 kHz.
        o.SampleRate = c.Container == std::string("flac") ? 48000 : 44100;
        std::string path;
        if (!Write(c, o, &path)) continue;
        int rate = 0, channels = 0;
        // The rate and channel count come from FFmpeg's decode, and the reader's PCM format must
        // match them.
        const auto reference = writers::DecodeReferenceAudio(path, &rate, &channels);
        ASSERT_FALSE(reference.empty());
        IMFSourceReader* reader = Open(path);
        ASSERT_NE(reader, nullptr);
        SetType(reader, MF_SOURCE_READER_FIRST_AUDIO_STREAM, MFMediaType_Audio, MFAudioFormat_PCM);
        IMFMediaType* current = nullptr;
        ASSERT_EQ(reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &current), S_OK);
        WAVEFORMATEX* format = nullptr;
        UINT32 size = 0;
        // The format block is allocated by this call and freed with CoTaskMemFree below.
        ASSERT_EQ(MFCreateWaveFormatExFromMFMediaType(current, &format, &size, 0), S_OK);
        current->Release();
        EXPECT_EQ(format->nChannels, channels);
        EXPECT_EQ(static_cast<int>(format->nSamplesPerSec), rate);
        EXPECT_EQ(format->wBitsPerSample, 16);
        // 16-bit samples take 2 bytes per channel, so a stereo frame is 4 bytes.
        EXPECT_EQ(format->nBlockAlign, 2 * channels);
        CoTaskMemFree(format);
        std::vector<std::uint8_t> all, bytes;
        std::int64_t time = 0;
        while (Next(reader, MF_SOURCE_READER_FIRST_AUDIO_STREAM, &bytes, &time)) all.insert(all.end(), bytes.begin(), bytes.end());
        // Each reference element is one 16-bit sample, so the reader must deliver exactly twice as
        // many bytes. The memcmp then covers every sample.
        ASSERT_EQ(all.size(), reference.size() * 2);
        EXPECT_EQ(std::memcmp(all.data(), reference.data(), all.size()), 0);
        reader->Release();
    }
}

TEST_F(MediaReader, DamagedAndForeignFilesAreRefusedOrEndWithoutHarm) {
    writers::MediaClipOptions o;
    o.Frames = 20;
    std::string path;
    ASSERT_TRUE(Write(kMovieCases[0], o, &path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Over 1000 bytes ensures that the 64-byte head and the half-file cuts are both strict
    // prefixes of the file.
    ASSERT_GT(whole.size(), 1000u);
    struct Damage {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<Damage> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"text", std::vector<std::uint8_t>(4000, 'x')});
    cases.push_back({"head only", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 64)});
    cases.push_back({"half", std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2))});
    std::vector<std::uint8_t> stomped = whole;
    // Every 97th byte from one third onward is flipped. This leaves the start of the file intact,
    // so the file may still open while later data is damaged.
    for (std::size_t i = stomped.size() / 3; i < stomped.size(); i += 97) stomped[i] ^= 0x5A;
    cases.push_back({"stomped", stomped});
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.Name);
        const std::string p = dir_.Put(std::string("damaged_") + d.Name + ".mp4", d.Bytes);
        IMFSourceReader* reader = Open(p);
        // Refusing the file at open is an acceptable outcome, as is opening it and then ending.
        if (!reader) continue;  // refused at open
        SetType(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, MFMediaType_Video, MFVideoFormat_IYUV);
        std::vector<std::uint8_t> bytes;
        std::int64_t time = 0;
        int n = 0;
        while (n < 1000 && Next(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, &bytes, &time)) ++n;
        EXPECT_LT(n, 1000);
        reader->Release();
    }
    EXPECT_EQ(Open(dir_.Path() + "/missing.mp4"), nullptr);
}

TEST_F(MediaReader, AnAudioOnlyFileHasNoVideoStreamAndWrongStreamsAreRefused) {
    std::string path;
    writers::MediaClipOptions o;
    // Default options with only an aac track give a file that has no video stream at all.
    ASSERT_TRUE(Write({"only.m4a", "ipod", "", "aac"}, o, &path));
    IMFSourceReader* reader = Open(path);
    ASSERT_NE(reader, nullptr);
    IMFMediaType* type = nullptr;
    // The failed call must leave the output pointer null.
    EXPECT_EQ(reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &type), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(type, nullptr);
    IMFSample* sample = nullptr;
    // Stream 7 doesn't exist, and the out-pointers that ReadSample may leave null are passed as
    // null.
    EXPECT_EQ(reader->ReadSample(7, 0, nullptr, nullptr, nullptr, &sample), MF_E_INVALIDSTREAMNUMBER);
    PROPVARIANT v{};
    // Duration is a presentation attribute, so asking for it on stream 0 instead of the media
    // source finds nothing.
    EXPECT_EQ(reader->GetPresentationAttribute(0, MF_PD_DURATION, &v), MF_E_ATTRIBUTENOTFOUND);
    // A video type on the audio stream is refused.
    ASSERT_EQ(MFCreateMediaType(&type), S_OK);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_IYUV);
    EXPECT_EQ(reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, type), MF_E_INVALIDMEDIATYPE);
    type->Release();
    reader->Release();
}

TEST(MediaModules, LoadOnlyWithFfmpegsLibraries) {
    // This switch makes the host behave as if FFmpeg's libraries were absent. The modules then
    // won't load, and startup and reader creation report that nothing is initialized.
    SetMediaLibrariesAbsent(true);
    EXPECT_EQ(LoadLibraryA("Mfplat.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA("Mfreadwrite.dll"), nullptr);
    EXPECT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), MF_E_NOT_INITIALIZED);
    IMFSourceReader* reader = nullptr;
    EXPECT_EQ(MFCreateSourceReaderFromURL(u"/nothing.mp4", nullptr, &reader), MF_E_NOT_INITIALIZED);
    // The switch is turned back off before the real loads so that the rest of the test sees the
    // libraries.
    SetMediaLibrariesAbsent(false);
    HMODULE plat = LoadLibraryA("Mfplat.dll");
    HMODULE readwrite = LoadLibraryA("Mfreadwrite.dll");
    ASSERT_NE(plat, nullptr);
    ASSERT_NE(readwrite, nullptr);
    // Each named entry point must be exported by the module that is checked for it.
    for (const char* name : {"MFStartup", "MFShutdown", "MFCreateMediaType", "MFCreateAttributes", "MFCreateAsyncResult",
                             "MFInvokeCallback", "MFCreateWaveFormatExFromMFMediaType"})
        EXPECT_NE(GetProcAddress(plat, name), nullptr) << name;
    for (const char* name : {"MFCreateSourceReaderFromURL", "MFCreateSourceReaderFromByteStream"})
        EXPECT_NE(GetProcAddress(readwrite, name), nullptr) << name;
    // Startup accepts only the version the headers define, and this number is refused.
    EXPECT_EQ(MFStartup(0x10070, MFSTARTUP_FULL), MF_E_BAD_STARTUP_VERSION);
    FreeLibrary(plat);
    FreeLibrary(readwrite);
}

// This test has no fixture and no MFStartup, so it records the live count itself.
TEST(MediaObjects, AttributeStoresKeepTypedValuesAndTheirReferences) {
    const int alive = MediaObjectsAlive();
    IMFAttributes* a = nullptr;
    ASSERT_EQ(MFCreateAttributes(&a, 4), S_OK);
    EXPECT_EQ(a->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2), S_OK);
    EXPECT_EQ(a->SetUINT64(MF_MT_FRAME_SIZE, (640ull << 32) | 480), S_OK);
    EXPECT_EQ(a->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio), S_OK);
    UINT32 u32 = 0;
    UINT64 u64 = 0;
    GUID g{};
    EXPECT_EQ(a->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &u32), S_OK);
    EXPECT_EQ(u32, 2u);
    EXPECT_EQ(a->GetUINT64(MF_MT_FRAME_SIZE, &u64), S_OK);
    EXPECT_EQ(u64, (640ull << 32) | 480);
    // Values are kept with their type: a UINT64 item read as UINT32 is refused, not narrowed.
    EXPECT_EQ(a->GetUINT32(MF_MT_FRAME_SIZE, &u32), MF_E_INVALIDTYPE);
    EXPECT_EQ(a->GetGUID(MF_MT_SUBTYPE, &g), MF_E_ATTRIBUTENOTFOUND);
    IMFMediaType* t = nullptr;
    ASSERT_EQ(MFCreateMediaType(&t), S_OK);
    // The store takes its own reference, so the media type stays alive after the caller's release.
    EXPECT_EQ(a->SetUnknown(MF_MT_SUBTYPE, t), S_OK);
    t->Release();  // the store still holds it
    UINT32 count = 0;
    EXPECT_EQ(a->GetCount(&count), S_OK);
    // The three typed values plus the stored object make four items.
    EXPECT_EQ(count, 4u);
    IMFAttributes* copy = nullptr;
    ASSERT_EQ(MFCreateAttributes(&copy, 0), S_OK);
    // The copy goes into an empty store, and the item is then read back from it with its type
    // intact.
    EXPECT_EQ(a->CopyAllItems(copy), S_OK);
    EXPECT_EQ(copy->GetGUID(MF_MT_MAJOR_TYPE, &g), S_OK);
    EXPECT_TRUE(g == MFMediaType_Audio);
    copy->Release();
    a->Release();
    // Releasing the store also releases the media type it held, bringing the count back to where
    // it started.
    EXPECT_EQ(MediaObjectsAlive(), alive);
}

}  // namespace
