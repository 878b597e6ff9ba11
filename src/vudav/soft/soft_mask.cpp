// The software renderer's side of the screen mask: a work image of the
// mask's size in the screen's format. While masking is active every draw
// lands in it; a masked draw's first begin copies the target's pixels under
// it, and its last end carries the pixels whose mask byte is 0 back to the
// target.
#include <algorithm>
#include <cstring>

#include "vudav/base/log.h"
#include "vudav/graphics/backend_types.h"
#include "vudav/soft/memimg.h"
#include "vudav/soft/soft_backend.h"
#include "vudav/soft/soft_draw_internal.h"

namespace VuDav {

namespace {

struct SoftMaskState {
    MEMIMG Work;     // what drawing goes into while masking is active
    MEMIMG OldWork;  // set aside while the mask grows
    int Active;      // as the front end last switched it
};
SoftMaskState g_softMask{};

int ScreenColorType() { return ScreenSettings.ColorBitDepth == 16 ? MEMIMG_COLOR_16BIT : MEMIMG_COLOR_32BIT; }

// Draws go to the work image while masking is active and it exists.
void ApplyUse() {
    SoftBackend_SetMaskImage(g_softMask.Active && MemImg_IsValid(&g_softMask.Work) ? &g_softMask.Work : nullptr);
}

void ReleaseImage(MEMIMG* image) {
    if (MemImg_IsValid(image)) MemImg_Release(image);
    std::memset(image, 0, sizeof *image);
}

void ClipToSize(host::RECT* rect, int width, int height) {
    rect->left = std::max(rect->left, 0);
    rect->top = std::max(rect->top, 0);
    rect->right = std::min(rect->right, width);
    rect->bottom = std::min(rect->bottom, height);
}

int PixelBytes(const MEMIMG* image) { return image->Base->ColorData ? image->Base->ColorData->BytesPerPixel : 0; }

}  // namespace

// The old work image is taken out of its record, so no byte copy of it
// stays behind there to share its pixels with the new one.
int SoftMask_ReleaseTexturesForResize() {
    ReleaseImage(&g_softMask.OldWork);
    std::memcpy(&g_softMask.OldWork, &g_softMask.Work, sizeof g_softMask.Work);
    std::memset(&g_softMask.Work, 0, sizeof g_softMask.Work);
    return 0;
}

// Made when there is none: with the old pixels at the top left after
// growth, or the old image itself again when growth failed (the front end
// then asks for the old size).
int SoftMask_CreateTextures(int width, int height) {
    int result = 0;
    if (!MemImg_IsValid(&g_softMask.Work)) {
        const MEMIMG& old = g_softMask.OldWork;
        if (MemImg_IsValid(&old) && old.Width == width && old.Height == height) {
            std::memcpy(&g_softMask.Work, &old, sizeof old);
            std::memset(&g_softMask.OldWork, 0, sizeof g_softMask.OldWork);
        } else if (MemImg_Create(&g_softMask.Work, width, height, -1, 0, ScreenColorType(), 0, 0, 0, nullptr) < 0) {
            std::memset(&g_softMask.Work, 0, sizeof g_softMask.Work);
            AddLogW(u"マスク用 MEMIMG の作成に失敗しました\n");
            result = -1;
        } else if (MemImg_IsValid(&old)) {
            MemImg_Copy(&g_softMask.Work, &old, nullptr, 0, 0);
        }
    }
    ReleaseImage(&g_softMask.OldWork);
    // The renderer may still point at the work image's record: it is the
    // same record, now (or no longer) holding a valid image.
    ApplyUse();
    return result;
}

int SoftMask_SetUse(int activeFlag) {
    g_softMask.Active = activeFlag ? 1 : 0;
    ApplyUse();
    return 0;
}

// Drawing lands over the picture as it is now.
int SoftMask_BeginDraw(int x1, int y1, int x2, int y2) {
    if (!g_softMask.Active || !MemImg_IsValid(&g_softMask.Work)) return 0;
    MEMIMG* target = SoftBackend_GetTargetImage();
    if (!target) return 0;
    host::RECT rect{x1, y1, x2, y2};
    ClipToSize(&rect, std::min(target->Width, g_softMask.Work.Width), std::min(target->Height, g_softMask.Work.Height));
    if (rect.left < rect.right && rect.top < rect.bottom)
        MemImg_Copy(&g_softMask.Work, target, &rect, rect.left, rect.top);
    return 0;
}

// Each pixel of the rectangle whose mask byte is 0 goes from the work image
// to the draw target.
int SoftMask_ApplyToDrawTarget(int x1, int y1, int x2, int y2) {
    if (!g_softMask.Active) return 0;
    int maskWidth = 0, maskHeight = 0, maskPitch = 0;
    const std::uint8_t* maskBytes = GetScreenMaskBuffer(&maskWidth, &maskHeight, &maskPitch);
    MEMIMG* target = SoftBackend_GetTargetImage();
    MEMIMG* work = &g_softMask.Work;
    if (!target || !MemImg_IsValid(work) || !maskBytes) return 0;
    const int bytes = PixelBytes(target);
    if ((bytes != 2 && bytes != 4) || PixelBytes(work) != bytes) return 0;
    host::RECT rect{x1, y1, x2, y2};
    ClipToSize(&rect, std::min({target->Width, work->Width, maskWidth}),
               std::min({target->Height, work->Height, maskHeight}));
    if (rect.left >= rect.right || rect.top >= rect.bottom) return 0;
    const std::int64_t targetPitch = target->Base->Pitch, workPitch = work->Base->Pitch;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const std::uint8_t* mask = maskBytes + static_cast<std::int64_t>(y) * maskPitch;
        std::uint8_t* to = target->Pixels + y * targetPitch;
        const std::uint8_t* from = work->Pixels + y * workPitch;
        for (int x = rect.left; x < rect.right; ++x) {
            // Runs of open bytes go across in one copy.
            if (mask[x] != 0) continue;
            int end = x + 1;
            while (end < rect.right && mask[end] == 0) ++end;
            std::memcpy(to + static_cast<std::int64_t>(x) * bytes, from + static_cast<std::int64_t>(x) * bytes,
                        static_cast<std::size_t>(end - x) * bytes);
            x = end;
        }
    }
    return 0;
}

int SoftMask_ReleaseTextures() {
    SoftBackend_SetMaskImage(nullptr);
    ReleaseImage(&g_softMask.Work);
    ReleaseImage(&g_softMask.OldWork);
    return 0;
}

// Graphics start-up and shut-down: no masking, no work image.
void SoftMask_Reset() {
    SoftMask_ReleaseTextures();
    g_softMask.Active = 0;
}

MEMIMG* SoftBackend_GetMaskWorkImage() { return MemImg_IsValid(&g_softMask.Work) ? &g_softMask.Work : nullptr; }

}  // namespace VuDav
