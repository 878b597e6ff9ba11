/*
 * Keeps the single global store of create-graph settings, with the setters and getters over it;
 * GetCurrentGraphSetupParam copies the store into the setup record of a new graph. Several setters
 * store the inverse of their flag, so an input of 0 sets the matching No or Off field to 1, and
 * the getters and the setup copy flip it back. The transparent colour is packed as 0x00RRGGBB and
 * is also written into the image loaders' settings. Both colour calls do nothing while the screen
 * is in 8-bit mode.
 */
#include "vudav/graphics/graph_settings.h"

#include "vudav/graphics/graphics_system.h"
#include "vudav/image/image_loader.h"

namespace VuDav {

GRAPH_CREATE_SETTINGS GraphCreateSettings{};

namespace {

// Reads the screen settings' colour bit depth; while it is 8, the transparent colour is neither
// stored nor read back.
bool EightBitScreen() { return ScreenSettings.ColorBitDepth == 8; }

}  // namespace

int ResetGraphCreateSettings() {
    GraphCreateSettings.ColorBitDepth = 0;
    GraphCreateSettings.AlphaTest = 1;
    return 0;
}

int GetCurrentGraphSetupParam(GRAPH_SETUP_PARAM* setup) {
    if (!setup) return -1;
    const GRAPH_CREATE_SETTINGS& s = GraphCreateSettings;
    *setup = {};
    setup->TransColor = s.TransColor;
    setup->ColorBitDepth = s.ColorBitDepth;
    setup->AlphaTest = s.AlphaTest;
    setup->BlendGraph = s.BlendGraph;
    // The store keeps this flag inverted, so NotManaged 0 becomes Managed 1.
    setup->Managed = s.NotManaged == 0 ? 1 : 0;
    // Every setup asks for a depth buffer on draw targets, whatever the settings hold.
    setup->DrawTargetDepthBuffer = 1;
    setup->NoAlphaImageFile = s.NoAlphaImageFile;
    setup->NoPaletteGraph = s.NoPaletteGraph;
    setup->KeepUnlessTerminating = s.KeepUnlessTerminating;
    return 0;
}

int SetNewGraphDeletableFlag(int flag) {
    // Stored inverted: flag 0 sets KeepUnlessTerminating to 1, and GetNewGraphDeletableFlag flips
    // it back to 0.
    GraphCreateSettings.KeepUnlessTerminating = flag == 0 ? 1 : 0;
    return 0;
}

int GetNewGraphDeletableFlag() { return GraphCreateSettings.KeepUnlessTerminating == 0 ? 1 : 0; }

int SetTransparentColor(int red, int green, int blue) {
    if (EightBitScreen()) return 0;
    // Each part is masked to 8 bits before packing: red 300 (0x12C) keeps 0x2C, so (300, 0, 0)
    // packs as 0x002C0000.
    const std::uint32_t color = static_cast<std::uint32_t>(red & 0xFF) << 16 |
                                static_cast<std::uint32_t>(green & 0xFF) << 8 | static_cast<std::uint32_t>(blue & 0xFF);
    GraphCreateSettings.TransColor = color;
    LoadBaseImageSettings.TransparentColor = color;
    return 0;
}

int GetTransparentColor(int* red, int* green, int* blue) {
    if (EightBitScreen()) return -1;
    const std::uint32_t c = GraphCreateSettings.TransColor;
    if (red) *red = static_cast<int>(c >> 16 & 0xFF);
    if (green) *green = static_cast<int>(c >> 8 & 0xFF);
    if (blue) *blue = static_cast<int>(c & 0xFF);
    return 0;
}

int SetUseAlphaImageFile(int flag) {
    GraphCreateSettings.NoAlphaImageFile = flag == 0 ? 1 : 0;
    return 0;
}

int SetUsePaletteGraphFlag(int flag) {
    GraphCreateSettings.NoPaletteGraph = flag == 0 ? 1 : 0;
    return 0;
}

int SetGraphTransferOption(int flag) {
    GraphCreateSettings.ColorKeyOff = flag == 0 ? 1 : 0;
    return 0;
}

}  // namespace VuDav
