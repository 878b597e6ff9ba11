// The demo's picture images: a sheet divided into cells, a picture with
// alpha, a window frame of nine cells and a mask image for the screen mask.
#pragma once
#include <filesystem>

namespace demo_game {

// Writes them into Data/Picture of the game's data folder; false when a
// file cannot be written.
bool WritePictureImages(const std::filesystem::path& data);

}  // namespace demo_game
