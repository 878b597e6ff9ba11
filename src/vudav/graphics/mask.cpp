#include "vudav/graphics/mask.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/library_state.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/wide_path.h"
#include "vudav/device_common/mask_source.h"
#include "vudav/file/file_path.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/image/base_image_util.h"
#include "vudav/image/dxt.h"
#include "vudav/image/image_loader.h"

namespace VuDav {

namespace {

struct SCREEN_MASK_STATE {
    int Started;
    std::uint8_t* Buffer;  // Height rows of Pitch bytes
    int Width, Height, Pitch;
    int Created;
    int UseFlag;
    int Active;  // UseFlag and Created
    int NestCount;
    int PendingEnd;  // a masked draw kept open over the draw area
    // The bytes set aside while a device reset has the mask's storage
    // released, given back by the re-creation that follows.
    std::uint8_t* KeptBuffer;
    int KeptWidth, KeptHeight, KeptPitch;
};
SCREEN_MASK_STATE g_mask{};

void FreeKeptMaskBytes() {
    if (g_mask.KeptBuffer) VD_FREE(g_mask.KeptBuffer);
    g_mask.KeptBuffer = nullptr;
    g_mask.KeptWidth = g_mask.KeptHeight = g_mask.KeptPitch = 0;
}

void WaitWhileInactive() {
    if (const auto wait = GetGraphicsNeighbourHooks().WaitWhileWindowInactive) wait();
}

// Rows of a mask are whole 32-bit words; -1 when the size cannot be held.
std::int64_t MaskBytes(int width, int height, int* pitch) {
    const std::int64_t p = (static_cast<std::int64_t>(width) + 3) & ~std::int64_t{3};
    const std::int64_t bytes = p * height;
    if (width <= 0 || height <= 0 || bytes > INT_MAX) return -1;
    *pitch = static_cast<int>(p);
    return bytes;
}

// Tells the back end whether masking is active (the software renderer then
// draws into its work image).
void ApplyMaskUse() { Graphics_Platform_Mask_SetUse(g_mask.Active); }

void FreeMaskStorage() {
    if (g_mask.Buffer) VD_FREE(g_mask.Buffer);
    g_mask.Buffer = nullptr;
    g_mask.Width = g_mask.Height = g_mask.Pitch = 0;
    Graphics_Platform_Mask_ReleaseTextures();
}

// The rectangle cut to the draw area and to the mask; false when empty.
bool ClipToDrawArea(host::RECT* rect) {
    ClipRect(rect, &GraphicsDrawState.DrawArea);
    return rect->left < rect->right && rect->top < rect->bottom;
}

// ---- Mask images ----

int DeleteMaskImageCallback(HANDLE_ENTRY_HEADER* header) {
    auto* entry = reinterpret_cast<MASK_IMAGE_ENTRY*>(header);
    if (entry->BufferOwned && entry->Buffer) VD_FREE(entry->Buffer);
    entry->Buffer = nullptr;
    return 0;
}

bool IsMaskHandle(int handle) {
    return handle >= 0 && ((handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT) == HANDLE_TYPE_MASK_SCREEN;
}

// Plain 24- or 32-bit pixels with red, green and blue in the usual bytes:
// the blue byte is the first of each pixel.
bool IsPlainRgb(const COLOR_FORMAT& f) {
    return f.Kind == COLOR_FORMAT_KIND_PLAIN && f.ChannelCount == 0 && !f.IsFloat &&
           (f.Depth == 24 || f.Depth == 32) && f.BytesPerPixel == f.Depth / 8 && f.RedMask == 0xFF0000 &&
           f.GreenMask == 0xFF00 && f.BlueMask == 0xFF;
}

// Plain 8-bit pixels are palette indices: each gives its entry's colour.
bool IsPaletted(const COLOR_FORMAT& f) {
    return f.Kind == COLOR_FORMAT_KIND_PLAIN && f.ChannelCount == 0 && !f.IsFloat && f.Depth == 8 &&
           f.BytesPerPixel == 1;
}

class HeldImage {
public:
    BASEIMAGE Image{};
    bool Held = false;
    HeldImage() = default;
    HeldImage(const HeldImage&) = delete;
    HeldImage& operator=(const HeldImage&) = delete;
    ~HeldImage() {
        if (Held) ReleaseBaseImage(&Image);
    }
};

// Decodes the picture and keeps the blue byte of every pixel as the Mask
// image's bytes. 0 or -1 (the handle is left to the caller).
int LoadMaskImageNow(int handle, const char16_t* path, const void* memImage, std::size_t memSize) {
    HeldImage decoded;
    if (DecodeImageSourceDefault(path, memImage, memSize, path ? 0 : 1, 0, 0, 0, &decoded.Image, nullptr, nullptr) !=
        0)
        return -1;
    decoded.Held = true;
    if (DecodeBlockCompressedBaseImage(&decoded.Image, 1) != 0) return -1;
    const int width = decoded.Image.Width, height = decoded.Image.Height;
    // The readers keep to the library's picture size; so does a Mask image
    // from any other decoder, before its copies are made.
    if (!ImageSizeFits(width, height)) return -1;
    int pitch = 0;
    const std::int64_t bytes = MaskBytes(width, height, &pitch);
    if (bytes < 0) return -1;
    HeldImage rgb;
    const BASEIMAGE* source = &decoded.Image;
    // Indexed pictures (run-length bitmaps among them) take their entries'
    // blue bytes straight, without a copy in 24 bits first; any other
    // layout that is not plain RGB is converted to it.
    const bool paletted = IsPaletted(decoded.Image.ColorFormat);
    if (!paletted && !IsPlainRgb(decoded.Image.ColorFormat)) {
        if (CreateRGB8BaseImage(width, height, &rgb.Image) != 0) return -1;
        rgb.Held = true;
        if (BlitBaseImage(0, 0, &decoded.Image, &rgb.Image) != 0) return -1;
        source = &rgb.Image;
    }
    const int step = source->ColorFormat.BytesPerPixel;
    if (!source->Pixels || source->Pitch < static_cast<std::int64_t>(width) * step) return -1;
    // Every byte is written below, the rows' padding included: the block is
    // not zeroed first (a run-length picture was zeroed once already, by
    // its reader).
    auto* buffer = static_cast<std::uint8_t*>(VD_ALLOC(static_cast<std::size_t>(bytes)));
    if (!buffer) return -1;
    std::uint8_t blue[256];
    for (int i = 0; i < 256; ++i) blue[i] = source->ColorFormat.Palette[i].Blue;
    const auto* pixels = static_cast<const std::uint8_t*>(source->Pixels);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = pixels + static_cast<std::int64_t>(y) * source->Pitch;
        std::uint8_t* to = buffer + static_cast<std::int64_t>(y) * pitch;
        if (paletted) {
            for (int x = 0; x < width; ++x) to[x] = blue[from[x]];
        } else {
            for (int x = 0; x < width; ++x) to[x] = from[static_cast<std::int64_t>(x) * step];
        }
        std::memset(to + width, 0, static_cast<std::size_t>(pitch - width));
    }
    auto* entry = reinterpret_cast<MASK_IMAGE_ENTRY*>(GetHandleEntry(handle));
    if (!entry) {
        VD_FREE(buffer);
        return -1;
    }
    entry->Buffer = buffer;
    entry->Pitch = pitch;
    entry->Width = width;
    entry->Height = height;
    entry->BufferOwned = 1;
    return 0;
}

int LoadMaskImageJob(ASYNC_LOAD_JOB* job) {
    int cursor = 0;
    const int handle = GetASyncParamInt(job->Params(), &cursor);
    const char16_t* path = GetASyncParamString(job->Params(), &cursor);
    if (LoadMaskImageNow(handle, path, nullptr, 0) < 0) {
        // Nothing of a Mask image needs the main thread: a failed one goes
        // as its count falls, so no waiter finds it alive.
        if (HANDLE_ENTRY_HEADER* h = GetHandleEntry(handle)) {
            h->ASyncLoadResult = -1;
            h->DeleteRequest = 1;
        }
    }
    DecrementHandleASyncCount(handle);
    return 0;
}

// Queues the load of `path` (made full now, so a later change of the
// current folder does not move it) on the handle. 0 or -1.
int QueueMaskImageLoad(int handle, const char16_t* path) {
    FullPath full(path);
    if (!full.get()) return -1;
    const auto pack = [&](std::uint8_t* b, int* c) {
        return PutASyncParamInt(b, c, handle) | PutASyncParamString(b, c, full.get());
    };
    return QueueHandleASyncLoadJob(handle, pack, LoadMaskImageJob);
}

int LoadMaskImageFrom(const char16_t* path, const void* memImage, std::size_t memSize, int asyncFlag) {
    const int handle = CreateHandle(HANDLE_TYPE_MASK_SCREEN, 0, -1);
    if (handle < 0) return -1;
    const int result =
        asyncFlag ? QueueMaskImageLoad(handle, path) : LoadMaskImageNow(handle, path, memImage, memSize);
    if (result < 0) {
        DeleteHandle(handle);
        return -1;
    }
    return handle;
}

}  // namespace

// ---- the manager ----

int InitializeMaskManager() {
    if (g_mask.Started) return -1;
    if (InitializeHandleType(HANDLE_TYPE_MASK_SCREEN, sizeof(MASK_IMAGE_ENTRY), kMaskImageHandleMax, nullptr,
                             DeleteMaskImageCallback, nullptr, u"Mask") < 0)
        return -1;
    const int useFlag = g_mask.UseFlag;
    g_mask = {};
    g_mask.UseFlag = useFlag;
    g_mask.Started = 1;
    return 0;
}

int TerminateMaskManager() {
    if (!g_mask.Started) return -1;
    DeleteScreenMask();
    DeleteAllMaskImages();
    TerminateHandleType(HANDLE_TYPE_MASK_SCREEN);
    FreeKeptMaskBytes();
    g_mask = {};
    ScreenMaskSource() = {};
    return 0;
}

// ---- the screen mask ----

int CreateScreenMaskStorage(int createFlag, int width, int height) {
    if (!createFlag) return 0;
    SCREEN_MASK_STATE& m = g_mask;
    std::uint8_t* oldBuffer = nullptr;
    int oldWidth = 0, oldHeight = 0, oldPitch = 0;
    if (m.Buffer) {
        width = std::max(width, m.Width);
        height = std::max(height, m.Height);
        if (width > m.Width || height > m.Height) {
            oldBuffer = m.Buffer;
            oldWidth = m.Width;
            oldHeight = m.Height;
            oldPitch = m.Pitch;
            m.Buffer = nullptr;
            Graphics_Platform_Mask_ReleaseTexturesForResize();
        }
    }
    if (!m.Buffer) {
        int pitch = 0;
        const std::int64_t bytes = MaskBytes(width, height, &pitch);
        auto* buffer = bytes < 0 ? nullptr : static_cast<std::uint8_t*>(VD_ALLOC_ZEROED(static_cast<std::size_t>(bytes)));
        if (!buffer) {
            // Growth that cannot be had keeps the mask as it was.
            if (oldBuffer) {
                m.Buffer = oldBuffer;
                Graphics_Platform_Mask_CreateTextures(oldWidth, oldHeight);
                Graphics_Platform_Mask_InitializeTextures(oldWidth, oldHeight, m.Buffer, m.Pitch);
            }
            return -1;
        }
        m.Buffer = buffer;
        m.Width = width;
        m.Height = height;
        m.Pitch = pitch;
    }
    if (oldBuffer) {
        for (int y = 0; y < oldHeight; ++y)
            std::memcpy(m.Buffer + static_cast<std::int64_t>(y) * m.Pitch,
                        oldBuffer + static_cast<std::int64_t>(y) * oldPitch, static_cast<std::size_t>(oldWidth));
        VD_FREE(oldBuffer);
    }
    int result = 0;
    if (Graphics_Platform_Mask_CreateTextures(m.Width, m.Height) < 0) result = -1;
    if (oldBuffer) Graphics_Platform_Mask_InitializeTextures(oldWidth, oldHeight, m.Buffer, m.Pitch);
    return result;
}

int CreateScreenMask() {
    if (!g_mask.Started) return -1;
    WaitWhileInactive();
    // The screen, or a larger draw target in use now: every draw rectangle
    // then lies inside the mask.
    const int width = std::max(ScreenSettings.Width, GraphicsDrawState.TargetWidth);
    const int height = std::max(ScreenSettings.Height, GraphicsDrawState.TargetHeight);
    if (CreateScreenMaskStorage(1, width, height) < 0) return -1;
    g_mask.Created = 1;
    g_mask.Active = g_mask.UseFlag;
    return SetUseScreenMaskFlag(1);
}

int DeleteScreenMask() {
    if (!g_mask.Started) return -1;
    FreeKeptMaskBytes();
    if (g_mask.UseFlag) SetUseScreenMaskFlag(0);
    FreeMaskStorage();
    g_mask.Created = 0;
    g_mask.Active = 0;
    return 0;
}

int RecreateScreenMask() {
    if (!g_mask.Started) return -1;
    if (g_mask.Created) {
        int width = GraphicsDrawState.TargetWidth, height = GraphicsDrawState.TargetHeight;
        if (width <= 0 || height <= 0) {
            width = ScreenSettings.Width;
            height = ScreenSettings.Height;
        }
        // The mask keeps the size it had (it only grows), so the kept bytes
        // all find their place again.
        width = std::max(width, g_mask.KeptWidth);
        height = std::max(height, g_mask.KeptHeight);
        if (CreateScreenMaskStorage(1, width, height) == 0 && g_mask.KeptBuffer && g_mask.Buffer) {
            SCREEN_MASK_STATE& m = g_mask;
            for (int y = 0; y < m.KeptHeight && y < m.Height; ++y)
                std::memcpy(m.Buffer + static_cast<std::int64_t>(y) * m.Pitch,
                            m.KeptBuffer + static_cast<std::int64_t>(y) * m.KeptPitch,
                            static_cast<std::size_t>(std::min(m.KeptWidth, m.Width)));
            const host::RECT kept{0, 0, std::min(m.KeptWidth, m.Width), std::min(m.KeptHeight, m.Height)};
            Graphics_Platform_Mask_UpdateImageTextureRect(&kept, m.Buffer, m.Pitch);
        }
    }
    FreeKeptMaskBytes();
    if (g_mask.UseFlag) SetUseScreenMaskFlag(1);
    return 0;
}

int ReleaseScreenMaskSurface() {
    if (!g_mask.Started) return -1;
    // A device reset must not change where drawing may reach: the bytes go
    // aside until the mask is made again on the new device. A second
    // release before that keeps the first one's bytes.
    if (g_mask.Buffer && g_mask.Created) {
        FreeKeptMaskBytes();
        g_mask.KeptBuffer = g_mask.Buffer;
        g_mask.KeptWidth = g_mask.Width;
        g_mask.KeptHeight = g_mask.Height;
        g_mask.KeptPitch = g_mask.Pitch;
        g_mask.Buffer = nullptr;
    }
    FreeMaskStorage();
    return 0;
}

int SetUseScreenMaskFlag(int flag) {
    if (!g_mask.Started || !g_mask.Buffer) return -1;
    ClosePendingScreenMaskDraw();
    g_mask.UseFlag = flag ? 1 : 0;
    g_mask.Active = g_mask.UseFlag && g_mask.Created ? 1 : 0;
    ApplyMaskUse();
    return 0;
}

int GetUseScreenMaskFlag() { return g_mask.UseFlag; }

int IsScreenMaskActive() { return g_mask.Active; }

int FillScreenMask(int flag) {
    if (!g_mask.Started || !g_mask.Buffer) return -1;
    WaitWhileInactive();
    const int rows = std::clamp(GraphicsDrawState.TargetHeight, 0, g_mask.Height);
    std::memset(g_mask.Buffer, flag ? 0xFF : 0, static_cast<std::size_t>(rows) * static_cast<std::size_t>(g_mask.Pitch));
    Graphics_Platform_Mask_FillImageTexture(flag);
    return 0;
}

int DrawMaskImageToScreenMask(int x, int y, int maskImage, int mode) {
    if (!g_mask.Started) return -1;
    const MASK_IMAGE_ENTRY* image = GetMaskImageEntry(maskImage);
    if (!image) return -1;
    if (!g_mask.Buffer || !image->Buffer) return 0;
    // In 64 bits: a position near the ends of the int range must not wrap.
    const host::RECT& area = GraphicsDrawState.DrawArea;
    const std::int64_t left = std::max<std::int64_t>({x, area.left, 0});
    const std::int64_t top = std::max<std::int64_t>({y, area.top, 0});
    const std::int64_t right = std::min<std::int64_t>({std::int64_t{x} + image->Width, area.right, g_mask.Width});
    const std::int64_t bottom = std::min<std::int64_t>({std::int64_t{y} + image->Height, area.bottom, g_mask.Height});
    if (left >= right || top >= bottom) return 0;
    if (mode < 0 || mode > 2) return 0;
    const std::size_t count = static_cast<std::size_t>(right - left);
    for (std::int64_t row = top; row < bottom; ++row) {
        std::uint8_t* to = g_mask.Buffer + row * g_mask.Pitch + left;
        const std::uint8_t* from = image->Buffer + (row - y) * image->Pitch + (left - x);
        if (mode == 2) {
            std::memcpy(to, from, count);
        } else if (mode == 0) {
            for (std::size_t i = 0; i < count; ++i) to[i] &= from[i];
        } else {
            for (std::size_t i = 0; i < count; ++i) to[i] |= from[i];
        }
    }
    const host::RECT rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                          static_cast<int>(bottom)};
    Graphics_Platform_Mask_UpdateImageTextureRect(&rect, g_mask.Buffer, g_mask.Pitch);
    return 0;
}

// ---- Mask images ----

MASK_IMAGE_ENTRY* GetMaskImageEntry(int maskImage, int asyncThread) {
    if (!IsMaskHandle(maskImage)) return nullptr;
    auto* entry = reinterpret_cast<MASK_IMAGE_ENTRY*>(GetHandleEntry(maskImage));
    if (!entry || asyncThread) return entry;
    if (IsHandleASyncLoading(maskImage) == 1) {
        if (IsMainThread()) FinishASyncLoadJobNow(entry->Header.ASyncJobIndex);
        if (IsHandleASyncLoading(maskImage) == 1 && WaitHandleASyncLoad(maskImage) != 0) return nullptr;
        entry = reinterpret_cast<MASK_IMAGE_ENTRY*>(GetHandleEntry(maskImage));
        if (!entry) return nullptr;
    }
    return entry->Header.ASyncLoadResult < 0 ? nullptr : entry;
}

int LoadMaskImage(const char* path) {
    WidePath wide(path);
    if (!wide.get()) return -1;
    return LoadMaskImageW(wide.get());
}

int LoadMaskImageW(const char16_t* path) {
    if (!path) return -1;
    return LoadMaskImageFrom(path, nullptr, 0, IsASyncLoadEnabled());
}

int LoadMaskImageFromMem(const void* image, std::size_t size) {
    if (!image) return -1;
    return LoadMaskImageFrom(nullptr, image, size, 0);
}

int GetMaskImageSize(int* width, int* height, int maskImage) {
    const MASK_IMAGE_ENTRY* entry = GetMaskImageEntry(maskImage);
    if (!entry) return -1;
    if (width) *width = entry->Width;
    if (height) *height = entry->Height;
    return 0;
}

int ReleaseHandleEntry(int handle) { return DeleteHandle(handle); }

int DeleteAllMaskImages() {
    if (!g_mask.Started) return -1;
    DeleteHandlesOfType(HANDLE_TYPE_MASK_SCREEN, nullptr);
    return 0;
}

// ---- the masked draw bracket ----

int BeginScreenMaskDraw(int x1, int y1, int x2, int y2) {
    ClosePendingScreenMaskDraw();
    if (g_mask.NestCount++ != 0) return 0;
    host::RECT rect{x1, y1, x2, y2};
    ClipRect(&rect, &GraphicsDrawState.DrawArea);
    Graphics_Platform_Mask_BeginDraw(rect.left, rect.top, rect.right, rect.bottom);
    return 0;
}

int EndScreenMaskDraw(int x1, int y1, int x2, int y2) {
    // An end without its begin must not leave the count below 0.
    if (g_mask.NestCount <= 0) return 0;
    if (--g_mask.NestCount != 0) return 0;
    host::RECT rect{x1, y1, x2, y2};
    if (!ClipToDrawArea(&rect)) return 0;
    Graphics_Platform_Mask_ApplyToDrawTarget(rect.left, rect.top, rect.right, rect.bottom);
    return 0;
}

int OpenPendingScreenMaskDraw() {
    if (!g_mask.Active || g_mask.PendingEnd) return 0;
    const host::RECT& area = GraphicsDrawState.DrawArea;
    BeginScreenMaskDraw(area.left, area.top, area.right, area.bottom);
    g_mask.PendingEnd = 1;
    return 0;
}

int ClosePendingScreenMaskDraw() {
    if (!g_mask.PendingEnd) return 0;
    g_mask.PendingEnd = 0;
    const host::RECT& area = GraphicsDrawState.DrawArea;
    if (g_mask.Active) EndScreenMaskDraw(area.left, area.top, area.right, area.bottom);
    else if (g_mask.NestCount > 0) --g_mask.NestCount;  // nothing to apply, but the pair is closed
    return 0;
}

int IsScreenMaskDrawPending() { return g_mask.PendingEnd; }

// ---- what tests and the draw state read ----

const std::uint8_t* GetScreenMaskBuffer(int* width, int* height, int* pitch) {
    if (width) *width = g_mask.Width;
    if (height) *height = g_mask.Height;
    if (pitch) *pitch = g_mask.Pitch;
    return g_mask.Buffer;
}

int GetScreenMaskNestCount() { return g_mask.NestCount; }

void ResetScreenMaskUseFlag() {
    g_mask.UseFlag = 0;
    g_mask.Active = 0;
}

}  // namespace VuDav
