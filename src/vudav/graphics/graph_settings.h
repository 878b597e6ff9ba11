// The create-graph settings: what every new graph copies into its
// GRAPH_SETUP_PARAM. The store starts zeroed; graphics start-up's reset of
// the draw settings sets the colour bit depth to 0 and the alpha test to 1.
#pragma once
#include <cstdint>

#include "vudav/graphics/graph_format.h"

namespace VuDav {

struct GRAPH_CREATE_SETTINGS {
    std::uint32_t TransColor;  // 0x00RRGGBB
    int ColorBitDepth;         // 0: the screen's
    int AlphaTest;
    int BlendGraph;
    int NotManaged;  // the store holds the inverse of the managed flag
    int KeepUnlessTerminating;
    int NoAlphaImageFile;
    int NoPaletteGraph;
    int ColorKeyOff;      // no colour key in transfers
    int ColorKeyToAlpha;  // the key colour becomes alpha 0 at creation
    int TopLeftKey;       // the top-left pixel's colour is the key
    int NoRestoreData;    // keep no restore source
    int NoDivisionCheck;  // cells may pass the picture's edge
};
extern GRAPH_CREATE_SETTINGS GraphCreateSettings;

// Colour bit depth 0 and alpha test 1, the rest as it is. 0.
int ResetGraphCreateSettings();

// Fills the setup from the settings in use. 0 (-1 for null).
int GetCurrentGraphSetupParam(GRAPH_SETUP_PARAM* setup);
// Graphs made from now on are kept by DeleteAllGraphs (not by graphics
// shut-down) when flag is 0.
int SetNewGraphDeletableFlag(int flag);
int GetNewGraphDeletableFlag();

// Ignored in 8-bit screen mode (0 is still returned); the colour also
// becomes the image loaders' transparent colour.
int SetTransparentColor(int red, int green, int blue);
// -1 in 8-bit screen mode, else 0 with the parts (each pointer may be null).
int GetTransparentColor(int* red, int* green, int* blue);
int SetUseAlphaImageFile(int flag);
int SetUsePaletteGraphFlag(int flag);
// 0 switches the colour key off for transfers into graphs.
int SetGraphTransferOption(int flag);

}  // namespace VuDav
