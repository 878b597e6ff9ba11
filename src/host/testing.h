// Every test hook of the host in one place. Only tests (and benchmarks that
// need a fixed world) include this header; the library and the runtime never
// do, and the include-direction check holds them to that.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "host/module.h"
#include "host/win_types.h"

union SDL_Event;

namespace host {

// ---- modules ----
// A withheld module cannot be loaded, a withheld export is not found, so the
// library's own fallbacks run.
void WithholdModule(const char* module, bool withhold = true);
void WithholdExport(const char* module, const char* name, bool withhold = true);
void ResetWithheld();
// Makes a module of that name loadable with the given exports (which must
// outlive the registration), as a library beside the program would be; a
// second call for the name replaces its exports. Unregistering forgets it.
void RegisterModuleForTesting(const char* module, std::span<const ModuleExport> exports);
void UnregisterModuleForTesting(const char* module);
// How many times a module is loaded now (0 when not loaded).
int ModuleReferenceCount(const char* module);

// The program's path as GetModuleFileName reports it (null: the real one),
// so tests can place files "beside the program" in a scratch folder.
void SetProgramPath(const char* path);

// ---- imaging ----
// While set, the imaging component is absent: its factory cannot be made (without the decoding
// libraries, that happens once the first file that needed them failed to load them).
void SetImagingComponentAbsent(bool absent);

// ---- media ----
// While set, FFmpeg's libraries count as missing: "Mfplat.dll" and "Mfreadwrite.dll" cannot be
// loaded and the calls of a module loaded before fail. Without FFmpeg the modules load, fail at
// their first use (MFStartup, a source reader, a filter graph) and refuse to load only after that.
void SetMediaLibrariesAbsent(bool absent);
// The media objects (types, attribute stores, samples, buffers, readers,
// results) alive now.
int MediaObjectsAlive();

// ---- memory ----
// VirtualAlloc fails (null) while set, as when the system has no more memory
// to give.
void SetVirtualAllocFailing(bool failing);
// Number of regions VirtualAlloc handed out that are still held.
int VirtualRegionCount();

// ---- time ----
// Installs (non-null) or removes (null) a virtual clock returning
// nanoseconds; it then drives every host time function.
void SetVirtualClock(std::int64_t (*clock)());
// Installs (non-null) or removes (null) a wall clock giving seconds since
// 1970 (UTC): the local time, system time and daylight-saving flag follow it.
void SetVirtualWallClock(std::int64_t (*seconds)());

// ---- fonts ----
// Fonts of this family act as faces without glyph outlines (GetGlyphOutlineW
// fails for them), as bitmap-only system faces do; empty: none.
void SetFontWithoutOutlines(const std::u16string& family);
// The first family name of every private font face, memory fonts included.
std::vector<std::u16string> PrivateFontFamilies();

// ---- message boxes ----
// While recording, boxes are recorded and answered with IDOK without being
// shown or written.
struct MessageBoxCall {
    std::u16string text;
    std::u16string caption;
    std::uint32_t type;
};
void RecordMessageBoxes(bool on);
std::vector<MessageBoxCall> TakeRecordedMessageBoxes();
// A box shown on a display: its SDL window and its buttons (OK, then
// Cancel) in the window's coordinates.
struct MessageBoxShown {
    std::uint32_t sdlWindowId;
    int buttonCount;
    RECT buttons[2];
};
// Called on the box's thread once a box is on the display and before it
// waits for an answer (a test pushes the key or click that answers it);
// null: none.
using MessageBoxShownHook = void (*)(const MessageBoxShown& shown);
void SetMessageBoxShownHook(MessageBoxShownHook hook);

// ---- files ----
// Forgets every cached folder listing (after changes made outside the host).
void ClearFolderCache();

// ---- windows and messages ----

// A display mode as a display offers it.
struct DisplayModeDescription {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    int refresh = 60;
};

// A display as the host reports it: bounds and usable bounds (the part not
// covered by a task bar) in desktop coordinates, DPI, refresh rate and
// depth of the desktop, the name the display gives itself (empty: "Display
// N") and the modes it offers, in the order it lists them (empty: only the
// desktop's own mode).
struct DisplayDescription {
    RECT bounds;
    RECT usable;
    int dpiX = 96;
    int dpiY = 96;
    int refresh = 60;
    int bitsPerPixel = 32;
    // Empty unless given: most fake displays are only their rectangles.
    std::u16string name{};
    std::vector<DisplayModeDescription> modes{};
};

// Pushes an SDL event as if the desktop had sent it; it is translated at the
// next PeekMessage on the window thread.
void InjectSdlEvent(const SDL_Event& event);
// The pixels (0xAARRGGBB, rows top-down) that the window last handed to SDL
// for the screen, read back from SDL's window surface; empty when it has
// none. Width and height may be null.
std::vector<std::uint32_t> PresentedWindowPixels(HWND window, int* width, int* height);
// The pixels of the window as the X server holds them (read from the screen,
// not from any surface of the host); empty off X11.
std::vector<std::uint32_t> ScreenPixelsForTesting(HWND window, int* width, int* height);
// The SDL window id behind a window handle (0 for none), for events.
std::uint32_t SdlWindowIdForTesting(HWND window);
// Replaces the display list (the first is the primary); an empty list goes
// back to SDL's displays. Display-mode changes are forgotten either way.
void SetDisplaysForTesting(const std::vector<DisplayDescription>& displays);
// Destroys every window without messages and clears classes, queues,
// timers, key and cursor state, the clipboard and the frame sizes.
void ResetWindowSystemForTesting();
// Called when a new window has opened its class's lock file and has not yet
// locked it, to let a test release the class meanwhile.
extern void (*g_classLockOpenedHookForTesting)();
// The frame of captioned windows (left, top, right, bottom borders).
void SetWindowFrameForTesting(const RECT& frame);

// ---- audio ----
// The sink consumes only the frames a test pulls: no SDL device, no thread.
// The default endpoint then plays into it, as does the null endpoint.
void SetAudioPullSink(bool on);
// Renders `frames` frames of the open pull sink into `out` (queued frames,
// zeros, extra sources) and gives the count, or 0 when no pull sink is open.
int PullAudioFrames(void* out, int frames);
// The SDL device the sink plays on (0: none), for a test that reports its
// loss.
std::uint32_t AudioSinkDeviceIdForTesting();
// No default output device, as on a machine without sound.
void SetNoAudioDevice(bool on);
// The next shared-mode Initialize answers AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED.
void ForceAudioBufferSizeNotAlignedOnce();
// VUDAV_AUDIO_FORMAT's value for the next sink to open (null: the variable).
void SetAudioFormatOverride(const char* format);
// The shared-mode endpoint finds no default device while set, as when it
// cannot start; the per-buffer output (dsound.h) still opens the sink.
// VUDAV_AUDIO_ENDPOINT=off does the same for a whole run.
void SetAudioEndpointFailing(bool failing);
// The per-buffer output: no device (DirectSoundCreate and Initialize fail,
// the device list is empty); secondary buffers asked with all of `flags`
// refused (0: none); the maximum secondary rate its caps report (0: the
// usual 200,000 Hz); buffers alive now.
void SetDirectSoundFailingForTesting(bool failing);
void SetDirectSoundRefusedBufferFlagsForTesting(DWORD flags);
void SetDirectSoundMaxRateForTesting(DWORD rate);
int DirectSoundLiveBuffersForTesting();
// Tells every registered endpoint notification client that the default
// device of a data flow (0 render, 1 capture) and role changed.
void RaiseAudioEndpointNotification(int flow, int role);

// ---- input method ----
// The candidate list ImmGetCandidateListW answers (empty: none).
void SetImeCandidatesForTesting(const std::vector<std::u16string>& candidates, int selection);

// ---- pads ----
// Closes every controller and joystick the host opened and forgets their
// XInput slots, so the next call lists what SDL has attached afresh.
void ResetPadsForTesting();
// While on, every device-input pad answers as a force-feedback device and its
// effects are recorded here instead of reaching SDL's haptics; turning it on
// or off forgets what was recorded.
struct ForceFeedbackCallForTesting {
    int instance;        // the SDL joystick instance id
    std::string action;  // "create", "params", "start", "stop", "unload", "release"
    GUID type;
    int magnitude;
    DWORD period;  // microseconds (periodic effects)
    DWORD duration;
    DWORD gain;
    bool playing;
};
void SetForceFeedbackRecordingForTesting(bool on);
std::vector<ForceFeedbackCallForTesting> ForceFeedbackCallsForTesting();

// ---- drawing service (host/gl) ----
// What GL the next context finds: all there, no GL library, a context below
// 3.3 core, or no EGL (headless contexts only).
enum class GlAvailabilityForTesting { Normal, NoGl, Below33, NoEgl };
void SetGlAvailabilityForTesting(GlAvailabilityForTesting availability);
// Context creation fails while set.
void SetGlContextCreationFailingForTesting(bool failing);
// The nth GL allocation from now (textures, renderbuffers, buffers) answers
// out of memory; 0: off.
void SetGlOutOfMemoryAtForTesting(int nth);
// The nth GL call from now loses the context; 0: off.
void SetGlContextLostAtCallForTesting(std::uint64_t nth);
// The probe finds a format (a host::gl::Format value) unusable.
void SetGlFormatRefusedForTesting(int format, bool refused);
// Every program compile fails while set.
void SetGlCompileFailingForTesting(bool failing);
// Contexts made while set act as if clip control were not offered.
void SetGlClipControlHiddenForTesting(bool hidden);
// Off: a call from the wrong thread only answers with an error, so a debug
// build's test can see the answer instead of the assert.
void SetGlThreadAssertForTesting(bool on);
// GL calls sent since the last present or end of frame.
std::uint64_t GlCallsThisFrameForTesting();
// Reads of pixels back from GL since the context was made (its work count).
std::uint64_t GlReadBacksForTesting();
// While set, no window is drawn into directly: frames take the read-back
// road, as on a display whose windows GL cannot draw into.
void SetGlWindowRefusedForTesting(bool refused);
// While not 0, every draw lands that many pixels right and down of where it
// belongs (a fault planted for tests that compare renderers' pictures).
void SetGlDrawShiftForTesting(float pixels);
// Lines the service logged since the last call.
std::vector<std::string> TakeGlLogForTesting();
// Every GL hook back to its default.
void ResetGlHooksForTesting();

// ---- Direct3D 11 and DXGI facade (host/d3d11) ----
// Live facade objects of a kind (the order of d3d11_internal.h's kinds:
// factory, adapter, output, swap chain, device, context, 2-D texture,
// render-target view, buffer, shader-resource view, vertex shader, pixel
// shader, input layout, sampler, blend, rasterizer and depth-stencil
// state, 3-D texture, depth-stencil view), or of all kinds for -1.
int D3D11LiveObjectsForTesting(int kind = -1);
// D3D11CreateDevice fails; or finds only level 10_1 offered.
void SetD3D11CreateDeviceFailingForTesting(bool failing);
void SetD3D11OnlyLevel10_1ForTesting(bool only);
// The factory entry of a version (0: CreateDXGIFactory, 1, 2) fails; -1: none.
void SetDxgiFactoryVersionFailingForTesting(int version);
// No IDXGIFactory6, IDXGIAdapter1-4 or IDXGIDevice1 is offered.
void SetDxgiLaterInterfacesHiddenForTesting(bool hidden);
// The nth facade object made from now answers E_OUTOFMEMORY; 0: off.
void SetD3D11OutOfMemoryAtForTesting(int nth);
// Every Map fails.
void SetD3D11MapFailingForTesting(bool failing);
// Present answers device-removed, and so does the chain from then on.
void SetD3D11PresentRemovedForTesting(bool removed);
// A format (a DXGI_FORMAT value; 0: none) and a sample count (0: none) refused.
void SetD3D11FormatRefusedForTesting(unsigned format, unsigned samples);
// Adapters listed in place of the renderer's one (an empty list goes back to
// it), each showing the host's displays of its indices as outputs; a device
// made on any of them draws with the one GL context.
struct FakeDxgiAdapter {
    std::u16string description;
    std::uint64_t videoMemory = 0;  // bytes
    bool software = false;
    std::vector<int> displays{};
};
void SetDxgiAdaptersForTesting(const std::vector<FakeDxgiAdapter>& adapters);
// A line per facade call with its arguments ("ID3D11DeviceContext::Draw 6
// 0"), while on.
void SetD3D11TraceForTesting(bool on);
std::vector<std::string> TakeD3D11TraceForTesting();
// The drawing service's texture or buffer behind a facade texture or
// buffer (0 for anything else), for reading it without the facade's copies.
class ID3D11Resource;
std::uint32_t D3D11GlTextureForTesting(ID3D11Resource* texture);
// Every facade hook back to its default (the trace is emptied).
void ResetD3D11HooksForTesting();

// ---- Direct3D 9 facade (host/d3d9) ----
// (Direct3DCreate9Ex is withheld through WithholdExport("d3d9.dll", ...); a
// format is refused through the drawing service's hook; a 16-bit desktop is
// a fake display of 16 bits.)
void SetD3d9CreateDeviceExFailingForTesting(bool failing);
// The next `count` device creations fail.
void SetD3d9CreateDeviceFailuresForTesting(int count);
// The caps' shader versions: 30 (the default), 20 or 11.
void SetD3d9ShaderModelForTesting(int model);
// The nth resource creation from now runs out of memory; 0: off.
void SetD3d9OutOfMemoryAtCreateForTesting(int nth);
// Every lock fails while set.
void SetD3d9LockFailingForTesting(bool failing);
// While set, devices are lost (Present and TestCooperativeLevel answer so,
// creation fails); once cleared, the devices that saw it are not reset.
void SetD3d9DeviceLostForTesting(bool lost);
// The DirectDraw class is not registered / its Initialize fails.
void SetDirectDrawAbsentForTesting(bool absent);
void SetDirectDrawInitializeFailingForTesting(bool failing);
// DirectDraw's vertical-blank wait calls this in place of the host's blank
// clock (null: the clock again).
void SetDirectDrawVerticalBlankForTesting(void (*blank)());
// The refresh rate DirectDraw reports while that blank is in place (0: it
// reports none, as a display that does not say).
void SetDirectDrawMonitorFrequencyForTesting(unsigned hz);
// A line per facade call with its arguments, while on.
void SetD3d9TraceForTesting(bool on);
std::vector<std::string> TakeD3d9TraceForTesting();
// Objects of the facade alive now.
int D3d9LiveObjectCountForTesting();
void ResetD3d9HooksForTesting();

}  // namespace host
