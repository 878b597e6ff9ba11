// SDL virtual joysticks for the pad tests: a game controller (buttons and
// axes in SDL's controller order) or a plain joystick, attached for the
// test's lifetime, with the rumble it was last given.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

namespace test_support {

class VirtualPad {
public:
    static std::unique_ptr<VirtualPad> Controller() {
        SDL_VirtualJoystickDesc d{};
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "test controller";
        return std::unique_ptr<VirtualPad>(new VirtualPad(d));
    }
    static std::unique_ptr<VirtualPad> Plain(int axes, int buttons, int hats) {
        SDL_VirtualJoystickDesc d{};
        d.type = SDL_JOYSTICK_TYPE_ARCADE_STICK;
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.nhats = static_cast<Uint16>(hats);
        d.name = "test joystick";
        return std::unique_ptr<VirtualPad>(new VirtualPad(d));
    }
    // A plain joystick with its USB ids and name, as the device-input layer
    // lists it.
    static std::unique_ptr<VirtualPad> Identified(int axes, int buttons, int hats, Uint16 vendor, Uint16 product,
                                                  const char* name) {
        SDL_VirtualJoystickDesc d{};
        d.type = SDL_JOYSTICK_TYPE_ARCADE_STICK;
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.nhats = static_cast<Uint16>(hats);
        d.vendor_id = vendor;
        d.product_id = product;
        d.name = name;
        return std::unique_ptr<VirtualPad>(new VirtualPad(d));
    }
    // A game controller with its USB ids.
    static std::unique_ptr<VirtualPad> IdentifiedController(Uint16 vendor, Uint16 product) {
        SDL_VirtualJoystickDesc d{};
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.vendor_id = vendor;
        d.product_id = product;
        d.name = "test controller";
        return std::unique_ptr<VirtualPad>(new VirtualPad(d));
    }
    SDL_JoystickID Id() const { return id_; }
    ~VirtualPad() {
        if (joystick_) SDL_JoystickClose(joystick_);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
    }
    void Axis(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
    void Hat(int hat, Uint8 value) { SDL_JoystickSetVirtualHat(joystick_, hat, value); }
    // Every rumble asked of the device, low and high motor.
    std::vector<std::pair<Uint16, Uint16>> rumbles;

private:
    explicit VirtualPad(SDL_VirtualJoystickDesc d) {
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.userdata = this;
        d.Rumble = [](void* self, Uint16 low, Uint16 high) {
            static_cast<VirtualPad*>(self)->rumbles.emplace_back(low, high);
            return 0;
        };
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(index);
        id_ = SDL_JoystickInstanceID(joystick_);
    }
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

}  // namespace test_support
