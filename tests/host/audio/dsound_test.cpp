// The per-buffer output over the pull sink: its module and classes, its
// reference counts, the buffers' checks, cursors and locks, and the mix it
// adds into what the sink plays (volume and pan in hundredths of a decibel,
// rates reached by linear steps).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/audio_devices.h"
#include "host/audio/audio_sink.h"
#include "host/audio/dsound.h"
#include "host/module.h"
#include "host/testing.h"
#include "host/utf.h"

namespace {

using namespace host;

WAVEFORMATEX Pcm(int channels, int rate, int bits) {
    // The block align is channels * bits / 8 and the byte rate follows from it. Pcm(2, 44100, 16)
    // gives 4 and 176400, as the primary-buffer test reads back.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, static_cast<WORD>(channels), static_cast<DWORD>(rate), 0,
                   static_cast<WORD>(channels * bits / 8), static_cast<WORD>(bits), 0};
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

class DirectSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test runs on the pull sink with a 16-bit stereo 48000 Hz format, so the test
        // itself drives rendering through Pull.
        SetAudioPullSink(true);
        SetAudioFormatOverride("s16:2:48000");
        ASSERT_EQ(DirectSoundCreate(nullptr, &device_, nullptr), DS_OK);
        // Priority level is set up front because the primary buffer's SetFormat needs it.
        ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override {
        if (device_) {
            // The fixture holds the only caller reference, so this Release must reach 0. A test
            // that releases the device itself sets device_ to null or to its replacement.
            EXPECT_EQ(device_->Release(), 0u);
        }
        // Every test must release each buffer it made, or these checks fail: no buffer may remain
        // and the sink must be closed.
        EXPECT_EQ(DirectSoundLiveBuffersForTesting(), 0);
        EXPECT_EQ(CurrentAudioSinkKind(), AudioSinkKind::Closed);
        // Global test switches are reset so the next test starts from the defaults.
        SetAudioPullSink(false);
        SetAudioFormatOverride(nullptr);
        SetDirectSoundFailingForTesting(false);
        SetDirectSoundRefusedBufferFlagsForTesting(0);
    }

    // The format is copied so that desc points at local storage. The result must equal want, and b
    // stays null when creation is refused.
    IDirectSoundBuffer* Make(const WAVEFORMATEX& format, DWORD bytes, DWORD flags = 0x180E2,
                             HRESULT want = DS_OK) {
        WAVEFORMATEX f = format;
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags, bytes, 0, &f, {}};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(device_->CreateSoundBuffer(&desc, &b, nullptr), want);
        return b;
    }
    // Fill locks from offset 0 and copies only into the first part, which covers all of the
    // requested bytes because the lock does not wrap.
    static void Fill(IDirectSoundBuffer* b, const void* data, DWORD bytes) {
        void *p1, *p2;
        DWORD n1, n2;
        ASSERT_EQ(b->Lock(0, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, data, n1);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }
    // The sink must return every frame asked for. Each frame is two int16 values because of the
    // stereo override.
    static std::vector<std::int16_t> Pull(int frames) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
        EXPECT_EQ(PullAudioFrames(out.data(), frames), frames);
        return out;
    }

    IDirectSound* device_ = nullptr;
};

TEST_F(DirectSoundTest, TheModuleAndTheClassMakeDevicesOnTheOneSink) {
    // The module loaded by name exports a creator that makes devices on the same sink as
    // DirectSoundCreate.
    HMODULE module = LoadLibraryA("DSound.DLL");
    ASSERT_NE(module, nullptr);
    using Create = HRESULT (*)(const GUID*, IDirectSound**, IUnknown*);
    auto create = reinterpret_cast<Create>(GetProcAddress(module, "DirectSoundCreate"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(GetProcAddress(module, "DirectSoundEnumerateW"), nullptr);
    IDirectSound* second = nullptr;
    ASSERT_EQ(create(nullptr, &second, nullptr), DS_OK);
    // Both share the sink the first opened.
    EXPECT_EQ(CurrentAudioSinkKind(), AudioSinkKind::Pull);
    EXPECT_EQ(second->Release(), 0u);
    // device_ still holds the sink, so releasing the second device leaves it open.
    EXPECT_EQ(CurrentAudioSinkKind(), AudioSinkKind::Pull);
    FreeLibrary(module);

    // Through the class: not usable until initialised, once only.
    void* object = nullptr;
    // A device made through the class starts uninitialised and answers DSERR_UNINITIALIZED until
    // Initialize.
    ASSERT_EQ(CoCreateInstance(&CLSID_DirectSound, nullptr, CLSCTX_ALL, &IID_IDirectSound, &object), S_OK);
    auto* d = static_cast<IDirectSound*>(object);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    EXPECT_EQ(d->GetCaps(&caps), DSERR_UNINITIALIZED);
    EXPECT_EQ(d->Initialize(nullptr), DS_OK);
    EXPECT_EQ(d->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    EXPECT_EQ(d->GetCaps(&caps), DS_OK);
    // 200000 is also the highest rate SetFrequency keeps, as the range test shows.
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, 200000u);
    EXPECT_TRUE(caps.dwFlags & DSCAPS_PRIMARYSTEREO);
    // The object starts with one reference: AddRef gives 2, and two Releases bring it to 0.
    EXPECT_EQ(d->AddRef(), 2u);
    EXPECT_EQ(d->Release(), 1u);
    EXPECT_EQ(d->Release(), 0u);

    // Aggregation and a device that is not there are refused.
    IDirectSound* none = nullptr;
    // A non-null outer unknown asks for aggregation, which is refused.
    EXPECT_EQ(DirectSoundCreate(nullptr, &none, reinterpret_cast<IUnknown*>(device_)), DSERR_NOAGGREGATION);
    // The failing switch acts as if there were no driver: creation fails and the out pointer is
    // left null.
    SetDirectSoundFailingForTesting(true);
    EXPECT_EQ(DirectSoundCreate(nullptr, &none, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(none, nullptr);
}

BOOL CollectDevice(GUID* guid, LPCWSTR description, LPCWSTR module, void* context) {
    auto* seen = static_cast<std::vector<std::string>*>(context);
    // A null guid marks the default entry. Returning TRUE lets the enumeration go on.
    seen->push_back(std::string(guid ? "id " : "default ") + Utf16ToUtf8(description) + " / " + Utf16ToUtf8(module));
    return TRUE;
}

TEST_F(DirectSoundTest, TheDeviceListHasTheDefaultThenTheDevice) {
    std::vector<std::string> seen;
    EXPECT_EQ(DirectSoundEnumerateW(&CollectDevice, &seen), DS_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"default Primary Sound Driver / ", "id Test pull output / sdl2"}));
    SetDirectSoundFailingForTesting(true);
    seen.clear();
    EXPECT_EQ(DirectSoundEnumerateW(&CollectDevice, &seen), DS_OK);
    // With the failing switch the enumeration still succeeds but reports no device.
    EXPECT_TRUE(seen.empty());
}

TEST_F(DirectSoundTest, BufferDescriptionsOutsideTheLimitsAreRefused) {
    const WAVEFORMATEX stereo = Pcm(2, 44100, 16);
    WAVEFORMATEX odd = stereo;
    // Two 16-bit channels need a block align of 4, so 3 is a bad format.
    odd.nBlockAlign = 3;
    // The rate test below shows 100 Hz is the lowest kept, so 50 Hz is refused.
    WAVEFORMATEX slow = Pcm(1, 50, 16);
    const struct {
        const char* what;
        WAVEFORMATEX format;
        DWORD bytes, flags;
        HRESULT want;
    } table[] = {
        {"no bytes", stereo, 0, 0x180E2, DSERR_INVALIDPARAM},
        {"less than a frame", stereo, 3, 0x180E2, DSERR_INVALIDPARAM},
        {"beyond the largest", stereo, DSBSIZE_MAX + 1, 0x180E2, DSERR_INVALIDPARAM},
        {"a block that is not the frame", odd, 4000, 0x180E2, DSERR_BADFORMAT},
        {"a rate below the lowest", slow, 4000, 0x180E2, DSERR_BADFORMAT},
        {"a frame", stereo, 4, 0x180E2, DS_OK},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        IDirectSoundBuffer* b = Make(c.format, c.bytes, c.flags, c.want);
        // A buffer must come back exactly when the result is DS_OK.
        EXPECT_EQ(b != nullptr, c.want == DS_OK);
        if (b) b->Release();
    }
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 100, 0, nullptr, {}};
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);  // a primary has no size
    // A size field that is not the struct's size is refused.
    desc.dwSize = 20;
    EXPECT_EQ(device_->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);
    // Refused flags, as a device without those controls.
    SetDirectSoundRefusedBufferFlagsForTesting(DSBCAPS_GETCURRENTPOSITION2);
    // Once GETCURRENTPOSITION2 is refused, the default flags fail. The other flag set still
    // creates a buffer, but that buffer has no frequency control.
    Make(stereo, 4000, 0x180E2, DSERR_CONTROLUNAVAIL);
    IDirectSoundBuffer* plain = Make(stereo, 4000, 0xC2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    plain->Release();
}

TEST_F(DirectSoundTest, ThePrimaryBufferTakesAFormatAtPriority) {
    // A primary buffer is asked for with no format and a size of 0.
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 0, 0, nullptr, {}};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    const WAVEFORMATEX f = Pcm(2, 44100, 16);
    EXPECT_EQ(primary->SetFormat(&f), DS_OK);
    WAVEFORMATEX got{};
    EXPECT_EQ(primary->GetFormat(&got, sizeof got, nullptr), DS_OK);
    EXPECT_EQ(got.nSamplesPerSec, 44100u);
    // The byte rate is rebuilt from the format: 44100 * 4.
    EXPECT_EQ(got.nAvgBytesPerSec, 176400u);
    const WAVEFORMATEX bad = Pcm(6, 44100, 16);
    // Six channels are refused.
    EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
    void *p1, *p2;
    DWORD n1, n2;
    // Even at priority level the primary buffer cannot be locked.
    EXPECT_EQ(primary->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_PRIOLEVELNEEDED);
    ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    // Back at normal level, SetFormat on the primary is refused too.
    EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
    primary->Release();
}

TEST_F(DirectSoundTest, LocksWrapAndUnlocksCheckTheirParts) {
    IDirectSoundBuffer* b = Make(Pcm(2, 48000, 16), 1000);
    ASSERT_NE(b, nullptr);
    void *p1, *p2;
    DWORD n1, n2;
    // A 1000-byte lock at 800 in a 1000-byte buffer wraps: 200 bytes to the end, then 800 from the
    // start. p2 is the buffer's start, 800 bytes before p1.
    ASSERT_EQ(b->Lock(800, 1000, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(n2, 800u);
    EXPECT_EQ(static_cast<std::uint8_t*>(p1) - static_cast<std::uint8_t*>(p2), 800);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // Past the end the unlock is refused; so are locks that cannot be.
    EXPECT_EQ(b->Unlock(p1, n1 + 4, nullptr, 0), DSERR_INVALIDPARAM);
    // The offset must lie inside the buffer, the length may not exceed the buffer, and a zero
    // length is refused.
    EXPECT_EQ(b->Lock(1000, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 1004, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // ENTIREBUFFER ignores the zero length and locks all 1000 bytes from 500, split as 500 and
    // 500.
    EXPECT_EQ(b->Lock(500, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 500u);
    EXPECT_EQ(n2, 500u);
    // A wrapping lock without room for its second part.
    EXPECT_EQ(b->Lock(800, 400, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(DirectSoundTest, AReleasedBufferAnswersAnErrorAndTheDeviceLivesOnWhileBuffersDo) {
    IDirectSoundBuffer* b = Make(Pcm(1, 48000, 16), 400);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->AddRef(), 2u);
    EXPECT_EQ(b->Release(), 1u);
    // The device's last caller reference goes; its buffer still plays on it.
    EXPECT_EQ(device_->Release(), 1u);
    device_ = nullptr;
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Pull(100);
    DWORD play = 0;
    EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
    // Mono 16-bit at 48000 Hz on a 48000 Hz sink: 100 frames advance the cursor 200 bytes.
    EXPECT_EQ(play, 200u);
    IDirectSoundBuffer* stale = b;
    IDirectSound* device = nullptr;
    // A second device keeps the sink open after b's Release drops the last reference to the first
    // device.
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);  // keeps the sink open
    EXPECT_EQ(b->Release(), 0u);
    device_ = device;
    device_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    IDirectSoundBuffer* keep = Make(Pcm(1, 48000, 16), 400);
    // A buffer of the second device is fine; the first device is gone, so
    // only buffers of a live device answer a stale call.
    DWORD status = 0;
    EXPECT_EQ(keep->GetStatus(&status), DS_OK);
    IDirectSoundBuffer* gone = Make(Pcm(1, 48000, 16), 400);
    EXPECT_EQ(gone->Release(), 0u);
    // A buffer released to 0 answers DSERR_INVALIDCALL, and its Release and AddRef return 0.
    EXPECT_EQ(gone->Play(0, 0, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(gone->GetStatus(&status), DSERR_INVALIDCALL);
    EXPECT_EQ(gone->Release(), 0u);
    EXPECT_EQ(gone->AddRef(), 0u);
    (void)stale;
    keep->Release();
}

TEST_F(DirectSoundTest, FrequencyVolumeAndPanKeepToTheirRanges) {
    IDirectSoundBuffer* b = Make(Pcm(2, 44100, 16), 4000);
    ASSERT_NE(b, nullptr);
    DWORD f = 0;
    const struct {
        DWORD asked, got;
    } rates[] = {{22050, 22050}, {0, 44100}, {50, 100}, {250000, 200000}, {200000, 200000}, {100, 100}};
    for (const auto& c : rates) {
        EXPECT_EQ(b->SetFrequency(c.asked), DS_OK) << c.asked;
        b->GetFrequency(&f);
        EXPECT_EQ(f, c.got) << c.asked;
    }
    // Volume runs from -10000 to 0 and pan from -10000 to 10000.
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-2500), DS_OK);
    EXPECT_EQ(b->SetPan(-700), DS_OK);
    LONG v = 0, p = 0;
    b->GetVolume(&v);
    b->GetPan(&p);
    EXPECT_EQ(v, -2500);
    EXPECT_EQ(p, -700);
    // Play's first argument must be 0.
    EXPECT_EQ(b->Play(1, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetCurrentPosition(4000), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetCurrentPosition(3999), DS_OK);  // to the frame it is in
    DWORD play = 0;
    b->GetCurrentPosition(&play, nullptr);
    // 3999 falls in the 4-byte frame that starts at 3996.
    EXPECT_EQ(play, 3996u);
    b->Release();
}

// The sink gets each playing buffer's frames at its gains: volume on both
// sides, pan on the far side only, silence at -10000.
TEST_F(DirectSoundTest, TheMixFollowsVolumePanAndRate) {
    std::vector<std::int16_t> mono(600);
    // The 16-bit ramp starts at -20000 and rises by 100 per sample. The 8-bit ramp rises by 5 and
    // wraps at 256.
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<std::int16_t>(100 * static_cast<int>(i) - 20000);
    std::vector<std::uint8_t> bytes8(300);
    for (std::size_t i = 0; i < bytes8.size(); ++i) bytes8[i] = static_cast<std::uint8_t>(i * 5);
    const struct {
        const char* what;
        int bits, rate;
        LONG volume, pan;
    } table[] = {
        {"16-bit at unity", 16, 48000, 0, 0},
        {"quieter, panned right", 16, 48000, -600, 1500},
        {"panned hard left", 16, 48000, -300, -10000},
        {"silent", 16, 48000, -10000, 0},
        {"half the rate", 16, 24000, 0, 0},
        {"a third faster", 16, 64000, -100, 300},
        {"8-bit, quieter", 8, 48000, -1000, 0},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        const bool eight = c.bits == 8;
        const int frames = eight ? 300 : 600;
        // The size is frames * bits / 8: 1200 bytes for 600 16-bit frames, 300 bytes for 300 8-bit
        // frames.
        IDirectSoundBuffer* b = Make(Pcm(1, 48000, c.bits), static_cast<DWORD>(frames * c.bits / 8));
        ASSERT_NE(b, nullptr);
        if (eight) Fill(b, bytes8.data(), 300);
        else Fill(b, mono.data(), 1200);
        b->SetVolume(c.volume);
        b->SetPan(c.pan);
        b->SetFrequency(static_cast<DWORD>(c.rate));
        // Play does not loop, so the buffer ends within the 1400 frames pulled.
        ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        const int out = 1400;
        const std::vector<std::int16_t> got = Pull(out);
        // Hundredths of a decibel become a gain: -600 gives 10^-0.3 ≈ 0.501, and -10000 or below
        // gives exactly 0.
        auto db = [](LONG h) { return h <= -10000 ? 0.0 : std::pow(10.0, h / 2000.0); };
        // A positive pan lowers the left side and a negative pan the right. Volume -600 with pan
        // 1500 gives a left gain of 0.501 * 0.178 ≈ 0.089 and a right gain of about 0.501.
        const double gl = db(c.volume) * (c.pan > 0 ? db(-c.pan) : 1.0);
        const double gr = db(c.volume) * (c.pan < 0 ? db(c.pan) : 1.0);
        auto sample = [&](int n) -> double {
            if (n >= frames) return 0.0;
            // 8-bit samples are centred on 128 and scaled by 256 to 16-bit range. Frames past the
            // end are silence.
            return eight ? (bytes8[static_cast<std::size_t>(n)] - 128) * 256.0 : mono[static_cast<std::size_t>(n)];
        };
        // step is source frames per output frame: 24000 gives 0.5 and 64000 gives 4/3.
        const double step = c.rate / 48000.0;
        int worst = 0;
        for (int i = 0; i < out; ++i) {
            const double pos = i * step;
            const int n = static_cast<int>(pos);
            // Output interpolates linearly between neighbouring source frames, so the last frame
            // fades toward the silence after it.
            const double v = n >= frames ? 0.0 : sample(n) + (sample(n + 1) - sample(n)) * (pos - n);
            worst = std::max(worst, std::abs(got[2 * static_cast<std::size_t>(i)] - static_cast<int>(std::nearbyint(v * gl))));
            worst = std::max(worst, std::abs(got[2 * static_cast<std::size_t>(i) + 1] - static_cast<int>(std::nearbyint(v * gr))));
        }
        // A difference of 1 is allowed for rounding.
        EXPECT_LE(worst, 1);
        DWORD status = 1;
        b->GetStatus(&status);
        EXPECT_EQ(status, 0u);  // ended, and back at the start
        DWORD play = 1;
        b->GetCurrentPosition(&play, nullptr);
        EXPECT_EQ(play, 0u);
        b->Release();
    }
}

TEST_F(DirectSoundTest, ADuplicateSharesTheMemoryButNotTheCursor) {
    std::vector<std::int16_t> pcm(200);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(i * 50 + 1);
    IDirectSoundBuffer* b = Make(Pcm(2, 48000, 16), 400);
    ASSERT_NE(b, nullptr);
    b->SetVolume(-1200);
    IDirectSoundBuffer* d = nullptr;
    ASSERT_EQ(device_->DuplicateSoundBuffer(b, &d), DS_OK);
    // Only the first 400 bytes are filled, which is exactly the buffer.
    Fill(b, pcm.data(), 400);  // written through the original, heard through both
    LONG v = 0;
    d->GetVolume(&v);
    EXPECT_EQ(v, -1200);
    // The duplicate starts with the original's -1200, but setting its own volume leaves the
    // original's alone.
    d->SetVolume(0);
    d->Play(0, 0, DSBPLAY_LOOPING);
    const std::vector<std::int16_t> got = Pull(150);
    // Only the duplicate plays, looping over 100 frames, so output frame i matches source frame i
    // % 100.
    for (int i = 0; i < 150; ++i) EXPECT_EQ(got[2 * static_cast<std::size_t>(i)], pcm[2 * static_cast<std::size_t>(i % 100)]);
    DWORD a = 1, e = 0;
    b->GetCurrentPosition(&a, nullptr);
    d->GetCurrentPosition(&e, nullptr);
    EXPECT_EQ(a, 0u);
    // The original never played and stays at 0. The duplicate is 50 frames into its second loop:
    // 50 * 4 = 200 bytes.
    EXPECT_EQ(e, 200u);
    b->Release();
    d->Release();
}

// Devices start and end again and again while the first one's buffer plays
// and a thread keeps the sink rendering, for the ThreadSanitizer run (suites
// ending in Stress): the sink calls the mix with its lock held, so a device
// must not hold its own lock into the sink.
using DirectSoundStress = DirectSoundTest;

TEST_F(DirectSoundStress, DevicesStartAndEndWhileTheSinkMixes) {
    // 4800 stereo frames of 1000 make 19200 bytes, 0.1 s at 48000 Hz.
    const std::vector<std::int16_t> tone(4800 * 2, 1000);
    IDirectSoundBuffer* playing = Make(Pcm(2, 48000, 16), 19200);
    ASSERT_NE(playing, nullptr);
    Fill(playing, tone.data(), 19200);
    ASSERT_EQ(playing->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::atomic<bool> stop{false};
    // The puller keeps the sink mixing on its own thread while the main thread creates and drops
    // devices.
    std::thread puller([&] {
        std::vector<std::int16_t> block(480 * 2);
        while (!stop) {
            PullAudioFrames(block.data(), 480);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; round < 10; ++round) {
        IDirectSound* other = nullptr;
        if (DirectSoundCreate(nullptr, &other, nullptr) != DS_OK) {
            ADD_FAILURE() << round;
            break;
        }
        other->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
        WAVEFORMATEX f = Pcm(2, 48000, 16);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0x180E2, 19200, 0, &f, {}};
        IDirectSoundBuffer* b = nullptr;
        // If the buffer cannot be made, the round still releases its device.
        if (other->CreateSoundBuffer(&desc, &b, nullptr) == DS_OK) {
            b->Play(0, 0, DSBPLAY_LOOPING);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            b->Release();
        }
        // Each extra device must reach 0 once its buffer is gone.
        EXPECT_EQ(other->Release(), 0u);
    }
    stop = true;
    puller.join();
    playing->Release();
}

}  // namespace

namespace {

// On SDL's dummy device: when the device goes, the sink goes on at
// real-time pace without it, so a playing buffer still reaches its end.
TEST(DirectSoundDeviceLoss, APlayingBufferStillEndsOnceTheDeviceIsGone) {
    using namespace host;
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    // Without the pull override the sink opens the SDL device.
    ASSERT_EQ(CurrentAudioSinkKind(), AudioSinkKind::Device);
    device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    WAVEFORMATEX f = Pcm(1, 48000, 16);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), 0x180E2, 9600, 0, &f, {}};  // 0.1 s
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // A device-removal event is sent for the sink's device, and the sink falls back to Null.
    audio::OnSdlAudioDeviceEvent(false, AudioSinkDeviceIdForTesting(), false);
    EXPECT_EQ(CurrentAudioSinkKind(), AudioSinkKind::Null);
    DWORD status = DSBSTATUS_PLAYING;
    // The buffer lasts 0.1 s. The loop polls every 10 ms for up to 3 s for it to stop.
    for (int i = 0; i < 300 && (status & DSBSTATUS_PLAYING); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        b->GetStatus(&status);
    }
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    b->Release();
    EXPECT_EQ(device->Release(), 0u);
    // Releasing the last device closes the sink.
    EXPECT_EQ(CurrentAudioSinkKind(), AudioSinkKind::Closed);
}

}  // namespace
