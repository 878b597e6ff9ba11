/*
 * Wraps the picture list as one part of a game-state snapshot: the part copies the live list,
 * writes and reads it through the picture save section, and can read a save straight into the live
 * list. The free functions find a snapshot's list and rebuild fonts after a load.
 */
#include "runtime/presentation/picture_save_part.h"

#include <utility>

#include "runtime/core/font_requests.h"
#include "runtime/presentation/icons.h"
#include "runtime/presentation/message_fonts.h"
#include "runtime/presentation/picture_save.h"

namespace runtime {

namespace {

class PicturePart final : public SaveStatePart {
public:
    Picture_List list;

    std::unique_ptr<SaveStatePart> Clone() const override { return std::make_unique<PicturePart>(*this); }
    // A snapshot's list shares its graphs with the live one: cleared
    // without the image cache.
    void Reset() override { list.Clear(false); }
    void CopyFromLive() override { list = PictureList; }
    void Write() const override { WritePictureSection(list); }
    bool Read() override { return ReadPictureSave(list, false); }
    // Fonts are chosen again, the font cache emptied and icons reloaded before the live list is
    // cleared together with its image cache.
    void ResetLive() override {
        ChooseDefaultFonts();
        ClearFontCache();
        LoadIcons();
        PictureList.Clear(true);
    }
    bool ReadIntoLive() override { return ReadPictureSave(PictureList, true); }
};

}  // namespace

std::unique_ptr<SaveStatePart> MakePictureSavePart() { return std::make_unique<PicturePart>(); }

Picture_List* SnapshotPictures(Game_SaveState& snapshot) {
    // Null when the snapshot has no picture part or holds a part of another type.
    auto* part = dynamic_cast<PicturePart*>(snapshot.pictures.get());
    return part ? &part->list : nullptr;
}

void RebuildFontsFromScreen(const Game_ScreenState& screen) {
    // Only slots 0 to 4 are rebuilt, and none past the faces the screen state holds.
    for (std::size_t i = 0; i < screen.fontFaces.size() && i <= 4; ++i) {
        RebuildFontsAfterLoad(static_cast<int>(i), screen.fontFaces[i]);
    }
}

}  // namespace runtime
