// Fuzz target: a save's picture section over arbitrary bytes. The first byte
// picks the save version (140 - byte % 37, so every version from 104 to
// 140 and each block's gate is crossed); of the second, bit 0 reads the
// texts in the game's code page and bit 1 reads into the live game
// (reload): images named by the section are loaded on the software
// renderer from a game folder holding two writer-made PNG files, and string
// pictures are measured. Every count must be bounded by the bytes there
// are, and no graph may outlive the input.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_graphics.h"
#include "fuzz_message_libraries.h"
#include "host/file/file.h"
#include "host/utf.h"
#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/save_cursor.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/message_renderer.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_save.h"
#include "vudav/base/charcode.h"
#include "writers/png_file_writer.h"

namespace {

std::string g_folder;

void RemoveFolder() {
    for (const char* name : {"/Data/p.png", "/Data/q.png"}) unlink((g_folder + name).c_str());
    rmdir((g_folder + "/Data").c_str());
    rmdir(g_folder.c_str());
}

bool PutPng(const std::string& path, int width, int height) {
    writers::PngSpec png;
    png.Width = width;
    png.Height = height;
    png.ColorType = 2;
    png.Samples.assign(static_cast<std::size_t>(width) * height * 3, 0x80);
    const std::vector<std::uint8_t> bytes = writers::WritePngBytes(png);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && whole && !bytes.empty();
}

bool StartGame() {
    if (!fuzz::StartSoftwareGraphics()) return false;
    VuDav::SetCharCharcode(VuDav::CHARCODE_UTF8);
    const char* tmp = std::getenv("TMPDIR");
    g_folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/vdpicsavefuzz.XXXXXX";
    if (!mkdtemp(g_folder.data())) return false;
    std::atexit(RemoveFolder);
    if (mkdir((g_folder + "/Data").c_str(), 0700) != 0) return false;
    if (!PutPng(g_folder + "/Data/p.png", 12, 8) || !PutPng(g_folder + "/Data/q.png", 3, 3)) return false;
    if (!host::SetCurrentDirectoryW(host::Utf8ToUtf16(g_folder).c_str())) return false;
    runtime::InitGameBasicData();
    runtime::DataFolder = "Data/";
    runtime::GameDataRoot = g_folder + "/Data/";
    runtime::SetMessageFontLibrary(&fuzz::kMessageFonts);
    runtime::SetMessageDrawLibrary(&fuzz::kMessageMeasureOnly);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runtime;
    static const bool started = StartGame();
    if (!started || size < 2) return 0;
    // The section in a block of its own exact size, so a read past it shows.
    const std::vector<std::uint8_t> section(data + 2, data + size);
    gSaveDataCursor.Attach(section.data(), static_cast<std::int32_t>(section.size()));
    gSaveDataCursor.formatVersion = static_cast<std::int16_t>(140 - data[0] % 37);
    gSaveDataCursor.utf8 = (data[1] & 1) == 0;
    const bool reload = (data[1] & 2) != 0;
    Picture_List list;
    ReadPictureSave(list, reload);
    // Whatever was read is written again: the writer takes any record.
    gSaveDataCursor.BeginPass(true);
    WritePictureSection(list);
    gSaveDataCursor.BeginPass(false);
    WritePictureSection(list);
    gSaveDataCursor.image = {};
    gSaveDataCursor.Attach(nullptr, 0);
    list.Clear(true);
    ReleasedImageNames.clear();
    ReleasedImageOwners.clear();
    return 0;
}
