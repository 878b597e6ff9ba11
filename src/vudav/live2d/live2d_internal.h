// The Live2D core binding, the service's state and the framework classes
// (names with the D_ prefix) that exist from start-up to shut-down.
#pragma once
#include <cstdint>
#include <new>
#include <type_traits>

#include "host/win_types.h"
#include "vudav/base/handle.h"
#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/file/archive.h"

namespace VuDav {

// ---- the core library ----

inline constexpr int kLive2DCoreApiCount = 36;

struct LIVE2D_CORE_EXPORT {
    const char* Export;   // the name the library exports
    const char* LogName;  // its name in the log, as a 32-bit standard call
    int Tabs;             // tab characters after the log name
};
extern const LIVE2D_CORE_EXPORT kLive2DCoreExports[kLive2DCoreApiCount];

// The bound entries, in the order of kLive2DCoreExports; no operation
// calls them.
struct LIVE2D_CORE_API {
    host::FARPROC Entries[kLive2DCoreApiCount];
};

struct LIVE2D_ID_TABLE;

struct LIVE2D_SYSTEM_STATE {
    int Initialized;
    int Direct3D11;
    LIVE2D_ID_TABLE* IdTable;
    VDA_ARCHIVE ShaderArchive;
    int ShaderArchiveOpen;
    void* ShaderPackBlock;  // the unpacked archive image
    host::HMODULE CoreModule;
    char16_t CorePath[260];  // empty: the library's own name
    LIVE2D_CORE_API CoreApi;
};
extern LIVE2D_SYSTEM_STATE Live2DSystemState;

// The built-in shader packs: Base64 texts of LZ-packed archives, decoded in
// place once per process (the flag tells).
struct LIVE2D_SHADER_PACK {
    char* Text;
    int* Decoded;
};
LIVE2D_SHADER_PACK GetLive2DShaderPackD3D9();
LIVE2D_SHADER_PACK GetLive2DShaderPackD3D11();

int InitializeLive2DPlatform();
int TerminateLive2DPlatform();
int LoadLive2DCoreLibrary();
int UnloadLive2DCoreLibrary();
int SetupLive2DShaderPack(int* decoded, char* text);
// The core's path (UTF-16, null or empty: the default name); no operation
// of the library sets it.
void SetLive2DCoreLibraryPathForTesting(const char16_t* path);

// ---- the framework's classes ----

// A UTF-8 text: short ones inline, long ones in a heap block, with cached
// conversions into the current and the wide char code.
class D_csmString {
public:
    static constexpr int kInlineMax = 62;  // longest text kept inline

    D_csmString();
    explicit D_csmString(const char* utf8);
    // A copy owns its own heap text: sharing the block would free it twice.
    D_csmString(const D_csmString& other);
    D_csmString& operator=(const D_csmString& other);
    D_csmString& operator=(const char* utf8);
    virtual ~D_csmString();

    // 0; -1 when the heap block cannot be had (the string is then empty).
    int SetText(const char* text, int length);
    void Clear();
    void SetEmpty();
    const char* ConvertToCharCode();
    const char16_t* ConvertToWideCharCode();
    // Equal length and bytes.
    bool Equals(const char* utf8) const;
    bool Equals(const D_csmString& other) const;

    const char* GetRawText() const { return heapText_ ? heapText_ : inlineText_; }
    int GetLength() const { return length_; }
    int GetHash() const { return hash_; }
    bool IsOnHeap() const { return heapText_ != nullptr; }
    // The sum of byte[i] * 31^i over the signed bytes; -1 becomes -2.
    static int ComputeHash(const char* text, int length);

private:
    void DropCaches();

    char* heapText_;
    int length_;
    int hash_;
    char inlineText_[64];
    std::uint8_t narrowValid_;
    char* narrowHeap_;
    int narrowLength_;
    char narrowInline_[64];
    std::uint8_t wideValid_;
    char16_t* wideHeap_;
    int wideLength_;
    char16_t wideInline_[128];
};

template <typename T>
class D_csmVector {
public:
    D_csmVector() = default;
    D_csmVector(const D_csmVector&) = delete;
    D_csmVector& operator=(const D_csmVector&) = delete;
    virtual ~D_csmVector() { Clear(); }
    void Clear();
    T* Array = nullptr;
    int Count = 0;
    int Capacity = 0;
};

class D_CubismRenderState_VuDav {
public:
    struct Stored {
        int Values[16];
    };
    D_csmVector<Stored> States;
};

// Another framework object of the renderer, and a framework model: both
// are destroyed through their virtual destructors.
class D_CubismFrameworkObject {
public:
    virtual ~D_CubismFrameworkObject() = default;
};

class D_JsonError;
class D_JsonNullValue;

// A JSON value; every class shares one table of 29 virtual slots.
class D_JsonValue {
public:
    D_JsonValue() = default;
    explicit D_JsonValue(const D_csmString& text) : Text(text) {}
    virtual ~D_JsonValue() = default;                                    // 0
    virtual D_csmString& AsText(int unused1, int unused2) = 0;           // 1
    virtual const char* AsRawText();                                     // 2
    virtual const char* AsTextInCharCode();                              // 3
    virtual const char16_t* AsTextInWideCharCode();                      // 4
    virtual int AsInt(int defaultValue);                                 // 5
    virtual float AsFloat(float defaultValue);                           // 6
    virtual bool AsBool(bool defaultValue);                              // 7
    virtual int GetSize();                                               // 8
    virtual int LookupIndex(int defaultValue);                           // 9
    virtual int LookupKey(int defaultValue);                             // 10
    virtual D_csmVector<D_csmString>* GetKeys();                         // 11
    virtual D_JsonValue* ByIndex(int index);                             // 12
    virtual D_JsonValue* ByKey(const char* key);                         // 13
    virtual D_JsonValue* ByString(const D_csmString& key);               // 14
    virtual bool IsError();                                              // 15
    virtual bool IsNull();                                               // 16
    virtual bool IsBool();                                               // 17
    virtual bool IsNumber();                                             // 18
    virtual bool IsString();                                             // 19
    virtual bool IsArray();                                              // 20
    virtual bool IsMap();                                                // 21
    virtual bool EqualsBool(int value);                                  // 22
    virtual bool EqualsInt(int value);                                   // 23
    virtual bool EqualsFloat(float value);                               // 24
    virtual bool EqualsText(const char* utf8);                           // 25
    virtual bool EqualsString(const D_csmString& text);                  // 26
    virtual bool IsStatic();                                             // 27
    virtual D_JsonValue* SetErrorText(const char* text);                 // 28

    D_csmString Text;
};

class D_JsonBoolean : public D_JsonValue {
public:
    explicit D_JsonBoolean(bool value) : Value(value) {}
    D_csmString& AsText(int, int) override;
    bool AsBool(bool) override { return Value; }
    bool IsBool() override { return true; }
    bool EqualsBool(int value) override { return static_cast<std::uint8_t>(value) == Value; }
    bool IsStatic() override { return true; }
    std::uint8_t Value;
};

class D_JsonString : public D_JsonValue {
public:
    D_JsonString() = default;
    explicit D_JsonString(const D_csmString& text) : D_JsonValue(text) {}
    D_csmString& AsText(int, int) override { return Text; }
    bool IsString() override { return true; }
    bool EqualsText(const char* utf8) override;
    bool EqualsString(const D_csmString& text) override;
};

class D_JsonError : public D_JsonString {
public:
    D_JsonError(const D_csmString& text, bool isStatic) : D_JsonString(text), StaticFlag(isStatic) {}
    bool IsError() override { return true; }
    bool IsStatic() override { return StaticFlag != 0; }
    D_JsonValue* SetErrorText(const char* text) override;
    std::uint8_t StaticFlag;
};

class D_JsonNullValue : public D_JsonValue {
public:
    D_JsonNullValue() = default;
    D_csmString& AsText(int, int) override { return Text; }
    bool IsNull() override { return true; }
    bool IsStatic() override { return true; }
};

// The shared objects: made at start-up, released at the end.
struct LIVE2D_FRAMEWORK_STATICS {
    D_JsonBoolean* TrueValue;
    D_JsonBoolean* FalseValue;
    D_JsonError* ErrorValue;
    D_JsonNullValue* NullValue;
    D_csmVector<D_csmString>* EmptyVector;
    D_CubismRenderState_VuDav* RenderState;
    D_CubismFrameworkObject* RendererObject;
};
extern LIVE2D_FRAMEWORK_STATICS Live2DFrameworkStatics;

void CreateJsonStaticValues();
void ReleaseJsonStaticValues();
void ReleaseLive2DRendererStatics();
void DeleteRenderStateManager();
void DeleteLive2DModelObject(D_CubismFrameworkObject* object);

inline constexpr int kLive2DIdSlots = 65536;
struct LIVE2D_ID_TABLE {
    D_csmString* Slots[kLive2DIdSlots];
    int Count;
    TRACKED_CRITICAL_SECTION Lock;
};
LIVE2D_ID_TABLE* CreateLive2DIdTable();
void DeleteLive2DIdTable(LIVE2D_ID_TABLE* table);

// A framework object in a tracked block of its own, or null.
template <typename T, typename... Args>
T* NewLive2DObject(Args&&... args) {
    void* block = VD_ALLOC(sizeof(T));
    return block ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}
// Runs the destructor, then frees the block.
template <typename T>
void DeleteLive2DObject(T* object) {
    if (!object) return;
    object->~T();
    VD_FREE(object);
}

template <typename T>
void D_csmVector<T>::Clear() {
    // Strings own blocks; the render states' elements are plain values.
    if constexpr (!std::is_trivially_destructible_v<T>)
        for (int i = 0; Array && i < Count; ++i) Array[i].~T();
    if (Array) VD_FREE(Array);
    Array = nullptr;
    Count = 0;
    Capacity = 0;
}

// The Live2D model entry (type 20).
struct LIVE2D_MODEL {
    HANDLE_ENTRY_HEADER Header;
    int Setting1;
    int Setting2;
    float Setting3;
    float Setting4;
    int Setting5;
    int Setting6;
    D_CubismFrameworkObject* FrameworkModel;
};

}  // namespace VuDav
