/*
 * A graphics back end that draws nothing. Each device operation records its name and arguments
 * into a ring of the most recent 1024 calls and answers 0 unless a test forced another result
 * under that name. Tests read the ring through NullGraphicsBackend_Call, FindLast and CountOf.
 * They can also set the device caps, watch each call as it happens, ask a read-back to return a
 * picture that encodes where each pixel came from, and switch on model buffers that hold real
 * memory. All of this state lives in the single g_null object, which every entry shares.
 */
#include "vudav/graphics/null_backend.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "vudav/base/base_functions.h"
#include "vudav/base/memory.h"
#include "vudav/image/base_image.h"

namespace VuDav {

// The null device's image holds only an id, handed out from 1 upward, and the size it was asked
// for; it has no pixels.
struct GRAPHICS_BACKEND_IMAGE {
    std::int64_t Id;
    int Width;
    int Height;
};

namespace {

// Size of the call ring; once it is full, each new call overwrites the oldest one.
constexpr std::size_t kCallsKept = 1024;
// Slots for forced results; SetResult stores nothing for a new name once every slot holds another
// name.
constexpr int kForcedResults = 16;

// The caps GetDeviceCaps reports until a test sets others; Reset restores them.
constexpr GRAPHICS_DEVICE_CAPS kDefaultCaps = {4096, 4096, 0, 0, 4, 1, 0};

struct ForcedResult {
    const char* Name;
    int Result;
};

struct NullState {
    NULL_BACKEND_CALL Calls[kCallsKept];
    std::size_t Count = 0;  // calls since the clear; the ring keeps the last kCallsKept
    // Ids start at 1, so the 0 that Id records for a null image never matches a real image.
    std::int64_t NextImageId = 1;
    int DeviceCreated = 0;
    GRAPHICS_DEVICE_CAPS Caps = kDefaultCaps;
    ForcedResult Forced[kForcedResults] = {};
    void (*Observer)(const char*) = nullptr;
    bool ReadBackPicture = false;
    std::vector<std::uint32_t> ReadBack;  // the pixels of the open read-back
    bool ModelBuffers = false;  // model buffers get memory (a test asked)
    // Buffers created minus buffers released while model buffers are on; Reset does not zero it.
    int ModelBuffersLive = 0;
    int ModelBufferFailAt = 0;  // the nth create or fill from now fails; 0 none
} g_null;

// A model buffer of the null device: its size and bytes behind it.
struct NullModelBuffer {
    // The header is followed in the same allocation by Bytes bytes of buffer data, which b + 1
    // addresses.
    int Bytes;
    int Index;
};

// Counts a create or fill towards the one a test made fail.
bool ModelBufferStepFails() {
    // Zero or negative means no step fails. Example: after FailModelBufferStep(2), the first step
    // decrements to 1 and passes, the second reaches 0 and fails, and later steps pass again.
    if (g_null.ModelBufferFailAt <= 0) return false;
    return --g_null.ModelBufferFailAt == 0;
}

// A null image is recorded as id 0.
std::int64_t Id(const GRAPHICS_BACKEND_IMAGE* image) { return image ? image->Id : 0; }

// i runs 0..3 for left, top, right, bottom; a null rect records -1 for each side.
std::int64_t RectArg(const host::RECT* r, int i) {
    if (!r) return -1;
    const host::LONG v[4] = {r->left, r->top, r->right, r->bottom};
    return v[i];
}

// One argument as the call record keeps it; the back end never looks
// through a pointer it is handed.
template <typename T>
void Store(NULL_BACKEND_CALL& call, int index, T value) {
    // Arguments past kNullBackendArgs are dropped, while ArgCount still counts them.
    if (index >= kNullBackendArgs) return;
    if constexpr (std::is_pointer_v<T>) {
        // A pointer is kept only as its address value and is never dereferenced.
        call.Args[index] = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(value));
        call.Values[index] = 0.0;
    } else if constexpr (std::is_floating_point_v<T>) {
        // A far or not-a-number position is recorded, not undefined.
        call.Args[index] = TruncateToInt64(value);
        call.Values[index] = static_cast<double>(value);
    } else {
        // Integers, including ARGB colours, are kept both exactly and as a double.
        call.Args[index] = static_cast<std::int64_t>(value);
        call.Values[index] = static_cast<double>(value);
    }
}

template <typename... Ts>
void Record(const char* name, Ts... args) {
    // The slot is Count modulo 1024. Example: the 1025th call since the clear (Count 1024) lands
    // in slot 0 and overwrites the oldest record.
    NULL_BACKEND_CALL& call = g_null.Calls[g_null.Count % kCallsKept];
    // Clearing the slot first makes the arguments an entry did not pass read as 0, not as the
    // previous occupant's values.
    std::memset(&call, 0, sizeof call);
    call.Name = name;
    call.ArgCount = static_cast<int>(sizeof...(Ts));
    int i = 0;
    (Store(call, i++, args), ...);
    ++g_null.Count;
    // The observer runs after the record is stored, so it can already find this call.
    if (g_null.Observer) g_null.Observer(name);
}

// The forced result of an entry, or `normal`.
int Answer(const char* name, int normal) {
    // The first slot with an equal name string wins.
    for (const ForcedResult& f : g_null.Forced)
        if (f.Name && std::strcmp(f.Name, name) == 0) return f.Result;
    return normal;
}

int Initialize(int w, int h, int depth) {
    Record("Initialize", w, h, depth);
    // A forced negative result leaves the device not created; a forced non-negative one counts as
    // created.
    const int result = Answer("Initialize", 0);
    if (result >= 0) g_null.DeviceCreated = 1;
    return result;
}
int Terminate() {
    Record("Terminate");
    // Terminate has no forced result and always clears the flag.
    g_null.DeviceCreated = 0;
    return 0;
}
int IsDeviceCreated() { return g_null.DeviceCreated; }
int CompleteSetup() {
    Record("CompleteSetup");
    return Answer("CompleteSetup", 0);
}
int GetDeviceCaps(GRAPHICS_DEVICE_CAPS* caps) {
    if (!caps) return -1;
    *caps = g_null.Caps;
    return 0;
}

GRAPHICS_BACKEND_IMAGE* CreateImage(int w, int h, int alphaFlag) {
    // A bad size or a forced negative result records id 0 and returns null without using up an id;
    // a forced non-negative result is ignored.
    if (w <= 0 || h <= 0 || Answer("CreateImage", 0) < 0) {
        Record("CreateImage", w, h, alphaFlag, 0);
        return nullptr;
    }
    auto* image = static_cast<GRAPHICS_BACKEND_IMAGE*>(VD_ALLOC(sizeof(GRAPHICS_BACKEND_IMAGE)));
    if (!image) return nullptr;
    *image = {g_null.NextImageId++, w, h};
    Record("CreateImage", w, h, alphaFlag, image->Id);
    return image;
}
void ReleaseImage(GRAPHICS_BACKEND_IMAGE* image) {
    // ReleaseImage records even a null image, as id 0.
    Record("ReleaseImage", Id(image));
    if (image) VD_FREE(image);
}
int TransferImage(GRAPHICS_BACKEND_IMAGE* image, const BASEIMAGE* source, const BASEIMAGE*, const host::RECT*, int dx,
                  int dy, int transFlag) {
    // A null source is recorded as size -1; the second image, the rect and the rest are not
    // recorded.
    Record("TransferImage", Id(image), source ? source->Width : -1, source ? source->Height : -1, dx, dy, transFlag);
    // The forced result is consulted only when both pointers are given.
    return image && source ? Answer("TransferImage", 0) : -1;
}
int FillImage(GRAPHICS_BACKEND_IMAGE* image, const host::RECT* rect, std::uint32_t argb) {
    Record("FillImage", Id(image), RectArg(rect, 0), RectArg(rect, 1), RectArg(rect, 2), RectArg(rect, 3), argb);
    return image ? Answer("FillImage", 0) : -1;
}
int ReadImage(GRAPHICS_BACKEND_IMAGE* image, const host::RECT* rect, BASEIMAGE* destination) {
    Record("ReadImage", Id(image), RectArg(rect, 0), RectArg(rect, 1), RectArg(rect, 2), RectArg(rect, 3));
    return image && destination ? Answer("ReadImage", 0) : -1;
}
int SetDrawArea(const host::RECT* area) {
    Record("SetDrawArea", RectArg(area, 0), RectArg(area, 1), RectArg(area, 2), RectArg(area, 3));
    return 0;
}
int SetBlendMode(int mode, int param) {
    Record("SetBlendMode", mode, param);
    return 0;
}
int SetDrawBright(std::uint32_t rgb) {
    Record("SetDrawBright", rgb);
    return 0;
}
int SetBlendGraph(GRAPHICS_BACKEND_IMAGE* graph, int borderParam, int borderRange) {
    Record("SetBlendGraph", Id(graph), borderParam, borderRange);
    return 0;
}
int ChangeDrawTarget(GRAPHICS_BACKEND_IMAGE* target) {
    Record("ChangeDrawTarget", Id(target));
    return 0;
}
int ClearDrawTarget(const host::RECT* rect, std::uint32_t argb) {
    Record("ClearDrawTarget", RectArg(rect, 0), RectArg(rect, 1), RectArg(rect, 2), RectArg(rect, 3), argb);
    return 0;
}
int DrawImage(GRAPHICS_BACKEND_IMAGE* image, int x, int y, int transFlag) {
    Record("DrawImage", Id(image), x, y, transFlag);
    return image ? 0 : -1;
}
int FillRect(const host::RECT* rect, std::uint32_t argb) {
    Record("FillRect", RectArg(rect, 0), RectArg(rect, 1), RectArg(rect, 2), RectArg(rect, 3), argb);
    return 0;
}
int ReadScreenPixel(int x, int y, std::uint32_t* argb) {
    // Recorded under the table's GetScreenPixel name; the pixel it returns is always 0.
    Record("GetScreenPixel", x, y);
    if (argb) *argb = 0;
    return 0;
}
int Present() {
    Record("Present");
    return 0;
}

// The device operations: each records its arguments; an int one answers 0
// (1 for the device-exists query while the device exists) unless a test
// forced another result.
template <typename Result>
Result EntryAnswer(const char* name) {
    // Void entries return nothing; int entries default to 0, except the device-exists query, which
    // reports the DeviceCreated flag.
    if constexpr (!std::is_void_v<Result>) {
        const int normal = std::strcmp(name, "IsGraphicsDeviceCreated") == 0 ? g_null.DeviceCreated : 0;
        return Answer(name, normal);
    }
}

// For each entry in platform_list.inc, defines Null_<Name> with that entry's parameters; it
// records the entry's name and arguments and returns EntryAnswer.
#define VD_PLATFORM_ENTRY(Result, Name, Params, Args) \
    Result Null_##Name Params {                       \
        Record(#Name VD_NULL_ARGS Args);              \
        return EntryAnswer<Result>(#Name);            \
    }
// The comma goes in only when there are arguments, so an entry with none becomes Record("Name").
#define VD_NULL_ARGS(...) __VA_OPT__(, ) __VA_ARGS__

#include "vudav/graphics/platform_list.inc"
#undef VD_PLATFORM_ENTRY
#undef VD_NULL_ARGS

// A read-back hands out a picture that tells where each pixel came from,
// when a test asked for one.
int LockDrawTargetRect(GRAPH_ENTRY* graph, int surface, int mipLevel, const host::RECT* rect, BASEIMAGE* locked,
                       int option1, int option2) {
    // The generated entry runs first, so the call is recorded and a forced result still applies.
    const int result = Null_Graphics_Platform_LockDrawTargetRect(graph, surface, mipLevel, rect, locked, option1,
                                                                 option2);
    // The plain answer is returned when pictures are off, the lock failed, a pointer is missing or
    // the rect is empty.
    if (!g_null.ReadBackPicture || result < 0 || !rect || !locked || rect->right <= rect->left ||
        rect->bottom <= rect->top)
        return result;
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    // The size is computed in size_t, so a large rect cannot overflow int; a 3x2 rect gives 6
    // pixels.
    g_null.ReadBack.assign(static_cast<std::size_t>(width) * height, 0);
    // Each pixel encodes its draw-target coordinates. Example: with left 10 and top 5, picture
    // pixel (0,0) is ReadBackPixel(surface, mip, 10, 5).
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            g_null.ReadBack[static_cast<std::size_t>(y) * width + x] =
                NullGraphicsBackend_ReadBackPixel(surface, mipLevel, rect->left + x, rect->top + y);
    *locked = {};
    InitARGB8ColorFormat(&locked->ColorFormat);
    locked->Width = width;
    locked->Height = height;
    locked->Pitch = width * 4;
    // Pixels point into g_null.ReadBack and stay valid until unlock, the next lock or Reset.
    locked->Pixels = g_null.ReadBack.data();
    return result;
}
int UnlockDrawTargetRect() {
    const int result = Null_Graphics_Platform_UnlockDrawTargetRect();
    g_null.ReadBack.clear();
    return result;
}

// With model buffers on, a created model buffer is memory that fills
// write and a read-back reads, so what the model renderer writes can be
// checked; off (the default), the entries only record, looking through no
// pointer. A forced answer comes back as it is, with nothing made.
bool ModelBufferForced(const char* name, int* result) {
    // Unlike Answer, this reports whether a forced result exists, so a forced answer returns
    // before any memory is made.
    for (const ForcedResult& f : g_null.Forced)
        if (f.Name && std::strcmp(f.Name, name) == 0) {
            *result = f.Result;
            return true;
        }
    return false;
}
int ModelCreateBuffer(int indexBuffer, int bytes, std::uint32_t fvf, int dynamic, void** object, int asyncThread) {
    int result = Null_Graphics_Platform_Model_CreateBuffer(indexBuffer, bytes, fvf, dynamic, object, asyncThread);
    // With model buffers off, or a forced result, only the generated entry's answer is returned.
    if (!g_null.ModelBuffers || ModelBufferForced("Graphics_Platform_Model_CreateBuffer", &result)) return result;
    if (!object) return -1;
    *object = nullptr;
    // A zero-byte buffer is refused, and each create counts toward a pending failure.
    if (bytes <= 0 || ModelBufferStepFails()) return -1;
    // A single zeroed block holds the header and then the data.
    auto* b = static_cast<NullModelBuffer*>(VD_ALLOC_ZEROED(sizeof(NullModelBuffer) + static_cast<std::size_t>(bytes)));
    if (!b) return -1;
    b->Bytes = bytes;
    b->Index = indexBuffer;
    *object = b;
    ++g_null.ModelBuffersLive;
    return 0;
}
int ModelFillBuffer(void* object, const void* data, int bytes, int discard, int asyncThread) {
    int result = Null_Graphics_Platform_Model_FillBuffer(object, data, bytes, discard, asyncThread);
    if (!g_null.ModelBuffers || ModelBufferForced("Graphics_Platform_Model_FillBuffer", &result)) return result;
    // A null object fails before the failure counter steps.
    if (!object || ModelBufferStepFails()) return -1;
    auto* b = static_cast<NullModelBuffer*>(object);
    // A fill larger than the buffer, negative, or with null data for a non-zero size fails; zero
    // bytes succeeds without copying anything.
    if (bytes < 0 || bytes > b->Bytes || (bytes > 0 && !data)) return -1;
    if (bytes > 0) std::memcpy(b + 1, data, static_cast<std::size_t>(bytes));
    return 0;
}
int ModelReleaseBuffer(void* object, int asyncThread) {
    const int result = Null_Graphics_Platform_Model_ReleaseBuffer(object, asyncThread);
    // With model buffers off, the object is not freed, since this back end did not allocate it.
    if (!g_null.ModelBuffers || !object) return result;
    VD_FREE(object);
    --g_null.ModelBuffersLive;
    return result;
}

// The core entries are filled first, then every list entry with its Null_ function. The five
// assignments after the include must come last, because they replace those generated entries with
// the wrappers above.
constexpr GRAPHICS_BACKEND MakeNullBackend() {
    GRAPHICS_BACKEND b{};
    b.Name = "null";
    b.ApiType = GRAPHICS_API_TYPE_NULL;
    b.Initialize = Initialize;
    b.Terminate = Terminate;
    b.IsDeviceCreated = IsDeviceCreated;
    b.CompleteSetup = CompleteSetup;
    b.GetDeviceCaps = GetDeviceCaps;
    b.CreateImage = CreateImage;
    b.ReleaseImage = ReleaseImage;
    b.TransferImage = TransferImage;
    b.FillImage = FillImage;
    b.ReadImage = ReadImage;
    b.SetDrawArea = SetDrawArea;
    b.SetBlendMode = SetBlendMode;
    b.SetDrawBright = SetDrawBright;
    b.SetBlendGraph = SetBlendGraph;
    b.ChangeDrawTarget = ChangeDrawTarget;
    b.ClearDrawTarget = ClearDrawTarget;
    b.DrawImage = DrawImage;
    b.FillRect = FillRect;
    b.GetScreenPixel = ReadScreenPixel;
    b.Present = Present;
#define VD_PLATFORM_ENTRY(Result, Name, Params, Args) b.Name = Null_##Name;
#include "vudav/graphics/platform_list.inc"
#undef VD_PLATFORM_ENTRY
    b.Graphics_Platform_LockDrawTargetRect = LockDrawTargetRect;
    b.Graphics_Platform_UnlockDrawTargetRect = UnlockDrawTargetRect;
    b.Graphics_Platform_Model_CreateBuffer = ModelCreateBuffer;
    b.Graphics_Platform_Model_FillBuffer = ModelFillBuffer;
    b.Graphics_Platform_Model_ReleaseBuffer = ModelReleaseBuffer;
    return b;
}

constexpr GRAPHICS_BACKEND kNullBackend = MakeNullBackend();

}  // namespace

const GRAPHICS_BACKEND* GetNullGraphicsBackend() { return &kNullBackend; }

// The number of records held: Count, capped at 1024.
std::size_t NullGraphicsBackend_CallCount() { return g_null.Count < kCallsKept ? g_null.Count : kCallsKept; }

const NULL_BACKEND_CALL* NullGraphicsBackend_Call(std::size_t index) {
    const std::size_t kept = NullGraphicsBackend_CallCount();
    if (index >= kept) return nullptr;
    // Index 0 is the oldest record held. Example: with Count 1030, 1024 are held, first is 6, and
    // index 0 reads slot 6.
    const std::size_t first = g_null.Count - kept;
    return &g_null.Calls[(first + index) % kCallsKept];
}

const NULL_BACKEND_CALL* NullGraphicsBackend_FindLast(const char* name) {
    // Scans from the newest record back to the oldest.
    for (std::size_t i = NullGraphicsBackend_CallCount(); i-- > 0;) {
        const NULL_BACKEND_CALL* call = NullGraphicsBackend_Call(i);
        if (std::strcmp(call->Name, name) == 0) return call;
    }
    return nullptr;
}

std::size_t NullGraphicsBackend_CountOf(const char* name) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < NullGraphicsBackend_CallCount(); ++i)
        if (std::strcmp(NullGraphicsBackend_Call(i)->Name, name) == 0) ++n;
    return n;
}

// Only Count is reset; forced results and the other test settings stay.
void NullGraphicsBackend_ClearCalls() { g_null.Count = 0; }

std::int64_t NullGraphicsBackend_ImageId(const GRAPHICS_BACKEND_IMAGE* image) { return Id(image); }

std::uint32_t NullGraphicsBackend_ReadBackPixel(int surface, int mipLevel, int x, int y) {
    // Opaque alpha, the low 4 bits of surface at bit 20, of mipLevel at bit 16, the low 8 bits of
    // y at bit 8 and of x at bit 0. Example: surface 1, mip 0, x 10, y 5 gives 0xFF10050A;
    // coordinates wrap past 255.
    return 0xFF000000u | (static_cast<std::uint32_t>(surface & 0xF) << 20) |
           (static_cast<std::uint32_t>(mipLevel & 0xF) << 16) | (static_cast<std::uint32_t>(y & 0xFF) << 8) |
           static_cast<std::uint32_t>(x & 0xFF);
}

void NullGraphicsBackend_SetReadBackPicture(int on) { g_null.ReadBackPicture = on != 0; }

void NullGraphicsBackend_SetDeviceCaps(const GRAPHICS_DEVICE_CAPS& caps) { g_null.Caps = caps; }

// A slot with the same name has its result replaced, otherwise the first empty slot is taken. The
// name pointer is stored as given, so the string must stay valid for as long as the slot is in
// use.
void NullGraphicsBackend_SetResult(const char* name, int result) {
    for (ForcedResult& f : g_null.Forced) {
        if (!f.Name || std::strcmp(f.Name, name) == 0) {
            f = {name, result};
            return;
        }
    }
}

void NullGraphicsBackend_SetCallObserver(void (*observer)(const char* name)) { g_null.Observer = observer; }

// Valid only for a buffer created while model buffers were on; returns the data that follows its
// header.
const std::uint8_t* NullGraphicsBackend_ModelBufferBytes(const void* object, int* bytes) {
    if (!object) return nullptr;
    const auto* b = static_cast<const NullModelBuffer*>(object);
    if (bytes) *bytes = b->Bytes;
    return reinterpret_cast<const std::uint8_t*>(b + 1);
}

int NullGraphicsBackend_ModelBuffersLive() { return g_null.ModelBuffersLive; }

void NullGraphicsBackend_SetModelBuffers(int on) { g_null.ModelBuffers = on != 0; }

// Counts creates and fills from this call on; 0 turns failure off.
void NullGraphicsBackend_FailModelBufferStep(int nth) { g_null.ModelBufferFailAt = nth; }

// DeviceCreated, NextImageId, the observer and ModelBuffersLive are left as they are.
void NullGraphicsBackend_Reset() {
    g_null.Caps = kDefaultCaps;
    for (ForcedResult& f : g_null.Forced) f = {};
    g_null.Count = 0;
    g_null.ReadBackPicture = false;
    g_null.ReadBack.clear();
    g_null.ModelBufferFailAt = 0;
    g_null.ModelBuffers = false;
}

}  // namespace VuDav
