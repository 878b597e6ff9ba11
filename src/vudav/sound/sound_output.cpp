/*
 * Starts and stops the sound output, trying WASAPI shared mode on the default render endpoint
 * first (unless the endpoint failed earlier in the run), then DirectSound, then a null endpoint so
 * the mix still runs. The WASAPI and null outputs share one path: an audio client in the device's
 * mix format and a time-critical render thread that fills the device buffer from MixSoundVoices.
 * The DirectSound output only sets up a primary buffer and a looping silence buffer. A
 * notification client raises a flag on a default-device change, and ProcessSoundDeviceChange
 * restarts the output from it. On machines with more than one logical processor, a separate thread
 * refills streams and processes playing sounds every 10 ms; it is stopped through a three-state
 * handshake while the message pump keeps running.
 */
#include "vudav/sound/sound_output.h"

#include <atomic>
#include <cstring>
#include <new>

#include "vudav/base/base_functions.h"
#include "vudav/base/com_call.h"
#include "vudav/base/log.h"
#include "vudav/base/win_api.h"
#include "vudav/sound/sound_handle_internal.h"
#include "vudav/sound/sound_mix.h"
#include "vudav/sound/sound_system.h"

namespace VuDav {
namespace {

// OutputDevice holds SOUND_OUTPUT_NONE, WASAPI or NULL, or, for DirectSound, the interface
// pointer's value. WasapiFailed keeps StartSoundOutput off the endpoint for the rest of the run.
SOUND_OUTPUT_STATE g_output{};
WASAPI_OUTPUT g_wasapi{};
SOUND_PROCESS_THREAD g_process{};
// Left at 1 unless SetSoundLogicalProcessorCount raises it, in which case FinishSoundOutputStart
// creates no processing thread.
std::atomic<int> g_processorCount{1};
// Called by RunSoundMessagePump and on every round of the wait in StopSoundProcessThread.
std::atomic<int (*)()> g_pump{nullptr};

// The flags the render and processing threads share with the thread that
// starts and stops them.
int Load(int& flag) { return std::atomic_ref<int>(flag).load(); }
// The flags are plain int fields of shared structs, so each access goes through atomic_ref rather
// than changing their type.
void Store(int& flag, int value) { std::atomic_ref<int>(flag).store(value); }

template <class T>
void ReleaseCom(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Watches for a change of the default output device; the next message call
// restarts the output.
class D_CMMNotificationClient final : public host::IMMNotificationClient {
public:
    // Only IUnknown and IMMNotificationClient are answered; a success adds a reference for the
    // caller.
    host::HRESULT QueryInterface(const host::IID& iid, void** object) override {
        if (!object) return host::E_POINTER;
        if (iid == host::IID_IUnknown || iid == host::IID_IMMNotificationClient) {
            AddRef();
            *object = static_cast<host::IMMNotificationClient*>(this);
            return host::S_OK;
        }
        *object = nullptr;
        return host::E_NOINTERFACE;
    }
    host::ULONG AddRef() override { return static_cast<host::ULONG>(++refs_); }
    // The destructor is private, so an object is destroyed only here, when the count reaches zero.
    // new starts the count at 1, and ReleaseWasapiObjects drops that reference.
    host::ULONG Release() override {
        const int n = --refs_;
        if (n == 0) delete this;
        return static_cast<host::ULONG>(n);
    }
    host::HRESULT OnDeviceStateChanged(host::LPCWSTR, host::DWORD) override { return host::S_OK; }
    host::HRESULT OnDeviceAdded(host::LPCWSTR) override { return host::S_OK; }
    host::HRESULT OnDeviceRemoved(host::LPCWSTR) override { return host::S_OK; }
    // Only the console render role counts. The notification thread just sets the flag; the restart
    // happens later on the caller's thread.
    host::HRESULT OnDefaultDeviceChanged(host::EDataFlow flow, host::ERole role, host::LPCWSTR) override {
        if (flow == host::eRender && role == host::eConsole) Store(g_wasapi.DeviceChanged, 1);
        return host::S_OK;
    }
    host::HRESULT OnPropertyValueChanged(host::LPCWSTR, const host::PROPERTYKEY) override { return host::S_OK; }

private:
    ~D_CMMNotificationClient() = default;
    std::atomic<int> refs_{1};
};

host::HRESULT CreateObject(const host::CLSID& classId, const host::IID& iid, void** object) {
    return CallCoCreateInstance_ASync(&classId, nullptr, host::CLSCTX_ALL, &iid, object, 0);
}

// Releases what a start got so far: the render thread's objects, the
// device, and the enumerator after unregistering the notification client.
void ReleaseWasapiObjects() {
    // The objects the render client depends on go first. The callback is unregistered while the
    // enumerator still exists, and only then is the enumerator released.
    ReleaseCom(g_wasapi.RenderClient);
    ReleaseCom(g_wasapi.Clock);
    ReleaseCom(g_wasapi.AudioClient);
    ReleaseCom(g_wasapi.Device);
    if (g_wasapi.Enumerator && g_wasapi.NotificationClient)
        g_wasapi.Enumerator->UnregisterEndpointNotificationCallback(g_wasapi.NotificationClient);
    ReleaseCom(g_wasapi.Enumerator);
    ReleaseCom(g_wasapi.NotificationClient);
}

// Every failure: its line one indent less, everything released, the mixer
// off. The endpoint's failures are also remembered for the run.
int FailOutput(const char16_t* line, bool endpoint) {
    // Clearing SelfMixingActive makes MixSoundVoices refuse further mixing. The log indent drops
    // by one to match the IncreaseLogIndent of the start.
    ReleaseWasapiObjects();
    DecreaseLogIndent();
    AddLogW(line);
    if (endpoint) g_output.WasapiFailed = 1;
    SoundMixState().SelfMixingActive = 0;
    return -1;
}

host::DWORD WasapiRenderThread(host::LPVOID) {
    // Latency is in 100-ns units, so dividing by 20000 gives half the period in milliseconds: a 10
    // ms period (100000) wakes every 5 ms. Periods under 2 ms round to 0 and become 1 ms.
    int interval = static_cast<int>(g_wasapi.Latency / 20000);
    if (interval == 0) interval = 1;
    // The second channel starts one container after the first in each frame, and frames are
    // blockAlign apart. For 32-bit float stereo, the offset is 4 and the stride is 8.
    const int containerBytes = g_wasapi.OutputFormat.Format.wBitsPerSample / 8;
    const int blockAlign = g_wasapi.OutputFormat.Format.nBlockAlign;
    while (Load(g_wasapi.RunFlag)) {
        WinAPIData.Sleep(static_cast<host::DWORD>(interval));
        host::UINT queued = 0;
        // A failed query skips only this round; the loop tries again after the next sleep.
        if (host::Failed(g_wasapi.AudioClient->GetCurrentPadding(&queued))) continue;
        // Each wake fills every frame the device has not yet queued, so a late wake writes more
        // frames in one go.
        const host::UINT freeFrames = g_wasapi.DeviceBufferFrames - queued;
        if (freeFrames == 0) continue;
        host::BYTE* buffer = nullptr;
        if (host::Failed(g_wasapi.RenderClient->GetBuffer(freeFrames, &buffer))) continue;
        MixSoundVoices(buffer, buffer + containerBytes, blockAlign, freeFrames);
        g_wasapi.RenderClient->ReleaseBuffer(freeFrames, 0);
    }
    return 0;
}

// From an endpoint device on: its name, an audio client in the device's mix
// format, the silence fill, the mix buffer and the render thread.
int StartOnDevice(bool endpoint, const char16_t* modeLine, const char16_t* successLine) {
    host::IPropertyStore* store = nullptr;
    // The friendly name is logged only when the property store opens and the value is a wide
    // string; a missing name is no failure.
    if (!host::Failed(g_wasapi.Device->OpenPropertyStore(host::STGM_READ, &store)) && store) {
        host::PROPVARIANT name;
        host::PropVariantInit(&name);
        if (!host::Failed(store->GetValue(host::PKEY_Device_FriendlyName, &name)) && name.vt == host::VT_LPWSTR) {
            AddLogFormatPlainW(u"デバイス名 : %s", name.pwszVal);
            host::PropVariantClear(&name);
        }
        store->Release();
    }

    void* object = nullptr;
    if (host::Failed(g_wasapi.Device->Activate(host::IID_IAudioClient, host::CLSCTX_ALL, nullptr, &object)))
        return FailOutput(u"オーディオクライアントの取得に失敗しました\n", endpoint);
    g_wasapi.AudioClient = static_cast<host::IAudioClient*>(object);

    // Both periods come in 100-ns units, so dividing by 10000 gives milliseconds. The requested
    // buffer duration starts at the default period.
    g_wasapi.AudioClient->GetDevicePeriod(&g_wasapi.DefaultPeriod, &g_wasapi.MinimumPeriod);
    AddLogFormatW(u"デフォルト遅延時間 : %.3f ms", static_cast<double>(g_wasapi.DefaultPeriod) / 10000.0);
    AddLogFormatW(u"最小遅延時間       : %.3f ms", static_cast<double>(g_wasapi.MinimumPeriod) / 10000.0);
    g_wasapi.Latency = g_wasapi.DefaultPeriod;
    AddLogFormatW(u"遅延時間           : %.3f ms", static_cast<double>(g_wasapi.Latency) / 10000.0);

    // This format block belongs to this call and is freed with CoTaskMemFree on every exit once
    // Initialize has been tried.
    host::WAVEFORMATEX* mix = nullptr;
    if (host::Failed(g_wasapi.AudioClient->GetMixFormat(&mix)) || !mix)
        return FailOutput(u"WASAPI の共有モードのサウンドフォーマットの取得に失敗しました\n", endpoint);
    std::memset(&g_wasapi.OutputFormat, 0, sizeof g_wasapi.OutputFormat);
    SOUND_MIX_STATE& m = SoundMixState();
    // An extensible description carries 22 extra bytes; only then is the whole extensible struct
    // copied, with its valid bits and sub-format.
    if (mix->wFormatTag == host::WAVE_FORMAT_EXTENSIBLE && mix->cbSize >= 22) {
        g_wasapi.OutputFormat = *reinterpret_cast<const host::WAVEFORMATEXTENSIBLE*>(mix);
        m.ValidBitsPerSample = g_wasapi.OutputFormat.wValidBitsPerSample;
        m.FloatOutput = g_wasapi.OutputFormat.SubFormat == host::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    } else {
        // A plain description: no valid bits, no sub-format; the tag and
        // the container say it all.
        g_wasapi.OutputFormat.Format = *mix;
        m.ValidBitsPerSample = mix->wBitsPerSample;
        m.FloatOutput = mix->wFormatTag == host::WAVE_FORMAT_IEEE_FLOAT;
    }
    // The mixer takes the Format part: its container width and channel count, together with
    // ValidBitsPerSample and FloatOutput, decide how the samples are written.
    m.OutputFormat = g_wasapi.OutputFormat.Format;
    const host::WAVEFORMATEX& f = g_wasapi.OutputFormat.Format;
    AddLogFormatW(u"チャンネル数  　   : %d ch", static_cast<int>(f.nChannels));
    AddLogFormatW(u"量子化ビット深度   : %d bit", static_cast<int>(f.wBitsPerSample));
    AddLogFormatW(u"有効ビット深度　   : %d bit", m.ValidBitsPerSample);
    AddLogFormatW(u"サンプリングレート : %d Hz", static_cast<int>(f.nSamplesPerSec));
    AddLogW(m.FloatOutput ? u"データ形式         : 浮動小数点型\n" : u"データ形式         : 整数型\n");

    // Shared mode, no stream flags, the mix format itself (so no conversion) and a buffer duration
    // of Latency with periodicity 0.
    host::HRESULT hr = g_wasapi.AudioClient->Initialize(host::AUDCLNT_SHAREMODE_SHARED, 0, g_wasapi.Latency, 0, mix,
                                                        nullptr);
    if (hr == host::AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED) {
        AddLogW(u"オーディオクライアントの初期化が AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED "
                u"エラーで失敗しました、遅延時間を調整します\n");
        // The failed client still reports its aligned buffer size, and the latency is rebuilt from
        // it. For example, 441 frames at 44100 Hz gives 10,000,000 × 441 / 44100 = 100000, that is
        // 10 ms.
        host::UINT frames = 0;
        g_wasapi.AudioClient->GetBufferSize(&frames);
        g_wasapi.DeviceBufferFrames = frames;
        AddLogFormatW(u"オーディオクライアントのバッファサンプル数 : %d sample", static_cast<int>(frames));
        // 10,000,000 x frames fits 64 bits for every 32-bit frame count.
        g_wasapi.Latency = f.nSamplesPerSec
                               ? static_cast<std::int64_t>(10000000ULL * frames / f.nSamplesPerSec)
                               : g_wasapi.Latency;
        AddLogFormatW(u"調整後の遅延時間   : %.1f μs ( %.3f ms )", static_cast<double>(g_wasapi.Latency) / 10.0,
                      static_cast<double>(g_wasapi.Latency) / 10000.0);
        // The client whose Initialize failed is not initialized again; a freshly activated one
        // gets the single retry.
        ReleaseCom(g_wasapi.AudioClient);
        object = nullptr;
        if (host::Failed(g_wasapi.Device->Activate(host::IID_IAudioClient, host::CLSCTX_ALL, nullptr, &object))) {
            host::CoTaskMemFree(mix);
            return FailOutput(u"オーディオクライアントの再取得に失敗しました\n", endpoint);
        }
        g_wasapi.AudioClient = static_cast<host::IAudioClient*>(object);
        hr = g_wasapi.AudioClient->Initialize(host::AUDCLNT_SHAREMODE_SHARED, 0, g_wasapi.Latency, 0, mix, nullptr);
    }
    // This path is written out, not routed through FailOutput, so the HRESULT can be logged. The
    // effects are the same, and the mix format is freed as well.
    if (host::Failed(hr)) {
        host::CoTaskMemFree(mix);
        ReleaseWasapiObjects();
        DecreaseLogIndent();
        AddLogFormatW(u"オーディオクライアントの初期化に失敗しました　エラーコード：%08x", static_cast<unsigned>(hr));
        if (endpoint) g_output.WasapiFailed = 1;
        m.SelfMixingActive = 0;
        return -1;
    }

    if (host::Failed(g_wasapi.AudioClient->GetService(host::IID_IAudioClock, &object))) {
        host::CoTaskMemFree(mix);
        return FailOutput(u"オーディオクロックの取得に失敗しました\n", endpoint);
    }
    g_wasapi.Clock = static_cast<host::IAudioClock*>(object);
    if (host::Failed(g_wasapi.AudioClient->GetService(host::IID_IAudioRenderClient, &object))) {
        host::CoTaskMemFree(mix);
        return FailOutput(u"オーディオレンダラーの取得に失敗しました\n", endpoint);
    }
    g_wasapi.RenderClient = static_cast<host::IAudioRenderClient*>(object);

    // The whole device buffer is zeroed and queued before Start, so the first periods play
    // silence. Its frame count also bounds the render thread's freeFrames.
    host::UINT frames = 0;
    g_wasapi.AudioClient->GetBufferSize(&frames);
    g_wasapi.DeviceBufferFrames = frames;
    host::BYTE* data = nullptr;
    if (!host::Failed(g_wasapi.RenderClient->GetBuffer(frames, &data)) && data) {
        std::memset(data, 0, static_cast<std::size_t>(f.nBlockAlign) * frames);
        g_wasapi.RenderClient->ReleaseBuffer(frames, 0);
    }

    // Float output gets float accumulation, otherwise 32-bit integer accumulation. The mix buffer
    // is one device buffer long, so no request from the render thread exceeds it.
    if (SetupSelfMixBuffer(m.FloatOutput, static_cast<int>(frames)) < 0) {
        host::CoTaskMemFree(mix);
        return FailOutput(u"自前ミキシング作業用バッファの確保に失敗しました\n", endpoint);
    }

    // The run flag is set before the thread exists so its loop does not end at once; it is cleared
    // again if creation fails.
    Store(g_wasapi.RunFlag, 1);
    g_wasapi.RenderThread = WinAPIData.CreateThread(nullptr, 0, &WasapiRenderThread, nullptr, 0, nullptr);
    if (!g_wasapi.RenderThread) {
        Store(g_wasapi.RunFlag, 0);
        host::CoTaskMemFree(mix);
        return FailOutput(u"オーディオ再生用スレッドの作成に失敗しました\n", endpoint);
    }
    WinAPIData.SetThreadPriority(g_wasapi.RenderThread, host::THREAD_PRIORITY_TIME_CRITICAL);
    host::CoTaskMemFree(mix);
    // The client starts only after the render thread is running.
    g_wasapi.AudioClient->Start();

    AddLogW(modeLine);
    DecreaseLogIndent();
    AddLogW(successLine);
    return 0;
}

// Releases the per-buffer output's objects: buffers stopped first.
void ReleaseDirectSoundObjects() {
    // Each buffer is stopped before it is released.
    for (host::IDirectSoundBuffer** b : {&g_output.PrimaryBuffer, &g_output.SilenceBuffer}) {
        if (*b) (*b)->Stop();
        ReleaseCom(*b);
    }
    ReleaseCom(g_output.DirectSound);
}

// The line is optional. OutputDevice returns to NONE, so DirectSoundDevice yields null afterwards.
int FailDirectSound(const char16_t* line) {
    if (line) AddLogW(line);
    ReleaseDirectSoundObjects();
    g_output.OutputDevice = SOUND_OUTPUT_NONE;
    return -1;
}

// The device list's callback: one line per device.
host::BOOL LogDirectSoundDevice(host::GUID*, host::LPCWSTR description, host::LPCWSTR module, void*) {
    AddLogFormatPlainW(u"Module Name : %15s   Description : %s ", module ? module : u"",
                       description ? description : u"");
    return 1;
}

// A zeroed 16-bit mono buffer at 22,050 Hz, played looping while the output
// runs; an output without it still works.
void StartSilenceBuffer() {
    // 18000 bytes at 2 bytes per frame is 9000 frames of silence.
    host::WAVEFORMATEX f{};
    f.wFormatTag = host::WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 22050;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = 44100;
    host::DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = host::DSBCAPS_STATIC | host::DSBCAPS_CTRLFREQUENCY | host::DSBCAPS_CTRLPAN |
                   host::DSBCAPS_CTRLVOLUME | host::DSBCAPS_GLOBALFOCUS | host::DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = 18000;
    desc.lpwfxFormat = &f;
    host::IDirectSoundBuffer* b = nullptr;
    if (host::Failed(g_output.DirectSound->CreateSoundBuffer(&desc, &b, nullptr)) || !b) {
        // A second try drops the frequency control, global focus and position flags. If that also
        // fails, the output carries on without a silence buffer.
        desc.dwFlags = host::DSBCAPS_STATIC | host::DSBCAPS_CTRLPAN | host::DSBCAPS_CTRLVOLUME;
        b = nullptr;
        if (host::Failed(g_output.DirectSound->CreateSoundBuffer(&desc, &b, nullptr)) || !b) {
            AddLogW(u"無音バッファの作成に失敗しました\n");
            return;
        }
    }
    void *p1 = nullptr, *p2 = nullptr;
    host::DWORD n1 = 0, n2 = 0;
    // Lock may return the area in two parts; each part that is given is zeroed.
    if (host::Failed(b->Lock(0, 18000, &p1, &n1, &p2, &n2, 0))) {
        AddLogW(u"無音バッファのロックに失敗しました\n");
        b->Release();
        return;
    }
    if (p1) std::memset(p1, 0, n1);
    if (p2) std::memset(p2, 0, n2);
    b->Unlock(p1, n1, p2, n2);
    b->Play(0, 0, host::DSBPLAY_LOOPING);
    // The buffer is stored only once playing, so SilenceBuffer stays null after any failure above.
    g_output.SilenceBuffer = b;
}

// The device report: the module's device list and the caps.
void ReportDirectSoundDevice() {
    host::DSCAPS caps{};
    caps.dwSize = sizeof caps;
    g_output.DirectSound->GetCaps(&caps);
    AddLogW(u"DirectSound デバイスを列挙します\n");
    IncreaseLogIndent();
    // The module is loaded just for the enumeration function and freed on every path. Each return
    // also undoes the IncreaseLogIndent above.
    host::HMODULE module = host::LoadLibraryA("DSound.DLL");
    if (!module) {
        AddLogW(u"DSOUND.DLL のロードに失敗しました\n");
        DecreaseLogIndent();
        return;
    }
    using Enumerate = host::HRESULT (*)(host::LPDSENUMCALLBACKW, void*);
    auto enumerate = reinterpret_cast<Enumerate>(host::GetProcAddress(module, "DirectSoundEnumerateW"));
    if (!enumerate) {
        host::FreeLibrary(module);
        AddLogW(u"DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
        DecreaseLogIndent();
        return;
    }
    enumerate(&LogDirectSoundDevice, nullptr);
    // The report's texts are narrow arguments.
    auto okNo = [&caps](host::DWORD flag) { return (caps.dwFlags & flag) ? "OK" : "NO"; };
    AddLogFormatW(u"最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
                  caps.dwMaxSecondarySampleRate / 1000.0, caps.dwMinSecondarySampleRate / 1000.0);
    AddLogFormatW(u"総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB ", caps.dwTotalHwMemBytes / 1024.0,
                  caps.dwFreeHwMemBytes / 1024.0);
    AddLogW(u"利用可能サンプリング精度\n");
    AddLogFormatW(u"  Primary    16bit = %s  8bit = %s ", okNo(host::DSCAPS_PRIMARY16BIT), okNo(host::DSCAPS_PRIMARY8BIT));
    AddLogFormatW(u"  Secondary  16bit = %s  8bit = %s ", okNo(host::DSCAPS_SECONDARY16BIT),
                  okNo(host::DSCAPS_SECONDARY8BIT));
    AddLogW(u"利用可能チャンネル\n");
    AddLogFormatW(u"  Primary    MONO = %s   STEREO = %s ", okNo(host::DSCAPS_PRIMARYMONO),
                  okNo(host::DSCAPS_PRIMARYSTEREO));
    AddLogFormatW(u"  Secondary  MONO = %s   STEREO = %s ", okNo(host::DSCAPS_SECONDARYMONO),
                  okNo(host::DSCAPS_SECONDARYSTEREO));
    host::FreeLibrary(module);
    DecreaseLogIndent();
}

// The loop ends when StopSoundProcessThread sets State to 1 or when the sound system stops. The
// Sound type lock is held only for the two calls, not during the sleep. Storing 2 tells the
// stopping thread the loop is over.
host::DWORD SoundProcessThread(host::LPVOID) {
    while (Load(g_process.State) != 1 && SoundSystemState().Started) {
        {
            ScopedTrackedLock lock(GetHandleTypeTable(HANDLE_TYPE_SOUND)->Lock);
            RefillStreamSounds();
            ProcessPlayingSounds();
        }
        WinAPIData.Sleep(10);
    }
    Store(g_process.State, 2);
    return 0;
}

}  // namespace

SOUND_OUTPUT_STATE& SoundOutputState() { return g_output; }
WASAPI_OUTPUT& WasapiOutput() { return g_wasapi; }
SOUND_PROCESS_THREAD& SoundProcessThreadState() { return g_process; }

// Zero or negative counts become 1.
void SetSoundLogicalProcessorCount(int count) { g_processorCount = count > 0 ? count : 1; }
void SetSoundMessagePump(int (*pump)()) { g_pump = pump; }

int RunSoundMessagePump() {
    int (*pump)() = g_pump;
    return pump ? pump() : 0;
}

// SelfMixingActive is set before anything else. Each failure below clears it again, and since
// these are endpoint failures, they also set WasapiFailed.
int StartWasapiOutput() {
    EnsureWinApiTable();
    SoundMixState().SelfMixingActive = 1;
    AddLogW(u"WASAPI の初期化を行います\n");
    IncreaseLogIndent();

    void* object = nullptr;
    if (host::Failed(CreateObject(host::CLSID_MMDeviceEnumerator, host::IID_IMMDeviceEnumerator, &object)) || !object)
        return FailOutput(u"IMMDeviceEnumerator の取得に失敗しました\n", true);
    g_wasapi.Enumerator = static_cast<host::IMMDeviceEnumerator*>(object);

    // If allocation fails, the output simply gets no device-change notifications. The one
    // reference held here is released by ReleaseWasapiObjects.
    g_wasapi.NotificationClient = new (std::nothrow) D_CMMNotificationClient();
    if (g_wasapi.NotificationClient) g_wasapi.Enumerator->RegisterEndpointNotificationCallback(g_wasapi.NotificationClient);

    host::IMMDevice* device = nullptr;
    if (host::Failed(g_wasapi.Enumerator->GetDefaultAudioEndpoint(host::eRender, host::eConsole, &device)) || !device)
        return FailOutput(u"IMMDevice の取得に失敗しました\n", true);
    g_wasapi.Device = device;
    return StartOnDevice(true, u"動作モード         : 共有モード\n", u"WASAPI の初期化は正常に終了しました\n");
}

// Returns the interface only while OutputDevice holds its pointer value, that is, after
// StartDirectSoundOutput got all the way through.
host::IDirectSound* DirectSoundDevice() {
    return g_output.DirectSound && g_output.OutputDevice == reinterpret_cast<std::intptr_t>(g_output.DirectSound)
               ? g_output.DirectSound
               : nullptr;
}

int StartDirectSoundOutput() {
    EnsureWinApiTable();
    AddLogW(u"DirectSound の初期化を行います\n");
    AddLogW(u"DirectSound インターフェースの取得を行います....  ");
    void* object = nullptr;
    if (host::Failed(CreateObject(host::CLSID_DirectSound, host::IID_IDirectSound, &object)) || !object)
        return FailDirectSound(u"DirectSoundインターフェースの取得に失敗しました\n");
    g_output.DirectSound = static_cast<host::IDirectSound*>(object);
    AddLogW(u"成功\n");
    AddLogW(u"引き続きインターフェースの初期化処理...  ");
    const host::HRESULT hr = g_output.DirectSound->Initialize(nullptr);
    if (host::Failed(hr)) {
        AddLogW(u"初期化に失敗しました\n");
        // "エラーコード %x" in code page 932.
        AddLogFormatA("\x83\x47\x83\x89\x81\x5B\x83\x52\x81\x5B\x83\x68 %x", static_cast<unsigned>(hr));
        return FailDirectSound(nullptr);
    }
    AddLogW(u"成功\n");
    // Priority level against the desktop window, so the output does not depend on any window of
    // the caller.
    if (host::Failed(g_output.DirectSound->SetCooperativeLevel(WinAPIData.GetDesktopWindow(), host::DSSCL_PRIORITY)))
        return FailDirectSound(u"DirectSoundの協調レベルの設定に失敗しました\n");

    host::DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = host::DSBCAPS_PRIMARYBUFFER;
    if (host::Failed(g_output.DirectSound->CreateSoundBuffer(&desc, &g_output.PrimaryBuffer, nullptr)) ||
        !g_output.PrimaryBuffer)
        return FailDirectSound(u"DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");

    host::DSCAPS caps{};
    caps.dwSize = sizeof caps;
    g_output.DirectSound->GetCaps(&caps);
    host::WAVEFORMATEX primary{};
    // Stereo and 16-bit where the caps allow, and the rate capped at 44100. For example, stereo
    // 16-bit at 44100 gives a block of 4 bytes and 176400 bytes per second. A refused format is
    // only logged.
    primary.wFormatTag = host::WAVE_FORMAT_PCM;
    primary.nChannels = (caps.dwFlags & host::DSCAPS_PRIMARYSTEREO) ? 2 : 1;
    primary.nSamplesPerSec = caps.dwMaxSecondarySampleRate < 44100 ? caps.dwMaxSecondarySampleRate : 44100;
    primary.wBitsPerSample = (caps.dwFlags & host::DSCAPS_PRIMARY16BIT) ? 16 : 8;
    primary.nBlockAlign = static_cast<host::WORD>(primary.nChannels * primary.wBitsPerSample / 8);
    primary.nAvgBytesPerSec = primary.nSamplesPerSec * primary.nBlockAlign;
    if (host::Failed(g_output.PrimaryBuffer->SetFormat(&primary)))
        AddLogW(u"DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");

    StartSilenceBuffer();
    ReportDirectSoundDevice();
    // Set last: only a complete start makes DirectSoundDevice return the interface.
    g_output.OutputDevice = reinterpret_cast<std::intptr_t>(g_output.DirectSound);
    return 0;
}

// Creation failures here pass endpoint false, so they leave WasapiFailed as it was.
int StartNullOutput() {
    EnsureWinApiTable();
    SoundMixState().SelfMixingActive = 1;
    AddLogW(u"ヌル出力(音の出ない出力)の初期化を行います\n");
    IncreaseLogIndent();
    void* object = nullptr;
    if (host::Failed(CreateObject(host::CLSID_VuDavNullAudioEndpoint, host::IID_IMMDevice, &object)) || !object)
        return FailOutput(u"ヌル出力デバイスの取得に失敗しました\n", false);
    g_wasapi.Device = static_cast<host::IMMDevice*>(object);
    return StartOnDevice(false, u"動作モード         : ヌル出力\n", u"ヌル出力の初期化は正常に終了しました\n");
}

// The thread is stopped and joined before the objects it uses are released. Without a thread, only
// the release runs.
void StopWasapiOutput() {
    if (g_wasapi.RenderThread) {
        Store(g_wasapi.RunFlag, 0);
        WinAPIData.WaitForSingleObject(g_wasapi.RenderThread, host::INFINITE);
        WinAPIData.CloseHandle(g_wasapi.RenderThread);
        g_wasapi.RenderThread = nullptr;
    }
    ReleaseWasapiObjects();
}

// The flag is cleared even when the output is not WASAPI, so such a change is dropped. A failed
// restart sets WasapiFailed through its endpoint failure before the null output is tried.
int ProcessSoundDeviceChange() {
    if (!Load(g_wasapi.DeviceChanged)) return 0;
    Store(g_wasapi.DeviceChanged, 0);
    if (g_output.OutputDevice != SOUND_OUTPUT_WASAPI) return 0;
    StopWasapiOutput();
    if (StartWasapiOutput() == 0) return 0;
    // Without any output voices would never end and a play that waits for
    // its end would wait for ever: the mix goes on without a device.
    if (StartNullOutput() == 0) g_output.OutputDevice = SOUND_OUTPUT_NULL;
    return 0;
}

// The position is in units of the clock's frequency. The call returns -1 while no clock exists, as
// under DirectSound or before a start.
int GetWasapiDevicePosition(std::uint64_t* position, std::uint64_t* frequency) {
    if (!g_wasapi.Clock) return -1;
    std::uint64_t f = 0, p = 0;
    g_wasapi.Clock->GetFrequency(&f);
    g_wasapi.Clock->GetPosition(&p, nullptr);
    if (frequency) *frequency = f;
    if (position) *position = p;
    return 0;
}

// Returns -1 if an output is already set. DirectSound records its own OutputDevice; the other two
// are recorded here.
int StartSoundOutput() {
    EnsureWinApiTable();
    if (g_output.OutputDevice != SOUND_OUTPUT_NONE) return -1;
    if (!g_output.WasapiFailed) {
        if (StartWasapiOutput() == 0) {
            g_output.OutputDevice = SOUND_OUTPUT_WASAPI;
            return 0;
        }
    }
    if (StartDirectSoundOutput() == 0) return 0;
    // Neither output starts: the mix runs on without a device, so voices
    // still end and a play that waits for its end returns.
    if (StartNullOutput() < 0) return -1;
    g_output.OutputDevice = SOUND_OUTPUT_NULL;
    return 0;
}

// State is reset before the thread exists. The thread is created suspended so its priority is set
// before it first runs. A failed creation is not reported: the call still returns 0.
int FinishSoundOutputStart() {
    g_process.Thread = nullptr;
    Store(g_process.State, 0);
    if (g_processorCount > 1) {
        g_process.Thread = WinAPIData.CreateThread(nullptr, 0, &SoundProcessThread, nullptr, host::CREATE_SUSPENDED,
                                                   &g_process.ThreadId);
        if (g_process.Thread) {
            WinAPIData.SetThreadPriority(g_process.Thread, host::THREAD_PRIORITY_TIME_CRITICAL);
            WinAPIData.ResumeThread(g_process.Thread);
        }
    }
    if (DirectSoundDevice()) AddLogW(u"DirectSound の初期化は正常に終了しました\n");
    return 0;
}

// State 1 asks the thread to end, and it answers with 2. The pump keeps running meanwhile; a
// negative pump result ends the spin, but the wait on the handle still follows.
int StopSoundProcessThread() {
    if (!g_process.Thread) return 0;
    Store(g_process.State, 1);
    while (Load(g_process.State) != 2) {
        int (*pump)() = g_pump;
        if (pump && pump() < 0) break;
        WinAPIData.Sleep(2);
    }
    WinAPIData.WaitForSingleObject(g_process.Thread, host::INFINITE);
    WinAPIData.CloseHandle(g_process.Thread);
    g_process.Thread = nullptr;
    return 0;
}

// Both stops run whatever output was active, and each does nothing for objects that are absent.
// Only the null and DirectSound ends are logged.
int StopSoundOutput() {
    EnsureWinApiTable();
    const bool wasNull = g_output.OutputDevice == SOUND_OUTPUT_NULL;
    const bool wasDirectSound = DirectSoundDevice() != nullptr;
    StopWasapiOutput();
    ReleaseDirectSoundObjects();
    g_output.OutputDevice = SOUND_OUTPUT_NONE;
    if (wasNull) AddLogW(u"ヌル出力の終了処理は正常に終了しました\n");
    if (wasDirectSound) AddLogW(u"DirectSound の終了処理は正常に終了しました\n");
    return 0;
}

int IsSoundOutputReady() { return g_output.OutputDevice != SOUND_OUTPUT_NONE ? 1 : 0; }

}  // namespace VuDav
