#include "host/pad/dinput.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/com/com.h"
#include "host/module.h"
#include "host/pad/pad.h"
#include "host/testing.h"
#include "test_support/virtual_pad.h"

namespace {

using test_support::VirtualPad;

class HostDirectInput : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetPadsForTesting();
        void* object = nullptr;
        ASSERT_EQ(host::CoCreateInstance(&host::CLSID_DirectInput8, nullptr, host::CLSCTX_INPROC_SERVER,
                                         &host::IID_IDirectInput8W, &object),
                  host::S_OK);
        di = static_cast<host::IDirectInput8W*>(object);
        host::IDirectInputDevice8W* d = nullptr;
        EXPECT_EQ(di->CreateDevice(host::GUID_SysKeyboard, &d, nullptr), host::DIERR_NOTINITIALIZED);
        ASSERT_EQ(di->Initialize(nullptr, 0x0700), host::DIERR_INVALIDPARAM);
        ASSERT_EQ(di->Initialize(nullptr, host::DIRECTINPUT_VERSION), host::DI_OK);
    }
    void TearDown() override {
        if (di) di->Release();
        host::SetForceFeedbackRecordingForTesting(false);
        host::ResetPadsForTesting();
    }
    std::vector<host::DIDEVICEINSTANCEW> Devices() {
        std::vector<host::DIDEVICEINSTANCEW> list;
        EXPECT_EQ(di->EnumDevices(
                      host::DI8DEVCLASS_GAMECTRL,
                      [](const host::DIDEVICEINSTANCEW* d, void* context) -> host::BOOL {
                          static_cast<std::vector<host::DIDEVICEINSTANCEW>*>(context)->push_back(*d);
                          return host::DIENUM_CONTINUE;
                      },
                      &list, host::DIEDFL_ATTACHEDONLY),
                  host::DI_OK);
        return list;
    }
    // The device of the only listed joystick, set up for reading.
    host::IDirectInputDevice8W* Open() {
        const auto list = Devices();
        EXPECT_EQ(list.size(), 1u);
        if (list.empty()) return nullptr;
        host::IDirectInputDevice8W* d = nullptr;
        EXPECT_EQ(di->CreateDevice(list[0].guidInstance, &d, nullptr), host::DI_OK);
        EXPECT_EQ(d->SetDataFormat(&host::c_dfDIJoystick), host::DI_OK);
        EXPECT_EQ(d->SetCooperativeLevel(nullptr, host::DISCL_BACKGROUND | host::DISCL_NONEXCLUSIVE), host::DI_OK);
        return d;
    }
    host::IDirectInput8W* di = nullptr;
};

TEST_F(HostDirectInput, ListsEveryJoystickWithItsIdsAndRefusesTheSystemDevices) {
    auto stick = VirtualPad::Identified(3, 5, 1, 0xABCD, 0x1234, "listed stick");
    auto controller = VirtualPad::IdentifiedController(0x045E, 0x028E);
    const auto list = Devices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].guidProduct.Data1, 0x1234ABCDu);
    EXPECT_EQ(std::u16string(list[0].tszInstanceName), u"listed stick");
    EXPECT_EQ(list[0].dwDevType, host::DI8DEVTYPE_JOYSTICK);
    EXPECT_EQ(list[1].guidProduct.Data1, 0x028E045Eu);
    EXPECT_EQ(list[1].dwDevType, host::DI8DEVTYPE_GAMEPAD);
    EXPECT_FALSE(list[0].guidInstance == list[1].guidInstance);
    host::IDirectInputDevice8W* d = nullptr;
    EXPECT_EQ(di->CreateDevice(host::GUID_SysKeyboard, &d, nullptr), host::DIERR_DEVICENOTREG);
    EXPECT_EQ(di->CreateDevice(host::GUID_SysMouse, &d, nullptr), host::DIERR_DEVICENOTREG);
    EXPECT_EQ(d, nullptr);
    // The same through the module's entry.
    host::HMODULE module = host::LoadLibraryA("dinput8.dll");
    ASSERT_NE(module, nullptr);
    auto create = reinterpret_cast<decltype(&host::DirectInput8Create)>(host::GetProcAddress(module, "DirectInput8Create"));
    ASSERT_NE(create, nullptr);
    void* other = nullptr;
    ASSERT_EQ(create(nullptr, host::DIRECTINPUT_VERSION, host::IID_IDirectInput8W, &other, nullptr), host::DI_OK);
    static_cast<host::IDirectInput8W*>(other)->Release();
    host::FreeLibrary(module);
    // The device ids mark the controller, served as XInput user 0.
    host::ULONG length = 0;
    ASSERT_EQ(host::CM_Get_Device_ID_List_SizeW(&length, nullptr, 0), host::CR_SUCCESS);
    std::u16string ids(length, u'\0');
    ASSERT_EQ(host::CM_Get_Device_ID_ListW(nullptr, ids.data(), length, 0), host::CR_SUCCESS);
    EXPECT_NE(ids.find(u"HID\\VID_ABCD&PID_1234\\"), std::u16string::npos);
    EXPECT_NE(ids.find(u"HID\\VID_045E&PID_028E&IG_00\\"), std::u16string::npos);
    EXPECT_EQ(host::CM_Get_Device_ID_ListW(nullptr, ids.data(), 1, 0), host::CR_BUFFER_SMALL);
}

TEST_F(HostDirectInput, ObjectsCapabilitiesAndProperties) {
    auto stick = VirtualPad::Identified(7, 12, 2, 1, 2, "stick");
    host::IDirectInputDevice8W* d = Open();
    ASSERT_NE(d, nullptr);
    host::DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(d->GetCapabilities(&caps), host::DI_OK);
    EXPECT_EQ(caps.dwAxes, 7u);
    EXPECT_EQ(caps.dwButtons, 12u);
    EXPECT_EQ(caps.dwPOVs, 2u);
    EXPECT_EQ(caps.dwFlags & host::DIDC_FORCEFEEDBACK, 0u);
    struct Count {
        int axes = 0, buttons = 0, povs = 0;
    };
    const auto count = [&](host::DWORD flags) {
        Count c;
        d->EnumObjects(
            [](const host::DIDEVICEOBJECTINSTANCEW* o, void* context) -> host::BOOL {
                auto* c = static_cast<Count*>(context);
                if (o->dwType & host::DIDFT_AXIS) ++c->axes;
                if (o->dwType & host::DIDFT_BUTTON) ++c->buttons;
                if (o->dwType & host::DIDFT_POV) ++c->povs;
                return host::DIENUM_CONTINUE;
            },
            &c, flags);
        return c;
    };
    const Count all = count(host::DIDFT_ALL);
    EXPECT_EQ(all.axes, 7);
    EXPECT_EQ(all.buttons, 12);
    EXPECT_EQ(all.povs, 2);
    EXPECT_EQ(count(host::DIDFT_BUTTON).axes, 0);
    EXPECT_EQ(count(host::DIDFT_POV).povs, 2);
    // Bad property requests.
    host::DIPROPRANGE range{};
    range.diph = {sizeof range, sizeof(host::DIPROPHEADER), host::DIJOFS_X, host::DIPH_BYOFFSET};
    range.lMin = 10;
    range.lMax = -10;
    EXPECT_EQ(d->SetProperty(host::DIPROP(host::DIPROP_RANGE), &range.diph), host::DIERR_INVALIDPARAM);
    range.diph.dwObj = host::DIJOFS_SLIDER(1);  // axis 8 of a 7-axis stick
    range.lMin = -10;
    range.lMax = 10;
    EXPECT_EQ(d->SetProperty(host::DIPROP(host::DIPROP_RANGE), &range.diph), host::DIERR_OBJECTNOTFOUND);
    range.diph.dwObj = 2;  // not an axis offset
    EXPECT_EQ(d->SetProperty(host::DIPROP(host::DIPROP_RANGE), &range.diph), host::DIERR_OBJECTNOTFOUND);
    range.diph.dwSize = sizeof(host::DIPROPDWORD);
    range.diph.dwObj = host::DIJOFS_X;
    EXPECT_EQ(d->SetProperty(host::DIPROP(host::DIPROP_RANGE), &range.diph), host::DIERR_INVALIDPARAM);
    host::DIPROPDWORD zone{};
    zone.diph = {sizeof zone, sizeof(host::DIPROPHEADER), 0, host::DIPH_DEVICE};
    zone.dwData = 10001;
    EXPECT_EQ(d->SetProperty(host::DIPROP(host::DIPROP_DEADZONE), &zone.diph), host::DIERR_INVALIDPARAM);
    EXPECT_EQ(d->SetProperty(host::DIPROP(host::DIPROP_SATURATION), &zone.diph), host::DIERR_INVALIDPARAM);
    // Saturation: values beyond it read as the end of the range.
    zone.dwData = 5000;
    EXPECT_EQ(d->SetProperty(host::DIPROP(host::DIPROP_SATURATION), &zone.diph), host::DI_OK);
    range.diph = {sizeof range, sizeof(host::DIPROPHEADER), 0, host::DIPH_DEVICE};
    range.lMin = -100;
    range.lMax = 100;
    EXPECT_EQ(d->SetProperty(host::DIPROP(host::DIPROP_RANGE), &range.diph), host::DI_OK);
    host::DIJOYSTATE state{};
    EXPECT_EQ(d->GetDeviceState(sizeof state, &state), host::DIERR_NOTACQUIRED);
    ASSERT_EQ(d->Acquire(), host::DI_OK);
    EXPECT_EQ(d->SetDataFormat(&host::c_dfDIJoystick), host::DIERR_ACQUIRED);
    EXPECT_EQ(d->GetDeviceState(sizeof state - 1, &state), host::DIERR_INVALIDPARAM);
    stick->Axis(0, 20000);
    stick->Axis(1, -8192);
    ASSERT_EQ(d->GetDeviceState(sizeof state, &state), host::DI_OK);
    EXPECT_EQ(state.lX, 100);
    EXPECT_EQ(state.lY, -50);
    EXPECT_EQ(state.rgdwPOV[2], 0xFFFFFFFFu);
    // No haptics: no effect.
    host::IDirectInputEffect* effect = nullptr;
    EXPECT_EQ(d->CreateEffect(host::GUID_ConstantForce, nullptr, &effect, nullptr), host::DIERR_UNSUPPORTED);
    EXPECT_EQ(effect, nullptr);
    d->Release();
}

TEST_F(HostDirectInput, AGoneDeviceAndItsEffectsAnswerLost) {
    host::SetForceFeedbackRecordingForTesting(true);
    auto stick = VirtualPad::Identified(2, 2, 0, 1, 3, "leaving");
    host::IDirectInputDevice8W* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Acquire(), host::DI_OK);
    host::DICONSTANTFORCE force{2500};
    host::DIEFFECT e{};
    e.dwSize = sizeof e;
    e.dwDuration = host::INFINITE;
    e.dwGain = 10000;
    e.cbTypeSpecificParams = sizeof force;
    e.lpvTypeSpecificParams = &force;
    host::IDirectInputEffect* effect = nullptr;
    ASSERT_EQ(d->CreateEffect(host::GUID_ConstantForce, &e, &effect, nullptr), host::DI_OK);
    EXPECT_EQ(d->CreateEffect(host::GUID_Square, nullptr, nullptr, nullptr), host::E_POINTER);
    host::DIEFFECT bad = e;
    bad.dwSize = 3;
    EXPECT_EQ(effect->SetParameters(&bad, host::DIEP_TYPESPECIFICPARAMS), host::DIERR_INVALIDPARAM);
    EXPECT_EQ(effect->Start(1, 0), host::DI_OK);
    stick.reset();
    host::DIJOYSTATE state{};
    EXPECT_EQ(d->GetDeviceState(sizeof state, &state), host::DIERR_INPUTLOST);
    EXPECT_EQ(d->Acquire(), host::DIERR_UNPLUGGED);
    EXPECT_EQ(d->Poll(), host::DIERR_INPUTLOST);
    d->Release();  // the effect outlives its device
    EXPECT_EQ(effect->Stop(), host::DIERR_INPUTLOST);
    EXPECT_EQ(effect->SetParameters(&e, host::DIEP_TYPESPECIFICPARAMS), host::DIERR_INPUTLOST);
    effect->Release();
    const auto calls = host::ForceFeedbackCallsForTesting();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].action, "create");
    EXPECT_EQ(calls[0].magnitude, 2500);
    EXPECT_EQ(calls[1].action, "start");
    EXPECT_EQ(calls[2].action, "release");
}

}  // namespace
