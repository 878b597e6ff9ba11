#include "vudav/graphics/device_restore.h"

#include "vudav/base/async_load.h"
#include "vudav/base/handle.h"
#include "vudav/base/library_state.h"
#include "vudav/base/log.h"
#include "vudav/base/thread.h"
#include "vudav/base/win_api.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_settings.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/graphics_system.h"
#include "vudav/graphics/mask.h"
#include "vudav/graphics/platform.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/screen_mode.h"
#include "vudav/graphics/vsync.h"
#include "vudav/image/image_loader.h"

namespace VuDav {

namespace {

RESTORE_GRAPH_CALLBACK g_restoreCallback = nullptr;
int (*g_restoreFontHandles)() = nullptr;

// More than one logical processor: the wait for loading threads need not
// give up the processor for a whole time slice.
int WaitSliceMilliseconds() {
    static const int slice = [] {
        host::SYSTEM_INFO info{};
        EnsureWinApiTable();
        if (WinAPIData.GetSystemInfo) WinAPIData.GetSystemInfo(&info);
        return info.dwNumberOfProcessors > 1 ? 0 : 2;
    }();
    return slice;
}

// Returns once no async load job is queued; the loading threads may need
// the main thread to finish theirs.
void WaitForASyncLoadJobs() {
    while (GetASyncLoadJobCount() > 0) {
        ProcessMainThreadRequests();
        SleepMilliseconds(WaitSliceMilliseconds());
    }
}

}  // namespace

int SetRestoreGraphCallback(RESTORE_GRAPH_CALLBACK callback) {
    g_restoreCallback = callback ? callback : []() { RestoreGraphsFromSources(); };
    return 0;
}

int IsRestoreGraphCallbackSet() { return g_restoreCallback ? 1 : 0; }

void ClearRestoreGraphCallback() { g_restoreCallback = nullptr; }

void SetRestoreAllFontHandlesHook(int (*hook)()) { g_restoreFontHandles = hook; }

int RestoreAllGraphs() {
    const int async = IsASyncLoadEnabled();
    SetUseASyncLoadFlag(0);
    if (g_restoreCallback) g_restoreCallback();
    else RestoreGraphsFromSources();
    if (g_restoreFontHandles) g_restoreFontHandles();
    SetUseASyncLoadFlag(async);
    return 0;
}

namespace {

// The pictures decoded for the previous file- or memory-restored graph,
// kept for the next graph of the same source.
struct HELD_PICTURE {
    BASEIMAGE Image;
    BASEIMAGE Alpha;
    int Held;       // 0 none, 1 the image, 2 also the alpha image
    int FromFile;   // decoded from a file (else from memory images)
    const GRAPH_RESTORE_SOURCE* Source;

    void Release() {
        if (Held >= 1) ReleaseBaseImage(&Image);
        if (Held >= 2) ReleaseBaseImage(&Alpha);
        Held = 0;
        Source = nullptr;
    }
    const BASEIMAGE* AlphaImage() const { return Held >= 2 ? &Alpha : nullptr; }
};

bool SamePath(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// Whether the held pictures serve this source too.
bool Serves(const HELD_PICTURE& held, const GRAPH_RESTORE_SOURCE& s, int fromFile) {
    const GRAPH_RESTORE_SOURCE* h = held.Source;
    if (!held.Held || !h || held.FromFile != fromFile || h->Mirror != s.Mirror ||
        h->BaseImageLoadOption != s.BaseImageLoadOption)
        return false;
    if (fromFile) return h->FilePath && SamePath(h->FilePath, s.FilePath);
    return h->MemoryImage == s.MemoryImage && h->AlphaMemoryImage == s.AlphaMemoryImage;
}

// Decodes the source's pictures into `held`; false when the image fails.
bool Decode(HELD_PICTURE& held, const GRAPH_RESTORE_SOURCE& s, int fromFile) {
    held.Release();
    LOAD_BASEIMAGE_PARAM param{};
    InitLoadBaseImageParam(&param);
    param.ConvertPremultipliedAlpha = s.BaseImageLoadOption;
    const int alphaSource = fromFile ? 0 : (s.AlphaMemoryImage ? 1 : 2);
    const int result = DecodeImageWithAlphaImage(
        &param, fromFile ? s.FilePath : nullptr, fromFile ? nullptr : s.MemoryImage,
        fromFile ? 0 : static_cast<std::size_t>(s.MemoryImageSize), fromFile ? 0 : 1, s.AlphaMemoryImage,
        static_cast<std::size_t>(s.AlphaMemoryImageSize > 0 ? s.AlphaMemoryImageSize : 0), alphaSource, &held.Image,
        &held.Alpha, s.Mirror, s.ColorKeyOff);
    if (result < 0) return false;
    held.Held = result == 0 ? 2 : 1;
    held.FromFile = fromFile;
    held.Source = &s;
    return true;
}

bool IsBlockCompressed(const GRAPH_SHARED_IMAGE& image) {
    return image.TextureFormatIndex >= 12 && image.TextureFormatIndex <= 18;
}

GRAPH_ENTRY* GraphAt(const HANDLE_TYPE_TABLE& table, int index) {
    return reinterpret_cast<GRAPH_ENTRY*>(table.Slots[index]);
}

}  // namespace

int RestoreGraphsFromSources() {
    AddLogW(u"グラフィックを復帰します\n");
    const HANDLE_TYPE_TABLE* table = GetHandleTypeTable(HANDLE_TYPE_GRAPH);
    if (table && table->Initialized && table->Slots && table->Num > 0) {
        const int first = table->AreaMin, last = table->AreaMax;
        for (int i = first; i <= last; ++i) {
            if (GRAPH_ENTRY* e = GraphAt(*table, i); e && e->Image) e->Image->Restored = 0;
        }
        HELD_PICTURE held{};
        for (int i = first; i <= last; ++i) {
            GRAPH_ENTRY* e = GraphAt(*table, i);
            if (!e || !e->RestoreSource || !e->Image || e->Image->Restored) continue;
            const GRAPH_RESTORE_SOURCE& s = *e->RestoreSource;
            const int graph = e->Header.Handle;
            const BASEIMAGE* base = nullptr;
            const BASEIMAGE* alpha = nullptr;
            if (s.FilePath || s.MemoryImage) {
                const int fromFile = s.FilePath ? 1 : 0;
                if (!Serves(held, s, fromFile) && !Decode(held, s, fromFile)) {
                    if (fromFile) AddLogFormatPlainW(u"Image File Load Error : %s", s.FilePath);
                    else AddLogW(u"メモリからの画像データのローができませんでした\n");
                    continue;
                }
                base = &held.Image;
                alpha = held.AlphaImage();
            } else if (s.BaseImage) {
                base = s.BaseImage;
                alpha = s.AlphaBaseImage;
            } else {
                continue;
            }
            if (IsBlockCompressed(*e->Image)) {
                // One transfer fills the whole shared image for every graph on it.
                const host::RECT all{0, 0, base->Width, base->Height};
                TransferBaseImageToGraph(&all, 0, 0, graph, base, alpha, 0, 0, 1);
                if ((e = GraphAt(*table, i)) && e->Image) e->Image->Restored = 1;
            } else {
                TransferBaseImageToGraphAt(base, alpha, e->SourceX, e->SourceY, graph,
                                           GraphCreateSettings.ColorKeyOff == 0 ? 1 : 0);
            }
        }
        held.Release();
    }
    return AddLogW(u"グラフィックの復帰が完了しました\n");
}

int RestoreGraphicsSystem() {
    const SCREEN_SETTINGS& s = ScreenSettings;
    RestoreOrChangeGraphicsSystem(0, s.Width, s.Height, s.ColorBitDepth, s.RefreshRate);
    return 0;
}

int RestoreOrChangeGraphicsSystem(int mode, int width, int height, int colorBitDepth, int refreshRate) {
    WaitForASyncLoadJobs();
    // A restore keeps the back end of the run. The mask's device objects
    // cannot outlive the device: they go before the reset and the mask is
    // made again (cleared) on the new device.
    if (GraphicsSystemState.DeviceInUse) {
        ReleaseScreenMaskSurface();
        const int result = Graphics_Platform_ResetGraphicsSystem(mode, width, height, colorBitDepth, refreshRate);
        if (result == 0) RecreateScreenMask();
        return result;
    }
    SCREEN_SETTINGS& s = ScreenSettings;
    ReleaseDirectDraw7();
    if (mode == 1) {
        SetMainScreenSize(width, height);
        s.ColorBitDepth = colorBitDepth;
        s.RefreshRate = refreshRate;
    }
    s.ScalingModeInUse = s.ScalingModeRequest;
    const int result = StartSoftwareDisplay(1);
    // New screen values may ask for a larger mask.
    if (mode == 1) RecreateScreenMask();
    return result;
}

}  // namespace VuDav
