// The device-input service over SDL's joysticks and haptics.
#include "host/pad/dinput.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "host/com/com_object.h"
#include "host/kernel/object.h"
#include "host/testing.h"
#include "host/utf.h"

namespace host {

// Named, so a unity build that joins this file with the other pad file
// keeps their helpers apart.
namespace di {

// Hat value reported for a POV that is centred, and for each of the four POV slots beyond the
// device's own hat count.
constexpr DWORD kPovCentred = 0xFFFFFFFF;
// Upper bounds of the joystick format: a device with more axes, buttons or hats shows only this
// many, since Device clamps its counts to them.
constexpr int kAxes = 8;  // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
constexpr int kButtons = 32;
constexpr int kPovs = 4;

// Axis index to object type, in the order of the format's offsets (axis a sits at byte a*4); both
// sliders share one type.
const GUID* const kAxisTypes[kAxes] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis,  &GUID_RxAxis,
                                       &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
const char16_t* const kAxisNames[kAxes] = {u"X Axis",     u"Y Axis",     u"Z Axis",   u"X Rotation",
                                           u"Y Rotation", u"Z Rotation", u"Slider 0", u"Slider 1"};

// The recorder of force-feedback calls that tests install.
struct Recorder {
    // Calls are kept only while this is set; Record drops them otherwise.
    bool on = false;
    std::vector<ForceFeedbackCallForTesting> calls;
};
std::mutex g_recorderMutex;
// The recorder is allocated once and never freed, so a call made during static teardown still
// finds it; every access goes through g_recorderMutex.
Recorder& Rec() {
    static Recorder* r = new Recorder;
    return *r;
}
bool Recording() {
    std::lock_guard lock(g_recorderMutex);
    return Rec().on;
}
// The on check and the append happen under one lock, so a call cannot land after
// SetForceFeedbackRecordingForTesting has switched recording off and cleared the list.
void Record(const ForceFeedbackCallForTesting& call) {
    std::lock_guard lock(g_recorderMutex);
    if (Rec().on) Rec().calls.push_back(call);
}

// The lambda runs once per process under the static-init guard; its result is cached, so a failed
// SDL init is never retried and every later Initialize fails too.
bool EnsureSdl() {
    static const bool ok = [] {
        // The library decides what an inactive window does with its pads.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    }();
    return ok;
}

// Data1 carries SDL's instance id, which stays the same while a device stays plugged in, unlike
// its list index; the fixed fields mark the GUID as one made here.
GUID InstanceGuid(SDL_JoystickID id) {
    return GUID{static_cast<std::uint32_t>(id), 0x5344, 0x4C4A, {'J', 'O', 'Y', 'S', 'T', 'I', 'C', 'K'}};
}
// Example: vendor 0x1234, product 0x5678 give Data1 0x56781234.
GUID ProductGuid(Uint16 vendor, Uint16 product) {
    return GUID{static_cast<std::uint32_t>(product) << 16 | vendor, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
}
// Only Data2, Data3 and the first and last bytes of Data4 are compared, so keyboard and mouse
// GUIDs fail here and CreateDevice rejects them.
bool IsInstanceGuid(const GUID& g) {
    return g.Data2 == 0x5344 && g.Data3 == 0x4C4A && g.Data4[0] == 'J' && g.Data4[7] == 'K';
}

// The caller's dwSize is kept across the reset so GetDeviceInfo can hand the struct back whole;
// the reset also zeroes the name arrays, so a name cut at 259 units still ends in a terminator.
void FillInstance(int index, DIDEVICEINSTANCEW& d) {
    const DWORD size = d.dwSize;
    d = DIDEVICEINSTANCEW{};
    d.dwSize = size;
    d.guidInstance = InstanceGuid(SDL_JoystickGetDeviceInstanceID(index));
    d.guidProduct = ProductGuid(SDL_JoystickGetDeviceVendor(index), SDL_JoystickGetDeviceProduct(index));
    d.dwDevType = SDL_JoystickGetDeviceType(index) == SDL_JOYSTICK_TYPE_GAMECONTROLLER ? DI8DEVTYPE_GAMEPAD
                                                                                        : DI8DEVTYPE_JOYSTICK;
    const char* name = SDL_JoystickNameForIndex(index);
    const std::u16string wide = Utf8ToUtf16(name ? name : "");
    const std::size_t n = std::min<std::size_t>(wide.size(), 259);
    std::copy_n(wide.begin(), n, d.tszInstanceName);
    std::copy_n(wide.begin(), n, d.tszProductName);
    d.wUsagePage = 1;
    d.wUsage = d.dwDevType == DI8DEVTYPE_GAMEPAD ? 5 : 4;
}

// Returns the device's current list index, or -1 for a foreign GUID or a device that has gone; a
// linear scan because indices shift as devices come and go.
int IndexOf(const GUID& instance) {
    if (!IsInstanceGuid(instance)) return -1;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (static_cast<std::uint32_t>(SDL_JoystickGetDeviceInstanceID(i)) == instance.Data1) return i;
    return -1;
}

// What the event watch feeds: per open device, the buttons pressed and the
// hats pushed since its last state read, and its change event.
struct Watched {
    // SDL instance id to match events against; -1 when the joystick failed to open, so no event
    // matches.
    SDL_JoystickID id = -1;
    // Bit b is set when button b went down since the last state read; buttons 32 and up are not
    // latched.
    std::uint32_t pressed = 0;
    // Last non-centred value of each hat since the last read, or 0 (centred) if none.
    std::array<Uint8, kPovs> pushed{};
    // Event the caller gave to SetEventNotification, or null.
    HANDLE event = nullptr;
};
// Guards the watch list and every Watched's fields, which the SDL event watch writes from inside
// SDL's event processing.
std::recursive_mutex g_watchMutex;
// Holds raw pointers, so each Device must Unwatch before its Watched is destroyed, as ~Device does
// first.
std::vector<Watched*>& WatchList() {
    static auto* list = new std::vector<Watched*>;
    return *list;
}

// Runs for every SDL event; non-joystick events leave at once. Axis moves and removals latch
// nothing but still signal a device's event, so a waiter wakes on any change.
int SDLCALL WatchEvents(void*, SDL_Event* e) {
    SDL_JoystickID which;
    switch (e->type) {
    case SDL_JOYAXISMOTION: which = e->jaxis.which; break;
    case SDL_JOYHATMOTION: which = e->jhat.which; break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: which = e->jbutton.which; break;
    case SDL_JOYDEVICEREMOVED: which = e->jdevice.which; break;
    default: return 1;
    }
    std::lock_guard lock(g_watchMutex);
    for (Watched* w : WatchList()) {
        if (w->id != which) continue;
        // Example: button 3 goes down and up within a frame; bit 3 stays set until GetDeviceState
        // reads it as pressed.
        if (e->type == SDL_JOYBUTTONDOWN && e->jbutton.button < kButtons) w->pressed |= 1u << e->jbutton.button;
        // Centring is not latched, so a push released before the read is still reported once.
        if (e->type == SDL_JOYHATMOTION && e->jhat.hat < kPovs && e->jhat.value != SDL_HAT_CENTERED)
            w->pushed[e->jhat.hat] = e->jhat.value;
        if (w->event) SetEvent(w->event);
    }
    return 1;
}

// The SDL watch is installed once, on the first device, while the lock is held.
void Watch(Watched* w) {
    std::lock_guard lock(g_watchMutex);
    static const bool added = [] {
        SDL_AddEventWatch(&WatchEvents, nullptr);
        return true;
    }();
    (void)added;
    WatchList().push_back(w);
}
void Unwatch(Watched* w) {
    std::lock_guard lock(g_watchMutex);
    std::erase(WatchList(), w);
}

// Hundredths of degrees clockwise from up; any value not listed, centred included, reads as
// centred.
DWORD HatToPov(Uint8 hat) {
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kPovCentred;
    }
}

struct AxisSetting {
    // Defaults: range 0..65535, no dead zone, full saturation.
    LONG min = 0, max = 65535;
    // Dead zone and saturation are both in 1/10,000 of the half range, as the stick's distance
    // from centre is measured in MapAxis.
    DWORD deadZone = 0, saturation = 10000;  // 1/10,000 of the half range
};

// An SDL axis value through an axis's dead zone, saturation and range.
LONG MapAxis(int value, const AxisSetting& a) {
    // v runs -1..1; example with default settings: SDL 16384 gives v ≈ 0.50002, f ≈ 0.50002, and
    // mid 32767.5 + 0.50002 × 32767.5 rounds to 49152.
    const double v = std::clamp(value, -32767, 32767) / 32767.0;  // -32768 counts as the end too
    const double magnitude = std::fabs(v) * 10000.0;
    double f;
    // Inside the dead zone the axis reads its midpoint: SDL 0 with the default range gives
    // 32767.5, which lround takes to 32768.
    if (magnitude <= a.deadZone) f = 0.0;
    else if (magnitude >= a.saturation) f = 1.0;
    else f = (magnitude - a.deadZone) / (static_cast<double>(a.saturation) - a.deadZone);
    if (v < 0) f = -f;
    // Computed in double so a range such as LONG_MIN..LONG_MAX neither overflows nor loses its
    // midpoint.
    const double mid = (static_cast<double>(a.min) + a.max) / 2.0;
    const double half = (static_cast<double>(a.max) - a.min) / 2.0;
    return static_cast<LONG>(std::lround(mid + f * half));
}

// The haptic device behind a pad, shared with its effects so an effect can
// outlive the device object that made it.
struct Haptic {
    SDL_Haptic* haptic = nullptr;  // null while recording for tests
    SDL_JoystickID id = -1;
    // Set by ~Device; from then on each effect call but Release answers DIERR_INPUTLOST.
    bool gone = false;
    ~Haptic() {
        if (haptic) SDL_HapticClose(haptic);
    }
};

// A constant force keeps its sign and is not clamped here; periodic magnitudes are capped at
// 10000. A missing or short parameter block gives 0.
int Magnitude(const GUID& type, const DIEFFECT* e) {
    if (!e || !e->lpvTypeSpecificParams) return 0;
    if (type == GUID_ConstantForce && e->cbTypeSpecificParams >= sizeof(DICONSTANTFORCE))
        return static_cast<const DICONSTANTFORCE*>(e->lpvTypeSpecificParams)->lMagnitude;
    if (type != GUID_ConstantForce && e->cbTypeSpecificParams >= sizeof(DIPERIODIC))
        return static_cast<int>(
            std::min<DWORD>(static_cast<const DIPERIODIC*>(e->lpvTypeSpecificParams)->dwMagnitude, 10000));
    return 0;
}

class Effect final : public com::Object<IDirectInputEffect> {
public:
    // The shared Haptic keeps the SDL haptic device open while any effect lives.
    Effect(std::shared_ptr<Haptic> haptic, const GUID& type) : haptic_(std::move(haptic)), type_(type) {}
    ~Effect() override {
        // id_ is -1 until the first successful upload, and no SDL effect exists while recording
        // for tests.
        if (haptic_->haptic && id_ >= 0) SDL_HapticDestroyEffect(haptic_->haptic, id_);
        Note("release");
    }

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDirectInputEffect) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirectInputEffect*>(this);
        return S_OK;
    }

    // Takes the whole description once (at creation), later only the parts
    // the flags name.
    HRESULT Set(const DIEFFECT* e, DWORD flags, bool whole) {
        // The later checks run in order, so an early field may be stored before a failure: a
        // missing parameter block or a failed upload leaves the new duration and gain in place.
        if (!e || e->dwSize != sizeof(DIEFFECT)) return DIERR_INVALIDPARAM;
        if (haptic_->gone) return DIERR_INPUTLOST;
        if (whole || (flags & DIEP_DURATION)) duration_ = e->dwDuration;
        // Gain is capped at 10000 (the nominal maximum).
        if (whole || (flags & DIEP_GAIN)) gain_ = std::min<DWORD>(e->dwGain, 10000);
        if (whole || (flags & DIEP_ENVELOPE)) {
            // A null envelope clears attack and fade.
            envelope_ = e->lpEnvelope ? *e->lpEnvelope : DIENVELOPE{};
        }
        if (whole || (flags & DIEP_TYPESPECIFICPARAMS)) {
            if (!e->lpvTypeSpecificParams) return DIERR_INVALIDPARAM;
            magnitude_ = Magnitude(type_, e);
            if (type_ != GUID_ConstantForce) period_ = static_cast<const DIPERIODIC*>(e->lpvTypeSpecificParams)->dwPeriod;
        }
        // A failed upload makes CreateEffect release the new effect.
        if (!Upload()) return DIERR_UNSUPPORTED;
        Note(whole ? "create" : "params");
        // DIEP_START plays the effect once after the update.
        if (flags & DIEP_START) return Start(1, 0);
        return DI_OK;
    }

    HRESULT SetParameters(const DIEFFECT* e, DWORD flags) override { return Set(e, flags, false); }
    // The flags argument is ignored. While recording there is no SDL device, so only the playing
    // flag and the record change.
    HRESULT Start(DWORD iterations, DWORD) override {
        if (haptic_->gone) return DIERR_INPUTLOST;
        if (haptic_->haptic &&
            SDL_HapticRunEffect(haptic_->haptic, id_, iterations == INFINITE ? SDL_HAPTIC_INFINITY : iterations) < 0)
            return E_FAIL;
        playing_ = true;
        Note("start");
        return DI_OK;
    }
    HRESULT Stop() override {
        if (haptic_->gone) return DIERR_INPUTLOST;
        if (haptic_->haptic && id_ >= 0) SDL_HapticStopEffect(haptic_->haptic, id_);
        playing_ = false;
        Note("stop");
        return DI_OK;
    }
    // Without an SDL effect, status comes from the playing flag that Start and Stop keep.
    HRESULT GetEffectStatus(DWORD* status) override {
        if (!status) return E_POINTER;
        *status = 0;
        if (haptic_->gone) return DIERR_INPUTLOST;
        if (haptic_->haptic && id_ >= 0) *status = SDL_HapticGetEffectStatus(haptic_->haptic, id_) > 0 ? DIEGES_PLAYING : 0;
        else if (playing_) *status = DIEGES_PLAYING;
        return DI_OK;
    }
    // Set already uploads every change, so there is nothing left to send.
    HRESULT Download() override { return haptic_->gone ? DIERR_INPUTLOST : DI_OK; }
    // Stops a playing effect but keeps its SDL effect, so a later Start plays it again without
    // another Set.
    HRESULT Unload() override {
        if (haptic_->gone) return DIERR_INPUTLOST;
        if (playing_) Stop();
        Note("unload");
        return DI_OK;
    }

private:
    // SDL's form of the effect: levels in 0..32767, times in milliseconds.
    bool Upload() {
        // Recording for tests has no SDL device, so the upload counts as done.
        if (!haptic_->haptic) return true;
        SDL_HapticEffect h{};
        // Scales magnitude by gain, then to SDL's level; example: magnitude 5000 at gain 10000
        // gives 5000 × 32767 / 10000 = 16383. Intermediate products stay below 330 million, within
        // a 32-bit long.
        const auto level = [&](long m) {
            return static_cast<Sint16>(std::clamp<long>(m * static_cast<long>(gain_) / 10000 * 32767 / 10000, -32767, 32767));
        };
        // Microseconds to milliseconds; INFINITE maps to SDL's infinite length.
        const Uint32 length = duration_ == INFINITE ? SDL_HAPTIC_INFINITY : duration_ / 1000;
        if (type_ == GUID_ConstantForce) {
            h.type = SDL_HAPTIC_CONSTANT;
            h.constant.direction.type = SDL_HAPTIC_CARTESIAN;
            // The constant force is given a fixed cartesian direction along the first axis; the
            // caller's direction is not read.
            h.constant.direction.dir[0] = 1;
            h.constant.length = length;
            h.constant.level = level(magnitude_);
            h.constant.attack_length = static_cast<Uint16>(std::min<DWORD>(envelope_.dwAttackTime / 1000, 0xFFFF));
            h.constant.fade_length = static_cast<Uint16>(std::min<DWORD>(envelope_.dwFadeTime / 1000, 0xFFFF));
        } else {
            h.type = type_ == GUID_Sine ? SDL_HAPTIC_SINE : type_ == GUID_Triangle ? SDL_HAPTIC_TRIANGLE : SDL_HAPTIC_SAWTOOTHUP;
            h.periodic.direction.type = SDL_HAPTIC_POLAR;
            h.periodic.length = length;
            // Example: a 50,000 µs period becomes 50 ms; 500 µs would give 0 and is raised to 1.
            h.periodic.period = static_cast<Uint16>(std::clamp<DWORD>(period_ / 1000, 1, 0xFFFF));
            h.periodic.magnitude = level(magnitude_);
            h.periodic.attack_length = static_cast<Uint16>(std::min<DWORD>(envelope_.dwAttackTime / 1000, 0xFFFF));
            h.periodic.fade_length = static_cast<Uint16>(std::min<DWORD>(envelope_.dwFadeTime / 1000, 0xFFFF));
        }
        // The first upload creates the SDL effect and keeps its id; later ones update it in place
        // under the same id.
        if (id_ < 0) {
            id_ = SDL_HapticNewEffect(haptic_->haptic, &h);
            return id_ >= 0;
        }
        return SDL_HapticUpdateEffect(haptic_->haptic, id_, &h) == 0;
    }
    // Snapshots the effect's current fields for the test recorder; Record drops it unless
    // recording is on.
    void Note(const char* action) {
        ForceFeedbackCallForTesting c;
        c.instance = haptic_->id;
        c.action = action;
        c.type = type_;
        c.magnitude = magnitude_;
        c.period = period_;
        c.duration = duration_;
        c.gain = gain_;
        c.playing = playing_;
        Record(c);
    }

    std::shared_ptr<Haptic> haptic_;
    GUID type_;
    int id_ = -1;
    DWORD duration_ = INFINITE;
    DWORD gain_ = 10000;
    DWORD period_ = 0;
    int magnitude_ = 0;
    DIENVELOPE envelope_{};
    bool playing_ = false;
};

class Device final : public com::Object<IDirectInputDevice8W> {
public:
    // A failed open leaves zero axes, buttons and hats and id -1; CreateDevice checks Opened and
    // releases such a device.
    explicit Device(int index) {
        joystick_ = SDL_JoystickOpen(index);
        watched_.id = joystick_ ? SDL_JoystickInstanceID(joystick_) : -1;
        FillInstance(index, info_);
        info_.dwSize = sizeof info_;
        if (joystick_) {
            axes_ = std::clamp(SDL_JoystickNumAxes(joystick_), 0, kAxes);
            buttons_ = std::clamp(SDL_JoystickNumButtons(joystick_), 0, kButtons);
            povs_ = std::clamp(SDL_JoystickNumHats(joystick_), 0, kPovs);
        }
        haptic_ = std::make_shared<Haptic>();
        haptic_->id = watched_.id;
        // Under test recording, haptics are reported without an SDL device, so effect calls run on
        // any pad and only land in the recorder; Recording is read only here, at creation.
        if (Recording()) {
            hasHaptics_ = true;
        } else if (joystick_ && SDL_JoystickIsHaptic(joystick_) == SDL_TRUE) {
            haptic_->haptic = SDL_HapticOpenFromJoystick(joystick_);
            hasHaptics_ = haptic_->haptic != nullptr;
        }
        // Registered last, once watched_.id is set.
        Watch(&watched_);
    }
    ~Device() override {
        // Unwatch comes first, so the event watch can no longer write to watched_ once its memory
        // goes.
        Unwatch(&watched_);
        haptic_->gone = true;  // effects still held answer as lost
        if (joystick_) SDL_JoystickClose(joystick_);
    }
    bool Opened() const { return joystick_ != nullptr; }

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDirectInputDevice8W) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirectInputDevice8W*>(this);
        return S_OK;
    }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override {
        if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        *caps = DIDEVCAPS{};
        caps->dwSize = sizeof(DIDEVCAPS);
        // Attachment is checked at each call; force feedback as found at creation.
        caps->dwFlags = (Attached() ? DIDC_ATTACHED : 0) | (hasHaptics_ ? DIDC_FORCEFEEDBACK : 0);
        caps->dwDevType = info_.dwDevType;
        caps->dwAxes = static_cast<DWORD>(axes_);
        caps->dwButtons = static_cast<DWORD>(buttons_);
        caps->dwPOVs = static_cast<DWORD>(povs_);
        return DI_OK;
    }

    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKW callback, void* context, DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        // Only the axis, button and POV kind bits filter; 0, or a mask with none of them, lists
        // every object.
        const DWORD kinds = flags & (DIDFT_AXIS | DIDFT_BUTTON | DIDFT_POV);
        const auto wanted = [&](DWORD kind) { return kinds == 0 || (kinds & kind) != 0; };
        DIDEVICEOBJECTINSTANCEW o{};
        const auto give = [&](const GUID& type, DWORD offset, DWORD objectType, const std::u16string& name) {
            o = DIDEVICEOBJECTINSTANCEW{};
            o.dwSize = sizeof o;
            o.guidType = type;
            o.dwOfs = offset;
            o.dwType = objectType;
            std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 259), o.tszName);
            return callback(&o, context) != DIENUM_STOP;
        };
        // Axes, then buttons, then hats; a DIENUM_STOP from the callback ends the walk early and
        // still returns DI_OK. With haptics, only the first two axes are marked as actuators.
        if (wanted(DIDFT_AXIS))
            for (int a = 0; a < axes_; ++a)
                if (!give(*kAxisTypes[a], static_cast<DWORD>(a) * 4,
                          DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(static_cast<DWORD>(a)) |
                              (hasHaptics_ && a < 2 ? DIDFT_FFACTUATOR : 0),
                          kAxisNames[a]))
                    return DI_OK;
        if (wanted(DIDFT_BUTTON))
            for (int b = 0; b < buttons_; ++b)
                if (!give(GUID_Button, DIJOFS_BUTTON(static_cast<DWORD>(b)),
                          DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(static_cast<DWORD>(b)),
                          u"Button " + Utf8ToUtf16(std::to_string(b))))
                    return DI_OK;
        if (wanted(DIDFT_POV))
            for (int p = 0; p < povs_; ++p)
                if (!give(GUID_POV, DIJOFS_POV(static_cast<DWORD>(p)), DIDFT_POV | DIDFT_MAKEINSTANCE(static_cast<DWORD>(p)),
                          u"Hat Switch " + Utf8ToUtf16(std::to_string(p))))
                    return DI_OK;
        return DI_OK;
    }

    HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) override {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        // Property ids are small integers passed in place of GUID pointers, so the pointer is
        // compared as a number.
        const auto id = reinterpret_cast<std::uintptr_t>(property);
        if (id == DIPROP_BUFFERSIZE) {
            if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
            // Buffered data is not offered: the buffer size always reads 0.
            reinterpret_cast<DIPROPDWORD*>(header)->dwData = 0;
            return DI_OK;
        }
        // With DIPH_DEVICE the device-wide value read back is axis 0's.
        int axis = 0;
        if (header->dwHow == DIPH_BYOFFSET) {
            axis = AxisAt(header->dwObj);
            if (axis < 0) return DIERR_OBJECTNOTFOUND;
        } else if (header->dwHow != DIPH_DEVICE) {
            return DIERR_INVALIDPARAM;
        }
        const AxisSetting& a = settings_[axis];
        if (id == DIPROP_RANGE) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            auto* r = reinterpret_cast<DIPROPRANGE*>(header);
            r->lMin = a.min;
            r->lMax = a.max;
            return DI_OK;
        }
        if (id == DIPROP_DEADZONE || id == DIPROP_SATURATION) {
            if (header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
            reinterpret_cast<DIPROPDWORD*>(header)->dwData = id == DIPROP_DEADZONE ? a.deadZone : a.saturation;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) override {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        const auto id = reinterpret_cast<std::uintptr_t>(property);
        // A valid buffer-size request is accepted and nothing is stored.
        if (id == DIPROP_BUFFERSIZE)
            return header->dwSize == sizeof(DIPROPDWORD) && header->dwHow == DIPH_DEVICE ? DI_OK : DIERR_INVALIDPARAM;
        // DIPH_DEVICE writes all eight slots, absent axes included, so an axis still reads the
        // same settings if it appears later.
        int first = 0, last = kAxes - 1;
        if (header->dwHow == DIPH_BYOFFSET) {
            first = last = AxisAt(header->dwObj);
            if (first < 0) return DIERR_OBJECTNOTFOUND;
        } else if (header->dwHow != DIPH_DEVICE) {
            return DIERR_INVALIDPARAM;
        }
        if (id == DIPROP_RANGE) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            const auto* r = reinterpret_cast<const DIPROPRANGE*>(header);
            // Example: -1000..1000 gives midpoint 0 and half range 1000, so a full deflection
            // reads ±1000. Equal or inverted bounds are refused.
            if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
            for (int a = first; a <= last; ++a) settings_[a].min = r->lMin, settings_[a].max = r->lMax;
            return DI_OK;
        }
        if (id == DIPROP_DEADZONE || id == DIPROP_SATURATION) {
            if (header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
            const DWORD v = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
            // Dead zone and saturation are each limited to 0..10000; their order relative to each
            // other is not checked.
            if (v > 10000) return DIERR_INVALIDPARAM;
            for (int a = first; a <= last; ++a) (id == DIPROP_DEADZONE ? settings_[a].deadZone : settings_[a].saturation) = v;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    HRESULT Acquire() override {
        // Acquire needs SetDataFormat first.
        if (!format_) return DIERR_INVALIDPARAM;
        if (!Attached()) return DIERR_UNPLUGGED;
        if (acquired_) return S_FALSE;
        acquired_ = true;
        std::lock_guard lock(g_watchMutex);
        // Clears presses latched before acquisition, so they don't show in the first read.
        watched_.pressed = 0;
        watched_.pushed = {};
        return DI_OK;
    }
    HRESULT Unacquire() override {
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, void* data) override {
        if (!data) return DIERR_INVALIDPARAM;
        // The format check comes before the size check, so an unformatted device answers
        // DIERR_NOTACQUIRED whatever size is passed.
        if (!format_) return DIERR_NOTACQUIRED;
        if (size != sizeof(DIJOYSTATE)) return DIERR_INVALIDPARAM;
        // SDL's update runs the event watch, which takes the watch lock.
        SDL_JoystickUpdate();
        if (!Attached()) {
            // A lost device drops its acquisition; after a reattach the caller must Acquire again.
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        if (!acquired_) return DIERR_NOTACQUIRED;
        DIJOYSTATE s{};
        LONG* axes[kAxes] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
        for (int a = 0; a < kAxes; ++a)
            *axes[a] = MapAxis(a < axes_ ? SDL_JoystickGetAxis(joystick_, a) : 0, settings_[a]);
        std::lock_guard lock(g_watchMutex);
        for (int p = 0; p < kPovs; ++p) {
            Uint8 hat = p < povs_ ? SDL_JoystickGetHat(joystick_, p) : SDL_HAT_CENTERED;
            // A push let go since the last read still reads once.
            if (hat == SDL_HAT_CENTERED) hat = watched_.pushed[static_cast<std::size_t>(p)];
            s.rgdwPOV[p] = p < povs_ ? HatToPov(hat) : kPovCentred;
        }
        for (int b = 0; b < buttons_; ++b)
            if (SDL_JoystickGetButton(joystick_, b) || (watched_.pressed >> b & 1)) s.rgbButtons[b] = 0x80;
        // Latches are cleared only on a successful read, still under the lock, so an event between
        // the read and the clear can't be lost.
        watched_.pressed = 0;
        watched_.pushed = {};
        std::memcpy(data, &s, sizeof s);
        return DI_OK;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        // Only the sizes are checked; the object list is not read, and the state layout is always
        // DIJOYSTATE.
        if (!format || format->dwDataSize != sizeof(DIJOYSTATE) || format->dwSize != sizeof(DIDATAFORMAT))
            return DIERR_INVALIDPARAM;
        if (acquired_) return DIERR_ACQUIRED;
        format_ = true;
        return DI_OK;
    }

    HRESULT SetEventNotification(HANDLE event) override {
        // Refused while acquired; the lock is taken because the event watch reads this handle.
        if (acquired_) return DIERR_ACQUIRED;
        std::lock_guard lock(g_watchMutex);
        watched_.event = event;
        return DI_OK;
    }

    // Exactly one of each pair must be set; the level is checked but not stored and changes no
    // behaviour.
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        const DWORD share = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
        const DWORD focus = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
        if ((share != DISCL_EXCLUSIVE && share != DISCL_NONEXCLUSIVE) ||
            (focus != DISCL_FOREGROUND && focus != DISCL_BACKGROUND))
            return DIERR_INVALIDPARAM;
        // A foreground or exclusive level belongs to a window.
        if (!window && (flags & (DISCL_FOREGROUND | DISCL_EXCLUSIVE))) return DIERR_INVALIDPARAM;
        return DI_OK;
    }

    HRESULT GetDeviceInfo(DIDEVICEINSTANCEW* info) override {
        if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEW)) return DIERR_INVALIDPARAM;
        *info = info_;
        return DI_OK;
    }

    HRESULT CreateEffect(const GUID& type, const DIEFFECT* effect, IDirectInputEffect** out,
                         IUnknown* outer) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!hasHaptics_) return DIERR_UNSUPPORTED;
        if (!Attached()) return DIERR_INPUTLOST;
        // Accepts four types; a type not one of these fails before any effect exists.
        if (type != GUID_ConstantForce && type != GUID_Sine && type != GUID_Square && type != GUID_Triangle)
            return DIERR_UNSUPPORTED;
        // With a null description the effect keeps its defaults and is not uploaded until
        // SetParameters.
        auto* e = new Effect(haptic_, type);
        if (effect) {
            // Flags 0 with whole set takes every field but never starts the effect.
            const HRESULT hr = e->Set(effect, 0, true);
            if (Failed(hr)) {
                e->Release();
                return hr;
            }
        }
        *out = e;
        return DI_OK;
    }

    HRESULT Poll() override {
        if (!Attached()) return DIERR_INPUTLOST;
        if (!acquired_) return DIERR_NOTACQUIRED;
        // SDL_JoystickUpdate inside GetDeviceState reads the device, so polling only reports
        // whether the device can be read.
        return DI_NOEFFECT;  // SDL's pump reads the device
    }

private:
    bool Attached() const { return joystick_ && SDL_JoystickGetAttached(joystick_); }
    // The axis at an offset of the joystick format, or -1.
    int AxisAt(DWORD offset) const {
        // Example: offset 8 is axis 2 (Z) when the device has more than two axes; offset 6 is
        // misaligned and offset 32, the first POV, is past the axes, so both give -1.
        if (offset % 4 != 0 || offset >= kAxes * 4) return -1;
        const int a = static_cast<int>(offset / 4);
        return a < axes_ ? a : -1;
    }

    SDL_Joystick* joystick_ = nullptr;
    DIDEVICEINSTANCEW info_{};
    // Counts clamped to the format's limits at creation.
    int axes_ = 0, buttons_ = 0, povs_ = 0;
    bool format_ = false;
    bool acquired_ = false;
    bool hasHaptics_ = false;
    // Per-axis range, dead zone and saturation, one slot for each axis the format can hold.
    std::array<AxisSetting, kAxes> settings_{};
    Watched watched_;
    std::shared_ptr<Haptic> haptic_;
};

class DirectInput final : public com::Object<IDirectInput8W> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDirectInput8W) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirectInput8W*>(this);
        return S_OK;
    }
    HRESULT Initialize(HINSTANCE, DWORD version) override {
        // Only version 8 is accepted.
        if (version != DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
        if (!EnsureSdl()) return E_FAIL;
        // Until Initialize succeeds, every other call answers DIERR_NOTINITIALIZED.
        initialized_ = true;
        return DI_OK;
    }
    HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8W** out, IUnknown* outer) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!initialized_) return DIERR_NOTINITIALIZED;
        // The system keyboard and mouse are the window's to report.
        SDL_JoystickUpdate();
        const int index = IndexOf(instance);
        if (index < 0) return DIERR_DEVICENOTREG;
        auto* d = new Device(index);
        if (!d->Opened()) {
            d->Release();
            return DIERR_DEVICENOTREG;
        }
        *out = d;
        return DI_OK;
    }
    HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKW callback, void* context, DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        if (!initialized_) return DIERR_NOTINITIALIZED;
        // Other device classes are enumerated as empty, with success.
        if (deviceClass != DI8DEVCLASS_ALL && deviceClass != DI8DEVCLASS_GAMECTRL) return DI_OK;
        SDL_JoystickUpdate();
        const bool forceFeedback = (flags & DIEDFL_FORCEFEEDBACK) != 0;
        // A snapshot of the list: a callback may attach or detach devices.
        std::vector<DIDEVICEINSTANCEW> devices;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            // With the force-feedback filter, a device is kept only if SDL reports haptics for it;
            // under test recording every device passes, matching what Device reports.
            if (forceFeedback && !Recording() && SDL_JoystickIsHaptic(SDL_JoystickFromInstanceID(
                                                     SDL_JoystickGetDeviceInstanceID(i))) != SDL_TRUE)
                continue;
            DIDEVICEINSTANCEW d{};
            d.dwSize = sizeof d;
            FillInstance(i, d);
            devices.push_back(d);
        }
        for (const DIDEVICEINSTANCEW& d : devices)
            if (callback(&d, context) == DIENUM_STOP) break;
        return DI_OK;
    }
    HRESULT GetDeviceStatus(const GUID& instance) override {
        if (!initialized_) return DIERR_NOTINITIALIZED;
        SDL_JoystickUpdate();
        // S_FALSE means the GUID names no device attached now.
        return IndexOf(instance) >= 0 ? DI_OK : S_FALSE;
    }

private:
    bool initialized_ = false;
};

// Axes and POVs only, at the offsets DIJOYSTATE uses.
const DIOBJECTDATAFORMAT kJoystickObjects[] = {
    {&GUID_XAxis, DIJOFS_X, DIDFT_AXIS, 0},          {&GUID_YAxis, DIJOFS_Y, DIDFT_AXIS, 0},
    {&GUID_ZAxis, DIJOFS_Z, DIDFT_AXIS, 0},          {&GUID_RxAxis, DIJOFS_RX, DIDFT_AXIS, 0},
    {&GUID_RyAxis, DIJOFS_RY, DIDFT_AXIS, 0},        {&GUID_RzAxis, DIJOFS_RZ, DIDFT_AXIS, 0},
    {&GUID_Slider, DIJOFS_SLIDER(0), DIDFT_AXIS, 0}, {&GUID_Slider, DIJOFS_SLIDER(1), DIDFT_AXIS, 0},
    {&GUID_POV, DIJOFS_POV(0), DIDFT_POV, 0},        {&GUID_POV, DIJOFS_POV(1), DIDFT_POV, 0},
    {&GUID_POV, DIJOFS_POV(2), DIDFT_POV, 0},        {&GUID_POV, DIJOFS_POV(3), DIDFT_POV, 0},
};

}  // namespace di

const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), 1, sizeof(DIJOYSTATE),
                                     static_cast<DWORD>(std::size(di::kJoystickObjects)), di::kJoystickObjects};

namespace dinput {
// Not initialized; the caller must call Initialize. Release drops the reference from new, so on a
// QueryInterface failure the object is freed and only the caller's reference keeps it otherwise.
HRESULT CreateDirectInput8(const IID& iid, void** object) {
    auto* d = new di::DirectInput;
    const HRESULT hr = d->QueryInterface(iid, object);
    d->Release();
    return hr;
}
}  // namespace dinput

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, const IID& iid, void** out, IUnknown* outer) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* d = new di::DirectInput;
    // Initialize runs before QueryInterface, so a bad version or SDL failure returns no object.
    HRESULT hr = d->Initialize(instance, version);
    if (!Failed(hr)) hr = d->QueryInterface(iid, out);
    d->Release();
    return hr;
}

// Both switching on and switching off clear the list; devices read the switch when created, so it
// must be set before CreateDevice.
void SetForceFeedbackRecordingForTesting(bool on) {
    std::lock_guard lock(di::g_recorderMutex);
    di::Rec().on = on;
    di::Rec().calls.clear();
}

// Returns a copy taken under the lock, so later calls don't change what the test holds.
std::vector<ForceFeedbackCallForTesting> ForceFeedbackCallsForTesting() {
    std::lock_guard lock(di::g_recorderMutex);
    return di::Rec().calls;
}

}  // namespace host
