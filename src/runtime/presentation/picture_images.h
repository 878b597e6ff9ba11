// The images pictures show: a cache of base graphs and their cells shared
// by every picture that shows one name at one division, the bookkeeping
// that frees a name once no picture shows it, and the reloads after a
// device reset or a screen-mode change. Names are files under the data
// folder or the two capture keywords; every file name is confined to the
// game folder before it is opened. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/presentation/picture_state.h"

namespace runtime {

inline constexpr const char* kScreenshotKeyword = "<SCREENSHOT>";
inline constexpr const char* kMapScreenshotKeyword = "<MAP_SCREENSHOT>";

// Parallel arrays, one entry per (name, divisions) pair loaded.
struct PictureImageCache {
    std::vector<std::string> Names;
    std::vector<std::int32_t> DivisionsX, DivisionsY;
    std::vector<std::int32_t> BaseHandles;
    std::vector<std::vector<std::int32_t>> CellHandles;
    std::vector<std::int32_t> MovieFlags;  // bit 0 a movie, bit 1 it loops
    std::vector<std::int32_t> Widths, Heights;
    std::vector<std::int32_t> CellWidths, CellHeights;

    std::size_t Size() const { return Names.size(); }
    // The first entry of that exact name and divisions; -1 none.
    std::int32_t Find(const std::string& name, std::int32_t divisionsX, std::int32_t divisionsY) const;
    // Deletes the entry's graphs and removes it.
    void Erase(std::size_t index);
    // Deletes every graph and empties the arrays.
    void Clear();
};

extern PictureImageCache PictureImages;
// Names a picture gave up this frame, and which picture gave each up.
extern std::map<std::string, std::int32_t> ReleasedImageNames;
extern std::map<std::string, std::int32_t> ReleasedImageOwners;

// Gives `picture` the image of `name` at the divisions (from the cache or
// loaded into it). A failed load reports (unless the name is empty or
// "<<ERROR>>") and leaves the picture unchanged. A name that begins with "<"
// and is no capture keyword has no image: the load fails.
bool LoadPictureImage(Picture_State& picture, std::int32_t divisionsX, std::int32_t divisionsY,
                      const std::string& name);
// The same into graphs of the picture's own, past the cache (the copy an
// image filter changes).
bool LoadPictureImageUncached(Picture_State& picture, std::int32_t divisionsX, std::int32_t divisionsY,
                              const std::string& name);
// Drops the cached images of the name (any letter case) and loads every
// picture that shows it again.
void RefreshPictureImage(const std::string& name);
// A picture hands the name it gives up to the release bookkeeping.
void ReleasePictureImageName(const std::string& name, std::int32_t owner);
// Once a frame: frees the images of names given up that no other picture
// shows, then forgets the given-up names.
void ReleaseUnusedPictureImages();
// Mode 0 after a device loss: each cached graph refilled from its file.
// Mode 1 after a screen-mode change: every graph made again, the pictures
// given the new ones. Both re-create the capture graphs and replay the
// screen mask.
void ReloadPictureGraphics(int mode);

// The library's graph calls this file makes that a test may want to see
// fail; the defaults are the library's.
struct PictureGraphCalls {
    int (*graphCount)();
};
PictureGraphCalls& PictureLibraryCalls();

}  // namespace runtime
