/*
 * Hands out pooled system-memory surfaces and textures by index, keyed by size and format. An
 * acquisition scans the pool with FindPoolSlot, evicts the least used free entry when the pool is
 * full, and creates the device object through the Create*Object functions. If creation fails, it
 * releases every free entry and tries once more. Returns stamp LastReturnTime, which the idle
 * release reads. SurfaceCount and TextureCount must equal the number of entries with Allocated
 * set, because the scan stops once it has seen that many. The object release and recreate pair
 * keeps the entries and only drops and remakes their device objects.
 */
#include "vudav/d3d9/d3d9_sysmem_pool.h"

#include "vudav/base/async_load.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/base/timer.h"
#include "vudav/d3d9/d3d9_device.h"
#include "vudav/d3d9/d3d9_internal.h"
#include "vudav/d3d9/d3d9_wrappers.h"
#include "vudav/device_common/device_common.h"

namespace VuDav {

// A global of static storage duration is zero-initialized, so every entry starts unallocated and
// both counts and dump flags start at 0.
D3D9_SYSMEM_POOLS D3D9SysMemPools;

namespace {

using host::D3DFORMAT;

// The total is shifted right by 10, dividing by 1024 and truncating, so 5000 bytes logs as 4
// KBytes.
int AllocatedKBytes() { return static_cast<int>(GetAllocatedTotalSize() >> 10); }
int AllocatedBytes() { return static_cast<int>(GetAllocatedTotalSize()); }

// The pool's scan and slot choice, shared by both kinds: `matches` tells an
// entry of the wanted key. The result is a free match's index (its use count
// raised) or -1 for a refusal; -2 asks for a new entry, in *slot (-1 when the
// pool is full and one must be evicted).
template <typename Entry, typename Match>
int FindPoolSlot(Entry* entries, int count, Match matches, int* slot) {
    // seen counts allocated entries so the loop can stop after count of them; matched counts
    // entries of the wanted key, free or in use.
    int seen = 0;
    int firstFree = -1;
    int matched = 0;
    int i = 0;
    // Example: count 3 with entries 0, 1 and 3 allocated visits 0, 1, 2 (free, firstFree 2) and 3,
    // then stops with i 4, so the new slot is 2; with 0, 1 and 2 allocated it stops at i 3 and the
    // slot is 3.
    for (; i < kD3D9SysMemPoolSize && seen < count; ++i) {
        Entry& e = entries[i];
        if (!e.Allocated) {
            if (firstFree < 0) firstFree = i;
            continue;
        }
        ++seen;
        if (!matches(e)) continue;
        ++matched;
        // The first free match is taken at once, so later entries of the same key are never looked
        // at.
        if (!e.InUse) {
            ++e.UseCount;
            e.InUse = 1;
            return i;
        }
        // The limit is only checked on an in-use match, so it refuses when the 16th entry of the
        // key is also in use.
        if (matched >= kD3D9SysMemPerKey) return -1;
    }
    *slot = count >= kD3D9SysMemPoolSize ? -1 : (firstFree >= 0 ? firstFree : i);
    return -2;
}

// The free entry with the smallest use count (the later one on a tie), or -1.
template <typename Entry>
int LeastUsedFreeEntry(const Entry* entries) {
    int best = -1;
    for (int i = 0; i < kD3D9SysMemPoolSize; ++i) {
        const Entry& e = entries[i];
        if (!e.Allocated || e.InUse) continue;
        // Using <= rather than < means a later entry of equal use count replaces the earlier best.
        if (best < 0 || e.UseCount <= entries[best].UseCount) best = i;
    }
    return best;
}

// The pointer is always left null, so a second call does nothing and RecreateSysMemPoolObjects
// sees the object as missing.
template <typename T>
void ReleaseObject(T*& object) {
    if (object) ReleaseComInterface(object);
    object = nullptr;
}

int SurfaceDevice(host::HRESULT* hr, D3D9_SYSMEM_SURFACE_ENTRY* e) {
    // No device (a queued call after the device went, or before start-up):
    // refused as the device refuses a call, instead of calling through null.
    if (!D3D9DeviceData.Device) {
        *hr = host::D3DERR_INVALIDCALL;
        return -1;
    }
    *hr = D3D9_CreateOffscreenPlainSurface(static_cast<host::UINT>(e->Width), static_cast<host::UINT>(e->Height),
                                          static_cast<D3DFORMAT>(e->Format), host::D3DPOOL_SYSTEMMEM, &e->Surface,
                                          nullptr);
    // A negative HRESULT is a failure; the surface pointer is then set to null by the caller's
    // failure path.
    return *hr < 0 ? -1 : 0;
}

// The queued forms pass asyncThread 0, so when they run they do the work themselves instead of
// queuing again.
int AcquireSurfaceOnMain(int width, int height, int format) {
    return Graphics_D3D9_AcquireSysMemSurface(width, height, static_cast<D3DFORMAT>(format), 0);
}
int AcquireTextureOnMain(int cube, int width, int height, int mipCount, int format) {
    return Graphics_D3D9_AcquireSysMemTexture(cube, width, height, mipCount, static_cast<D3DFORMAT>(format), 0);
}
int ReturnSurfaceOnMain(int index) { return Graphics_D3D9_ReturnSysMemSurface(index, 0); }
int ReturnTextureOnMain(int index) { return Graphics_D3D9_ReturnSysMemTexture(index, 0); }

// Runs `acquire` until it gives an entry: a message pass and a 1 ms sleep
// between tries; -1 once the message pass says the program ends.
template <typename F>
int WaitForEntry(F acquire) {
    for (;;) {
        const int index = acquire();
        if (index >= 0) return index;
        // A nonzero result from the message pass ends the wait; otherwise the 1 ms sleep keeps the
        // loop from spinning while every entry is taken.
        if (ProcessLibraryMessagesHook() != 0) return -1;
        SleepMilliseconds(1);
    }
}

}  // namespace

int Graphics_D3D9_CreateSysMemSurfaceObject(D3D9_SYSMEM_SURFACE_ENTRY* entry) {
    host::HRESULT hr = 0;
    // On success the entry keeps the new surface; everything below is the failure path.
    if (SurfaceDevice(&hr, entry) == 0) return 0;
    entry->Surface = nullptr;
    const char16_t* line =
        u"メモリサーフェスの作成に失敗しました PosNo.%d  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d "
        u"総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)";
    // The first failure of the program is logged twice, with 1 and then 2 as the position number,
    // before the one-time dump of the pool.
    AddLogFormatW(line, 1, static_cast<unsigned>(hr), static_cast<int>(entry->Width),
                  static_cast<int>(entry->Height), static_cast<int>(entry->Format), GetAllocationCount(),
                  AllocatedBytes(), AllocatedKBytes());
    D3D9_SYSMEM_POOLS& p = D3D9SysMemPools;
    // The flag makes the full pool listing happen only once per program, however many creations
    // fail.
    if (!p.SurfaceDumpDone) {
        p.SurfaceDumpDone = 1;
        AddLogFormatW(line, 2, static_cast<unsigned>(hr), static_cast<int>(entry->Width),
                      static_cast<int>(entry->Height), static_cast<int>(entry->Format), GetAllocationCount(),
                      AllocatedBytes(), AllocatedKBytes());
        AddLogFormatW(u"非管理テクスチャへのデータ転送用システムメモリ配置サーフェスの数：%d", p.SurfaceCount);
        for (int i = 0; i < kD3D9SysMemPoolSize; ++i) {
            const D3D9_SYSMEM_SURFACE_ENTRY& e = p.Surfaces[i];
            if (!e.Allocated) continue;
            AddLogFormatPlainW(u"No%d. UseFlag:%d UseCount:%d SizeX:%d SizeY:%d Format:%d", i,
                               static_cast<int>(e.InUse), static_cast<int>(e.UseCount), static_cast<int>(e.Width),
                               static_cast<int>(e.Height), static_cast<int>(e.Format));
        }
    }
    return -1;
}

int Graphics_D3D9_CreateSysMemTextureObject(D3D9_SYSMEM_TEXTURE_ENTRY* entry) {
    // Starting with D3DERR_INVALIDCALL means the no-device case logs that code, since no creation
    // call sets hr.
    host::HRESULT hr = host::D3DERR_INVALIDCALL;
    entry->Texture = nullptr;
    if (D3D9DeviceData.Device) {
        if (entry->Cube) {
            host::IDirect3DCubeTexture9* cube = nullptr;
            // A cube texture takes only Width as its edge length; Height is kept only as part of
            // the key.
            hr = D3D9_CreateCubeTexture(static_cast<host::UINT>(entry->Width), entry->MipCount,
                                        host::D3DUSAGE_DYNAMIC, static_cast<D3DFORMAT>(entry->Format),
                                        host::D3DPOOL_SYSTEMMEM, &cube, nullptr);
            if (hr >= 0) entry->Texture = cube;
        } else {
            host::IDirect3DTexture9* plain = nullptr;
            hr = D3D9_CreateTexture(static_cast<host::UINT>(entry->Width), static_cast<host::UINT>(entry->Height),
                                    entry->MipCount, host::D3DUSAGE_DYNAMIC, static_cast<D3DFORMAT>(entry->Format),
                                    host::D3DPOOL_SYSTEMMEM, &plain, nullptr);
            if (hr >= 0) entry->Texture = plain;
        }
        if (hr >= 0) return 0;
    }
    const int w = entry->Width, h = entry->Height, f = entry->Format;
    // A cube failure logs one line and returns without the pool listing that a plain texture
    // failure gives.
    if (entry->Cube) {
        AddLogFormatW(u"メモリキューブマップテクスチャの作成に失敗しました  エラーコード:0x%08x SizeX:%d SizeY:%d "
                      u"Format:%d 総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)",
                      static_cast<unsigned>(hr), w, h, f, GetAllocationCount(), AllocatedBytes(), AllocatedKBytes());
        return -1;
    }
    const char16_t* line =
        u"メモリテクスチャの作成に失敗しました  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d "
        u"総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)";
    AddLogFormatW(line, static_cast<unsigned>(hr), w, h, f, GetAllocationCount(), AllocatedBytes(),
                  AllocatedKBytes());
    D3D9_SYSMEM_POOLS& p = D3D9SysMemPools;
    if (!p.TextureDumpDone) {
        p.TextureDumpDone = 1;
        AddLogFormatW(line, static_cast<unsigned>(hr), w, h, f, GetAllocationCount(), AllocatedBytes(),
                      AllocatedKBytes());
        AddLogFormatW(u"非管理テクスチャへのデータ転送用システムメモリ配置テクスチャの数：%d", p.TextureCount);
        for (int i = 0; i < kD3D9SysMemPoolSize; ++i) {
            const D3D9_SYSMEM_TEXTURE_ENTRY& e = p.Textures[i];
            if (!e.Allocated) continue;
            AddLogFormatPlainW(u"No%d. UseFlag:%d UseCount:%d CubeMap:%d SizeX:%d SizeY:%d MipMapCount:%d Format:%d",
                               i, static_cast<int>(e.InUse), static_cast<int>(e.UseCount), static_cast<int>(e.Cube),
                               static_cast<int>(e.Width), static_cast<int>(e.Height), static_cast<int>(e.MipCount),
                               static_cast<int>(e.Format));
        }
    }
    return -1;
}

int Graphics_D3D9_AcquireSysMemSurface(int width, int height, D3DFORMAT format, int asyncThread) {
    // The call is queued to run on the main thread through AcquireSurfaceOnMain, and its result is
    // returned instead of touching the pool here.
    if (asyncThread) return D3D9QueueCall<&AcquireSurfaceOnMain, false>(width, height, static_cast<int>(format));
    D3D9_SYSMEM_POOLS& p = D3D9SysMemPools;
    // The key is narrowed to the entry's field widths before comparing, so lookups match what is
    // stored.
    const auto w = static_cast<std::int16_t>(width), h = static_cast<std::int16_t>(height);
    const auto f = static_cast<std::int32_t>(format);
    int slot = -1;
    const int r = FindPoolSlot(
        p.Surfaces, p.SurfaceCount,
        [&](const D3D9_SYSMEM_SURFACE_ENTRY& e) { return e.Width == w && e.Height == h && e.Format == f; }, &slot);
    // Both a found index and a refusal (-1) go straight back; only -2 continues to create a new
    // entry.
    if (r >= -1) return r;
    if (slot < 0) {
        // Eviction lowers SurfaceCount now; it rises again only when the new surface is made, so a
        // failed creation leaves the count matching the Allocated flags.
        slot = LeastUsedFreeEntry(p.Surfaces);
        if (slot < 0) return -1;
        D3D9_SYSMEM_SURFACE_ENTRY& old = p.Surfaces[slot];
        ReleaseObject(old.Surface);
        old.Allocated = old.InUse = 0;
        old.UseCount = 0;
        --p.SurfaceCount;
    }
    D3D9_SYSMEM_SURFACE_ENTRY& e = p.Surfaces[slot];
    e.Width = w;
    e.Height = h;
    e.Format = f;
    e.UseCount = 1;
    // The entry is not yet marked Allocated, so the release of free entries on the retry skips it
    // and keeps its key fields.
    if (Graphics_D3D9_CreateSysMemSurfaceObject(&e) != 0) {
        Graphics_D3D9_ReleaseSysMemSurfaces(1);
        if (Graphics_D3D9_CreateSysMemSurfaceObject(&e) != 0) {
            // After two failures the slot stays unallocated with a zero use count, free for a
            // later acquisition.
            e.UseCount = 0;
            return -1;
        }
    }
    e.Allocated = 1;
    e.InUse = 1;
    ++p.SurfaceCount;
    return slot;
}

int Graphics_D3D9_AcquireSysMemTexture(int cube, int width, int height, int mipCount, D3DFORMAT format,
                                       int asyncThread) {
    if (asyncThread)
        return D3D9QueueCall<&AcquireTextureOnMain, false>(cube, width, height, mipCount, static_cast<int>(format));
    D3D9_SYSMEM_POOLS& p = D3D9SysMemPools;
    // As with surfaces, cube, level count and size are narrowed to the entry's field widths so the
    // comparison below matches the stored key.
    const auto c = static_cast<std::uint8_t>(cube), m = static_cast<std::uint8_t>(mipCount);
    const auto w = static_cast<std::int16_t>(width), h = static_cast<std::int16_t>(height);
    const auto f = static_cast<std::int32_t>(format);
    int slot = -1;
    const int r = FindPoolSlot(
        p.Textures, p.TextureCount,
        [&](const D3D9_SYSMEM_TEXTURE_ENTRY& e) {
            return e.Cube == c && e.Width == w && e.Height == h && e.MipCount == m && e.Format == f;
        },
        &slot);
    // Only -2 goes on; the texture path then mirrors the surface one: evict if full, create, on
    // failure release free textures and retry once.
    if (r >= -1) return r;
    if (slot < 0) {
        slot = LeastUsedFreeEntry(p.Textures);
        if (slot < 0) return -1;
        D3D9_SYSMEM_TEXTURE_ENTRY& old = p.Textures[slot];
        ReleaseObject(old.Texture);
        old.Allocated = old.InUse = 0;
        old.UseCount = 0;
        --p.TextureCount;
    }
    D3D9_SYSMEM_TEXTURE_ENTRY& e = p.Textures[slot];
    e.Cube = c;
    e.MipCount = m;
    e.Width = w;
    e.Height = h;
    e.Format = f;
    e.UseCount = 1;
    if (Graphics_D3D9_CreateSysMemTextureObject(&e) != 0) {
        Graphics_D3D9_ReleaseSysMemTextures(1);
        if (Graphics_D3D9_CreateSysMemTextureObject(&e) != 0) {
            e.UseCount = 0;
            return -1;
        }
    }
    e.Allocated = 1;
    e.InUse = 1;
    ++p.TextureCount;
    return slot;
}

int Graphics_D3D9_WaitSysMemSurface(int width, int height, D3DFORMAT format, int asyncThread) {
    // The lambda captures by reference, so each try passes the same arguments, including
    // asyncThread.
    return WaitForEntry([&] { return Graphics_D3D9_AcquireSysMemSurface(width, height, format, asyncThread); });
}

int Graphics_D3D9_WaitSysMemTexture(int cube, int width, int height, int mipCount, D3DFORMAT format,
                                    int asyncThread) {
    return WaitForEntry(
        [&] { return Graphics_D3D9_AcquireSysMemTexture(cube, width, height, mipCount, format, asyncThread); });
}

int Graphics_D3D9_ReturnSysMemSurface(int index, int asyncThread) {
    if (asyncThread) return D3D9QueueCall<&ReturnSurfaceOnMain, false>(index);
    // Out-of-range indexes, free entries and entries already returned all give -1 and leave the
    // pool unchanged.
    if (index < 0 || index >= kD3D9SysMemPoolSize) return -1;
    D3D9_SYSMEM_SURFACE_ENTRY& e = D3D9SysMemPools.Surfaces[index];
    if (!e.Allocated || !e.InUse) return -1;
    e.InUse = 0;
    // The return time starts the idle period that Graphics_D3D9_ReleaseIdleSysMemSurfaces
    // measures.
    e.LastReturnTime = GetNowMilliseconds();
    return 0;
}

int Graphics_D3D9_ReturnSysMemTexture(int index, int asyncThread) {
    if (asyncThread) return D3D9QueueCall<&ReturnTextureOnMain, false>(index);
    if (index < 0 || index >= kD3D9SysMemPoolSize) return -1;
    D3D9_SYSMEM_TEXTURE_ENTRY& e = D3D9SysMemPools.Textures[index];
    if (!e.Allocated || !e.InUse) return -1;
    e.InUse = 0;
    e.LastReturnTime = GetNowMilliseconds();
    return 0;
}

int Graphics_D3D9_ReleaseSysMemSurfaces(int notInUseOnly) {
    D3D9_SYSMEM_POOLS& p = D3D9SysMemPools;
    for (D3D9_SYSMEM_SURFACE_ENTRY& e : p.Surfaces) {
        // With notInUseOnly 0, entries in use are released too, and their indexes stop being
        // valid.
        if (!e.Allocated || (notInUseOnly && e.InUse)) continue;
        ReleaseObject(e.Surface);
        e.Allocated = e.InUse = 0;
        e.UseCount = 0;
        --p.SurfaceCount;
    }
    return 0;
}

int Graphics_D3D9_ReleaseSysMemTextures(int notInUseOnly) {
    D3D9_SYSMEM_POOLS& p = D3D9SysMemPools;
    for (D3D9_SYSMEM_TEXTURE_ENTRY& e : p.Textures) {
        if (!e.Allocated || (notInUseOnly && e.InUse)) continue;
        ReleaseObject(e.Texture);
        e.Allocated = e.InUse = 0;
        e.UseCount = 0;
        --p.TextureCount;
    }
    return 0;
}

int Graphics_D3D9_ReleaseIdleSysMemSurfaces() {
    // Off the main thread it does nothing and returns -1.
    if (!IsMainThread()) return -1;
    const int now = GetNowMilliseconds();
    D3D9_SYSMEM_POOLS& p = D3D9SysMemPools;
    for (D3D9_SYSMEM_SURFACE_ENTRY& e : p.Surfaces) {
        if (!e.Allocated || e.InUse) continue;
        // The unsigned subtraction survives a wrap of the millisecond counter: now 100 after a
        // wrap and a return time of 0xFFFFFF00 give 356, which is under the limit, so the entry
        // stays.
        if (static_cast<int>(static_cast<unsigned>(now) - static_cast<unsigned>(e.LastReturnTime)) <
            kD3D9SysMemIdleMilliseconds)
            continue;
        ReleaseObject(e.Surface);
        e.Allocated = e.InUse = 0;
        e.UseCount = 0;
        --p.SurfaceCount;
    }
    return 0;
}

int Graphics_D3D9_ReleaseIdleSysMemTextures() {
    if (!IsMainThread()) return -1;
    const int now = GetNowMilliseconds();
    D3D9_SYSMEM_POOLS& p = D3D9SysMemPools;
    for (D3D9_SYSMEM_TEXTURE_ENTRY& e : p.Textures) {
        if (!e.Allocated || e.InUse) continue;
        if (static_cast<int>(static_cast<unsigned>(now) - static_cast<unsigned>(e.LastReturnTime)) <
            kD3D9SysMemIdleMilliseconds)
            continue;
        ReleaseObject(e.Texture);
        e.Allocated = e.InUse = 0;
        e.UseCount = 0;
        --p.TextureCount;
    }
    return 0;
}

void Graphics_D3D9_ReleaseSysMemPools() {
    // Textures are released before surfaces; both calls release every entry, in use or not.
    Graphics_D3D9_ReleaseSysMemTextures(0);
    Graphics_D3D9_ReleaseSysMemSurfaces(0);
}

// Allocated, InUse and the key fields are kept, so the recreate below can find each entry with its
// object missing.
void Graphics_D3D9_ReleaseSysMemPoolObjects() {
    for (D3D9_SYSMEM_TEXTURE_ENTRY& e : D3D9SysMemPools.Textures) ReleaseObject(e.Texture);
    for (D3D9_SYSMEM_SURFACE_ENTRY& e : D3D9SysMemPools.Surfaces) ReleaseObject(e.Surface);
}

// Creation failures are ignored here; the entry stays allocated with a null object and is tried
// again by a later recreate.
void Graphics_D3D9_RecreateSysMemPoolObjects() {
    for (D3D9_SYSMEM_TEXTURE_ENTRY& e : D3D9SysMemPools.Textures)
        if (e.Allocated && !e.Texture) Graphics_D3D9_CreateSysMemTextureObject(&e);
    for (D3D9_SYSMEM_SURFACE_ENTRY& e : D3D9SysMemPools.Surfaces)
        if (e.Allocated && !e.Surface) Graphics_D3D9_CreateSysMemSurfaceObject(&e);
}

}  // namespace VuDav
