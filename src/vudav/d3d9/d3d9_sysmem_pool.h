// The two pools of system-memory objects that transfers into unlockable
// textures and screen read-backs go through: offscreen plain surfaces keyed
// by (width, height, format) and textures keyed by (cube, width, height,
// levels, format). Entries are handed out by index, reused by key (at most
// 16 per key), the least used free entry gives way when a pool is full, and
// free entries are released after 2 s on a message pass. Main thread only;
// the async forms queue the call there and wait.
#pragma once
#include <cstdint>

#include "host/d3d9/d3d9.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

inline constexpr int kD3D9SysMemPoolSize = 2048;
inline constexpr int kD3D9SysMemPerKey = 16;
inline constexpr int kD3D9SysMemIdleMilliseconds = 2000;

struct D3D9_SYSMEM_SURFACE_ENTRY {
    std::uint8_t Allocated;
    std::uint8_t InUse;
    std::int16_t Width;
    std::int16_t Height;
    std::int32_t Format;
    std::uint32_t UseCount;
    std::int32_t LastReturnTime;
    host::IDirect3DSurface9* Surface;
};

struct D3D9_SYSMEM_TEXTURE_ENTRY {
    std::uint8_t Allocated;
    std::uint8_t InUse;
    std::uint8_t Cube;
    std::uint8_t MipCount;
    std::int16_t Width;
    std::int16_t Height;
    std::int32_t Format;
    std::uint32_t UseCount;
    std::int32_t LastReturnTime;
    host::IDirect3DBaseTexture9* Texture;  // a plain or a cube texture, as Cube says
};

struct D3D9_SYSMEM_POOLS {
    D3D9_SYSMEM_SURFACE_ENTRY Surfaces[kD3D9SysMemPoolSize];
    int SurfaceCount;
    int SurfaceDumpDone;
    D3D9_SYSMEM_TEXTURE_ENTRY Textures[kD3D9SysMemPoolSize];
    int TextureCount;
    int TextureDumpDone;
};
extern D3D9_SYSMEM_POOLS D3D9SysMemPools;

// An entry index, or -1 (all 16 of the key in use, a full pool with no free
// entry, or the creation failing twice).
int Graphics_D3D9_AcquireSysMemSurface(int width, int height, host::D3DFORMAT format, int asyncThread);
int Graphics_D3D9_AcquireSysMemTexture(int cube, int width, int height, int mipCount, host::D3DFORMAT format,
                                       int asyncThread);
// As the acquisitions, waiting with the message pass and a 1 ms sleep while
// they refuse; -1 when the program ends during the wait.
int Graphics_D3D9_WaitSysMemSurface(int width, int height, host::D3DFORMAT format, int asyncThread);
int Graphics_D3D9_WaitSysMemTexture(int cube, int width, int height, int mipCount, host::D3DFORMAT format,
                                    int asyncThread);
// 0, or -1 after logging.
int Graphics_D3D9_CreateSysMemSurfaceObject(D3D9_SYSMEM_SURFACE_ENTRY* entry);
int Graphics_D3D9_CreateSysMemTextureObject(D3D9_SYSMEM_TEXTURE_ENTRY* entry);
// Hands an entry back (0; -1 for an index that is not an entry in use).
int Graphics_D3D9_ReturnSysMemSurface(int index, int asyncThread);
int Graphics_D3D9_ReturnSysMemTexture(int index, int asyncThread);
// Releases the entries (only those not in use with the switch).
int Graphics_D3D9_ReleaseSysMemSurfaces(int notInUseOnly);
int Graphics_D3D9_ReleaseSysMemTextures(int notInUseOnly);
// Entries free for 2 s or more; -1 off the main thread.
int Graphics_D3D9_ReleaseIdleSysMemSurfaces();
int Graphics_D3D9_ReleaseIdleSysMemTextures();
void Graphics_D3D9_ReleaseSysMemPools();
// Before a reset: every entry's object goes, the entries stay; after it the
// objects are made again for every allocated entry.
void Graphics_D3D9_ReleaseSysMemPoolObjects();
void Graphics_D3D9_RecreateSysMemPoolObjects();

}  // namespace VuDav
