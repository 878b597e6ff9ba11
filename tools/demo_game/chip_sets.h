// The demo game's character chip sets, drawn here: a small figure per cell
// that shows its direction (the eyes and a coloured hat brim) and its
// pattern (the legs), on a transparent background.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demo_game {

struct ChipSetFile {
    std::string name;  // below the data folder
    std::vector<std::uint8_t> bytes;
};

// Every chip set of the demo: kinds 0, 1 and 2 with four and eight
// directions for three and five patterns, a single picture, the player's
// chip set and the shadow graphic. With `eightFive` every figure's set, by
// whatever name, is drawn in eight directions with five patterns, the
// layout the runtime cuts every figure by when Game.dat asks for them.
std::vector<ChipSetFile> ChipSets(bool eightFive = false);

// The names the game data points at.
inline constexpr const char* kPlayerChipSet = "CharaChip/demo_hero.png";
inline constexpr const char* kShadowGraphic = "CharaChip/demo_shadow.png";
// The shopkeeper's chip set (kind 0, four directions, three patterns) and a
// hat of the same size laid over it.
inline constexpr const char* kPersonChipSet = "CharaChip/demo_person.png";
inline constexpr const char* kPersonHat = "CharaChip/demo_person_hat.png";

}  // namespace demo_game
