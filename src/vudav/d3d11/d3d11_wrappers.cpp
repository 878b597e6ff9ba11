/*
 * Defines a small function for each device or immediate-context method named in
 * d3d11_wrapper_list.inc by expanding macros into templates that call that member on the global
 * device or context. A create call that returns exactly S_OK adds one to the live count of its
 * kind, and a release wrapper subtracts one. An _ASync form either packs its arguments into
 * request words and queues its callback through RequestDeviceCall, or calls the method at once.
 * The callback unpacks the words back into the wrapper's parameter types. Also adjusts multisample
 * count and quality to what the device supports.
 */
#include "vudav/d3d11/d3d11_wrappers.h"

#include <type_traits>
#include <utility>

#include "vudav/d3d11/d3d11_internal.h"
#include "vudav/device_common/device_request.h"

namespace VuDav {

D3D11_OBJECT_COUNTS D3D11ObjectCounts{};

namespace {

// Gives the class and result type of a member pointer; only non-const, non-variadic members match.
template <typename M>
struct MethodTraits;
template <typename O, typename R, typename... P>
struct MethodTraits<R (O::*)(P...)> {
    using Object = O;
    using Result = R;
};

// Only the device and the context have a Target, so a method of any other interface fails to link.
template <typename O>
O* Target();
template <>
host::ID3D11Device* Target<host::ID3D11Device>() {
    return D3D11DeviceObjects.Device;
}
template <>
host::ID3D11DeviceContext* Target<host::ID3D11DeviceContext>() {
    return D3D11DeviceObjects.Context;
}

// The method on the global device or context; a create call that answers
// exactly S_OK counts its object.
template <auto Method, int Count, typename... A>
auto Invoke(A... args) {
    using T = MethodTraits<decltype(Method)>;
    auto* object = Target<typename T::Object>();
    if constexpr (std::is_void_v<typename T::Result>) {
        (object->*Method)(args...);
    } else {
        const auto result = (object->*Method)(args...);
        // Only exactly S_OK counts: any other success code adds nothing.
        if constexpr (Count != kNoObjectCount) {
            if (result == host::S_OK) ++D3D11ObjectCounts.Count[Count];
        }
        return result;
    }
}

// As Invoke, with 0 for a method without a result.
template <auto Method, int Count, typename... A>
int InvokeAsInt(A... args) {
    if constexpr (std::is_void_v<typename MethodTraits<decltype(Method)>::Result>) {
        Invoke<Method, Count>(args...);
        return 0;
    } else {
        // Results such as an HRESULT come back cast to int.
        return static_cast<int>(Invoke<Method, Count>(args...));
    }
}

// What an _ASync form's callback does on the main thread: the call with the
// words read back as the wrapper's own parameter types.
template <auto Method, int Count, typename... P, std::size_t... I>
int InvokeFromWords(const DEVICE_REQUEST* request, std::index_sequence<I...>) {
    // Words[I] is paired with the I-th parameter, so the packing order in RequestDeviceCall must
    // follow the parameter order.
    return InvokeAsInt<Method, Count, P...>(UnpackRequestWord<P>(request->Words[I])...);
}

template <int Count, typename I>
host::ULONG CountedRelease(I* object) {
    // The count drops before Release, whatever reference count Release returns, so it tracks
    // wrapper releases rather than destroyed objects.
    --D3D11ObjectCounts.Count[Count];
    return object->Release();
}

// The parameter types of a wrapper, for its callback.
template <typename F>
struct ParamList;
// Matching the function type void Params yields the wrapper's parameter types; the void result is
// only a placeholder.
template <typename R, typename... P>
struct ParamList<R(P...)> {
    template <auto Method, int Count>
    static int Run(MAIN_THREAD_REQUEST* head) {
        return InvokeFromWords<Method, Count, P...>(DeviceRequestOf(head), std::index_sequence_for<P...>{});
    }
};

}  // namespace

#define VD_D3D11_OBJECT_Device host::ID3D11Device
#define VD_D3D11_OBJECT_Context host::ID3D11DeviceContext

#define VD_D3D11_DEFINE_PLAIN(Result, Name, Object, Method, Count, Params, Args) \
    Result Name Params { return Invoke<&VD_D3D11_OBJECT_##Object::Method, Count> Args; }
// The _ASync form adds an asyncFlag parameter: nonzero queues the call through the callback, 0
// calls the method now and returns its result as int.
#define VD_D3D11_DEFINE_ASYNC(Result, Name, Object, Method, Count, Params, Args)                              \
    int Name##_ASyncCallback(MAIN_THREAD_REQUEST* request) {                                                  \
        return ParamList<void Params>::Run<&VD_D3D11_OBJECT_##Object::Method, Count>(request);                \
    }                                                                                                         \
    int Name##_ASync VD_D3D11_ASYNC_PARAMS Params {                                                           \
        if (asyncFlag) return RequestDeviceCall(&Name##_ASyncCallback, VD_D3D11_UNPAREN Args);                \
        return InvokeAsInt<&VD_D3D11_OBJECT_##Object::Method, Count> Args;                                    \
    }
// Removes the parentheses around Args so they can follow the callback in RequestDeviceCall's
// argument list.
#define VD_D3D11_UNPAREN(...) __VA_ARGS__
#define VD_D3D11_DEFINE_PLAIN_FORMS(...) VD_D3D11_DEFINE_PLAIN(__VA_ARGS__)
#define VD_D3D11_DEFINE_ASYNC_FORMS(...) VD_D3D11_DEFINE_ASYNC(__VA_ARGS__)
#define VD_D3D11_DEFINE_BOTH_FORMS(...) VD_D3D11_DEFINE_PLAIN(__VA_ARGS__) VD_D3D11_DEFINE_ASYNC(__VA_ARGS__)
// The header undefines its own VD_D3D11_CALL after its include, so this definition can turn the
// same list into function bodies.
#define VD_D3D11_CALL(Forms, Result, Name, Object, Method, Count, Params, Args) \
    VD_D3D11_DEFINE_##Forms##_FORMS(Result, Name, Object, Method, Count, Params, Args)

// Releases: the count goes down before Release, whatever it answers.
#define VD_D3D11_RELEASE_PLAIN(Name, Interface, Count) \
    host::ULONG D3D11_Release##Name(Interface* object) { return CountedRelease<Count>(object); }
#define VD_D3D11_RELEASE_ASYNC(Name, Interface, Count)                                                    \
    int D3D11_Release##Name##_ASyncCallback(MAIN_THREAD_REQUEST* request) {                               \
        return static_cast<int>(                                                                          \
            CountedRelease<Count>(UnpackRequestWord<Interface*>(DeviceRequestOf(request)->Words[0])));    \
    }                                                                                                     \
    int D3D11_Release##Name##_ASync(Interface* object, int asyncFlag) {                                   \
        if (asyncFlag) return RequestDeviceCall(&D3D11_Release##Name##_ASyncCallback, object);            \
        return static_cast<int>(CountedRelease<Count>(object));                                           \
    }
#define VD_D3D11_RELEASE_PLAIN_FORMS(...) VD_D3D11_RELEASE_PLAIN(__VA_ARGS__)
#define VD_D3D11_RELEASE_BOTH_FORMS(...) VD_D3D11_RELEASE_PLAIN(__VA_ARGS__) VD_D3D11_RELEASE_ASYNC(__VA_ARGS__)
// Release entries may use only PLAIN or BOTH; no release form is defined for ASYNC alone.
#define VD_D3D11_RELEASE(Forms, Name, Interface, Count) VD_D3D11_RELEASE_##Forms##_FORMS(Name, Interface, Count)

#include "vudav/d3d11/d3d11_wrapper_list.inc"

// ---- multisampling ----

int D3D11_AdjustMultisampleSettings(host::DXGI_FORMAT format, host::UINT* count, host::UINT* quality, int strict) {
    // A count of 1 means no multisampling, and its only quality is 0.
    if (*count == 1) {
        *quality = 0;
        return 0;
    }
    // The highest count both the colour format and the depth format take,
    // asked at the count each loop stops at.
    auto levelsAt = [&](host::DXGI_FORMAT f, host::UINT* levels) -> int {
        for (;;) {
            *levels = 0;
            const host::HRESULT hr = D3D11DeviceObjects.Device->CheckMultisampleQualityLevels(f, *count, levels);
            // A count is supported when the query returns S_OK with at least one level.
            if (hr == host::S_OK && *levels > 0) return 0;
            if (strict) {
                *quality = 0;
                return -1;
            }
            // Example: count 8 unsupported, 4 supported, gives count 4; going down to 1 succeeds
            // with no multisampling.
            if (--*count == 1) return 0;
        }
    };
    host::UINT levelsA = 0, levelsB = 0;
    if (levelsAt(format, &levelsA) < 0) return -1;
    if (*count == 1) {
        *quality = 0;
        return 0;
    }
    // The D16 check starts at the count the colour loop left, so the count only falls.
    if (levelsAt(host::DXGI_FORMAT_D16_UNORM, &levelsB) < 0) return -1;
    if (*count == 1) {
        *quality = 0;
        return 0;
    }
    // Quality is capped at one below the smaller level count. For example, levels 4 and 2 give
    // limit 1; a quality already below the limit is kept.
    const host::UINT limit = (levelsA < levelsB ? levelsA : levelsB) - 1;
    if (*quality > limit) *quality = limit;
    return 0;
}

int D3D11_AdjustMultisampleSettings_ASyncCallback(MAIN_THREAD_REQUEST* head) {
    const DEVICE_REQUEST* r = DeviceRequestOf(head);
    // The four words are read back in the order the _ASync form passes them.
    return D3D11_AdjustMultisampleSettings(UnpackRequestWord<host::DXGI_FORMAT>(r->Words[0]),
                                           UnpackRequestWord<host::UINT*>(r->Words[1]),
                                           UnpackRequestWord<host::UINT*>(r->Words[2]),
                                           UnpackRequestWord<int>(r->Words[3]));
}

int D3D11_AdjustMultisampleSettings_ASync(host::DXGI_FORMAT format, host::UINT* count, host::UINT* quality,
                                          int strict, int asyncFlag) {
    if (asyncFlag)
        return RequestDeviceCall(&D3D11_AdjustMultisampleSettings_ASyncCallback, format, count, quality, strict);
    return D3D11_AdjustMultisampleSettings(format, count, quality, strict);
}

}  // namespace VuDav
