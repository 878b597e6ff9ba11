// The one picture the player shows each frame until the scenes draw: a
// picture of the game folder, loaded by its name into a graph, drawn into the back screen at a position, stretched, and
// half-transparent over both.
#pragma once
#include <string>

namespace runtime {

// The graph made of the game file (a path relative to the game folder), or
// -1 when the file cannot be read or is no picture (the library logs the
// name), or when the name leaves the game folder.
int LoadFramePicture(const std::string& path);
// Draws the graph three ways into the current draw target; the blend mode
// is plain again afterwards.
void DrawFramePicture(int graph);

}  // namespace runtime
