// The drawing of a frame as it reaches the null back end, between the
// calls of the parts that draw themselves.
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/map/map_state.h"
#include "runtime/shell/frame_update.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "test_support/runtime_globals.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_fixture.h"

namespace {

using runtime::GameScreenState;
using runtime::GameSystemState;
using Calls = std::vector<std::string>;

// Set only while Draw runs; NoteBackEnd does nothing when it is null.
Calls* g_log = nullptr;
// Each entry is appended in the order of the FillBox calls, and Draw takes them back in that same
// order by its fills counter.
std::vector<std::string> g_blends;  // the blend mode at each filled box

// The "@" prefix sets the back end's calls apart from the runtime parts' names in the same list.
// The blend mode is read at the moment of each FillBox call because it is not among the call's
// arguments.
void NoteBackEnd(const char* name) {
    if (!g_log) return;
    g_log->push_back(std::string("@") + name);
    if (std::string(name).find("FillBox") != std::string::npos) {
        int mode = -1, param = -1;
        VuDav::GetBlendMode(&mode, &param);
        g_blends.push_back(" blend " + std::to_string(mode) + " " + std::to_string(param));
    }
}

class FrameDrawing : public graphics_test::GraphicsFixture {
protected:
    void SetUp() override {
        GraphicsFixture::SetUp();
        ASSERT_EQ(StartOnNullDevice(), 0);
        VuDav::SetDrawTarget(VuDav::DX_SCREEN_BACK);
        runtime::GameBasic.bytes.resize(35);
        runtime::GameBasic.shorts.resize(22);
        *runtime::GameDataVersion = 231;
        GameSystemState.SceneState = 1;
        runtime::MapState.mapId = 1;
        scene.drawThisFrame = 1;
    }
    // The observer and both logs are detached so that no later test writes into a list that no
    // longer exists.
    void TearDown() override {
        VuDav::NullGraphicsBackend_SetCallObserver(nullptr);
        runtime::SetStandInCallLog(nullptr);
        g_log = nullptr;
        GraphicsFixture::TearDown();
    }
    // The drawing of one frame: the parts' calls by name, the back end's
    // drawing calls ("@Draw2DFillBox 0 0 640 480 colour blend mode param").
    Calls Draw() {
        Calls names;
        // The back end's calls are cleared first, so the calls recorded here are numbered from 0
        // in the same order as the "@" entries the observer adds.
        g_log = &names;
        g_blends.clear();
        runtime::SetStandInCallLog(&names);
        VuDav::NullGraphicsBackend_ClearCalls();
        VuDav::NullGraphicsBackend_SetCallObserver(&NoteBackEnd);
        runtime::UpdateFrame(scene);
        // Both logs are detached before returning, because names is a local list.
        VuDav::NullGraphicsBackend_SetCallObserver(nullptr);
        runtime::SetStandInCallLog(nullptr);
        g_log = nullptr;
        // From the drawing's first call (the clear) on; of the back end's calls those
        // that change the picture or its colour, with their arguments.
        const std::string platform = "@Graphics_Platform_";
        Calls drawing;
        // backEnd is advanced on every back-end entry, even a skipped one, so that it stays
        // aligned with NullGraphicsBackend_Call's numbering.
        std::size_t backEnd = 0, fills = 0;
        bool started = false;
        for (const std::string& name : names) {
            // A runtime part's name is kept only once the clear has been seen.
            if (name[0] != '@') {
                if (started) drawing.push_back(name);
                continue;
            }
            // started is set on the clear itself, so the clear is the first entry kept.
            started = started || name.find("ClearDrawTarget") != std::string::npos;
            const VuDav::NULL_BACKEND_CALL* call = VuDav::NullGraphicsBackend_Call(backEnd++);
            const bool fill = name.find("FillBox") != std::string::npos;
            if (!started || (name.find("Clear") == std::string::npos && !fill &&
                             name.find("VertexColor") == std::string::npos))
                continue;
            // For example, "@Graphics_Platform_ClearDrawTarget" becomes "@ClearDrawTarget", and
            // any other name keeps its own text after the "@".
            std::string text = "@" + (name.rfind(platform, 0) == 0 ? name.substr(platform.size()) : name.substr(1));
            for (int i = 0; i < call->ArgCount; ++i) text += " " + std::to_string(call->Args[i]);
            if (fill) text += g_blends[fills++];
            drawing.push_back(text);
        }
        return drawing;
    }

    test_support::RuntimeGlobalsGuard globals;
    runtime::Map_Scene scene;
};

TEST_F(FrameDrawing, ToneFlashAndTransitionFieldsInTheirPlaces) {
    const std::string white = "@RefreshDrawVertexColor 255 255 255";
    // In the first row, tone (0, 10, 20) becomes the fill colour 0xFF000A14. In the second, tone
    // (-40, 30, -300) gives the vertex colour 255 - 40 = 215, 255, 0 and the fill 0xFF001E00. Its
    // flash (300, -5, 128) is held to 0xFFFF0080 with parameter 255 × 5 / 12 = 106. With a
    // duration of 0 the flash parameter is 255.
    const struct {
        const char* name;
        int tone[3];
        int flash[3];
        int timer, duration;
        std::uint8_t transitionStart;
        Calls expected;
    } table[] = {
        {"no dark part: the bright parts added over the screen",
         {0, 10, 20},
         {0, 0, 0},
         0,
         0,
         0,
         // The pictures of layer -2 follow the panorama and those of layer
         // -1 the lower tiles; the second refresh: the map's passes set the
         // plain blend mode.
         {"@ClearDrawTarget 0", "DrawPictureLayer -2", white, "DrawPictureLayer -1", white,
          "@Draw2DFillBox 0 0 640 480 " + std::to_string(0xFF000A14u) + " blend 2 255",
          "@Draw2DFillBox 0 0 1 1 0 blend 2 255", white, "CapturePictureImage", "DrawPictureLayer 0",
          "DrawMessageWindow", "DrawChoiceWindow", "DrawPictureLayer 1", "ApplyKeyInputColors", "DrawDebugOverlay"}},
        {"a dark tone and a half-spent flash, its colour held to 0..255",
         {-40, 30, -300},
         {300, -5, 128},
         6,  // one frame spent by the update before the drawing
         12,
         0,
         {"@ClearDrawTarget 0", "@RefreshDrawVertexColor 215 255 0", "DrawPictureLayer -2", "DrawPictureLayer -1",
          "@RefreshDrawVertexColor 215 255 0", white,
          "@Draw2DFillBox 0 0 640 480 " + std::to_string(0xFF001E00u) + " blend 2 255",
          "@Draw2DFillBox 0 0 1 1 0 blend 2 255", white, "CapturePictureImage", "DrawPictureLayer 0",
          "DrawMessageWindow", "DrawChoiceWindow", "DrawPictureLayer 1", white,
          "@Draw2DFillBox 0 0 640 480 " + std::to_string(0xFFFF0080u) + " blend 1 106", white,
          "ApplyKeyInputColors", "DrawDebugOverlay"}},
        {"a flash of no duration (a damaged save) drawn full; no tone part above 0 adds nothing",
         {0, 0, 0},
         {255, 0, 0},
         5,
         0,
         0,
         {"@ClearDrawTarget 0", "DrawPictureLayer -2", "DrawPictureLayer -1", white, "@Draw2DFillBox 0 0 1 1 0 blend 2 255", white,
          "CapturePictureImage",
          "DrawPictureLayer 0", "DrawMessageWindow", "DrawChoiceWindow", "DrawPictureLayer 1", white,
          "@Draw2DFillBox 0 0 640 480 " + std::to_string(0xFFFF0000u) + " blend 1 255", white,
          "ApplyKeyInputColors", "DrawDebugOverlay"}},
        {"a transition about to start hides tone, flash and the rest",
         {-40, -40, -40},
         {255, 255, 255},
         5,
         5,
         1,
         {"@ClearDrawTarget 0", "DrawDebugOverlay"}},
    };
    // The screen state is set afresh for each row on the same scene, and every row, the transition
    // row included, must leave flipPending at 1.
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        GameScreenState.toneRed = c.tone[0];
        GameScreenState.toneGreen = c.tone[1];
        GameScreenState.toneBlue = c.tone[2];
        GameScreenState.flashRed = c.flash[0];
        GameScreenState.flashGreen = c.flash[1];
        GameScreenState.flashBlue = c.flash[2];
        GameScreenState.flashTimer = c.timer;
        GameScreenState.flashDuration = c.duration;
        GameSystemState.transitionStartPending = c.transitionStart;
        EXPECT_EQ(Draw(), c.expected);
        EXPECT_EQ(scene.flipPending, 1);
    }
}

}  // namespace
