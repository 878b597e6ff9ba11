// The music of a loaded game, in the started demo game: the load stops and
// releases what played before it, and the first frame after it plays the
// saved BGM and BGS again, a BGM played by file name through the first name
// slot. The library's sound calls are a recording fake, so the test hears
// which file each handle holds and which handles play.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/data/data_test_util.h"
#include "runtime/data/database_access.h"
#include "runtime/data/event_command.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/interpreter/interpreter_run.h"
#include "runtime/interpreter/screen_commands.h"
#include "runtime/map/map_scene.h"
#include "runtime/map/map_state.h"
#include "runtime/presentation/sound_channels.h"
#include "runtime/shell/error_window.h"
#include "runtime/shell/frame_update.h"
#include "runtime/shell/startup.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "started_demo_fixture.h"
#include "test_support/demo_game.h"

namespace {

using namespace runtime;

// Handles from 500 on; each remembers the file it was loaded from.
struct MusicFakeSound {
    int next = 500;
    std::string lastRead;
    std::map<int, std::string> files;
    std::map<int, bool> playing;
    std::vector<int> deleted;
};
MusicFakeSound* g_musicSound = nullptr;

const SoundLibraryCalls kMusicFakeCalls{
    [](const std::string& name, std::vector<std::uint8_t>* image) {
        image->assign(name.begin(), name.end());
        g_musicSound->lastRead = name;
        return true;
    },
    [](int, const std::uint8_t*, std::int64_t) {
        const int h = g_musicSound->next++;
        g_musicSound->files[h] = g_musicSound->lastRead;
        return h;
    },
    [](int h, int, int) {
        g_musicSound->playing[h] = true;
        return 0;
    },
    [](int h) {
        g_musicSound->playing[h] = false;
        return 0;
    },
    [](int h) { return g_musicSound->playing.count(h) && g_musicSound->playing[h] ? 1 : 0; },
    [](int, int) { return 0; },
    [](int) { return 44100; },
    [](int, int) { return 0; },
    [](std::int64_t, int) { return 0; },
    [](std::int64_t, int) { return 0; },
    [](std::int64_t, int) { return 0; },
    [](std::int64_t, int) { return 0; },
    [](int, int) { return g_musicSound->next++; },
    [](int h) {
        g_musicSound->deleted.push_back(h);
        g_musicSound->playing.erase(h);
        return 0;
    },
    [] { return 0; },
    nullptr,
    nullptr,
};

class SaveMusic : public shell_test::StartedDemoGameTest {
protected:
    void SetUp() override {
        StartedDemoGameTest::SetUp();
        if (HasFatalFailure()) return;
        SaveManager = Game_SaveManager();
        SetScreenCaptureHook([](std::int32_t) {});
        g_musicSound = &sound_;
        SoundChannels.library = &kMusicFakeCalls;
        SEandBGM = 3;
    }
    void TearDown() override {
        SoundChannels.Construct();
        SoundChannels.library = &LibrarySoundCalls();
        g_musicSound = nullptr;
        SetScreenCaptureHook(nullptr);
        MainInterpreter.commandList = nullptr;
        StartedDemoGameTest::TearDown();
    }
    // A BGM or BGS played by file name, as the sound command plays one.
    static std::int32_t PlayByName(int kind, const std::string& name) {
        const std::int32_t slot = SoundChannels.RegisterSoundByName(kind, 0, 0, 100, 100, 0, name);
        PlaySoundById(kind, slot, 0, 0, -1);
        return slot;
    }
    // The load command in the main interpreter, then the next frame.
    void LoadSlotAndRunAFrame(std::int32_t slot) {
        lines_.clear();
        Data_EventCommand load;
        load.arguments = {220, 1, slot};
        lines_.push_back(load);
        Data_EventCommand end;
        end.arguments = {0};
        lines_.push_back(end);
        LoadedThisFrame = 0;
        ResetInterpreter(MainInterpreter, true);
        MainInterpreter.commandList = &lines_;
        MainInterpreter.line = 0;
        GameSystemState.FrameStepCount = 0;
        RunInterpreter(MainInterpreter);
        ASSERT_EQ(LoadedThisFrame, 1);
        UpdateFrame(scene_);
        // The frame rebuilt the scene of the loaded game.
        ASSERT_EQ(GameSystemState.ResetRequested, 0);
        ASSERT_EQ(GameSystemState.SceneState, 1);
    }
    // The saved game stands on the demo's first map, past the title (whose
    // common event runs while variable 1 is 0 and plays its own tune).
    void GoToFirstMap() {
        GameVariables.variableSets[0][1] = 1;
        GameSystemState.transferMap = 0;
        GameSystemState.transferX = 3;
        GameSystemState.transferY = 4;
        TransferPlayer(scene_);
        ASSERT_EQ(MapState.mapId, 0);
    }
    std::string FileOf(int handle) { return handle == 0 ? std::string() : sound_.files[handle]; }
    bool Deleted(int handle) const {
        return std::find(sound_.deleted.begin(), sound_.deleted.end(), handle) != sound_.deleted.end();
    }

    MusicFakeSound sound_;
    Map_Scene scene_;
    std::vector<Data_EventCommand> lines_;
};

TEST_F(SaveMusic, ALoadedGameResumesTheBgmItSavedPlayedByFileName) {
    GoToFirstMap();
    const std::int32_t spare = GameSystemState.SoundSpareStart[kSoundBgm];
    ASSERT_GE(spare, 0);
    PlayByName(kSoundBgm, "BGM/demo_theme.wav");
    PlayByName(kSoundBgs, "BGS/demo_wind.wav");
    ASSERT_EQ(FileOf(SoundChannels.bgm.current), "BGM/demo_theme.wav");
    ASSERT_TRUE(SaveGameToFile(2, kDefaultSavePrefix));

    // Other music plays when the save is loaded, with a sound effect under
    // an overlap id still sounding.
    PlayByName(kSoundBgm, "BGM/demo_title.wav");
    PlaySoundById(kSoundBgs, -1, 0, 0, -1);
    const int other = SoundChannels.bgm.current;
    ASSERT_EQ(FileOf(other), "BGM/demo_title.wav");
    PlayByName(kSoundSe, "SE/demo_chime.wav");
    SoundChannels.PlaySoundById(kSoundSe, GameSystemState.SoundSpareStart[kSoundSe], 0, 0, 4);
    ASSERT_FALSE(SoundChannels.seHandles.empty());

    LoadSlotAndRunAFrame(2);

    // The load released the music that played and the queued effects.
    EXPECT_TRUE(Deleted(other));
    EXPECT_FALSE(sound_.playing[other]);
    // The saved BGM plays again from the first name slot, read afresh.
    EXPECT_EQ(GameScreenState.currentBgm, spare);
    EXPECT_EQ(GetDBString(SystemDB, 1, spare, 0), "BGM/demo_theme.wav");
    const int bgm = SoundChannels.bgm.current;
    EXPECT_EQ(FileOf(bgm), "BGM/demo_theme.wav");
    EXPECT_TRUE(sound_.playing[bgm]);
    EXPECT_EQ(GameScreenState.bgmFileName, "BGM/demo_theme.wav");
    // So does the BGS.
    EXPECT_EQ(GameScreenState.currentBgs, GameSystemState.SoundSpareStart[kSoundBgs]);
    EXPECT_EQ(FileOf(SoundChannels.bgs.current), "BGS/demo_wind.wav");
    EXPECT_TRUE(sound_.playing[SoundChannels.bgs.current]);
}

TEST_F(SaveMusic, ALoadedGameThatSavedNoMusicIsSilent) {
    GoToFirstMap();
    PlaySoundById(kSoundBgm, -1, 0, 0, -1);
    PlaySoundById(kSoundBgs, -1, 0, 0, -1);
    ASSERT_TRUE(SaveGameToFile(3, kDefaultSavePrefix));
    PlayByName(kSoundBgm, "BGM/demo_theme.wav");
    PlayByName(kSoundBgs, "BGS/demo_wind.wav");
    const int bgm = SoundChannels.bgm.current, bgs = SoundChannels.bgs.current;

    LoadSlotAndRunAFrame(3);

    EXPECT_EQ(GameScreenState.currentBgm, -1);
    EXPECT_EQ(GameScreenState.currentBgs, -1);
    EXPECT_EQ(SoundChannels.bgm.current, 0);
    EXPECT_EQ(SoundChannels.bgs.current, 0);
    EXPECT_FALSE(sound_.playing[bgm]);
    EXPECT_FALSE(sound_.playing[bgs]);
    EXPECT_TRUE(Deleted(bgm));
    EXPECT_TRUE(Deleted(bgs));
}

}  // namespace
