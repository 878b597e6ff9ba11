// The model pack's manifest: each of its 2,476 entries gets the source and
// the switches of the program the model renderer's choice asks for at that
// index, worked back from the index by the choice's own arithmetic. An
// index no choice reaches is refused and stays absent.
#pragma once
#include <string>

namespace model_manifest {

inline constexpr int kEntries = 2476;

// The source (relative to the manifest) and the NAME=VALUE switches of
// entry `index`; false for an index no choice reaches.
bool EntrySwitches(int index, std::string* source, std::string* switches);

// The whole manifest text, as committed in src/vudav/d3d11/shaders/.
std::string Manifest();

}  // namespace model_manifest
