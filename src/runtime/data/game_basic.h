// Game.dat: the game's basic settings (title, fonts, screen and tile size,
// frame rate, movement rules, text code page, UI language, function-key
// switches, data versions) in one process-wide object that the rest of the
// runtime reads through named views.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

struct Data_GameBasic {
    std::vector<std::int8_t> bytes;    // byte settings (35 by default)
    std::vector<std::int16_t> shorts;  // short settings (22 by default)
    std::vector<std::string> texts;    // text settings (13 by default), UTF-8
    std::int32_t utf8 = -1;            // -1 until a Game.dat is read; then 1 when its texts are UTF-8
};

extern Data_GameBasic GameBasic;

// A named view: always the current element at its position, also after a
// load has grown the array it lies in.
template <typename T, std::vector<T> Data_GameBasic::*Array>
struct GameBasicView {
    std::size_t index;
    T& operator*() const { return (GameBasic.*Array)[index]; }
    operator T() const { return (GameBasic.*Array)[index]; }
};
using GameByteView = GameBasicView<std::int8_t, &Data_GameBasic::bytes>;
// The byte setting at `index`, 0 where Game.dat has none.
inline int GameByteSetting(std::size_t index) {
    return index < GameBasic.bytes.size() ? GameBasic.bytes[index] : 0;
}
using GameShortView = GameBasicView<std::int16_t, &Data_GameBasic::shorts>;
using GameTextView = GameBasicView<std::string, &Data_GameBasic::texts>;

inline constexpr GameByteView GameTileSize{0};
inline constexpr GameByteView GameMoveDirections{2};
inline constexpr GameByteView GameUseMidi{3};
inline constexpr GameByteView GameFrameRate{4};
inline constexpr GameByteView GameCodePageSetting{17};
inline constexpr GameByteView GameSmoothScaling{18};
inline constexpr GameByteView GameRunInBackground{19};
inline constexpr GameByteView GameUILanguageSetting{20};
inline constexpr GameByteView GameFreeScreenSize{21};
inline constexpr GameShortView GameDataVersion{15};
inline constexpr GameShortView GameScreenWidth{16};
inline constexpr GameShortView GameScreenHeight{17};
inline constexpr GameShortView GameEditorVersion{18};
inline constexpr GameTextView GameTitle{0};
inline constexpr GameTextView GameBuiltText{2};
inline constexpr GameTextView GameTitleSupplement{8};

// The editor version this program reads, times 100: newer data gets a warning.
inline constexpr int kProgramVersion = 314;

// Sizes the arrays to 35, 22 and 13 entries with their defaults; UTF-8 flag -1.
void InitGameBasicData();

// Loads the file at `path` (UTF-8). 1 when it was read completely; 0 when it
// does not open (a message box when `showMessages`), when its end byte is
// wrong, or when it points outside itself (both reported as damage, with
// the settings read so far kept). Sets TextCodePageIndex and UILanguage.
int LoadGameBasicData(const std::string& path, bool showMessages);

// The same over the file image the data-file reader holds (freed on return).
int ReadGameBasicData(bool showMessages);

}  // namespace runtime
