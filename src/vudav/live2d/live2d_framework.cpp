// The framework's string, vectors, JSON values, shared objects and id table.
#include <cstring>

#include "vudav/base/charcode.h"
#include "vudav/base/memory.h"
#include "vudav/base/string_functions.h"
#include "vudav/live2d/live2d_internal.h"

namespace VuDav {

// Holds the Live2D framework's own UTF-8 string, the JSON value classes with their default
// answers, and the shared objects and id table that live from start-up to shut-down. D_csmString
// keeps its bytes inline or in a heap block, and caches conversions into the current and the wide
// char code until the text changes. JSON lookups that do not fit a value's type answer the shared
// error or null object made by CreateJsonStaticValues, so those objects must exist before lookups
// and are released by ReleaseJsonStaticValues. The id table owns the strings in its first Count
// slots and frees them with itself.
LIVE2D_FRAMEWORK_STATICS Live2DFrameworkStatics{};

// ---- D_csmString ----

int D_csmString::ComputeHash(const char* text, int length) {
    // Walks from the last byte to the first, so byte i ends up multiplied by 31^i; for "ab" the
    // steps are 98, then 98 * 31 + 97 = 3135. The arithmetic wraps in 32 bits, and each byte is
    // sign-extended first, so bytes above 127 count as negative.
    std::uint32_t hash = 0;
    for (int i = length - 1; i >= 0; --i)
        hash = hash * 31u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(text[i])));
    const auto result = static_cast<std::int32_t>(hash);
    // A hash of -1 is handed back as -2, so no text ever hashes to -1.
    return result == -1 ? -2 : result;
}

D_csmString::D_csmString()
    : heapText_(nullptr), length_(0), hash_(0), inlineText_{}, narrowValid_(0), narrowHeap_(nullptr),
      narrowLength_(0), narrowInline_{}, wideValid_(0), wideHeap_(nullptr), wideLength_(0), wideInline_{} {}

D_csmString::D_csmString(const char* utf8) : D_csmString() {
    // A null pointer counts as length 0 and keeps the empty string the default constructor made.
    const int length = utf8 ? CharcodeStrlen(CHARCODE_UTF8, utf8) : 0;
    if (length <= 0) return;
    // The hash is computed only when the text was stored; a failed heap block leaves the string
    // empty with hash 0.
    if (SetText(utf8, length) == 0) hash_ = ComputeHash(GetRawText(), length_);
}

// Starts from the empty state so the assignment has valid fields to clear.
D_csmString::D_csmString(const D_csmString& other) : D_csmString() { *this = other; }

D_csmString& D_csmString::operator=(const D_csmString& other) {
    if (this == &other) return *this;
    // Clear and SetEmpty drop the old text, hash and cached conversions before the copy; the hash
    // is then taken over from the other string instead of being recomputed.
    Clear();
    SetEmpty();
    if (other.length_ > 0 && SetText(other.GetRawText(), other.length_) == 0) hash_ = other.hash_;
    return *this;
}

D_csmString& D_csmString::operator=(const char* utf8) {
    Clear();
    // Null or empty input leaves the string empty, since Clear has already emptied it.
    const int length = utf8 ? CharcodeStrlen(CHARCODE_UTF8, utf8) : 0;
    if (length > 0 && SetText(utf8, length) == 0) hash_ = ComputeHash(GetRawText(), length_);
    return *this;
}

D_csmString::~D_csmString() {
    if (heapText_) VD_FREE(heapText_);
    if (narrowHeap_) VD_FREE(narrowHeap_);
    if (wideHeap_) VD_FREE(wideHeap_);
}

// Runs whenever the text changes, because the cached conversions describe the old bytes; the next
// conversion call rebuilds them.
void D_csmString::DropCaches() {
    narrowValid_ = 0;
    wideValid_ = 0;
    if (narrowHeap_) VD_FREE(narrowHeap_);
    if (wideHeap_) VD_FREE(wideHeap_);
    narrowHeap_ = nullptr;
    wideHeap_ = nullptr;
    narrowLength_ = 0;
    wideLength_ = 0;
    narrowInline_[0] = 0;
    wideInline_[0] = 0;
}

int D_csmString::SetText(const char* text, int length) {
    // A null text or a length of 0 or less changes nothing and still reports success.
    if (length <= 0 || !text) return 0;
    if (heapText_) VD_FREE(heapText_);
    heapText_ = nullptr;
    // Up to kInlineMax (62) bytes fit the 64-byte inline array with the terminator; a 63-byte text
    // goes to a 64-byte heap block.
    if (length > kInlineMax) {
        heapText_ = static_cast<char*>(VD_ALLOC(static_cast<std::size_t>(length) + 1));
        if (!heapText_) {
            SetEmpty();
            return -1;
        }
        std::memcpy(heapText_, text, static_cast<std::size_t>(length));
        heapText_[length] = 0;
    } else {
        // memmove tolerates a source that overlaps the inline array, which memcpy does not.
        std::memmove(inlineText_, text, static_cast<std::size_t>(length));
        inlineText_[length] = 0;
    }
    // The hash is not touched here; callers set hash_ after a successful call.
    length_ = length;
    DropCaches();
    return 0;
}

void D_csmString::Clear() {
    if (heapText_) VD_FREE(heapText_);
    heapText_ = nullptr;
    // A string that is already empty returns here; otherwise the caches go and SetEmpty zeroes
    // length and hash.
    if (inlineText_[0] == 0 && length_ == 0) return;
    DropCaches();
    SetEmpty();
}

void D_csmString::SetEmpty() {
    if (heapText_) VD_FREE(heapText_);
    heapText_ = nullptr;
    inlineText_[0] = 0;
    length_ = 0;
    hash_ = 0;
    DropCaches();
}

const char* D_csmString::ConvertToCharCode() {
    if (!narrowValid_) {
        const CHARCODE_FORMAT code = CurrentCharCode();
        // The first call measures the converted size, terminator included, with a null buffer and
        // then converts. The result stays cached until the text changes, in the char code that was
        // current at that first call.
        int n = ConvertCharcodeString(GetRawText(), length_, CHARCODE_UTF8, nullptr, 0, code);
        // A failed or empty measure is taken as one unit, the terminator alone, so narrowLength_
        // becomes 0.
        if (n < 1) n = 1;
        narrowLength_ = n - 1;
        narrowInline_[0] = 0;
        // Results of 64 bytes or more go to a heap block; a 10-byte result has n = 11 and stays in
        // the 64-byte inline array.
        if (n >= 64) {
            narrowHeap_ = static_cast<char*>(VD_ALLOC(static_cast<std::size_t>(n)));
            if (narrowHeap_) {
                ConvertCharcodeString(GetRawText(), length_, CHARCODE_UTF8, narrowHeap_, static_cast<std::size_t>(n),
                                      code);
            } else {
                narrowLength_ = 0;  // no block: an empty text rather than none
            }
        } else {
            ConvertCharcodeString(GetRawText(), length_, CHARCODE_UTF8, narrowInline_, sizeof narrowInline_, code);
        }
        narrowValid_ = 1;
    }
    // narrowLength_ is n - 1, so n >= 64 means narrowLength_ >= 63. The test therefore picks the
    // heap block exactly when one was filled, and the empty inline text when the block could not
    // be had.
    return narrowLength_ < 63 || !narrowHeap_ ? narrowInline_ : narrowHeap_;
}

const char16_t* D_csmString::ConvertToWideCharCode() {
    if (!wideValid_) {
        const CHARCODE_FORMAT code = CurrentWideCharCode();
        int n = ConvertCharcodeString(GetRawText(), length_, CHARCODE_UTF8, nullptr, 0, code);
        if (n < 1) n = 1;
        wideLength_ = n - 1;
        wideInline_[0] = 0;
        // Same scheme in 16-bit units: 128 units or more go to a heap block of n * 2 bytes, fewer
        // go to the 128-unit inline array.
        if (n >= 128) {
            const std::size_t bytes = static_cast<std::size_t>(n) * 2;
            wideHeap_ = static_cast<char16_t*>(VD_ALLOC(bytes));
            if (wideHeap_) ConvertCharcodeString(GetRawText(), length_, CHARCODE_UTF8, wideHeap_, bytes, code);
            else wideLength_ = 0;
        } else {
            ConvertCharcodeString(GetRawText(), length_, CHARCODE_UTF8, wideInline_, sizeof wideInline_, code);
        }
        wideValid_ = 1;
    }
    return wideLength_ < 127 || !wideHeap_ ? wideInline_ : wideHeap_;
}

bool D_csmString::Equals(const char* utf8) const {
    const int length = utf8 ? CharcodeStrlen(CHARCODE_UTF8, utf8) : 0;
    // Null counts as length 0, so it equals an empty string and the byte loop never reads it.
    if (length != length_) return false;
    const char* mine = GetRawText();
    for (int i = length - 1; i >= 0; --i)
        if (mine[i] != utf8[i]) return false;
    return true;
}

bool D_csmString::Equals(const D_csmString& other) const {
    // Different hashes reject early; equal hashes still need the byte comparison, because
    // different texts can share a hash.
    if (length_ != other.length_ || hash_ != other.hash_) return false;
    const char* a = GetRawText();
    const char* b = other.GetRawText();
    for (int i = length_ - 1; i >= 0; --i)
        if (a[i] != b[i]) return false;
    return true;
}

// ---- JSON values ----

const char* D_JsonValue::AsRawText() { return AsText(0, 0).GetRawText(); }
// Each text accessor goes through the virtual AsText, so a subclass only has to supply that one
// method.
const char* D_JsonValue::AsTextInCharCode() { return AsText(0, 0).ConvertToCharCode(); }
const char16_t* D_JsonValue::AsTextInWideCharCode() { return AsText(0, 0).ConvertToWideCharCode(); }
// The base versions of the typed accessors hand back the caller's default, so a value of another
// type yields that default.
int D_JsonValue::AsInt(int defaultValue) { return defaultValue; }
float D_JsonValue::AsFloat(float defaultValue) { return defaultValue; }
bool D_JsonValue::AsBool(bool defaultValue) { return defaultValue; }
int D_JsonValue::GetSize() { return 0; }
int D_JsonValue::LookupIndex(int defaultValue) { return defaultValue; }
int D_JsonValue::LookupKey(int defaultValue) { return defaultValue; }
// The shared empty vector; this is null if it could not be made at start-up.
D_csmVector<D_csmString>* D_JsonValue::GetKeys() { return Live2DFrameworkStatics.EmptyVector; }

// A type mismatch answers the shared error value; asked through the null
// value its text stays, asked through the error value it says so.
D_JsonValue* D_JsonValue::ByIndex(int) {
    // Falls back to the shared error value, with its text unchanged, when the null value was never
    // made.
    D_JsonNullValue* null = Live2DFrameworkStatics.NullValue;
    return null ? null->SetErrorText("D_JsonError:type mismatch") : Live2DFrameworkStatics.ErrorValue;
}
D_JsonValue* D_JsonValue::ByKey(const char*) { return ByIndex(0); }
// Sets the shared error value's text and returns it, or returns null when no error value exists.
D_JsonValue* D_JsonValue::ByString(const D_csmString&) {
    D_JsonError* error = Live2DFrameworkStatics.ErrorValue;
    return error ? error->SetErrorText("D_JsonError:type mismatch") : nullptr;
}
bool D_JsonValue::IsError() { return false; }
bool D_JsonValue::IsNull() { return false; }
bool D_JsonValue::IsBool() { return false; }
bool D_JsonValue::IsNumber() { return false; }
bool D_JsonValue::IsString() { return false; }
bool D_JsonValue::IsArray() { return false; }
bool D_JsonValue::IsMap() { return false; }
bool D_JsonValue::EqualsBool(int) { return false; }
bool D_JsonValue::EqualsInt(int) { return false; }
bool D_JsonValue::EqualsFloat(float) { return false; }
bool D_JsonValue::EqualsText(const char*) { return false; }
bool D_JsonValue::EqualsString(const D_csmString&) { return false; }
bool D_JsonValue::IsStatic() { return false; }
// Only D_JsonError takes a text; every other class answers the shared error value as it stands.
D_JsonValue* D_JsonValue::SetErrorText(const char*) { return Live2DFrameworkStatics.ErrorValue; }

D_csmString& D_JsonBoolean::AsText(int, int) {
    // The text is rebuilt from Value on each call and kept in Text, so the returned reference
    // stays valid.
    Text = D_csmString(Value ? "true" : "false");
    return Text;
}

bool D_JsonString::EqualsText(const char* utf8) { return Text.Equals(utf8); }
bool D_JsonString::EqualsString(const D_csmString& text) { return Text.Equals(text); }

D_JsonValue* D_JsonError::SetErrorText(const char* text) {
    Text.Clear();
    // Returns this, so a lookup can hand the error straight back after setting its text.
    Text = text;
    return this;
}

// ---- shared objects ----

void CreateJsonStaticValues() {
    LIVE2D_FRAMEWORK_STATICS& s = Live2DFrameworkStatics;
    // A block that cannot be had leaves its pointer empty; the rest are made.
    s.TrueValue = NewLive2DObject<D_JsonBoolean>(true);
    s.FalseValue = NewLive2DObject<D_JsonBoolean>(false);
    // The shared error value is marked static, so its IsStatic answers true.
    s.ErrorValue = NewLive2DObject<D_JsonError>(D_csmString("ERROR"), true);
    s.NullValue = NewLive2DObject<D_JsonNullValue>();
    // The text is set only when the object was made; a null pointer is left as it is.
    if (s.NullValue) s.NullValue->Text = "D_JsonNullValue";
    s.EmptyVector = NewLive2DObject<D_csmVector<D_csmString>>();
}

void ReleaseJsonStaticValues() {
    LIVE2D_FRAMEWORK_STATICS& s = Live2DFrameworkStatics;
    // DeleteLive2DObject ignores null, and each pointer is cleared so a second release or a
    // restart finds nothing left to free.
    DeleteLive2DObject(s.TrueValue);
    s.TrueValue = nullptr;
    DeleteLive2DObject(s.FalseValue);
    s.FalseValue = nullptr;
    DeleteLive2DObject(s.ErrorValue);
    s.ErrorValue = nullptr;
    DeleteLive2DObject(s.NullValue);
    s.NullValue = nullptr;
    DeleteLive2DObject(s.EmptyVector);
    s.EmptyVector = nullptr;
}

void DeleteRenderStateManager() {
    LIVE2D_FRAMEWORK_STATICS& s = Live2DFrameworkStatics;
    DeleteLive2DObject(s.RenderState);
    // Cleared so a later release does not free the manager twice.
    s.RenderState = nullptr;
}

void ReleaseLive2DRendererStatics() {
    // The render state is freed first, then the renderer's other object.
    DeleteRenderStateManager();
    DeleteLive2DObject(Live2DFrameworkStatics.RendererObject);
    Live2DFrameworkStatics.RendererObject = nullptr;
}

// Goes through the virtual destructor of D_CubismFrameworkObject, so a derived model is torn down
// in full.
void DeleteLive2DModelObject(D_CubismFrameworkObject* object) { DeleteLive2DObject(object); }

LIVE2D_ID_TABLE* CreateLive2DIdTable() {
    auto* table = static_cast<LIVE2D_ID_TABLE*>(VD_ALLOC(sizeof(LIVE2D_ID_TABLE)));
    if (!table) return nullptr;
    // The lock is set up and all 65536 slots are emptied before the table is handed out; Count
    // starts at 0.
    InitializeTrackedCriticalSection(&table->Lock);
    std::memset(table->Slots, 0, sizeof table->Slots);
    table->Count = 0;
    return table;
}

void DeleteLive2DIdTable(LIVE2D_ID_TABLE* table) {
    if (!table) return;
    DeleteTrackedCriticalSection(&table->Lock);
    // Only the first Count slots are freed, capped at the slot count; slots past Count are not
    // touched.
    for (int i = 0; i < table->Count && i < kLive2DIdSlots; ++i) {
        DeleteLive2DObject(table->Slots[i]);
        table->Slots[i] = nullptr;
    }
    table->Count = 0;
    VD_FREE(table);
}

}  // namespace VuDav
