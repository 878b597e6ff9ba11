// The media objects the reader hands out, shared by the reader and the
// entry points: attribute stores, media types, memory buffers and samples.
#pragma once
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "host/com/com_object.h"
#include "host/media/media.h"

namespace host::media {

// Objects alive now, of every kind (the tests' leak check).
extern std::atomic<int> g_liveObjects;

// Counts each live object of any media kind in g_liveObjects. The count rises in the constructor
// and falls in the destructor, so an object that is never released keeps the count above its
// starting value.
template <class Interface>
class Counted : public com::Object<Interface> {
public:
    Counted() { ++g_liveObjects; }
    ~Counted() override { --g_liveObjects; }
};

// These tags are stored in Item::type and returned by GetItemType. Each typed getter compares the
// stored tag with the one it expects and answers MF_E_INVALIDTYPE on a mismatch, so a key set with
// SetUINT64 cannot be read back with GetUINT32.
inline constexpr DWORD kAttributeUint32 = 19, kAttributeUint64 = 21, kAttributeDouble = 5, kAttributeGuid = 72,
                       kAttributeUnknown = 13;

// An attribute store under a lock: numbers, ids and objects; strings and
// blobs are not asked for by any caller.
template <class Interface>
class AttributeStore : public Counted<Interface> {
public:
    // DeleteAllItems takes the lock and releases each stored object reference, so objects set with
    // SetUnknown do not outlive the store.
    ~AttributeStore() override { DeleteAllItems(); }

    // The store answers no interface query: the out pointer is cleared and the call fails, so
    // callers reach the store only through the pointer they were handed.
    HRESULT QueryInterface(const IID&, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // A found item is reported only as an integer. A UINT32 item gets the same vt value that
    // SetItem takes for 32-bit numbers, and every other kind gets VT_UI8. The 64-bit number field
    // is copied whatever the kind. A null value only tests whether the key is present.
    HRESULT GetItem(const GUID& key, PROPVARIANT* value) override {
        std::lock_guard guard(lock_);
        const Item* item = FindItem(key);
        if (!item) return MF_E_ATTRIBUTENOTFOUND;
        if (value) {
            value->vt = item->type == kAttributeUint32 ? 19 : VT_UI8;
            value->uhVal = item->number;
        }
        return S_OK;
    }
    HRESULT GetItemType(const GUID& key, DWORD* type) override {
        std::lock_guard guard(lock_);
        const Item* item = FindItem(key);
        if (!item) return MF_E_ATTRIBUTENOTFOUND;
        if (type) *type = item->type;
        return S_OK;
    }
    HRESULT CompareItem(const GUID&, const PROPVARIANT&, BOOL*) override { return E_NOTIMPL; }
    HRESULT Compare(IMFAttributes*, DWORD, BOOL*) override { return E_NOTIMPL; }
    // GetUINT32 and GetUINT64 share GetNumber, which takes the lock and checks the tag. The value
    // is written only when the read succeeds and the pointer is non-null, so a failed read leaves
    // the caller's variable untouched.
    HRESULT GetUINT32(const GUID& key, UINT32* value) override {
        std::uint64_t v = 0;
        const HRESULT hr = GetNumber(key, kAttributeUint32, &v);
        if (hr == S_OK && value) *value = static_cast<UINT32>(v);
        return hr;
    }
    HRESULT GetUINT64(const GUID& key, UINT64* value) override {
        std::uint64_t v = 0;
        const HRESULT hr = GetNumber(key, kAttributeUint64, &v);
        if (hr == S_OK && value) *value = v;
        return hr;
    }
    HRESULT GetDouble(const GUID& key, double* value) override {
        std::lock_guard guard(lock_);
        const Item* item = FindItem(key);
        if (!item) return MF_E_ATTRIBUTENOTFOUND;
        if (item->type != kAttributeDouble) return MF_E_INVALIDTYPE;
        if (value) *value = item->real;
        return S_OK;
    }
    HRESULT GetGUID(const GUID& key, GUID* value) override {
        std::lock_guard guard(lock_);
        const Item* item = FindItem(key);
        if (!item) return MF_E_ATTRIBUTENOTFOUND;
        if (item->type != kAttributeGuid) return MF_E_INVALIDTYPE;
        if (value) *value = item->id;
        return S_OK;
    }
    HRESULT GetStringLength(const GUID&, UINT32*) override { return E_NOTIMPL; }
    HRESULT GetString(const GUID&, LPWSTR, UINT32, UINT32*) override { return E_NOTIMPL; }
    HRESULT GetAllocatedString(const GUID&, LPWSTR*, UINT32*) override { return E_NOTIMPL; }
    HRESULT GetBlobSize(const GUID&, UINT32*) override { return E_NOTIMPL; }
    HRESULT GetBlob(const GUID&, std::uint8_t*, UINT32, UINT32*) override { return E_NOTIMPL; }
    HRESULT GetAllocatedBlob(const GUID&, std::uint8_t**, UINT32*) override { return E_NOTIMPL; }
    // The out pointer is cleared before the lock is taken, so every failure path leaves it null. A
    // found object item answers through the stored object's own QueryInterface, which hands the
    // caller its own reference.
    HRESULT GetUnknown(const GUID& key, const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        std::lock_guard guard(lock_);
        const Item* item = FindItem(key);
        if (!item) return MF_E_ATTRIBUTENOTFOUND;
        if (item->type != kAttributeUnknown || !item->object) return MF_E_INVALIDTYPE;
        return item->object->QueryInterface(iid, object);
    }
    // Only 32- and 64-bit integer variants are accepted; anything else gives E_INVALIDARG. VT_I8
    // is stored as an unsigned 64-bit item with the same bits, so a later GetUINT64 of -1 returns
    // 0xFFFFFFFFFFFFFFFF.
    HRESULT SetItem(const GUID& key, const PROPVARIANT& value) override {
        if (value.vt == 19) return SetUINT32(key, static_cast<UINT32>(value.uhVal));
        if (value.vt == VT_UI8 || value.vt == VT_I8) return SetUINT64(key, value.uhVal);
        return E_INVALIDARG;
    }
    // Deleting a missing key is not an error. Put keeps keys unique, so the loop finds at most one
    // match, releases its object and stops.
    HRESULT DeleteItem(const GUID& key) override {
        std::lock_guard guard(lock_);
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].key == key) {
                if (items_[i].object) items_[i].object->Release();
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        return S_OK;
    }
    // This is also run from the destructor. Because the mutex is recursive, a thread that holds
    // LockStore can call this without deadlocking.
    HRESULT DeleteAllItems() override {
        std::lock_guard guard(lock_);
        for (Item& item : items_)
            if (item.object) item.object->Release();
        items_.clear();
        return S_OK;
    }
    // Each setter builds a fresh Item with the other fields at zero and hands it to Put. Put
    // replaces an existing item under the same key even when its kind differs.
    HRESULT SetUINT32(const GUID& key, UINT32 value) override {
        Item item{key, kAttributeUint32};
        item.number = value;
        return Put(item);
    }
    HRESULT SetUINT64(const GUID& key, UINT64 value) override {
        Item item{key, kAttributeUint64};
        item.number = value;
        return Put(item);
    }
    HRESULT SetDouble(const GUID& key, double value) override {
        Item item{key, kAttributeDouble};
        item.real = value;
        return Put(item);
    }
    HRESULT SetGUID(const GUID& key, const GUID& value) override {
        Item item{key, kAttributeGuid};
        item.id = value;
        return Put(item);
    }
    HRESULT SetString(const GUID&, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT SetBlob(const GUID&, const std::uint8_t*, UINT32) override { return E_NOTIMPL; }
    // The reference added here belongs to the stored item. Put releases it if the item cannot be
    // stored, and DeleteItem, DeleteAllItems or a later Put under the same key releases it
    // otherwise. A null object is stored as an object item, which GetUnknown then reports as
    // MF_E_INVALIDTYPE.
    HRESULT SetUnknown(const GUID& key, IUnknown* object) override {
        Item item{key, kAttributeUnknown};
        item.object = object;
        if (object) object->AddRef();
        return Put(item);
    }
    // The recursive mutex is held until UnlockStore on the same thread. Meanwhile the getters and
    // setters still work from the locking thread, while other threads wait. LockStore and
    // UnlockStore calls must pair on one thread.
    HRESULT LockStore() override {
        lock_.lock();
        return S_OK;
    }
    HRESULT UnlockStore() override {
        lock_.unlock();
        return S_OK;
    }
    HRESULT GetCount(UINT32* count) override {
        if (!count) return E_POINTER;
        std::lock_guard guard(lock_);
        *count = static_cast<UINT32>(items_.size());
        return S_OK;
    }
    HRESULT GetItemByIndex(UINT32, GUID*, PROPVARIANT*) override { return E_NOTIMPL; }
    // Items are copied under the lock and written out after it is released, so this store's lock
    // is not held while the destination's setters run. The copied object pointers carry no
    // reference of their own; a destination of this class adds one in SetUnknown. The destination
    // is emptied first, so keys it had that this store lacks are gone. The destination's setter
    // results are not checked.
    HRESULT CopyAllItems(IMFAttributes* destination) override {
        if (!destination) return E_POINTER;
        std::vector<Item> items;
        {
            std::lock_guard guard(lock_);
            items = items_;
        }
        destination->DeleteAllItems();
        for (const Item& item : items) {
            switch (item.type) {
            case kAttributeUint32: destination->SetUINT32(item.key, static_cast<UINT32>(item.number)); break;
            case kAttributeUint64: destination->SetUINT64(item.key, item.number); break;
            case kAttributeDouble: destination->SetDouble(item.key, item.real); break;
            case kAttributeGuid: destination->SetGUID(item.key, item.id); break;
            default: destination->SetUnknown(item.key, item.object); break;
            }
        }
        return S_OK;
    }

protected:
    // One stored attribute. type selects which of number, real, id or object holds the value; the
    // other fields stay at their zero defaults. object, when set, is a reference the store owns.
    struct Item {
        GUID key;
        DWORD type;
        std::uint64_t number = 0;
        double real = 0;
        GUID id{};
        IUnknown* object = nullptr;
    };
    // A linear search, and callers must hold lock_. The returned pointer points into items_ and is
    // valid only until the vector next changes.
    const Item* FindItem(const GUID& key) const {
        for (const Item& item : items_)
            if (item.key == key) return &item;
        return nullptr;
    }
    HRESULT GetNumber(const GUID& key, DWORD type, std::uint64_t* value) {
        std::lock_guard guard(lock_);
        const Item* item = FindItem(key);
        if (!item) return MF_E_ATTRIBUTENOTFOUND;
        if (item->type != type) return MF_E_INVALIDTYPE;
        *value = item->number;
        return S_OK;
    }
    // The caller hands over the item with any object reference already added. On replacement the
    // old item's reference is released before the copy. On a failed push_back the new reference is
    // released. Either way the store keeps exactly one reference per object item.
    HRESULT Put(const Item& item) {
        std::lock_guard guard(lock_);
        for (Item& existing : items_)
            if (existing.key == item.key) {
                if (existing.object) existing.object->Release();
                existing = item;
                return S_OK;
            }
        try {
            items_.push_back(item);
        } catch (const std::bad_alloc&) {
            if (item.object) item.object->Release();
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // The mutex is recursive so that a thread holding LockStore can still call the locking
    // members, and so that the destructor's DeleteAllItems can take it.
    std::recursive_mutex lock_;
    std::vector<Item> items_;
};

class Attributes final : public AttributeStore<IMFAttributes> {};

// A media type is an attribute store whose type queries read MF_MT_MAJOR_TYPE and MF_MT_SUBTYPE.
class MediaType final : public AttributeStore<IMFMediaType> {
public:
    // Any failure of GetGUID is reported as MF_E_ATTRIBUTENOTFOUND, including a major type stored
    // under another kind.
    HRESULT GetMajorType(GUID* major) override {
        if (!major) return E_POINTER;
        return GetGUID(MF_MT_MAJOR_TYPE, major) == S_OK ? S_OK : MF_E_ATTRIBUTENOTFOUND;
    }
    // Only an IYUV video subtype or a PCM audio subtype counts as uncompressed; every other
    // subtype is reported as compressed.
    HRESULT IsCompressedFormat(BOOL* compressed) override {
        if (!compressed) return E_POINTER;
        GUID subtype{};
        GetGUID(MF_MT_SUBTYPE, &subtype);
        *compressed = subtype == MFVideoFormat_IYUV || subtype == MFAudioFormat_PCM ? FALSE : TRUE;
        return S_OK;
    }
    HRESULT IsEqual(IMFMediaType*, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetRepresentation(GUID, void**) override { return E_NOTIMPL; }
    HRESULT FreeRepresentation(GUID, void*) override { return E_NOTIMPL; }
};

// A buffer in plain memory (allocated once, never grown).
class MemoryBuffer final : public Counted<IMFMediaBuffer> {
public:
    // Null when the memory cannot be had.
    static MemoryBuffer* Make(DWORD size) {
        // The buffer is allocated in two steps with nothrow new. If the data allocation fails, the
        // half-built buffer is handed back through Release rather than delete.
        auto* b = new (std::nothrow) MemoryBuffer;
        if (!b) return nullptr;
        // A zero size still gets one byte, so data_ is non-null for every made buffer. max_ stays
        // 0, so SetCurrentLength then accepts only 0.
        b->data_ = new (std::nothrow) std::uint8_t[size ? size : 1];
        if (!b->data_) {
            b->Release();
            return nullptr;
        }
        b->max_ = size;
        return b;
    }
    ~MemoryBuffer() override { delete[] data_; }
    HRESULT QueryInterface(const IID&, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lock hands out the same pointer each time and keeps no lock state. Unlock does nothing, so
    // the data stays reachable between calls.
    HRESULT Lock(std::uint8_t** data, DWORD* maxLength, DWORD* currentLength) override {
        if (!data) return E_POINTER;
        *data = data_;
        if (maxLength) *maxLength = max_;
        if (currentLength) *currentLength = length_;
        return S_OK;
    }
    HRESULT Unlock() override { return S_OK; }
    HRESULT GetCurrentLength(DWORD* length) override {
        if (!length) return E_POINTER;
        *length = length_;
        return S_OK;
    }
    // The current length can be set to any value up to the allocated size; for example, a 100-byte
    // buffer accepts 100 and refuses 101.
    HRESULT SetCurrentLength(DWORD length) override {
        if (length > max_) return E_INVALIDARG;
        length_ = length;
        return S_OK;
    }
    HRESULT GetMaxLength(DWORD* length) override {
        if (!length) return E_POINTER;
        *length = max_;
        return S_OK;
    }
    // Gives the reader direct access to fill the data without Lock.
    std::uint8_t* Data() { return data_; }

private:
    // The constructor is private, so buffers come only from Make, which checks both allocations.
    MemoryBuffer() = default;
    std::uint8_t* data_ = nullptr;
    DWORD max_ = 0;
    DWORD length_ = 0;
};

// A sample of one buffer (the reader never makes more).
class Sample final : public AttributeStore<IMFSample> {
public:
    // The sample owns one reference to buffer and releases it on destruction. A null buffer gives
    // a sample with zero buffers.
    explicit Sample(IMFMediaBuffer* buffer) : buffer_(buffer) {}  // takes the caller's reference
    ~Sample() override {
        if (buffer_) buffer_->Release();
    }
    // Flags are not kept: any value set is dropped, and reads give 0.
    HRESULT GetSampleFlags(DWORD* flags) override {
        if (!flags) return E_POINTER;
        *flags = 0;
        return S_OK;
    }
    HRESULT SetSampleFlags(DWORD) override { return S_OK; }
    HRESULT GetSampleTime(std::int64_t* time) override {
        if (!time) return E_POINTER;
        *time = time_;
        return S_OK;
    }
    HRESULT SetSampleTime(std::int64_t time) override {
        time_ = time;
        return S_OK;
    }
    HRESULT GetSampleDuration(std::int64_t* duration) override {
        if (!duration) return E_POINTER;
        *duration = duration_;
        return S_OK;
    }
    HRESULT SetSampleDuration(std::int64_t duration) override {
        duration_ = duration;
        return S_OK;
    }
    HRESULT GetBufferCount(DWORD* count) override {
        if (!count) return E_POINTER;
        *count = buffer_ ? 1 : 0;
        return S_OK;
    }
    // Only index 0 exists, and the caller gets its own reference.
    HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override {
        if (!buffer) return E_POINTER;
        *buffer = nullptr;
        if (index != 0 || !buffer_) return E_INVALIDARG;
        buffer_->AddRef();
        *buffer = buffer_;
        return S_OK;
    }
    // With a single buffer, the contiguous buffer is that buffer itself, so this adds a reference
    // and copies nothing.
    HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) override { return GetBufferByIndex(0, buffer); }
    HRESULT AddBuffer(IMFMediaBuffer*) override { return E_NOTIMPL; }
    HRESULT RemoveBufferByIndex(DWORD) override { return E_NOTIMPL; }
    HRESULT RemoveAllBuffers() override { return E_NOTIMPL; }
    // The total length is the buffer's current length, not its allocated size. For example, an
    // audio buffer allocated for 1,024 frames but filled with 1,000 16-bit stereo frames reports
    // 4,000 bytes.
    HRESULT GetTotalLength(DWORD* length) override {
        if (!length) return E_POINTER;
        *length = 0;
        return buffer_ ? buffer_->GetCurrentLength(length) : S_OK;
    }
    HRESULT CopyToBuffer(IMFMediaBuffer*) override { return E_NOTIMPL; }

private:
    // An owned reference, or null.
    IMFMediaBuffer* buffer_;
    std::int64_t time_ = 0;
    std::int64_t duration_ = 0;
};

}  // namespace host::media
