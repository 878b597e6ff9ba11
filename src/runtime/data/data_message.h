// Message boxes of the game-data loaders: no owner window, UTF-8 texts.
#pragma once
#include <string>

namespace runtime {

enum class DataMessageButtons { Ok, OkCancel };

// Shows the box and returns once it is answered (headless runs answer at
// once); the answer is not used by any loader.
void ShowDataMessageBox(const std::string& text, const std::string& caption, DataMessageButtons buttons,
                        bool systemModal = false);

}  // namespace runtime
