#include "runtime/presentation/picture_save_part.h"

#include <utility>

#include "runtime/core/font_requests.h"
#include "runtime/data/save_cursor.h"
#include "runtime/presentation/icons.h"
#include "runtime/presentation/message_fonts.h"

namespace runtime {

namespace {

PictureSaveCalls g_calls;

class PicturePart final : public SaveStatePart {
public:
    Picture_List list;

    std::unique_ptr<SaveStatePart> Clone() const override { return std::make_unique<PicturePart>(*this); }
    // A snapshot's list shares its graphs with the live one: cleared
    // without the image cache.
    void Reset() override { list.Clear(false); }
    void CopyFromLive() override { list = PictureList; }
    void Write() const override { WritePictureSection(list); }
    bool Read() override { return ReadPictureSection(list, false); }
    void ResetLive() override {
        ChooseDefaultFonts();
        ClearFontCache();
        LoadIcons();
        PictureList.Clear(true);
    }
    bool ReadIntoLive() override { return ReadPictureSection(PictureList, true); }
};

}  // namespace

void SetPictureSaveCalls(const PictureSaveCalls& calls) { g_calls = calls; }

void WritePictureSection(const Picture_List& list) {
    SaveDataCursor& save = gSaveDataCursor;
    if (!g_calls.writeRecord) {
        save.WriteShort(0);
        return;
    }
    save.WriteShort(static_cast<std::int16_t>(static_cast<std::uint16_t>(list.Pictures.size())));
    for (const Picture_State& picture : list.Pictures) g_calls.writeRecord(picture);
}

bool ReadPictureSection(Picture_List& list, bool live) {
    if (g_calls.readSection) return g_calls.readSection(list, live);
    SaveDataCursor& save = gSaveDataCursor;
    std::int16_t count = 0;
    if (!save.ReadShort(count)) return false;
    if (count != 0) {
        // Records this program cannot read yet: refused as unreadable.
        save.overrun = true;
        return false;
    }
    return true;
}

std::unique_ptr<SaveStatePart> MakePictureSavePart() { return std::make_unique<PicturePart>(); }

Picture_List* SnapshotPictures(Game_SaveState& snapshot) {
    auto* part = dynamic_cast<PicturePart*>(snapshot.pictures.get());
    return part ? &part->list : nullptr;
}

void RebuildFontsFromScreen(const Game_ScreenState& screen) {
    for (std::size_t i = 0; i < screen.fontFaces.size() && i <= 4; ++i) {
        RebuildFontsAfterLoad(static_cast<int>(i), screen.fontFaces[i]);
    }
}

}  // namespace runtime
