// Start-up and shut-down of the Live2D service and the binding of the core
// library through the Windows function table.
#include <cstring>

#include "vudav/base/handle.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/win_api.h"
#include "vudav/file/decode.h"
#include "vudav/graphics/platform.h"
#include "vudav/live2d/live2d.h"
#include "vudav/live2d/live2d_internal.h"

namespace VuDav {

// Starts and ends the Live2D service: it registers the model handle type, makes the framework's
// shared objects and id table, binds the core library's exports and opens the built-in shader
// archive for the Direct3D 9 or 11 back end. InitializeLive2DSystem runs these steps in order and,
// on a platform failure, calls TerminateLive2DSystem, which undoes each step whether or not it
// completed. The core is loaded by LoadLibraryW under its default name or under a path set for
// tests, and all 36 entries must resolve. The unpacked shader archive reads from a heap block that
// is kept until shut-down.
LIVE2D_SYSTEM_STATE Live2DSystemState{};

// Export names in the order of CoreApi.Entries; LogName and Tabs only shape the error line when a
// lookup fails.
const LIVE2D_CORE_EXPORT kLive2DCoreExports[kLive2DCoreApiCount] = {
    {"csmGetVersion", "_csmGetVersion@0", 5},
    {"csmGetLatestMocVersion", "_csmGetLatestMocVersion@0", 3},
    {"csmGetMocVersion", "_csmGetMocVersion@8", 4},
    {"csmGetLogFunction", "_csmGetLogFunction@0", 4},
    {"csmSetLogFunction", "_csmSetLogFunction@4", 4},
    {"csmReviveMocInPlace", "_csmReviveMocInPlace@8", 4},
    {"csmGetSizeofModel", "_csmGetSizeofModel@4", 4},
    {"csmInitializeModelInPlace", "_csmInitializeModelInPlace@12", 2},
    {"csmUpdateModel", "_csmUpdateModel@4", 5},
    {"csmReadCanvasInfo", "_csmReadCanvasInfo@16", 4},
    {"csmGetParameterCount", "_csmGetParameterCount@4", 3},
    {"csmGetParameterIds", "_csmGetParameterIds@4", 4},
    {"csmGetParameterMinimumValues", "_csmGetParameterMinimumValues@4", 1},
    {"csmGetParameterMaximumValues", "_csmGetParameterMaximumValues@4", 1},
    {"csmGetParameterDefaultValues", "_csmGetParameterDefaultValues@4", 1},
    {"csmGetParameterValues", "_csmGetParameterValues@4", 3},
    {"csmGetPartCount", "_csmGetPartCount@4", 5},
    {"csmGetPartIds", "_csmGetPartIds@4", 5},
    {"csmGetPartOpacities", "_csmGetPartOpacities@4", 4},
    {"csmGetPartParentPartIndices", "_csmGetPartParentPartIndices@4", 2},
    {"csmGetDrawableCount", "_csmGetDrawableCount@4", 4},
    {"csmGetDrawableIds", "_csmGetDrawableIds@4", 4},
    {"csmGetDrawableConstantFlags", "_csmGetDrawableConstantFlags@4", 2},
    {"csmGetDrawableDynamicFlags", "_csmGetDrawableDynamicFlags@4", 2},
    {"csmGetDrawableTextureIndices", "_csmGetDrawableTextureIndices@4", 1},
    {"csmGetDrawableDrawOrders", "_csmGetDrawableDrawOrders@4", 2},
    {"csmGetDrawableRenderOrders", "_csmGetDrawableRenderOrders@4", 2},
    {"csmGetDrawableOpacities", "_csmGetDrawableOpacities@4", 3},
    {"csmGetDrawableMaskCounts", "_csmGetDrawableMaskCounts@4", 2},
    {"csmGetDrawableMasks", "_csmGetDrawableMasks@4", 4},
    {"csmGetDrawableVertexCounts", "_csmGetDrawableVertexCounts@4", 2},
    {"csmGetDrawableVertexPositions", "_csmGetDrawableVertexPositions@4", 1},
    {"csmGetDrawableVertexUvs", "_csmGetDrawableVertexUvs@4", 3},
    {"csmGetDrawableIndexCounts", "_csmGetDrawableIndexCounts@4", 2},
    {"csmGetDrawableIndices", "_csmGetDrawableIndices@4", 3},
    {"csmResetDrawableDynamicFlags", "_csmResetDrawableDynamicFlags@4", 1},
};

namespace {

// The most model handles the type can hold at once.
constexpr int kLive2DModelMaxNum = 32768;

void OnInitLive2DModel(HANDLE_ENTRY_HEADER* entry) {
    auto* m = reinterpret_cast<LIVE2D_MODEL*>(entry);
    // Defaults given to every new model entry.
    m->Setting1 = 0;
    m->Setting2 = 0;
    m->Setting3 = 1.0f;
    m->Setting4 = 1.0f;
    m->Setting5 = 0;
    m->Setting6 = -1;
}

int OnDeleteLive2DModel(HANDLE_ENTRY_HEADER* entry) {
    auto* m = reinterpret_cast<LIVE2D_MODEL*>(entry);
    // Frees the framework model, if there is one, through its virtual destructor, then clears the
    // pointer so the entry keeps nothing that was freed.
    DeleteLive2DModelObject(m->FrameworkModel);
    m->FrameworkModel = nullptr;
    return 0;
}

}  // namespace

void SetLive2DCoreLibraryPathForTesting(const char16_t* path) {
    char16_t* out = Live2DSystemState.CorePath;
    std::size_t n = 0;
    // Copies at most 259 units so the terminator always fits in 260; a null or empty path leaves
    // CorePath empty, which selects the default name.
    for (; path && path[n] && n + 1 < std::size(Live2DSystemState.CorePath); ++n) out[n] = path[n];
    out[n] = 0;
}

int LoadLive2DCoreLibrary() {
    LIVE2D_SYSTEM_STATE& s = Live2DSystemState;
    // The core is bound once; an already loaded module answers 0 straight away.
    if (s.CoreModule) return 0;
    EnsureWinApiTable();
    // Both entries of the Windows function table are needed; without either, nothing is loaded.
    if (!WinAPIData.LoadLibraryW || !WinAPIData.GetProcAddress) return -1;
    const bool pathSet = s.CorePath[0] != 0;
    s.CoreModule = WinAPIData.LoadLibraryW(pathSet ? s.CorePath : u"Live2DCubismCore.dll");
    if (!s.CoreModule) {
        // A failed load under the default name logs nothing; only a failure with a set path is
        // logged, and every success is logged.
        if (pathSet) AddLogW(u"Live2DCubismCore.dll の読み込みに失敗しました\n");
        return -1;
    }
    AddLogW(u"Live2DCubismCore.dll の読み込みに成功しました\n");
    // Every export is looked up first; then the first missing one is logged and fails the load.
    for (int i = 0; i < kLive2DCoreApiCount; ++i)
        s.CoreApi.Entries[i] = WinAPIData.GetProcAddress(s.CoreModule, kLive2DCoreExports[i].Export);
    for (int i = 0; i < kLive2DCoreApiCount; ++i) {
        if (s.CoreApi.Entries[i]) continue;
        // The module stays loaded; the shut-down that follows frees it.
        char line[128] = "Error : Live2D API ";
        // The line is built in bytes, for example "Error : Live2D API _csmGetVersion@0" followed
        // by five tabs, then widened unit by unit, which holds because these names are ASCII; the
        // failure text is appended after that.
        std::strcat(line, kLive2DCoreExports[i].LogName);
        for (int t = 0; t < kLive2DCoreExports[i].Tabs; ++t) std::strcat(line, "\t");
        char16_t wide[160];
        std::size_t n = 0;
        for (; line[n]; ++n) wide[n] = static_cast<char16_t>(line[n]);
        for (const char16_t* tail = u"を取得できませんでした\n"; *tail; ++tail) wide[n++] = *tail;
        wide[n] = 0;
        AddLogW(wide);
        return -1;
    }
    return 0;
}

int UnloadLive2DCoreLibrary() {
    LIVE2D_SYSTEM_STATE& s = Live2DSystemState;
    if (s.CoreModule) {
        if (WinAPIData.FreeLibrary) WinAPIData.FreeLibrary(s.CoreModule);
        s.CoreModule = nullptr;
    }
    // The entries are cleared even when no module was loaded, so the table never points into a
    // freed library.
    s.CoreApi = {};
    return 0;
}

int SetupLive2DShaderPack(int* decoded, char* text) {
    LIVE2D_SYSTEM_STATE& s = Live2DSystemState;
    if (!text) return -1;
    // Decoded in place once per process: the decoded bytes overwrite the
    // text, so a restarted library unpacks them straight away.
    if (decoded && *decoded == 0) {
        *decoded = 1;
        // The flag is set before decoding, so a later call never decodes the already decoded bytes
        // again.
        DecodeBase64Text(text, text);
    }
    // A first pass with no output gives the unpacked size; at least one byte is allocated, so a
    // size of 0 still gets a block.
    const std::uint32_t size = DecodeLz(text, nullptr);
    void* block = VD_ALLOC(size ? size : 1);
    if (!block) return -1;
    DecodeLz(text, block);
    InitializeArchiveRecord(&s.ShaderArchive);
    // On failure the record is closed and the block freed, leaving ShaderArchiveOpen and
    // ShaderPackBlock as they were.
    if (OpenArchiveFromMemImage(&s.ShaderArchive, block, size, 0, 0, nullptr, nullptr) < 0) {
        TerminateArchiveRecord(&s.ShaderArchive);
        VD_FREE(block);
        return -1;
    }
    // The block must outlive the archive, which reads from it; TerminateLive2DSystem closes the
    // archive before freeing the block.
    s.ShaderPackBlock = block;
    s.ShaderArchiveOpen = 1;
    return 0;
}

int InitializeLive2DPlatform() {
    LIVE2D_SYSTEM_STATE& s = Live2DSystemState;
    // The core is bound before the back end is checked, so an unknown back end fails with the core
    // still loaded; TerminateLive2DSystem then unloads it.
    if (LoadLive2DCoreLibrary() < 0) return -1;
    s.Direct3D11 = GRAPHICS_API_TYPE == GRAPHICS_API_TYPE_D3D11;
    LIVE2D_SHADER_PACK pack{};
    if (GRAPHICS_API_TYPE == GRAPHICS_API_TYPE_D3D9) pack = GetLive2DShaderPackD3D9();
    else if (GRAPHICS_API_TYPE == GRAPHICS_API_TYPE_D3D11) pack = GetLive2DShaderPackD3D11();
    else return -1;
    return SetupLive2DShaderPack(pack.Decoded, pack.Text) < 0 ? -1 : 0;
}

int TerminateLive2DPlatform() {
    UnloadLive2DCoreLibrary();
    return 0;
}

int InitializeLive2DSystem() {
    LIVE2D_SYSTEM_STATE& s = Live2DSystemState;
    // A second call while the service runs changes nothing.
    if (s.Initialized) return 0;
    // The handle type is registered before anything can fail, so TerminateLive2DSystem finds it
    // initialized and removes it.
    InitializeHandleType(HANDLE_TYPE_LIVE2D_MODEL, static_cast<int>(sizeof(LIVE2D_MODEL)), kLive2DModelMaxNum,
                         &OnInitLive2DModel, &OnDeleteLive2DModel, nullptr, u"Live2DModel");
    CreateJsonStaticValues();
    // A null table from a failed block is kept as is; DeleteLive2DIdTable ignores null.
    s.IdTable = CreateLive2DIdTable();
    if (InitializeLive2DPlatform() < 0) {
        // Undoes the steps above; Initialized is set only after all of them succeed.
        TerminateLive2DSystem();
        return -1;
    }
    s.Initialized = 1;
    return 0;
}

int TerminateLive2DSystem() {
    LIVE2D_SYSTEM_STATE& s = Live2DSystemState;
    const HANDLE_TYPE_TABLE* t = GetHandleTypeTable(HANDLE_TYPE_LIVE2D_MODEL);
    // Checking the type table lets this run when the service never started. Handles are deleted
    // before the type ends, so the delete callback frees each framework model.
    if (t && t->Initialized) {
        DeleteHandlesOfType(HANDLE_TYPE_LIVE2D_MODEL, nullptr);
        TerminateHandleType(HANDLE_TYPE_LIVE2D_MODEL);
    }
    if (TerminateLive2DPlatform() < 0) return -1;
    ReleaseJsonStaticValues();
    DeleteLive2DIdTable(s.IdTable);
    s.IdTable = nullptr;
    ReleaseLive2DRendererStatics();
    // The archive is closed before its backing block is freed.
    if (s.ShaderArchiveOpen) TerminateArchiveRecord(&s.ShaderArchive);
    s.ShaderArchiveOpen = 0;
    if (s.ShaderPackBlock) VD_FREE(s.ShaderPackBlock);
    s.ShaderPackBlock = nullptr;
    s.Initialized = 0;
    return 0;
}

// Returns whatever DeleteHandlesOfType returns.
int DeleteAllLive2DModelHandles() { return DeleteHandlesOfType(HANDLE_TYPE_LIVE2D_MODEL, nullptr); }

}  // namespace VuDav
