// The demo's five scenes, made with the model factory and then given real
// shapes: a textured cube, a lit sphere, a bar bent over four bones, a toon
// figure with an outline and 100 instanced cubes. Each stands at its own
// place in one world and turns about its vertical axis.
#pragma once
#include <vector>

#include "test_support/model_factory.h"

namespace model_demo {

struct Scene {
    const char* name;
    test_support::MadeModel made;
    float place[3];  // where it stands in the world
};

// Makes the scenes; false (with what was made deleted) when the factory
// refuses one. The model services must be running.
bool MakeScenes(std::vector<Scene>* scenes);
// Turns every scene to `angle` radians (the bar also bends with it) and
// marks its frames changed.
void TurnScenes(std::vector<Scene>* scenes, float angle);
void DeleteScenes(std::vector<Scene>* scenes);

}  // namespace model_demo
