// The Direct3D 9 facade: the Direct3D object, devices, swap chains,
// surfaces, textures and buffers, as the library's Direct3D 9 back end calls
// them, made of the drawing service (host/gl). Objects are reference-counted
// interfaces on host/com's IUnknown. Only what the back end uses is declared,
// in this facade's own layout: the library is compiled against this header.
//
// Every call is made on the thread that created the Direct3D object (the
// library sends its loading threads' calls there); lock memory is plain
// memory, so a loading thread may fill it between a queued lock and unlock.
#pragma once
#include <cstdint>

#include "host/com/com.h"
#include "host/window/user_types.h"

namespace host {

// ---- results ----
inline constexpr HRESULT D3D_OK = 0;
// Each failure code below has its top bit set, so it is negative as an HRESULT while D3D_OK (0) is
// not; TestCooperativeLevel uses D3DERR_DEVICELOST while the device cannot yet be restored and
// D3DERR_DEVICENOTRESET once a Reset is due.
inline constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
inline constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
inline constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
inline constexpr HRESULT D3DERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);

// Callers pass this as sdkVersion to Direct3DCreate9 and Direct3DCreate9Ex.
inline constexpr UINT D3D_SDK_VERSION = 32;
// Adapter 0, the number passed when no particular adapter is wanted.
inline constexpr UINT D3DADAPTER_DEFAULT = 0;

// ---- enumerations ----
using D3DFORMAT = DWORD;
// D3DFMT_UNKNOWN (0) is the no-format value. The packed names list channels from the most
// significant bit down, so an A8R8G8B8 pixel read as one 32-bit word is 0xAARRGGBB, the same
// layout as D3DCOLOR.
inline constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
inline constexpr D3DFORMAT D3DFMT_R8G8B8 = 20;
inline constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
inline constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
inline constexpr D3DFORMAT D3DFMT_R5G6B5 = 23;
inline constexpr D3DFORMAT D3DFMT_X1R5G5B5 = 24;
inline constexpr D3DFORMAT D3DFMT_A1R5G5B5 = 25;
inline constexpr D3DFORMAT D3DFMT_A4R4G4B4 = 26;
inline constexpr D3DFORMAT D3DFMT_R3G3B2 = 27;
inline constexpr D3DFORMAT D3DFMT_A8 = 28;
inline constexpr D3DFORMAT D3DFMT_A8R3G3B2 = 29;
inline constexpr D3DFORMAT D3DFMT_X4R4G4B4 = 30;
inline constexpr D3DFORMAT D3DFMT_A2B10G10R10 = 31;
inline constexpr D3DFORMAT D3DFMT_A8B8G8R8 = 32;
inline constexpr D3DFORMAT D3DFMT_X8B8G8R8 = 33;
inline constexpr D3DFORMAT D3DFMT_G16R16 = 34;
inline constexpr D3DFORMAT D3DFMT_A2R10G10B10 = 35;
inline constexpr D3DFORMAT D3DFMT_A16B16G16R16 = 36;
inline constexpr D3DFORMAT D3DFMT_L8 = 50;
inline constexpr D3DFORMAT D3DFMT_A8L8 = 51;
// The digits give each part's bits: D24S8 is 24 depth bits plus 8 stencil bits in 32, and D24X8
// leaves those 8 bits unused.
inline constexpr D3DFORMAT D3DFMT_D32 = 71;
inline constexpr D3DFORMAT D3DFMT_D24S8 = 75;
inline constexpr D3DFORMAT D3DFMT_D24X8 = 77;
inline constexpr D3DFORMAT D3DFMT_D16 = 80;
inline constexpr D3DFORMAT D3DFMT_L16 = 81;
// Index formats for index buffers and user-pointer indexed draws, 2 and 4 bytes per index.
inline constexpr D3DFORMAT D3DFMT_INDEX16 = 101;
inline constexpr D3DFORMAT D3DFMT_INDEX32 = 102;
// F16 channels are half floats and F32 channels full floats, so G16R16F takes 4 bytes per texel
// and A32B32G32R32F takes 16.
inline constexpr D3DFORMAT D3DFMT_R16F = 111;
inline constexpr D3DFORMAT D3DFMT_G16R16F = 112;
inline constexpr D3DFORMAT D3DFMT_A16B16G16R16F = 113;
inline constexpr D3DFORMAT D3DFMT_R32F = 114;
inline constexpr D3DFORMAT D3DFMT_G32R32F = 115;
inline constexpr D3DFORMAT D3DFMT_A32B32G32R32F = 116;
// Packs four characters into a format code, a in the lowest byte and d in the highest; with ASCII
// 'D' = 0x44, 'X' = 0x58, 'T' = 0x54 and '1' = 0x31, D3DFMT_DXT1 is 0x31545844. Each char passes
// through unsigned char first so a negative char cannot spread sign bits into the upper bytes.
constexpr D3DFORMAT FourCc(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<unsigned char>(a)) | static_cast<DWORD>(static_cast<unsigned char>(b)) << 8 |
           static_cast<DWORD>(static_cast<unsigned char>(c)) << 16 |
           static_cast<DWORD>(static_cast<unsigned char>(d)) << 24;
}
// Block-compressed formats store each 4x4 texel block in 8 bytes (DXT1) or 16 bytes (DXT2-DXT5); a
// 64x64 DXT1 level is 16 x 16 blocks of 8 bytes, 2048 bytes.
inline constexpr D3DFORMAT D3DFMT_DXT1 = FourCc('D', 'X', 'T', '1');
inline constexpr D3DFORMAT D3DFMT_DXT2 = FourCc('D', 'X', 'T', '2');
inline constexpr D3DFORMAT D3DFMT_DXT3 = FourCc('D', 'X', 'T', '3');
inline constexpr D3DFORMAT D3DFMT_DXT4 = FourCc('D', 'X', 'T', '4');
inline constexpr D3DFORMAT D3DFMT_DXT5 = FourCc('D', 'X', 'T', '5');

using D3DDEVTYPE = DWORD;
// Device types taken by the adapter queries and CreateDevice: HAL for the hardware device, REF for
// Direct3D 9's reference rasterizer.
inline constexpr D3DDEVTYPE D3DDEVTYPE_HAL = 1;
inline constexpr D3DDEVTYPE D3DDEVTYPE_REF = 2;

using D3DRESOURCETYPE = DWORD;
// Values returned by GetType and put in the descriptions' Type fields; also the resourceType
// argument of CheckDeviceFormat.
inline constexpr D3DRESOURCETYPE D3DRTYPE_SURFACE = 1;
inline constexpr D3DRESOURCETYPE D3DRTYPE_VOLUME = 2;
inline constexpr D3DRESOURCETYPE D3DRTYPE_TEXTURE = 3;
inline constexpr D3DRESOURCETYPE D3DRTYPE_VOLUMETEXTURE = 4;
inline constexpr D3DRESOURCETYPE D3DRTYPE_CUBETEXTURE = 5;
inline constexpr D3DRESOURCETYPE D3DRTYPE_VERTEXBUFFER = 6;
inline constexpr D3DRESOURCETYPE D3DRTYPE_INDEXBUFFER = 7;

using D3DPOOL = DWORD;
// Reset refuses to run while the caller still holds default-pool resources, so those must be
// released before it and made again after it.
inline constexpr D3DPOOL D3DPOOL_DEFAULT = 0;
inline constexpr D3DPOOL D3DPOOL_MANAGED = 1;
inline constexpr D3DPOOL D3DPOOL_SYSTEMMEM = 2;
inline constexpr D3DPOOL D3DPOOL_SCRATCH = 3;

// Usage bits combine with |; DYNAMIC marks a resource meant to be relocked often, commonly with
// D3DLOCK_DISCARD or D3DLOCK_NOOVERWRITE.
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
inline constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
// Given to CheckDeviceFormat to ask whether a format can be sampled by a vertex shader; it is a
// query bit, not a creation usage.
inline constexpr DWORD D3DUSAGE_QUERY_VERTEXTEXTURE = 0x100000;

// Lock flags combine with |. DISCARD gives up a buffer's old contents, NOOVERWRITE promises not to
// touch bytes a queued draw may still read, and READONLY promises no writes.
inline constexpr DWORD D3DLOCK_READONLY = 0x10;
inline constexpr DWORD D3DLOCK_DISCARD = 0x2000;
inline constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
inline constexpr DWORD D3DLOCK_NOSYSLOCK = 0x800;

using D3DMULTISAMPLE_TYPE = DWORD;
// NONMASKABLE goes with a quality from 0 to one less than the count CheckDeviceMultiSampleType
// reports.
inline constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONE = 0;
inline constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONMASKABLE = 1;

using D3DSWAPEFFECT = DWORD;
inline constexpr D3DSWAPEFFECT D3DSWAPEFFECT_DISCARD = 1;
inline constexpr D3DSWAPEFFECT D3DSWAPEFFECT_FLIP = 2;
inline constexpr D3DSWAPEFFECT D3DSWAPEFFECT_COPY = 3;

// Values for PresentationInterval: DEFAULT and ONE wait for a vertical blank per Present, while
// IMMEDIATE (only the top bit set) does not wait.
inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
inline constexpr UINT D3DPRESENT_INTERVAL_ONE = 1;
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Creation flags combine with |, with one of the three vertex-processing flags chosen;
// FPU_PRESERVE asks that the floating-point control word be left as the caller set it.
inline constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// Clear flags combine with |; D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER (0x3) clears colour and depth and
// leaves stencil untouched.
inline constexpr DWORD D3DCLEAR_TARGET = 0x1;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x4;

using D3DTEXTUREFILTERTYPE = DWORD;
// Filters for StretchRect and the sampler filter states; NONE matters only as a mip filter, where
// it turns mipmapping off.
inline constexpr D3DTEXTUREFILTERTYPE D3DTEXF_NONE = 0;
inline constexpr D3DTEXTUREFILTERTYPE D3DTEXF_POINT = 1;
inline constexpr D3DTEXTUREFILTERTYPE D3DTEXF_LINEAR = 2;

using D3DBACKBUFFER_TYPE = DWORD;
// The only back-buffer type declared, passed as type to both GetBackBuffer methods.
inline constexpr D3DBACKBUFFER_TYPE D3DBACKBUFFER_TYPE_MONO = 0;

using D3DCUBEMAP_FACES = DWORD;  // +X, -X, +Y, -Y, +Z, -Z: 0-5

using D3DCOLOR = DWORD;  // 0xAARRGGBB

// Capability bits the back end reads.
inline constexpr DWORD D3DPMISCCAPS_BLENDOP = 0x800;
// TSSARGTEMP reports support for D3DTA_TEMP and D3DTSS_RESULTARG; SEPARATEALPHABLEND covers
// D3DRS_SEPARATEALPHABLENDENABLE and the alpha blend states after it.
inline constexpr DWORD D3DPMISCCAPS_TSSARGTEMP = 0x400;
inline constexpr DWORD D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000;
// POW2 alone demands power-of-two sizes, POW2 together with NONPOW2CONDITIONAL allows other sizes
// under restrictions, and SQUAREONLY demands equal width and height.
inline constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;
inline constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
// Read from TextureFilterCaps and StretchRectFilterCaps: MIN bits cover minification and MAG bits
// magnification, each with a point and a linear bit.
inline constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x100;
inline constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x200;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
// Puts kind in bits 16-31, major in bits 8-15 and minor in bits 0-7: VertexShaderVersion(2, 0) is
// 0xFFFE0200 and PixelShaderVersion(3, 0) is 0xFFFF0300, so versions of one kind compare as plain
// numbers.
constexpr DWORD ShaderVersion(int kind, int major, int minor) {
    return static_cast<DWORD>(kind) << 16 | static_cast<DWORD>(major) << 8 | static_cast<DWORD>(minor);
}
constexpr DWORD VertexShaderVersion(int major, int minor) { return ShaderVersion(0xFFFE, major, minor); }
constexpr DWORD PixelShaderVersion(int major, int minor) { return ShaderVersion(0xFFFF, major, minor); }

// ---- records ----
// The capabilities: only the fields the back end reads.
struct D3DCAPS9 {
    // Only code built against this header can fill or read this record, because it holds a subset
    // of the fields in the facade's own order.
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    // Holds D3DPMISCCAPS_* bits.
    DWORD PrimitiveMiscCaps;
    // Holds D3DPTEXTURECAPS_* bits; see the size rules beside those constants.
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    // Uses the same D3DPTFILTERCAPS_* bits as TextureFilterCaps, applied to StretchRect's filter
    // argument.
    DWORD StretchRectFilterCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    // Packed the way VertexShaderVersion(major, minor) builds it; PixelShaderVersion below is
    // packed the way PixelShaderVersion builds it.
    DWORD VertexShaderVersion;
    // Number of vec4 float registers a vertex shader may address, the bound on start + count in
    // SetVertexShaderConstantF.
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    // SetRenderTarget accepts indices from 0 to this value minus one.
    DWORD NumSimultaneousRTs;
};

// A mode as listed by EnumAdapterModes and GetAdapterDisplayMode; RefreshRate is in hertz.
struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    LONGLONG DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

// Passed to CreateDevice, CreateDeviceEx and Reset, and returned by GetPresentParameters; it
// describes the implicit swap chain.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    // When true, a depth-stencil surface of AutoDepthStencilFormat is made along with the back
    // buffer and is what GetDepthStencilSurface returns.
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    // Takes one of the D3DPRESENT_INTERVAL_* values.
    UINT PresentationInterval;
};

// The extended creation's full-screen mode (unused when windowed).
struct D3DDISPLAYMODEEX {
    // Set by the caller to sizeof(D3DDISPLAYMODEEX), as Direct3D 9Ex's extended records expect.
    UINT Size;
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
    DWORD ScanLineOrdering;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DLOCKED_RECT {
    // Bytes from one row to the next, which may be more than width times bytes per pixel, so rows
    // are stepped by Pitch; for DXT formats a row is a row of 4x4 blocks.
    INT Pitch;
    void* pBits;
};

struct D3DLOCKED_BOX {
    // Rows are stepped by RowPitch and depth slices by SlicePitch, both in bytes; texel (x, y, z)
    // starts at pBits + z * SlicePitch + y * RowPitch + x * texel size.
    INT RowPitch;
    INT SlicePitch;
    void* pBits;
};

struct D3DBOX {
    // Right, Bottom and Back are exclusive, so {0, 0, 4, 4, 0, 1} covers a 4x4x1 block.
    UINT Left, Top, Right, Bottom, Front, Back;
};

struct RGNDATA;  // dirty regions: accepted and ignored

using D3DRENDERSTATETYPE = DWORD;         // 7 (z enable) .. 209 (alpha blend operation)
using D3DSAMPLERSTATETYPE = DWORD;        // 1 (address u) .. 13 (element index)
using D3DTEXTURESTAGESTATETYPE = DWORD;   // 1 (colour operation) .. 32 (constant)
using D3DTRANSFORMSTATETYPE = DWORD;
// The matrix of texture stage n is D3DTS_TEXTURE0 + n (16 + n); the world matrix stands apart at
// 256.
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_VIEW = 2;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_PROJECTION = 3;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE0 = 16;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLD = 256;
// Samplers of the vertex stage follow the 16 of the pixel stage.
inline constexpr DWORD D3DVERTEXTEXTURESAMPLER0 = 257;

// Indexed m[row][column]; Direct3D 9 multiplies row vectors by it, so a translation sits in
// m[3][0..2].
struct D3DMATRIX {
    float m[4][4];
};
struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DVECTOR {
    float x, y, z;
};
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    // Specular exponent: a higher value gives a tighter highlight.
    float Power;
};
struct D3DLIGHT9 {
    DWORD Type;  // 1 point, 2 spot, 3 directional
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position, Direction;
    // Range cuts off point and spot lights, and Theta and Phi are the spot's inner and outer cone
    // angles in radians; Direct3D 9 scales light by 1 / (Attenuation0 + Attenuation1 d +
    // Attenuation2 d²), so 1, 0 and 0.5 at distance 2 give 1/3.
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};

// ---- interfaces ----
class IDirect3DDevice9;

// The destructors of these interfaces are protected, so delete through an interface pointer does
// not compile; an object's life ends through IUnknown's Release.
class IDirect3DResource9 : public IUnknown {
public:
    // By COM rule the returned device is AddRef'd and the caller must Release it; every other
    // method here that writes an interface pointer follows the same rule.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;

protected:
    ~IDirect3DResource9() = default;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // A null rect locks the whole surface; each LockRect pairs with one UnlockRect.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    ~IDirect3DSurface9() = default;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    // CreateTexture with levels 0 asks for the full chain, halving each side down to 1: 256x64
    // gives 9 levels, 256x64, 128x32, ..., 2x1, 1x1.
    virtual DWORD GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture9() = default;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    // Level 0 is the largest, and level n measures max(1, size >> n) on each side, so level 3 of
    // 256x64 is 32x8.
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    // The level locked here is released by UnlockRect with the same level number.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;

protected:
    ~IDirect3DTexture9() = default;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // Faces are numbered as in D3DCUBEMAP_FACES (0-5), and each face has its own chain of levels
    // measuring edge >> n.
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                             DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;

protected:
    ~IDirect3DCubeTexture9() = default;
};

class IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9 {
public:
    // A null box locks the whole level; D3DLOCKED_BOX explains how the bytes are addressed.
    virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;

protected:
    ~IDirect3DVolumeTexture9() = default;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    // The fvf argument given to CreateVertexBuffer.
    DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    // Size in bytes; 600 indices in D3DFMT_INDEX16 need 1200.
    UINT Size;
};

// Locks of buffers nest, as Direct3D 9's do; the bytes reach the GPU at the
// last unlock.
class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
public:
    // offset and size are in bytes, and Direct3D 9 reads size 0 with offset 0 as the whole buffer;
    // data receives the address of the locked bytes.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DVertexBuffer9() = default;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
public:
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DIndexBuffer9() = default;
};

struct D3DVIEWPORT9 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    // MinZ and MaxZ bound the depth range the viewport maps to, each within 0 to 1.
    float MinZ;
    float MaxZ;
};

// A vertex declaration element; a list ends with the element of stream 0xFF
// and type D3DDECLTYPE_UNUSED.
struct D3DVERTEXELEMENT9 {
    // Stream names the SetStreamSource slot read from; Offset is the element's byte position
    // within one vertex of that stream.
    WORD Stream;
    WORD Offset;
    // Type holds a D3DDECLTYPE_* value, Usage a D3DDECLUSAGE_* value, and UsageIndex tells apart
    // repeats of one usage, such as two TEXCOORD elements.
    BYTE Type;
    BYTE Method;
    BYTE Usage;
    BYTE UsageIndex;
};
// FLOAT1 to FLOAT4 take 4 to 16 bytes and D3DCOLOR and UBYTE4 take 4 each, so a FLOAT3 position at
// offset 0 followed by a FLOAT2 texture coordinate makes a 20-byte vertex.
inline constexpr BYTE D3DDECLTYPE_FLOAT1 = 0;
inline constexpr BYTE D3DDECLTYPE_FLOAT2 = 1;
inline constexpr BYTE D3DDECLTYPE_FLOAT3 = 2;
inline constexpr BYTE D3DDECLTYPE_FLOAT4 = 3;
inline constexpr BYTE D3DDECLTYPE_D3DCOLOR = 4;
inline constexpr BYTE D3DDECLTYPE_UBYTE4 = 5;
inline constexpr BYTE D3DDECLTYPE_UNUSED = 17;
inline constexpr BYTE D3DDECLUSAGE_POSITION = 0;
inline constexpr BYTE D3DDECLUSAGE_BLENDWEIGHT = 1;
inline constexpr BYTE D3DDECLUSAGE_BLENDINDICES = 2;
inline constexpr BYTE D3DDECLUSAGE_NORMAL = 3;
inline constexpr BYTE D3DDECLUSAGE_TEXCOORD = 5;
inline constexpr BYTE D3DDECLUSAGE_TANGENT = 6;
inline constexpr BYTE D3DDECLUSAGE_BINORMAL = 7;
inline constexpr BYTE D3DDECLUSAGE_POSITIONT = 9;
inline constexpr BYTE D3DDECLUSAGE_COLOR = 10;

class IDirect3DVertexDeclaration9 : public IUnknown {
public:
    // Copies the elements with the end marker; `count` gets their number.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;

protected:
    ~IDirect3DVertexDeclaration9() = default;
};

using D3DPRIMITIVETYPE = DWORD;
// Vertices read for n primitives: point list n, line list 2n, line strip n + 1, triangle list 3n,
// strip and fan n + 2; DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2) reads 4 vertices.
inline constexpr D3DPRIMITIVETYPE D3DPT_POINTLIST = 1;
inline constexpr D3DPRIMITIVETYPE D3DPT_LINELIST = 2;
inline constexpr D3DPRIMITIVETYPE D3DPT_LINESTRIP = 3;
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLELIST = 4;
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLESTRIP = 5;
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLEFAN = 6;

// Flexible vertex formats: position (untransformed, or pretransformed with
// pixel centres on whole positions), normal, point size, diffuse and
// specular colours (0xAARRGGBB), then the texture sets, 2 floats each unless
// D3DFVF_TEXCOORDSIZE* says otherwise.
inline constexpr DWORD D3DFVF_XYZ = 0x2;
// A pretransformed position is four floats: x, y, z and the reciprocal of w.
inline constexpr DWORD D3DFVF_XYZRHW = 0x4;
inline constexpr DWORD D3DFVF_XYZB1 = 0x6;
inline constexpr DWORD D3DFVF_XYZB5 = 0xE;
inline constexpr DWORD D3DFVF_XYZW = 0x4002;
// The position kinds are values of this field rather than separate bits: XYZB1 (0x6) shares bit
// 0x2 with XYZ and bit 0x4 with XYZRHW, so a test compares (fvf & D3DFVF_POSITION_MASK) with one
// kind.
inline constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
// The normal is 3 floats, point size 1 float, and each colour a 4-byte D3DCOLOR: XYZ | NORMAL |
// DIFFUSE | D3DFVF_TEX(1) makes 12 + 12 + 4 + 8 = 36 bytes.
inline constexpr DWORD D3DFVF_NORMAL = 0x10;
inline constexpr DWORD D3DFVF_PSIZE = 0x20;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x40;
inline constexpr DWORD D3DFVF_SPECULAR = 0x80;
inline constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
// With a blended position, these mark the last beta value as UBYTE4 indices or a D3DCOLOR rather
// than a float weight.
inline constexpr DWORD D3DFVF_LASTBETA_UBYTE4 = 0x1000;
inline constexpr DWORD D3DFVF_LASTBETA_D3DCOLOR = 0x8000;
// Puts the texture-set count in bits 8-11: D3DFVF_TEX(2) is 0x200, read back as (fvf &
// D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT.
constexpr DWORD D3DFVF_TEX(int n) { return static_cast<DWORD>(n) << D3DFVF_TEXCOUNT_SHIFT; }
// Components of texture set `set`: 1-4.
constexpr DWORD D3DFVF_TEXCOORDSIZE(int components, int set) {
    // Two bits per set from bit 16: 1 component codes as 3, 3 as 1, and 4 as 2, while 2 or any
    // other count gives 0, the bits of the two-float default. D3DFVF_TEXCOORDSIZE(3, 1) is 1 << 18
    // = 0x40000, and sets 0-7 fill bits 16-31.
    const DWORD code = components == 1 ? 3u : components == 3 ? 1u : components == 4 ? 2u : 0u;
    return code << (set * 2 + 16);
}

// Render-state, stage-state and sampler-state numbers the facade applies.
inline constexpr DWORD D3DRS_ZENABLE = 7, D3DRS_FILLMODE = 8, D3DRS_ZWRITEENABLE = 14, D3DRS_ALPHATESTENABLE = 15,
                       D3DRS_SRCBLEND = 19, D3DRS_DESTBLEND = 20, D3DRS_CULLMODE = 22, D3DRS_ZFUNC = 23,
                       D3DRS_ALPHAREF = 24, D3DRS_ALPHAFUNC = 25, D3DRS_ALPHABLENDENABLE = 27, D3DRS_FOGENABLE = 28,
                       D3DRS_SPECULARENABLE = 29, D3DRS_FOGCOLOR = 34, D3DRS_FOGTABLEMODE = 35, D3DRS_FOGSTART = 36,
                       D3DRS_FOGEND = 37, D3DRS_FOGDENSITY = 38, D3DRS_STENCILENABLE = 52, D3DRS_STENCILFUNC = 56,
                       D3DRS_STENCILREF = 57, D3DRS_TEXTUREFACTOR = 60, D3DRS_LIGHTING = 137,
                       D3DRS_AMBIENT = 139, D3DRS_COLORVERTEX = 141, D3DRS_LOCALVIEWER = 142,
                       D3DRS_NORMALIZENORMALS = 143, D3DRS_DIFFUSEMATERIALSOURCE = 145,
                       D3DRS_SPECULARMATERIALSOURCE = 146, D3DRS_AMBIENTMATERIALSOURCE = 147,
                       D3DRS_EMISSIVEMATERIALSOURCE = 148, D3DRS_FOGVERTEXMODE = 140, D3DRS_COLORWRITEENABLE = 168, D3DRS_BLENDOP = 171,
                       D3DRS_SCISSORTESTENABLE = 174, D3DRS_BLENDFACTOR = 193, D3DRS_SEPARATEALPHABLENDENABLE = 206,
                       D3DRS_SRCBLENDALPHA = 207, D3DRS_DESTBLENDALPHA = 208, D3DRS_BLENDOPALPHA = 209;
// Texture-stage state numbers for SetTextureStageState; a stage whose COLOROP is D3DTOP_DISABLE
// ends the fixed-function chain there.
inline constexpr DWORD D3DTSS_COLOROP = 1, D3DTSS_COLORARG1 = 2, D3DTSS_COLORARG2 = 3, D3DTSS_ALPHAOP = 4,
                       D3DTSS_ALPHAARG1 = 5, D3DTSS_ALPHAARG2 = 6, D3DTSS_TEXCOORDINDEX = 11,
                       D3DTSS_TEXTURETRANSFORMFLAGS = 24, D3DTSS_COLORARG0 = 26, D3DTSS_ALPHAARG0 = 27,
                       D3DTSS_RESULTARG = 28;
// Operations for COLOROP and ALPHAOP; MODULATE2X and MODULATE4X scale the product by 2 and 4, so
// 0.5 x 0.5 under MODULATE4X gives 1.0.
inline constexpr DWORD D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4,
                       D3DTOP_MODULATE2X = 5, D3DTOP_MODULATE4X = 6, D3DTOP_ADD = 7, D3DTOP_SUBTRACT = 10,
                       D3DTOP_BLENDDIFFUSEALPHA = 12, D3DTOP_BLENDTEXTUREALPHA = 13, D3DTOP_BLENDFACTORALPHA = 14,
                       D3DTOP_BLENDCURRENTALPHA = 16;
// The low bits pick the source, and COMPLEMENT (1 - x) and ALPHAREPLICATE (alpha copied to every
// channel) are OR'ed on: D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE is 0x22. TEMP needs
// D3DPMISCCAPS_TSSARGTEMP.
inline constexpr DWORD D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2, D3DTA_TFACTOR = 3,
                       D3DTA_SPECULAR = 4, D3DTA_TEMP = 5, D3DTA_COMPLEMENT = 0x10, D3DTA_ALPHAREPLICATE = 0x20;
// OR'ed onto a component count in D3DTSS_TEXTURETRANSFORMFLAGS: 3 | D3DTTFF_PROJECTED (0x103)
// divides the transformed coordinates by their third component.
inline constexpr DWORD D3DTTFF_PROJECTED = 0x100;
// The filter states take D3DTEXF_* values, BORDERCOLOR takes a D3DCOLOR, MIPMAPLODBIAS takes a
// float's bits, and MAXMIPLEVEL takes the index of the largest level used, where 0 allows all.
inline constexpr DWORD D3DSAMP_ADDRESSU = 1, D3DSAMP_ADDRESSV = 2, D3DSAMP_ADDRESSW = 3, D3DSAMP_BORDERCOLOR = 4,
                       D3DSAMP_MAGFILTER = 5, D3DSAMP_MINFILTER = 6, D3DSAMP_MIPFILTER = 7,
                       D3DSAMP_MIPMAPLODBIAS = 8, D3DSAMP_MAXMIPLEVEL = 9, D3DSAMP_MAXANISOTROPY = 10;
// Comparison functions for the depth, alpha and stencil tests; only the two ends are named here,
// and the tests between them use Direct3D 9's values 2 to 7.
inline constexpr DWORD D3DCMP_NEVER = 1, D3DCMP_ALWAYS = 8;
// LINEAR gives (end - d) / (end - start), so start 10 and end 50 give 0.5 at distance 30; EXP
// gives e^-(d * density) and EXP2 gives e^-(d * density)²; the result weights the fragment against
// D3DRS_FOGCOLOR.
inline constexpr DWORD D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3;

// Shaders are made only from the drawing service's shader descriptors (the
// bytes start "VDSH"); other code is refused. Their register files are
// uniform blocks of vec4 registers (ivec4 for integers, the x of an ivec4
// for booleans) at constant slots: a vertex descriptor's float, integer and
// boolean registers at slots 0, 1 and 2, a pixel descriptor's at 3, 4 and 5.
// A pixel descriptor's texture at slot n reads sampler n; a vertex
// descriptor's at slot 12 + n reads vertex sampler n. The fixed-function
// stages pass vd_Color0, vd_Color1, vd_Fog and vd_TexCoord0-7 between them,
// so a shader standing in for one of them uses those names.
class IDirect3DVertexShader9 : public IUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3DVertexShader9() = default;
};

class IDirect3DPixelShader9 : public IUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3DPixelShader9() = default;
};

class IDirect3DSwapChain9 : public IUnknown {
public:
    // source and destination pick parts of the back buffer and the window, null meaning the whole;
    // a non-null window replaces hDeviceWindow for this call.
    virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty,
                            DWORD flags) = 0;
    // index counts back buffers from 0.
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) = 0;

protected:
    ~IDirect3DSwapChain9() = default;
};

class IDirect3D9;

class IDirect3DDevice9 : public IUnknown {
public:
    // Returns D3D_OK when drawing may go on, D3DERR_DEVICELOST while the device cannot be
    // restored, and D3DERR_DEVICENOTRESET when Reset is due.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** direct3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    // Index 0 is the implicit swap chain made with the device.
    virtual HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) = 0;
    // Does what GetSwapChain(swapChain) followed by that swap chain's GetBackBuffer(index, type)
    // does.
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDialogBoxMode(BOOL enable) = 0;
    // Presents swap chain 0, reading its arguments as IDirect3DSwapChain9::Present reads them, but
    // without the flags word.
    virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty) = 0;
    // Draws go between BeginScene and EndScene; in Direct3D 9 a second BeginScene before EndScene
    // fails.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Fills count rects, or the whole viewport when count is 0 and rects null; Clear(0, nullptr,
    // D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0) sets opaque black and the far
    // depth.
    virtual HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    // Fills rect of a default-pool surface, or all of it when rect is null, with one colour; the
    // viewport and render states play no part.
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;

    // levels 0 asks for the full mip chain, and usage takes D3DUSAGE_* bits.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, HANDLE* shared) = 0;
    // Width, height and depth each halve at every level, stopping at 1.
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                        HANDLE* shared) = 0;
    // lockable decides whether LockRect may be used on the new surface.
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                       DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                                       HANDLE* shared) = 0;
    // discard lets the contents be dropped after Present, or when another depth-stencil surface is
    // set.
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multisample, DWORD quality, BOOL discard,
                                              IDirect3DSurface9** surface, HANDLE* shared) = 0;
    // A plain surface for copies, such as a system-memory source for UpdateSurface or the
    // destination of GetRenderTargetData.
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* shared) = 0;

    // Copies between default-pool surfaces, scaling the source rect to the destination rect (null
    // for the whole) with D3DTEXF_POINT or D3DTEXF_LINEAR; equal sizes copy 1:1.
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    // Copies a system-memory surface into a default-pool surface without scaling; destPoint, or
    // (0, 0) when null, is the top-left corner in dest.
    virtual HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                  const POINT* destPoint) = 0;
    // Copies a system-memory texture level by level into a default-pool texture of the same kind
    // and format.
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) = 0;
    // Reads a render target back into a system-memory surface of the same size and format.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) = 0;

    // index runs below NumSimultaneousRTs.
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;

    // length is in bytes; fvf is what GetDesc reports and may be 0 when a vertex declaration
    // describes the vertices.
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
    // format is D3DFMT_INDEX16 or D3DFMT_INDEX32, and length is in bytes.
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
    // Clears and draws stay inside the viewport; setting render target 0
    // resets it to the whole target.
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;

    // States are kept as set; numbers outside Direct3D 9's ranges are
    // refused with D3DERR_INVALIDCALL and never reach the drawing service.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    // Float-valued states such as D3DRS_FOGSTART, D3DRS_FOGEND and D3DRS_FOGDENSITY travel as the
    // float's bit pattern, so 1.0f is 0x3F800000 and not 1.
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    // sampler is 0-15 for the pixel stage, or D3DVERTEXTEXTURESAMPLER0 + n for vertex sampler n.
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    // Uses the same sampler numbers as SetSamplerState: a texture set at D3DVERTEXTEXTURESAMPLER0
    // + 1 (258) is read by a vertex descriptor's texture at slot 13.
    virtual HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) = 0;
    // state takes D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD or D3DTS_TEXTURE0 + n.
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    // Applies while D3DRS_SCISSORTESTENABLE is true; by RECT convention right and bottom are
    // exclusive.
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT GetScissorRect(RECT* rect) = 0;
    // Read by fixed-function lighting when D3DRS_LIGHTING is on; the *MATERIALSOURCE states can
    // take colours from the vertices instead.
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
    // index is any number the caller picks, and the light is used only after LightEnable(index,
    // TRUE).
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    // elements ends with the element of stream 0xFF and type D3DDECLTYPE_UNUSED.
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
    // In Direct3D 9, SetVertexDeclaration and SetFVF replace each other, and the later call
    // decides how the streams are read.
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD* fvf) = 0;
    // offset is the byte where vertex 0 starts and stride the bytes from one vertex to the next.
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    // count is in vec4 registers: start 4 with count 2 reads 8 floats into registers 4 and 5 of
    // the block at slot 0.
    virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
    // Each integer register takes 4 ints; each boolean register takes one BOOL, held in the x of
    // an ivec4.
    virtual HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) = 0;
    virtual HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
    // Counts as the vertex calls do: SetPixelShaderConstantF(0, data, 1) reads 4 floats into
    // register 0.
    virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;

    virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
    // Setting null returns the vertex stage to the fixed-function program; SetPixelShader does the
    // same for the pixel stage.
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;

    // Draws with the bound state: the fixed-function stages' generated
    // program unless shaders are set. A user-pointer draw streams its
    // vertices (and indices) and leaves stream 0 (and the indices) unset,
    // as Direct3D 9 does.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    // Index k of the draw is read at startIndex + k and fetches vertex baseVertex + index, so with
    // baseVertex 100 an index of 5 reads vertex 105; minIndex and vertexCount bound the vertices
    // the indices reach.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                         UINT startIndex, UINT primitiveCount) = 0;
    // stride is the byte count of one vertex in vertices.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                    UINT stride) = 0;
    // minIndex and vertexCount bound the vertices the indices reach; indexFormat is D3DFMT_INDEX16
    // or D3DFMT_INDEX32.
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                           UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) = 0;

    // Rebuilds the swap chain with new parameters. Every default-pool
    // resource the caller made must be released first (else
    // D3DERR_INVALIDCALL); states return to their initial values.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;

protected:
    ~IDirect3DDevice9() = default;
};

class IDirect3DDevice9Ex : public IDirect3DDevice9 {
public:
    // frames is how many presented frames may queue ahead of the display.
    virtual HRESULT SetMaximumFrameLatency(UINT frames) = 0;
    virtual HRESULT GetMaximumFrameLatency(UINT* frames) = 0;

protected:
    ~IDirect3DDevice9Ex() = default;
};

class IDirect3D9 : public IUnknown {
public:
    // Adapters are numbered from 0 to this count minus one.
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Modes are counted per format; EnumAdapterModes takes mode from 0 to this count minus one.
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    // Returns D3D_OK when a resourceType resource in format can be made with usage on an adapter
    // showing adapterFormat, and a failure such as D3DERR_NOTAVAILABLE otherwise.
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT format) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE multisample, DWORD* qualityLevels) = 0;
    // Checks that depthFormat can be used with a render target in renderTargetFormat.
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HMONITOR GetAdapterMonitor(UINT adapter) = 0;
    // focus is the window watched for focus changes, flags takes D3DCREATE_* bits, and parameters
    // describe the implicit swap chain.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3D9() = default;
};

class IDirect3D9Ex : public IDirect3D9 {
public:
    // Writes the Ex device directly, so no QueryInterface is needed afterwards.
    virtual HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                                   D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* fullScreenMode,
                                   IDirect3DDevice9Ex** device) = 0;

protected:
    ~IDirect3D9Ex() = default;
};

// Identifiers for QueryInterface; asking an IDirect3D9 for IID_IDirect3D9Ex gives access to
// CreateDeviceEx.
inline constexpr IID IID_IDirect3D9 = {0x81BDCBCA, 0x64D4, 0x426D, {0xAE, 0x8D, 0xAD, 0x01, 0x47, 0xF4, 0x27, 0x5C}};
inline constexpr IID IID_IDirect3D9Ex = {0x02177241, 0x69FC, 0x400C, {0x8F, 0xF1, 0x93, 0xA4, 0x4D, 0xF6, 0x86, 0x1D}};
inline constexpr IID IID_IDirect3DDevice9 = {0xD0223B96, 0xBF7A, 0x43FD, {0x92, 0xBD, 0xA4, 0x3B, 0x0D, 0x82, 0xB9, 0xEB}};
inline constexpr IID IID_IDirect3DDevice9Ex = {0xB18B10CE, 0x2649, 0x405A, {0x87, 0x0F, 0x95, 0xF7, 0x77, 0xD4, 0x31, 0x3A}};

// The module's entries ("d3d9.dll").
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
// Direct3DCreate9 returns the object itself; the Ex form returns an HRESULT and writes the object
// to direct3d.
HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** direct3d);

// ---- DirectDraw 7: the vertical-blank wait only ----
inline constexpr DWORD DDSCL_NORMAL = 0x8;
// Flags for SetCooperativeLevel: NORMAL for a windowed caller, FPUPRESERVE to leave the
// floating-point control word unchanged.
inline constexpr DWORD DDSCL_FPUPRESERVE = 0x1000;
inline constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1;
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
// By DirectDraw's contract, an object made through CoCreateInstance answers DDERR_NOTINITIALIZED
// until Initialize is called, and a second Initialize answers DDERR_ALREADYINITIALIZED.
inline constexpr HRESULT DDERR_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT DDERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88760005u);
inline constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);

class IDirectDraw7 : public IUnknown {
public:
    virtual HRESULT Initialize(GUID* driver) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // flags takes DDWAITVB_BLOCKBEGIN, which returns once a vertical blank begins; DirectDraw
    // expects event to be null.
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    // The refresh rate (Hz) the blanks above keep; DDERR_UNSUPPORTED where
    // the display does not say (a display that shows nothing, a test clock).
    virtual HRESULT GetMonitorFrequency(DWORD* frequency) = 0;

protected:
    ~IDirectDraw7() = default;
};

// Given to CoCreateInstance with IID_IDirectDraw7 to make a DirectDraw object through
// d3d9::CreateDirectDraw7.
inline constexpr CLSID CLSID_DirectDraw7 = {0x3C305196, 0x50DB, 0x11D3, {0x9C, 0xFE, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};
inline constexpr IID IID_IDirectDraw7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

namespace d3d9 {
// The DirectDraw class's creator, registered with CoCreateInstance.
HRESULT CreateDirectDraw7(const IID& iid, void** object);
}  // namespace d3d9

}  // namespace host
