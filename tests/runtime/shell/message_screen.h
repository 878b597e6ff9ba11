// The game globals a message or text draw reads: current game data, a
// width x height screen at scale 1 with 32-pixel tiles, and one face for
// every message font at the default size.
#pragma once

#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/state/screen_state.h"

namespace test_support {

inline void SetUpMessageScreen(int width, int height, int fontSize, const char* face) {
    runtime::InitGameBasicData();
    runtime::GameBasic.shorts[15] = 250;
    runtime::ScreenWidth = width;
    runtime::ScreenHeight = height;
    runtime::ScreenScale = 1;
    runtime::TileSize = 32;
    runtime::GameScreenState.defaultFontSize = fontSize;
    runtime::MessageFontCache = runtime::Message_FontCache();
    runtime::MessageFontCache.faces.assign(4, face);
    runtime::MessageFontCache.defaultFace = face;
}

}  // namespace test_support
