/*
 * Checks the parser that turns a graphics back-end name, or no name, into a GraphicsChoice. It
 * also checks how applying a choice rewrites the library's three refusal requests after Game.ini's
 * settings have set them. Each test runs a table of cases, and the second one resets the library's
 * graphics state around every case so no flag carries over.
 */
#include "runtime/shell/graphics_choice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_support/runtime_globals.h"
#include "vudav/graphics/graphics_system.h"

namespace {

using runtime::GraphicsChoice;
using GraphicsChoiceTest = test_support::RuntimeTest;

TEST_F(GraphicsChoiceTest, TheFourNamesAndNothingElse) {
    // A null or empty value means auto. Only the exact lowercase names pass, so a capital letter,
    // a shortened name or a trailing space fails.
    struct Case {
        const char* value;
        bool ok;
        GraphicsChoice choice;
    } cases[] = {
        {nullptr, true, GraphicsChoice::Auto},      {"", true, GraphicsChoice::Auto},
        {"auto", true, GraphicsChoice::Auto},       {"d3d11", true, GraphicsChoice::Direct3D11},
        {"d3d9", true, GraphicsChoice::Direct3D9},  {"software", true, GraphicsChoice::Software},
        {"D3D11", false, GraphicsChoice::Auto},     {"soft", false, GraphicsChoice::Auto},
        {"d3d11 ", false, GraphicsChoice::Auto},
    };
    for (const Case& c : cases) {
        // Starting at Software means an Auto result can only come from the parser writing it.
        GraphicsChoice got = GraphicsChoice::Software;
        EXPECT_EQ(runtime::ParseGraphicsChoice(c.value, &got), c.ok) << (c.value ? c.value : "(unset)");
        // On a refused name the output is left unchecked.
        if (c.ok) {
            EXPECT_EQ(got, c.choice) << (c.value ? c.value : "(unset)");
        }
    }
}

// Game.ini's requests come first (software mode or not); a named choice then
// decides, and auto leaves them to the library's start-up.
TEST_F(GraphicsChoiceTest, TheEnvironmentWinsOverGameIni) {
    struct Case {
        const char* name;
        bool gameIniSoftware;
        GraphicsChoice choice;
        // Each field is 1 when that request is made. Game.ini's software mode alone gives 1, 1, 0
        // under auto; d3d9 then clears only the hardware refusal, giving 0, 1, 0.
        std::int32_t noHardware, noD3D11, noD3D9Ex;
    } cases[] = {
        {"software over a hardware Game.ini", false, GraphicsChoice::Software, 1, 1, 1},
        {"d3d9 over Game.ini's software mode", true, GraphicsChoice::Direct3D9, 0, 1, 0},
        {"d3d11 over Game.ini's software mode", true, GraphicsChoice::Direct3D11, 0, 0, 0},
        {"auto keeps a hardware Game.ini", false, GraphicsChoice::Auto, 0, 0, 0},
        {"auto keeps Game.ini's software mode", true, GraphicsChoice::Auto, 1, 1, 0},
    };
    for (const Case& c : cases) {
        // Every case starts from a default state, so one case's requests cannot leak into the
        // next.
        VuDav::GraphicsSystemState = VuDav::GRAPHICS_SYSTEM_STATE{};
        if (c.gameIniSoftware) {
            VuDav::SetUseHardwareFlag(0);
            VuDav::SetUseDirect3D11(0);
        }
        runtime::ApplyGraphicsChoice(c.choice);
        EXPECT_EQ(VuDav::GraphicsSystemState.NoHardwareRequest, c.noHardware) << c.name;
        EXPECT_EQ(VuDav::GraphicsSystemState.NoDirect3D11Request, c.noD3D11) << c.name;
        EXPECT_EQ(VuDav::GraphicsSystemState.NoDirect3D9ExRequest, c.noD3D9Ex) << c.name;
    }
    // Puts the state and the API choice back to the defaults that the next test's library start
    // also sets.
    VuDav::GraphicsSystemState = VuDav::GRAPHICS_SYSTEM_STATE{};
    VuDav::SetGraphicsApiChoice(0);
}

}  // namespace
