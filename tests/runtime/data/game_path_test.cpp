/*
 * Runs a table of names through ResolveGamePathUtf8, which turns a slash or backslash name into a
 * backslash path relative to the game folder, dropping '.' steps and doubled separators. It
 * refuses absolute, drive, network, empty, parent-step and control-character names with a
 * GamePathError.
 */
#include "runtime/data/game_path.h"

#include <gtest/gtest.h>

#include "host/utf.h"
#include "test_support/runtime_globals.h"

namespace {

using runtime::GamePathError;

using GamePath = test_support::RuntimeTest;

TEST_F(GamePath, ConfinesNamesToTheGameFolder) {
    struct Case {
        const char* name;
        GamePathError error;
        const char* relative;
    };
    // A step counts as a parent step only when it is exactly '..', so '...txt' passes. Even
    // 'a/..', which stays inside the folder, is refused.
    const Case cases[] = {
        {"Data/Picture/title.png", GamePathError::None, "Data\\Picture\\title.png"},
        {"Data\\BasicData\\Game.dat", GamePathError::None, "Data\\BasicData\\Game.dat"},
        {"./Save//Save01.sav", GamePathError::None, "Save\\Save01.sav"},
        {"\xE7\x94\xBB\xE5\x83\x8F/a.png", GamePathError::None, "\xE7\x94\xBB\xE5\x83\x8F\\a.png"},
        {"...txt", GamePathError::None, "...txt"},
        {"/etc/passwd", GamePathError::Absolute, ""},
        {"\\Windows\\x", GamePathError::Absolute, ""},
        {"..\\x", GamePathError::ParentStep, ""},
        {"a/../../b", GamePathError::ParentStep, ""},
        {"a/..", GamePathError::ParentStep, ""},
        {"C:\\x", GamePathError::Drive, ""},
        {"C:x", GamePathError::Drive, ""},
        {"\\\\host\\share", GamePathError::Network, ""},
        {"//host/share", GamePathError::Network, ""},
        {"", GamePathError::Empty, ""},
        {"./", GamePathError::Empty, ""},
        {"a\tb.txt", GamePathError::BadCharacter, ""},
    };
    for (const Case& c : cases) {
        // On every refusal the output ends up empty rather than keeping this text.
        std::string rel = "unchanged";
        EXPECT_EQ(runtime::ResolveGamePathUtf8(c.name, rel), c.error) << c.name;
        EXPECT_EQ(rel, c.relative) << c.name;
        // Every error code, None included, has non-empty text.
        EXPECT_STRNE(runtime::GamePathErrorText(c.error), "");
    }
}

}  // namespace
