// Fuzz target: Mask images made from an image in memory or, when the first
// input byte asks for it, from the same bytes written to a file; each Mask
// image made is measured and stamped into a screen mask at a position and
// with a mode the next input bytes choose, then deleted.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "vudav/base/base_functions.h"
#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/mask.h"

namespace {

std::string g_folder, g_file;

// The file is removed after each input; its folder goes at exit.
void RemoveFolder() { rmdir(g_folder.c_str()); }

bool StartGraphics() {
    VuDav::SetLogOutput(0);
    VuDav::InitializeBaseFunctions();
    VuDav::SetCharCharcode(VuDav::CHARCODE_UTF8);
    VuDav::SetGraphicsApiChoice(0);
    VuDav::SetGraphicsStartScreen(64, 48, 32);
    if (VuDav::InitializeGraphics() != 0 || VuDav::CreateScreenMask() != 0) return false;
    const char* tmp = std::getenv("TMPDIR");
    g_folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/vdmaskfuzz.XXXXXX";
    if (!mkdtemp(g_folder.data())) return false;
    std::atexit(RemoveFolder);
    g_file = g_folder + "/mask.img";
    return true;
}

bool WriteFile(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = StartGraphics();
    if (!started || size < 4) return 0;
    const std::uint8_t* image = data + 4;
    const std::size_t imageSize = size - 4;
    int mask = -1;
    if (data[0] & 1) {
        if (WriteFile(image, imageSize)) mask = VuDav::LoadMaskImage(g_file.c_str());
        unlink(g_file.c_str());
    } else {
        mask = VuDav::LoadMaskImageFromMem(image, imageSize);
    }
    if (mask < 0) return 0;
    int width = 0, height = 0;
    VuDav::GetMaskImageSize(&width, &height, mask);
    // Positions from -128 to 127 reach past every edge of the 64 x 48 mask.
    const int x = static_cast<std::int8_t>(data[1]), y = static_cast<std::int8_t>(data[2]);
    VuDav::DrawMaskImageToScreenMask(x, y, mask, data[3] & 3);
    VuDav::ReleaseHandleEntry(mask);
    return 0;
}
