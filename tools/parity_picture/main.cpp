// Writes the parity picture: the shared scene drawn by the software
// renderer, Direct3D 9 and Direct3D 11 side by side, and under them the
// region map and each device's difference from software amplified 16
// times. Prints each region's figures on each device and the time one
// drawing of the scene takes on each renderer. Fails when a renderer did
// not start as itself: a picture of another would pass for its own.
#include <cstdio>
#include <string>
#include <vector>

#include "test_support/parity.h"
#include "vudav/base/base_functions.h"
#include "vudav/base/log.h"

int main(int argc, char** argv) {
    using namespace test_support;
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: parity_picture OUT.png\n");
        return 2;
    }
    VuDav::SetLogOutput(0);
    VuDav::InitializeBaseFunctions();
    std::vector<std::uint32_t> pictures[3];
    double frameMs[3] = {};
    for (int i = 0; i < 3; ++i) {
        PARITY_PICTURE picture;
        const std::string error = RenderParityScene(kParityBackends[i], 32, &picture, 5);
        if (!error.empty()) {
            std::fprintf(stderr, "parity_picture: %s\n", error.c_str());
            return 1;
        }
        pictures[i] = std::move(picture.Pixels);
        frameMs[i] = picture.FrameMs;
    }
    bool pass = true;
    for (int i = 0; i < 3; ++i) {
        std::printf(i ? "%s against software (regions with a difference; the rest are equal):\n"
                      : "%s against the graphs' own texels (regions with pixels it does not judge):\n",
                    kParityBackends[i].Name);
        for (const PARITY_FIGURE& f : CompareParity(pictures[0], pictures[i], kParityBackends[i].Bit, 32)) {
            if (f.Differing || f.Beyond || f.Unjudged) std::printf("  %s\n", ParityFigureLine(f).c_str());
            pass = pass && f.Pass;
        }
    }
    std::printf("one drawing of the scene and its read-back (median of 5):");
    for (int i = 0; i < 3; ++i) std::printf("%s %s %.1f ms", i ? "," : "", kParityBackends[i].Name, frameMs[i]);
    std::printf("\n");
    const std::vector<std::uint32_t> sheet = ParitySheet(pictures);
    if (!WriteRgbPng(argv[1], kParityWidth * 3, kParityHeight * 2, sheet)) {
        std::fprintf(stderr, "parity_picture: %s could not be written\n", argv[1]);
        return 1;
    }
    std::printf("parity_picture: %s written (top: software, Direct3D 9, Direct3D 11; bottom: regions, the "
                "differences x16)%s\n",
                argv[1], pass ? "" : "; some regions are beyond their tolerance");
    return 0;
}
