// The software renderer started quietly on a small 32-bit screen, for the
// fuzz targets that make graphs or draw; once per process.
#pragma once

#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/graphics/graphics_system.h"

namespace fuzz {

inline bool StartSoftwareGraphics() {
    VuDav::SetLogOutput(0);
    VuDav::InitializeBaseFunctions();
    VuDav::SetGraphicsApiChoice(0);
    VuDav::SetGraphicsStartScreen(64, 48, 32);
    return VuDav::InitializeGraphics() == 0;
}

// The same with the font system running.
inline bool StartSoftwareGraphicsWithFonts() {
    return StartSoftwareGraphics() && (VuDav::IsFontSystemInitialized() || VuDav::InitializeFontSystem() == 0);
}

}  // namespace fuzz
