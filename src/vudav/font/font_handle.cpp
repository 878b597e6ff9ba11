// Font handles and the font system: registration of handle type 8, the
// resolution of a handle to its record (-2 the default font), the getters
// and setters, the type's callbacks, and the rebuild of every font.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "vudav/base/async_load.h"
#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/font/font_internal.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graphics_system.h"

namespace VuDav {

// Indexed by a font's charset index: each entry pairs a GDI charset with a char code, and a code
// of 0xFFFF means the charset brings none, so GetFontHandleCharCode falls back to the current char
// code.
const FONT_CHARSET FontCharsetTable[FONT_CHARSET_NUM] = {
    {host::DEFAULT_CHARSET, 0xFFFF}, {host::SHIFTJIS_CHARSET, 932}, {host::HANGUL_CHARSET, 949},
    {host::CHINESEBIG5_CHARSET, 950}, {host::GB2312_CHARSET, 936}, {host::ANSI_CHARSET, 1252},
    {host::ANSI_CHARSET, 32764},      {host::DEFAULT_CHARSET, 65001},
};

// Zero-initialised, so Initialized reads 0 until InitializeFontSystem runs.
FONT_SYSTEM_STATE FontSystem{};

namespace {

// Both hooks stay null until their setters run; with no window hook FontWindowClosing gives 0, and
// with no job hook resolution goes straight on to finishing the job.
int (*g_windowClosing)() = nullptr;
void (*g_pendingJobHook)(int) = nullptr;

// The cast works because Header is the first member of FONT_HANDLE_DATA, and the handle type is
// registered with entries of sizeof(FONT_HANDLE_DATA).
FONT_HANDLE_DATA* AsFont(HANDLE_ENTRY_HEADER* e) { return reinterpret_cast<FONT_HANDLE_DATA*>(e); }

}  // namespace

// Used by DumpFontHandleInfo; any value outside the ten listed types gives "Null".
const char16_t* FontTypeName(std::uint32_t type) {
    switch (type) {
    case VD_FONTTYPE_NORMAL: return u"VD_FONTTYPE_NORMAL";
    case VD_FONTTYPE_EDGE: return u"VD_FONTTYPE_EDGE";
    case VD_FONTTYPE_ANTIALIASING: return u"VD_FONTTYPE_ANTIALIASING";
    case VD_FONTTYPE_ANTIALIASING_EDGE: return u"VD_FONTTYPE_ANTIALIASING_EDGE";
    case VD_FONTTYPE_ANTIALIASING_4X4: return u"VD_FONTTYPE_ANTIALIASING_4X4";
    case VD_FONTTYPE_ANTIALIASING_EDGE_4X4: return u"VD_FONTTYPE_ANTIALIASING_EDGE_4X4";
    case VD_FONTTYPE_ANTIALIASING_8X8: return u"VD_FONTTYPE_ANTIALIASING_8X8";
    case VD_FONTTYPE_ANTIALIASING_EDGE_8X8: return u"VD_FONTTYPE_ANTIALIASING_EDGE_8X8";
    case VD_FONTTYPE_ANTIALIASING_16X16: return u"VD_FONTTYPE_ANTIALIASING_16X16";
    case VD_FONTTYPE_ANTIALIASING_EDGE_16X16: return u"VD_FONTTYPE_ANTIALIASING_EDGE_16X16";
    default: return u"Null";
    }
}

void BuildFontConversionTables() {
    FONT_SYSTEM_STATE& s = FontSystem;
    // Integer division truncates, e.g. i = 128 gives PopCount 1, Level16 8 (2048 / 255) and
    // Level64 32 (8192 / 255); i = 255 gives 8, 16 and 64.
    for (int i = 0; i < 256; ++i) {
        int bits = 0;
        for (int v = i; v != 0; v >>= 1) bits += v & 1;
        s.PopCount[i] = static_cast<std::uint8_t>(bits);
        s.Level16[i] = static_cast<std::uint8_t>(16 * i / 255);
        s.Level64[i] = static_cast<std::uint8_t>(64 * i / 255);
    }
    for (int i = 0; i < 16; ++i) {
        // Zero stays zero while 1..15 shift up by one, so 15 maps to 16 and the value 1 is never
        // produced; Level16To64 maps 15 to 64 and 8 to 34 (512 / 15).
        s.Level16To17[i] = static_cast<std::uint8_t>(i == 0 ? 0 : i + 1);
        s.Level16To64[i] = static_cast<std::uint8_t>(64 * i / 15);
    }
}

void SetFontWindowClosingHook(int (*hook)()) { g_windowClosing = hook; }
void SetFontPendingJobHook(void (*hook)(int handle)) { g_pendingJobHook = hook; }
int FontWindowClosing() { return g_windowClosing ? g_windowClosing() : 0; }

void FontWaitWhileWindowInactive() {
    // Does nothing when the graphics neighbours registered no wait hook.
    if (const auto wait = GetGraphicsNeighbourHooks().WaitWhileWindowInactive) wait();
}

int IsFontSystemInitialized() { return FontSystem.Initialized; }

// ---- resolution ----

FONT_HANDLE_DATA* GetFontHandleDataNoDefault(int handle) {
    const HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_FONT);
    // A negative handle, including the default-font value -2, fails here, as does one whose type
    // bits belong to another handle type.
    if (t == nullptr || !t->Initialized || handle < 0 || (handle & HANDLE_TYPE_MASK) != t->TypeBits) return nullptr;
    HANDLE_ENTRY_HEADER* e = GetHandleEntry(handle);
    if (e == nullptr) return nullptr;
    // The count is read atomically because a loading thread may change it while this thread
    // resolves the handle.
    if (std::atomic_ref<int>(e->ASyncLoadCount).load() != 0) {
        // A failed job deletes the entry on its own thread: its job index is
        // taken at once, and from here on the entry is found again by handle.
        const int job = e->ASyncJobIndex;
        if (g_pendingJobHook) g_pendingJobHook(handle);
        // Runs the pending creation to its end on this thread; a negative result means the
        // creation failed and the handle no longer names a font.
        if (FinishHandleASyncLoadNow(handle, job) < 0) return nullptr;
        e = GetHandleEntry(handle);
        if (e == nullptr) return nullptr;
    }
    return AsFont(e);
}

FONT_HANDLE_DATA* GetFontHandleData(int handle) {
    // The default font may be made here; the handle is then replaced by DefaultFont.Handle, and a
    // -1 there fails the checks of the resolution below.
    if (handle == DEFAULT_FONT_HANDLE) {
        RefreshDefaultFont();
        handle = DefaultFont.Handle;
    }
    return GetFontHandleDataNoDefault(handle);
}

// ---- callbacks ----

void InitFontHandleEntry(HANDLE_ENTRY_HEADER* entry) {
    FONT_HANDLE_DATA* f = AsFont(entry);
    // Platform points into the record itself, so the Windows part needs no allocation of its own.
    f->Platform = &f->PlatformData;
    // -1 marks "no graph"; DeleteFontHandleEntry deletes only slots that differ from it.
    for (int& g : f->CacheGraphs) g = -1;
}

int DeleteFontHandleEntry(HANDLE_ENTRY_HEADER* entry) {
    FONT_HANDLE_DATA* f = AsFont(entry);
    ReleaseGdiFontObjects(f);
    VD_FREE(f->MemCachePixels);
    f->MemCachePixels = nullptr;
    VD_FREE(f->WorkBuffer);
    f->WorkBuffer = nullptr;
    // The edge graph is deleted only together with the main cache graph, and both slots go back to
    // -1 so a second deletion is harmless.
    if (f->CacheGraphs[FONT_CACHE_GRAPH] != -1) {
        DeleteGraphHandle(f->CacheGraphs[FONT_CACHE_GRAPH]);
        if (f->CacheGraphs[FONT_CACHE_EDGE_GRAPH] != -1) DeleteGraphHandle(f->CacheGraphs[FONT_CACHE_EDGE_GRAPH]);
        f->CacheGraphs[FONT_CACHE_GRAPH] = f->CacheGraphs[FONT_CACHE_EDGE_GRAPH] = -1;
    }
    VD_FREE(f->CacheImage.Pixels);
    f->CacheImage.Pixels = nullptr;
    // A font-data font's kerning table lies inside its block.
    if (f->FontDataBlock == nullptr) VD_FREE(f->KerningTable);
    f->KerningTable = nullptr;
    VD_FREE(f->FontDataBlock);
    f->FontDataBlock = nullptr;
    // The brush exists only for edges wider than 4, matching MakeFontEdgeBrush.
    if (f->EdgeSize > 4) ReleaseBaseImage(&f->EdgeBrush);
    // Tells the owner of the int given to SetFontLostFlagPointer (which wrote 0 there) that the
    // font is gone.
    if (f->OwnLostFlag != nullptr) *f->OwnLostFlag = 1;
    return 0;
}

void DumpFontHandleInfo(HANDLE_ENTRY_HEADER* entry) {
    const FONT_HANDLE_DATA* f = AsFont(entry);
    // A font-data font names the face and parameters of its image's head,
    // which its builder copies into the record.
    AddLogFormatPlainW(f->FontDataFlag ? u"Handle:0x%08x IsFontFile:true  FontName:%s FontType:%s Size:%d Thickness:%d Height:%d"
                                       : u"Handle:0x%08x IsFontFile:false FontName:%s FontType:%s Size:%d Thickness:%d Height:%d",
                       static_cast<unsigned>(f->Header.Handle), f->FaceName, FontTypeName(f->FontType),
                       static_cast<int>(f->Params.Size), static_cast<int>(f->Params.Thickness),
                       static_cast<int>(f->Params.Height));
}

// ---- the system ----

int InitializeFontSystem() {
    // A second start-up call fails with -1 and leaves the running system as it is.
    if (FontSystem.Initialized) return -1;
    FontSystem.Initialized = 1;
    InitializeHandleType(HANDLE_TYPE_FONT, static_cast<int>(sizeof(FONT_HANDLE_DATA)), FONT_HANDLE_MAX,
                         &InitFontHandleEntry, &DeleteFontHandleEntry, &DumpFontHandleInfo, u"Font");
    char16_t space[2] = {};
    const char16_t ideographicSpace[2] = {0x3000, 0};
    // The buffer size is passed in bytes (4), and since space starts zeroed, a conversion that
    // writes nothing leaves FullWidthSpace 0.
    ConvertCharcodeString(ideographicSpace, 1, CHARCODE_UTF16LE, space, sizeof space, CurrentWideCharCode());
    FontSystem.FullWidthSpace = space[0];
    // The default state is settled before ReinitializeFontHandles(0), which builds the default
    // font from it.
    SettleDefaultFontState();
    BuildFontConversionTables();
    ReinitializeFontHandles(0);
    return 0;
}

int TerminateFontSystem() {
    if (!FontSystem.Initialized) return -1;
    // Flag 1 deletes every font without making a new default one, before the handle type itself
    // ends.
    ReinitializeFontHandles(1);
    TerminateHandleType(HANDLE_TYPE_FONT);
    ReleaseBuiltinFontGlyphs();
    FontSystem.Initialized = 0;
    return 0;
}

int ReinitializeFontHandles(int flag) {
    AddLogW(u"フォントの初期化を行います\n");
    IncreaseLogIndent();
    char16_t face[256] = {};
    int size = 0, thickness = 0, type = 0, charset = 0, edge = 0, italic = 0;
    // The live default font's parameters are captured before the deletion below, so the rebuilt
    // default font keeps them; a handle of 0 or below, or a failed query, falls back to the stored
    // default state.
    const bool hadDefault = DefaultFont.Handle > 0 &&
        GetFontHandleParamsW(face, &size, &thickness, DefaultFont.Handle, &type, &charset, &edge, &italic) == 0;
    DeleteHandlesOfType(HANDLE_TYPE_FONT, nullptr);
    // Only flag 0 makes a default font again; any other flag leaves DefaultFont.Handle untouched
    // here.
    if (flag == 0) {
        FONT_CREATE_SETTINGS settings;
        FillFontCreateSettings(&settings);
        const DEFAULT_FONT_STATE& d = DefaultFont;
        DefaultFont.Handle = hadDefault
            ? CreateFontHandleW(&settings, face, size, thickness, type, charset, edge, italic, -1, 0)
            : CreateFontHandleW(&settings, d.FaceName, d.Size, d.Thickness, d.FontType, d.CharsetIndex, d.EdgeSize,
                                d.Italic, -1, 0);
        if (DefaultFont.Handle >= 0) {
            // The stored spacing goes with the new default font as with any
            // rebuild; else a restart of the font system (a screen-mode
            // change gives the spacing back through its setter) or the
            // deletion of all fonts would drop it.
            SetFontHandleSpacing(DefaultFont.Spacing, DefaultFont.Handle);
            // Registers DefaultFont.Handle itself as the handle's lost-flag int.
            SetHandleLostFlagPointer(DefaultFont.Handle, &DefaultFont.Handle);
        }
    }
    DecreaseLogIndent();
    AddLogW(u"フォントの初期化は正常に終了しました\n");
    return 0;
}

// Not a plain deletion: the default font is made again straight afterwards.
int DeleteAllFontHandles() { return ReinitializeFontHandles(0); }

int RestoreAllFontHandles() {
    HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_FONT);
    if (t == nullptr || !t->Initialized) return -1;
    // -1 when the font type is not set up, 0 at once when it holds no fonts.
    if (t->Num == 0) return 0;
    // The scan covers the used slot area inclusively, skipping empty slots.
    const int first = t->AreaMin, last = t->AreaMax;
    for (int i = first; i <= last; ++i) {
        HANDLE_ENTRY_HEADER* e = t->Slots[i];
        if (e == nullptr) continue;
        const int handle = e->Handle;
        // Resolution also finishes a pending creation; a font whose creation failed is skipped.
        FONT_HANDLE_DATA* f = GetFontHandleDataNoDefault(handle);
        if (f == nullptr) continue;
        // These user-set values are saved because the rebuilt record starts without spacing, line
        // spacing or a char code of its own.
        const int edge = f->EdgeSize, spacing = f->Spacing, lineSet = f->LineSpacingSet, line = f->LineSpacing;
        const int charCode = f->CharCodeOverride;
        // What the font is made from again: a font-data font's image copy
        // lives in its own block, which the deletion frees, so it is kept
        // aside meanwhile.
        void* image = nullptr;
        const int imageSize = f->FontDataFlag ? f->FontDataSize : 0;
        if (f->FontDataFlag) {
            // At least one byte is asked for, so a zero-sized image never asks for an empty block;
            // when even that fails the font is left alone, not rebuilt.
            image = VD_ALLOC(static_cast<std::size_t>(std::max(imageSize, 1)));
            if (image == nullptr) {
                AddLogFormatW(u"フォントファイルイメージを一時的に保存するメモリ領域の確保に失敗しました\n");
                continue;
            }
            std::memcpy(image, f->FontDataBlock, static_cast<std::size_t>(imageSize));
        }
        char16_t face[256];
        std::memcpy(face, f->FaceName, sizeof face);
        // The whole 256-unit name is copied and forced to end in a terminator.
        face[255] = 0;
        const int size = f->Params.Size, thickness = f->Params.Thickness, charset = f->Params.CharsetIndex;
        const int type = static_cast<int>(f->FontType), italic = f->Params.Italic;
        DeleteHandle(handle);
        FontWaitWhileWindowInactive();
        // The font is remade under the same handle value, so callers' handles stay valid; any
        // other result counts as a failure.
        bool made = CreateHandle(HANDLE_TYPE_FONT, 0, handle) == handle;
        if (made) {
            FONT_CREATE_SETTINGS settings;
            FillFontCreateSettings(&settings);
            // image is non-null only for a font-data font, which is rebuilt from the copy with its
            // saved edge size; other fonts are rebuilt from their face parameters.
            const int result = image != nullptr
                ? InitializeFontHandleFromFontData(&settings, handle, image, imageSize, edge, 0)
                : InitializeFontHandle(&settings, handle, face, size, thickness, type, charset, edge, italic, 0);
            // A failed rebuild deletes the handle, so that font is lost rather than left half
            // made.
            if (result < 0) {
                DeleteHandle(handle);
                made = false;
            }
        }
        // The copy is freed in every case, since the font-data builder keeps its own copy.
        VD_FREE(image);
        if (!made) continue;
        SetFontHandleSpacing(spacing, handle);
        // Line spacing is re-applied only when it was set, so LineSpacingSet stays 0 otherwise.
        if (lineSet) SetFontHandleLineSpacing(line, handle);
        SetFontHandleCharCode(charCode, handle);
    }
    return 0;
}

// ---- getters and setters ----

int CheckFontHandle(int handle) { return GetFontHandleData(handle) != nullptr ? 1 : 0; }

// Like the getters after it, gives -1 for an invalid handle and accepts -2 for the default font.
int GetFontUsesTextureCache(int handle) {
    const FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    return f ? f->UsesTextureCache : -1;
}

int GetFontHandleSize(int handle) {
    const FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    return f ? f->Params.Size : -1;
}

int GetFontHandleSpacing(int handle) {
    const FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    return f ? f->Spacing : -1;
}

int GetFontHandleParamsW(char16_t* faceName, int* size, int* thickness, int handle, int* fontType, int* charsetIndex,
                         int* edgeSize, int* italic) {
    const FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    if (f == nullptr) return -1;
    // Copies all 256 units of FaceName, so faceName must hold at least 256 char16_t.
    if (faceName) std::memcpy(faceName, f->FaceName, sizeof f->FaceName);
    if (size) *size = f->Params.Size;
    if (thickness) *thickness = f->Params.Thickness;
    if (fontType) *fontType = static_cast<int>(f->FontType);
    if (charsetIndex) *charsetIndex = f->Params.CharsetIndex;
    if (edgeSize) *edgeSize = f->EdgeSize;
    if (italic) *italic = f->Params.Italic;
    return 0;
}

int GetFontHandleCharCode(int handle) {
    // Resolves without the default-font step, so -2 gives -1 here.
    const FONT_HANDLE_DATA* f = GetFontHandleDataNoDefault(handle);
    if (f == nullptr) return -1;
    // Override first, then the charset's code, then the current char code; e.g. override -1 with
    // CharsetCharCode 932 gives 932.
    if (f->CharCodeOverride >= 0) return f->CharCodeOverride;
    if (f->Params.CharsetCharCode != 0xFFFF) return f->Params.CharsetCharCode;
    return CurrentCharCode();
}

int SetFontHandleSpacing(int spacing, int handle) {
    FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    if (f == nullptr) return -1;
    f->Spacing = spacing;
    return 0;
}

int SetFontHandleLineSpacing(int lineSpacing, int handle) {
    FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    if (f == nullptr) return -1;
    // The mark is what lets RestoreAllFontHandles re-apply this value after a rebuild.
    f->LineSpacingSet = 1;
    f->LineSpacing = lineSpacing;
    return 0;
}

int SetFontHandleCharCode(int charCode, int handle) {
    FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    if (f == nullptr) return -1;
    // Any negative value, such as -1, returns the font to its derived char code, since the getter
    // tests for 0 or above.
    f->CharCodeOverride = charCode;
    return 0;
}

int SetFontLostFlagPointer(int handle, int* flag) {
    FONT_HANDLE_DATA* f = GetFontHandleData(handle);
    if (f == nullptr) return -1;
    f->OwnLostFlag = flag;
    // The flag reads 0 from now until DeleteFontHandleEntry writes 1; a null flag just stops the
    // reporting.
    if (flag != nullptr) *flag = 0;
    return 0;
}

}  // namespace VuDav
