/*
 * Keeps the library's screen mask in step with a log in ScreenMask, so RestoreScreenMask can
 * rebuild the same mask. Each fill and each drawn mask image is appended to Operations, with
 * OperationNames kept index for index. A fill clears the log first, so the log always starts from
 * the latest fill. Mask image handles are cached by file name in MaskImages, and the mask itself
 * is created on the first fill or image. Recording is switched off during a replay, so replayed
 * operations are not logged a second time.
 */
#include "runtime/presentation/screen_mask.h"

#include <algorithm>
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/game_path.h"
#include "vudav/graphics/mask.h"

namespace runtime {

namespace {

// The handle of a mask file, loaded and cached on first use; a name that
// cannot be loaded (or leaves the game folder) is cached as -1 and reported
// only then.
std::int32_t MaskImageFor(const std::string& name) {
    // A cached -1 also returns here, so a failing name is neither loaded nor reported again until
    // the cache is cleared.
    const auto it = ScreenMask.MaskImages.find(name);
    if (it != ScreenMask.MaskImages.end()) return it->second;
    std::string relative;
    int handle = -1;
    // When the path does not resolve, no load is tried and the handle stays -1.
    if (ResolveGamePathUtf8(DataFolder + name, relative) == GamePathError::None)
        handle = VuDav::LoadMaskImage(relative.c_str());
    ScreenMask.MaskImages[name] = handle;
    if (handle == -1)
        ShowErrorWindow(true, TranslateUIText(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"),
                        name, TranslateUIText(u"■LoadGraphic error:以下のファイルが見つかりません"));
    return handle;
}

void CreateMaskIfNeeded() {
    if (ScreenMask.Created != 0) return;
    VuDav::CreateScreenMask();
    ScreenMask.Created = 1;
    // A fresh mask starts its log with a fill of 0.
    FindMaskGraphic(-1, 0, 0, 0, "");
}

// Game pixels to screen pixels, held to the int range: a position times the
// scale may not fit in 32 bits.
std::int64_t Scaled(std::int32_t v) { return static_cast<std::int64_t>(v) * std::max(ScreenScale, 1); }

std::int32_t HeldToInt(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void FindMaskGraphic(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t value, const std::string& name) {
    // Recording is 0 while RestoreScreenMask replays, so nothing is logged then.
    if (ScreenMask.Recording <= 0) return;
    if (kind == 1) {
        ScreenMask.Operations.push_back({x, y, value});
        ScreenMask.OperationNames.push_back(name);
    } else if (kind == -1) {
        ScreenMask.Operations.clear();
        ScreenMask.OperationNames.clear();
        // The marker sits in slot 0 and the fill value in slot 2; the empty name keeps
        // OperationNames aligned with Operations.
        ScreenMask.Operations.push_back({ScreenMaskClearMarker, -1, value});
        ScreenMask.OperationNames.emplace_back();
    }
}

void ClearMaskCache() {
    for (const auto& [name, handle] : ScreenMask.MaskImages)
        if (handle != -1) VuDav::ReleaseHandleEntry(handle);
    ScreenMask.MaskImages.clear();
    if (ScreenMask.Created == 1) {
        VuDav::FillScreenMask(0);
        FindMaskGraphic(-1, 0, 0, 0, "");
    }
}

void FillMaskGraphic(std::int32_t value) {
    CreateMaskIfNeeded();
    VuDav::FillScreenMask(value != 0 ? 1 : 0);
    FindMaskGraphic(-1, 0, 0, value, "");
}

void LoadMaskGraphic(std::int32_t x, std::int32_t y, std::int32_t mode, std::int32_t centred, const std::string& name) {
    CreateMaskIfNeeded();
    const std::int32_t handle = MaskImageFor(name);
    // Example: scale 2, x 300 gives 600, and centring a 64-wide image gives 568; when the size
    // query fails, the position stays uncentred.
    std::int64_t sx = Scaled(x), sy = Scaled(y);
    if (centred == 1) {
        int width = 0, height = 0;
        if (VuDav::GetMaskImageSize(&width, &height, handle) == 0) {
            sx -= width / 2;
            sy -= height / 2;
        }
    }
    // Only x is floored at -9998; y is just held to the int range.
    const std::int32_t screenX = std::max(HeldToInt(sx), -9998);
    const std::int32_t screenY = HeldToInt(sy);
    // Checked after the mask was created and the file loaded and cached; an invalid mode neither
    // draws nor logs.
    if (mode != 0 && mode != 1) return;
    VuDav::DrawMaskImageToScreenMask(screenX, screenY, handle, mode);
    FindMaskGraphic(1, screenX, screenY, mode, name);
}

void RestoreScreenMask() {
    ScreenMask.Recording = 0;
    // Emptied without releasing handles; the replay below loads every name again through
    // MaskImageFor.
    ScreenMask.MaskImages.clear();
    VuDav::DeleteScreenMask();
    VuDav::DeleteAllMaskImages();
    ScreenMask.Created = 0;
    VuDav::CreateScreenMask();
    ScreenMask.Created = 1;
    for (std::size_t i = 0; i < ScreenMask.Operations.size(); ++i) {
        const auto& entry = ScreenMask.Operations[i];
        if (entry[0] == ScreenMaskClearMarker) {
            VuDav::FillScreenMask(entry[2] != 0 ? 1 : 0);
        } else {
            // With the cache emptied, a file that still fails is reported again during the replay.
            const std::string name = i < ScreenMask.OperationNames.size() ? ScreenMask.OperationNames[i] : "";
            VuDav::DrawMaskImageToScreenMask(entry[0], entry[1], MaskImageFor(name), entry[2]);
        }
    }
    ScreenMask.Recording = 1;
}

}  // namespace runtime
