#include "vudav/graphics/null_backend.h"

#include <cstring>
#include <initializer_list>

#include "vudav/base/memory.h"

namespace VuDav {

struct GRAPHICS_BACKEND_IMAGE {
    std::int64_t Id;
    int Width;
    int Height;
};

namespace {

constexpr std::size_t kCallsKept = 1024;

struct NullState {
    NULL_BACKEND_CALL Calls[kCallsKept];
    std::size_t Count = 0;  // calls since the clear; the ring keeps the last kCallsKept
    std::int64_t NextImageId = 1;
    int DeviceCreated = 0;
} g_null;

std::int64_t Id(const GRAPHICS_BACKEND_IMAGE* image) { return image ? image->Id : 0; }

std::int64_t RectArg(const host::RECT* r, int i) {
    if (!r) return -1;
    const host::LONG v[4] = {r->left, r->top, r->right, r->bottom};
    return v[i];
}

void Record(const char* name, std::initializer_list<std::int64_t> args) {
    NULL_BACKEND_CALL& call = g_null.Calls[g_null.Count % kCallsKept];
    call.Name = name;
    std::memset(call.Args, 0, sizeof call.Args);
    std::size_t i = 0;
    for (std::int64_t a : args) {
        if (i < 6) call.Args[i++] = a;
    }
    ++g_null.Count;
}

int Initialize(int w, int h, int depth) {
    Record("Initialize", {w, h, depth});
    g_null.DeviceCreated = 1;
    return 0;
}
int Terminate() {
    Record("Terminate", {});
    g_null.DeviceCreated = 0;
    return 0;
}
int IsDeviceCreated() { return g_null.DeviceCreated; }

GRAPHICS_BACKEND_IMAGE* CreateImage(int w, int h, int alphaFlag) {
    if (w <= 0 || h <= 0) {
        Record("CreateImage", {w, h, alphaFlag, 0});
        return nullptr;
    }
    auto* image = static_cast<GRAPHICS_BACKEND_IMAGE*>(VD_ALLOC(sizeof(GRAPHICS_BACKEND_IMAGE)));
    if (!image) return nullptr;
    *image = {g_null.NextImageId++, w, h};
    Record("CreateImage", {w, h, alphaFlag, image->Id});
    return image;
}
void ReleaseImage(GRAPHICS_BACKEND_IMAGE* image) {
    Record("ReleaseImage", {Id(image)});
    if (image) VD_FREE(image);
}
int TransferImage(GRAPHICS_BACKEND_IMAGE* image, const BASEIMAGE* source, const BASEIMAGE* alpha,
                  const host::RECT* srcRect, int dx, int dy, int transFlag) {
    Record("TransferImage", {Id(image), source ? source->Width : -1, source ? source->Height : -1, dx, dy, transFlag});
    return image && source ? 0 : -1;
}
int FillImage(GRAPHICS_BACKEND_IMAGE* image, const host::RECT* rect, std::uint32_t argb) {
    Record("FillImage", {Id(image), RectArg(rect, 0), RectArg(rect, 1), RectArg(rect, 2), RectArg(rect, 3), argb});
    return image ? 0 : -1;
}
int ReadImage(GRAPHICS_BACKEND_IMAGE* image, const host::RECT* rect, BASEIMAGE* destination) {
    Record("ReadImage", {Id(image), RectArg(rect, 0), RectArg(rect, 1), RectArg(rect, 2), RectArg(rect, 3)});
    return image && destination ? 0 : -1;
}
int SetDrawArea(const host::RECT* area) {
    Record("SetDrawArea", {RectArg(area, 0), RectArg(area, 1), RectArg(area, 2), RectArg(area, 3)});
    return 0;
}
int SetBlendMode(int mode, int param) {
    Record("SetBlendMode", {mode, param});
    return 0;
}
int SetDrawBright(std::uint32_t rgb) {
    Record("SetDrawBright", {rgb});
    return 0;
}
int SetBlendGraph(GRAPHICS_BACKEND_IMAGE* graph, int borderParam, int borderRange) {
    Record("SetBlendGraph", {Id(graph), borderParam, borderRange});
    return 0;
}
int ChangeDrawTarget(GRAPHICS_BACKEND_IMAGE* target) {
    Record("ChangeDrawTarget", {Id(target)});
    return 0;
}
int ClearDrawTarget(const host::RECT* rect, std::uint32_t argb) {
    Record("ClearDrawTarget", {RectArg(rect, 0), RectArg(rect, 1), RectArg(rect, 2), RectArg(rect, 3), argb});
    return 0;
}
int DrawImage(GRAPHICS_BACKEND_IMAGE* image, int x, int y, int transFlag) {
    Record("DrawImage", {Id(image), x, y, transFlag});
    return image ? 0 : -1;
}
int FillRect(const host::RECT* rect, std::uint32_t argb) {
    Record("FillRect", {RectArg(rect, 0), RectArg(rect, 1), RectArg(rect, 2), RectArg(rect, 3), argb});
    return 0;
}
int RenderVertexBatch(int flag) {
    Record("RenderVertexBatch", {flag});
    return 0;
}
int GetScreenPixel(int x, int y, std::uint32_t* argb) {
    Record("GetScreenPixel", {x, y});
    if (argb) *argb = 0;
    return 0;
}
int Present() {
    Record("Present", {});
    return 0;
}

const GRAPHICS_BACKEND kNullBackend = {
    "null",         GRAPHICS_API_TYPE_NULL, Initialize,       Terminate,         IsDeviceCreated, CreateImage,
    ReleaseImage,   TransferImage,          FillImage,        ReadImage,         SetDrawArea,     SetBlendMode,
    SetDrawBright,  SetBlendGraph,          ChangeDrawTarget, ClearDrawTarget,   DrawImage,       FillRect,
    RenderVertexBatch, GetScreenPixel,      Present,
};

}  // namespace

const GRAPHICS_BACKEND* GetNullGraphicsBackend() { return &kNullBackend; }

std::size_t NullGraphicsBackend_CallCount() { return g_null.Count < kCallsKept ? g_null.Count : kCallsKept; }

const NULL_BACKEND_CALL* NullGraphicsBackend_Call(std::size_t index) {
    const std::size_t kept = NullGraphicsBackend_CallCount();
    if (index >= kept) return nullptr;
    const std::size_t first = g_null.Count - kept;
    return &g_null.Calls[(first + index) % kCallsKept];
}

void NullGraphicsBackend_ClearCalls() { g_null.Count = 0; }

std::int64_t NullGraphicsBackend_ImageId(const GRAPHICS_BACKEND_IMAGE* image) { return Id(image); }

}  // namespace VuDav
