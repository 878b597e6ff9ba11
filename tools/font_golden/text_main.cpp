// Writes the golden screenshot of text drawn with IPA Gothic and its stamp
// into the folder given (tests/vudav/font/golden).
#include <cstdio>
#include <fstream>
#include <string>

#include "font_golden/text_golden.h"
#include "host/utf.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"
#include "vudav/font/font.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/screen_save.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: font_text_golden FOLDER\n");
        return 2;
    }
    // Both output files are written into this folder, joined with a "/".
    const std::string folder = argv[1];
    VuDav::SetLogOutput(0);
    VuDav::InitializeBaseFunctions();
    // The start screen must match kTextScreenWidth by kTextScreenHeight at 32 bits, as
    // DrawTextScene expects.
    VuDav::SetGraphicsApiChoice(0);
    VuDav::SetGraphicsStartScreen(font_golden::kTextScreenWidth, font_golden::kTextScreenHeight, 32);
    if (VuDav::InitializeGraphics() < 0) return 1;
    VuDav::InitializeFontSystem();
    const bool drawn = font_golden::DrawTextScene();
    const std::u16string png = host::Utf8ToUtf16(folder + "/" + font_golden::kTextPngName);
    // Saves only when the scene was drawn; otherwise -1 stands for a failed save.
    const int saved = drawn ? VuDav::SaveDrawScreenToFileW(0, 0, font_golden::kTextScreenWidth,
                                                          font_golden::kTextScreenHeight, png.c_str(), 2, 0, 0, 9)
                            : -1;
    // The font system and graphics are shut down before any error is reported, so every path after
    // start-up ends them.
    VuDav::TerminateFontSystem();
    VuDav::TerminateGraphics();
    if (!drawn) {
        std::fprintf(stderr, "font_text_golden: the fonts could not be made (install fonts-ipafont-gothic)\n");
        return 1;
    }
    // The stamp is written after the PNG, even when the PNG save failed; that failure is only
    // reported afterwards.
    std::ofstream stamp(folder + "/" + font_golden::kTextStampName);
    stamp << font_golden::WriteTextStamp();
    // A failed PNG save or a failed stamp write both give exit code 1.
    if (saved < 0 || !stamp) {
        std::fprintf(stderr, "font_text_golden: %s cannot be written\n", folder.c_str());
        return 1;
    }
    return 0;
}
