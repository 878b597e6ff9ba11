/*
 * Creates, tracks, uploads and releases constant buffers. Each record is one zeroed allocation
 * holding the descriptor with its memory copy directly after it, linked at the head of a doubly
 * linked list. The list is guarded by a lock because loading threads may create buffers. An update
 * uploads the copy only while ChangeFlag is raised. The seven common buffers are made in table
 * order, and a failure releases those already made.
 */
#include "vudav/d3d11/d3d11_constant_buffer.h"

#include <cstring>

#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/d3d11/d3d11_state_cache.h"
#include "vudav/d3d11/d3d11_wrappers.h"

namespace VuDav {

D3D11_CONSTANT_BUFFER_LIST D3D11ConstantBufferList{};

D3D11_CONSTANT_BUFFER* ConstantBufferCommon = nullptr;
D3D11_CONSTANT_BUFFER* ConstantBufferBaseVS = nullptr;
D3D11_CONSTANT_BUFFER* ConstantBufferOtherMatrixVS = nullptr;
D3D11_CONSTANT_BUFFER* ConstantBufferLocalWorldMatrixVS = nullptr;
D3D11_CONSTANT_BUFFER* ConstantBufferBasePS = nullptr;
D3D11_CONSTANT_BUFFER* ConstantBufferShadowMapPS = nullptr;
D3D11_CONSTANT_BUFFER* ConstantBufferFilterPS = nullptr;

namespace {

// Creation may come from a loading thread; the list stays whole under it.
TRACKED_CRITICAL_SECTION& ListLock() {
    // The function-local static initialises the lock once, on the first call.
    static struct Holder {
        TRACKED_CRITICAL_SECTION Section{};
        Holder() { InitializeTrackedCriticalSection(&Section); }
    } holder;
    return holder.Section;
}

struct CommonBuffer {
    D3D11_CONSTANT_BUFFER** Pointer;
    int Size;
};
// Every size is a multiple of 16, as creation requires; for example, 2592 is 162 registers.
constexpr CommonBuffer kCommon[kD3D11CommonConstantBufferCount] = {
    {&ConstantBufferCommon, 768},        {&ConstantBufferBaseVS, 256},      {&ConstantBufferOtherMatrixVS, 288},
    {&ConstantBufferLocalWorldMatrixVS, 2592}, {&ConstantBufferBasePS, 80}, {&ConstantBufferShadowMapPS, 96},
    {&ConstantBufferFilterPS, 1280},
};

}  // namespace

D3D11_CONSTANT_BUFFER** D3D11CommonConstantBuffer(int index) {
    if (index < 0 || index >= kD3D11CommonConstantBufferCount) return nullptr;
    return kCommon[index].Pointer;
}

D3D11_CONSTANT_BUFFER* Graphics_D3D11_ConstantBuffer_Create(int size, int asyncThread) {
    ScopedTrackedLock lock(ListLock());
    // For example, 100 & 15 is 4, so it is refused, while 96 passes. A negative multiple such as
    // -16 also passes this check.
    if (size & 15) {
        AddLogW(u"定数バッファのサイズは１６の倍数である必要があります\n");
        return nullptr;
    }
    // A negative size is one the device refuses too; nothing is allocated
    // for it.
    if (size < 0) {
        AddLogW(u"定数バッファ用の ID3D11Buffer の作成に失敗しました\n");
        return nullptr;
    }
    // The copy sits directly after the record, which is why SysMemImage is record + 1. Zeroing
    // starts the copy at zero and leaves Next and Prev null.
    const std::size_t bytes = sizeof(D3D11_CONSTANT_BUFFER) + static_cast<std::size_t>(size);
    auto* record = static_cast<D3D11_CONSTANT_BUFFER*>(VD_ALLOC_ZEROED(bytes));
    if (!record) {
        AddLogW(u"定数バッファ情報を格納するメモリ領域の確保に失敗しました\n");
        return nullptr;
    }
    host::D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<host::UINT>(size);
    desc.Usage = host::D3D11_USAGE_DEFAULT;
    desc.BindFlags = host::D3D11_BIND_CONSTANT_BUFFER;
    if (D3D11_CreateBuffer_ASync(&desc, nullptr, &record->Buffer, asyncThread) < 0) {
        AddLogW(u"定数バッファ用の ID3D11Buffer の作成に失敗しました\n");
        // A device buffer handed back despite the failure is released before the record is freed.
        if (record->Buffer) D3D11_ReleaseBuffer(record->Buffer);
        VD_FREE(record);
        return nullptr;
    }
    record->Size = size;
    record->SysMemImage = record + 1;
    record->ChangeFlag = 0;
    record->Next = D3D11ConstantBufferList.Head;
    if (record->Next) record->Next->Prev = record;
    D3D11ConstantBufferList.Head = record;
    ++D3D11ConstantBufferList.Count;
    return record;
}

int Graphics_D3D11_ConstantBuffer_Release(D3D11_CONSTANT_BUFFER* buffer) {
    if (!buffer) return 0;
    ScopedTrackedLock lock(ListLock());
    D3D11_STATE_CACHE& c = D3D11StateCache;
    // Every vertex and pixel slot record that still names this device buffer is cleared before the
    // buffer is released.
    for (int i = 0; i < kD3D11ConstantBufferSlots; ++i) {
        if (c.VSConstantBuffers[i] == buffer->Buffer) c.VSConstantBuffers[i] = nullptr;
        if (c.PSConstantBuffers[i] == buffer->Buffer) c.PSConstantBuffers[i] = nullptr;
    }
    if (buffer->Buffer) {
        D3D11_ReleaseBuffer(buffer->Buffer);
        buffer->Buffer = nullptr;
    }
    // The only record leaves an empty list (its next is null).
    if (D3D11ConstantBufferList.Head == buffer) {
        D3D11ConstantBufferList.Head = buffer->Next;
        if (buffer->Next) buffer->Next->Prev = nullptr;
    } else {
        // A record in the middle is spliced out; its own links are left as they are because it is
        // freed next.
        if (buffer->Prev) buffer->Prev->Next = buffer->Next;
        if (buffer->Next) buffer->Next->Prev = buffer->Prev;
    }
    VD_FREE(buffer);
    --D3D11ConstantBufferList.Count;
    return 0;
}

int Graphics_D3D11_ConstantBuffer_Update(D3D11_CONSTANT_BUFFER* buffer) {
    if (!buffer || !buffer->ChangeFlag) return 0;
    // A null box with zero pitches uploads the whole buffer from the copy.
    D3D11_UpdateSubresource(buffer->Buffer, 0, nullptr, buffer->SysMemImage, 0, 0);
    buffer->ChangeFlag = 0;
    return 0;
}

int Graphics_D3D11_SetPSConstantBufferObjects(int startSlot, int count, D3D11_CONSTANT_BUFFER* const* buffers) {
    // A negative start or count is refused too (an unsigned sum alone lets
    // start -1 with count 2 through).
    if (startSlot < 0 || count < 0 || startSlot + count > kD3D11ConstantBufferSlots) return -1;
    host::ID3D11Buffer* objects[kD3D11ConstantBufferSlots] = {};
    // Only the first count entries are filled; a null record binds a null slot.
    for (int i = 0; i < count; ++i) objects[i] = buffers[i] ? buffers[i]->Buffer : nullptr;
    return Graphics_D3D11_StateCache_SetPSConstantBuffers(startSlot, count, objects);
}

int Graphics_D3D11_CommonConstantBuffers_Create() {
    AddLogW(u"各種シェーダー用定数バッファの作成.... ");
    bool made = true;
    // Creation stops at the first failure. Release skips null pointers, so buffers made before the
    // failure are freed and the rest stay null.
    for (const CommonBuffer& b : kCommon) {
        *b.Pointer = Graphics_D3D11_ConstantBuffer_Create(b.Size, 0);
        if (!*b.Pointer) {
            made = false;
            break;
        }
    }
    if (made) {
        AddLogW(u"成功\n");
        return 0;
    }
    AddLogW(u"失敗\n");
    Graphics_D3D11_CommonConstantBuffers_Release();
    return -1;
}

int Graphics_D3D11_CommonConstantBuffers_Release() {
    for (const CommonBuffer& b : kCommon) {
        if (!*b.Pointer) continue;
        Graphics_D3D11_ConstantBuffer_Release(*b.Pointer);
        *b.Pointer = nullptr;
    }
    return 0;
}

}  // namespace VuDav
