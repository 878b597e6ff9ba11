// The create-graph settings: what every new graph copies into its
// GRAPH_SETUP_PARAM. The store starts with the transparent colour 0xFF00FF,
// alpha test on, managed textures and no alpha image file.
#pragma once
#include "vudav/graphics/graph_format.h"

namespace VuDav {

// Fills the setup from the settings in use. 0 (-1 for null).
int GetCurrentGraphSetupParam(GRAPH_SETUP_PARAM* setup);
// Graphs made from now on are kept by DeleteAllGraphs (not by graphics
// shut-down) when flag is 0.
int SetNewGraphDeletableFlag(int flag);
int GetNewGraphDeletableFlag();

}  // namespace VuDav
