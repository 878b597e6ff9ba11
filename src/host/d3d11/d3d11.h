// The Direct3D 11 and DXGI facade over the host's drawing service (host/gl).
// Objects are C++ classes of pure virtual functions on host/com's IUnknown
// with COM's reference counts, made through the entry points of the
// "d3d11.dll" and "dxgi.dll" modules. Only what the library's Direct3D 11
// back end calls is here; the interface ids are the host's own values, and
// every call must be made on the thread that made the device.
#pragma once
#include <cstdint>

#include "host/com/com.h"
#include "host/win_types.h"

namespace host {

// ---- results ----
inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
// Every DXGI code here has its high bit set, so Failed() reports each of them as a failure, the
// still-drawing code included.
inline constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
inline constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
inline constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
inline constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = static_cast<HRESULT>(0x887A000Au);

// ---- formats (the numbering DXGI gives them) ----
enum DXGI_FORMAT : std::uint32_t {
    // The numbers are DXGI's own, so the order of this list carries no meaning and gaps are
    // formats not named here.
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R16G16B16A16_UNORM = 11,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_R8G8B8A8_UINT = 30,
    DXGI_FORMAT_R16G16_SINT = 38,
    DXGI_FORMAT_R16G16_FLOAT = 34,
    DXGI_FORMAT_R16G16_UNORM = 35,
    DXGI_FORMAT_R32_TYPELESS = 39,
    DXGI_FORMAT_D32_FLOAT = 40,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R32_UINT = 42,
    DXGI_FORMAT_R24G8_TYPELESS = 44,  // depth textures only, as their views need
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R16_TYPELESS = 53,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_D16_UNORM = 55,
    DXGI_FORMAT_R16_UNORM = 56,
    DXGI_FORMAT_R16_UINT = 57,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_A8_UNORM = 65,
    DXGI_FORMAT_BC1_UNORM = 71,
    DXGI_FORMAT_BC2_UNORM = 74,
    DXGI_FORMAT_BC3_UNORM = 77,
    DXGI_FORMAT_BC7_UNORM = 98,
    DXGI_FORMAT_BC7_UNORM_SRGB = 99,
    DXGI_FORMAT_B5G6R5_UNORM = 85,
    DXGI_FORMAT_B5G5R5A1_UNORM = 86,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_B8G8R8X8_UNORM = 88,
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
    DXGI_FORMAT_B4G4R4A4_UNORM = 115,
};

// Each level packs major and minor version into its high bytes, so levels compare as numbers: 10_1
// (0xA100) is below 11_0 (0xB000).
enum D3D_FEATURE_LEVEL : std::uint32_t {
    D3D_FEATURE_LEVEL_10_0 = 0xA000,
    D3D_FEATURE_LEVEL_10_1 = 0xA100,
    D3D_FEATURE_LEVEL_11_0 = 0xB000,
    D3D_FEATURE_LEVEL_11_1 = 0xB100,
};
enum D3D_DRIVER_TYPE : std::uint32_t {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
};
// The value a caller passes as sdkVersion to D3D11CreateDevice.
inline constexpr UINT D3D11_SDK_VERSION = 7;

// ---- records ----
struct LUID {
    // A 64-bit adapter id kept as two halves: the low 32 bits unsigned, the high 32 bits signed.
    DWORD LowPart;
    LONG HighPart;
};
struct DXGI_ADAPTER_DESC {
    // A fixed array of 128 UTF-16 units, not a pointer, so the whole name is copied into the
    // record.
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    // The three memory sizes are byte counts in SIZE_T, so their width follows the pointer width
    // of the build.
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
};
// A bit of DXGI_ADAPTER_DESC1::Flags, tested with a bit-and: Flags & 2 set marks a software
// adapter.
inline constexpr UINT DXGI_ADAPTER_FLAG_SOFTWARE = 2;
struct DXGI_ADAPTER_DESC1 {
    // The base record comes first, so a DESC1 starts with exactly the bytes of a DXGI_ADAPTER_DESC
    // and Flags follows them.
    DXGI_ADAPTER_DESC base;
    UINT Flags;
};
struct DXGI_OUTPUT_DESC {
    WCHAR DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    UINT Rotation;
    void* Monitor;
};
// A rate as a fraction, e.g. 60000 / 1001 for about 59.94 Hz, or 60 / 1 for 60 Hz.
struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};
struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    UINT ScanlineOrdering;
    UINT Scaling;
};
struct DXGI_SAMPLE_DESC {
    // Count is samples per pixel, 1 for no multisampling; Quality is a level index, read against
    // the count CheckMultisampleQualityLevels reports for that format and sample count.
    UINT Count;
    UINT Quality;
};
// A bit of BufferUsage marking the swap chain's buffers as drawing targets.
inline constexpr UINT DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;
struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage;
    UINT BufferCount;
    // This older record carries the window and the windowed flag itself; DESC1 lacks both, and
    // CreateSwapChainForHwnd takes them as its window argument and the full-screen record's
    // Windowed field.
    HWND OutputWindow;
    BOOL Windowed;
    UINT SwapEffect;
    UINT Flags;
};
struct DXGI_SWAP_CHAIN_DESC1 {
    UINT Width;
    UINT Height;
    DXGI_FORMAT Format;
    BOOL Stereo;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage;
    UINT BufferCount;
    UINT Scaling;
    UINT SwapEffect;
    UINT AlphaMode;
    UINT Flags;
};
struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC {
    DXGI_RATIONAL RefreshRate;
    UINT ScanlineOrdering;
    UINT Scaling;
    BOOL Windowed;
};
// Single choices for EnumAdapterByGpuPreference's preference argument, not flags to combine.
inline constexpr UINT DXGI_GPU_PREFERENCE_UNSPECIFIED = 0;
inline constexpr UINT DXGI_GPU_PREFERENCE_MINIMUM_POWER = 1;
inline constexpr UINT DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE = 2;

enum D3D11_USAGE : std::uint32_t {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};
// Bind and CPU-access flags are bits combined with |: a buffer used both for vertices and indices
// has BindFlags 0x3, and a texture the CPU both reads and writes has CPUAccessFlags 0x30000.
inline constexpr UINT D3D11_BIND_VERTEX_BUFFER = 0x1;
inline constexpr UINT D3D11_BIND_INDEX_BUFFER = 0x2;
inline constexpr UINT D3D11_BIND_CONSTANT_BUFFER = 0x4;
inline constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;
inline constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
inline constexpr UINT D3D11_BIND_DEPTH_STENCIL = 0x40;
inline constexpr UINT D3D11_CPU_ACCESS_WRITE = 0x10000;
inline constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;
// A MiscFlags bit that lets a 2-D texture with six array slices be viewed as a cube.
inline constexpr UINT D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4;

struct D3D11_TEXTURE2D_DESC {
    // With MipLevels 0, a 256 x 64 texture gets 9 levels down to 1 x 1, since its larger side
    // halves eight times.
    UINT Width;
    UINT Height;
    UINT MipLevels;  // 0: the whole chain
    // For a cube, ArraySize counts faces, six per cube.
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};
struct D3D11_SUBRESOURCE_DATA {
    // One record per subresource: pSysMem is the first row, SysMemPitch the bytes from one row to
    // the next (256 texels of R8G8B8A8 take 1024), SysMemSlicePitch the bytes between depth slices
    // of a 3-D texture.
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};
struct D3D11_MAPPED_SUBRESOURCE {
    // Row y starts at pData + y * RowPitch; RowPitch may exceed the row's own bytes, so copying an
    // image as one block is right only when the two are equal.
    void* pData;
    UINT RowPitch;
    UINT DepthPitch;
};
enum D3D11_MAP : std::uint32_t {
    // WRITE_DISCARD gives up the old contents; WRITE_NO_OVERWRITE promises not to touch data a
    // pending draw still reads.
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};
struct D3D11_BOX {
    // Left, top and front name the first texel taken, right, bottom and back one past the last: a
    // 4 x 2 region at (8, 8) of a 2-D texture is left 8, right 12, top 8, bottom 10, front 0, back
    // 1.
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

enum D3D11_RTV_DIMENSION : std::uint32_t {
    // The dimension decides which of the fields below a view reads; TEXTURE2DMS reads none of
    // them.
    D3D11_RTV_DIMENSION_UNKNOWN = 0,
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
};
struct D3D11_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    // Texture2D: MipSlice; Texture2DArray: MipSlice, FirstArraySlice, ArraySize.
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};

// A depth target: a mip of a 2-D texture (or one face of a cube), or the
// multisample texture whole.
enum D3D11_DSV_DIMENSION : std::uint32_t {
    D3D11_DSV_DIMENSION_UNKNOWN = 0,
    // These values differ from the render-target and shader-view ones for the same kind of view: a
    // 2-D depth view is 3, a 2-D render-target view 4.
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
};
struct D3D11_DEPTH_STENCIL_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    UINT Flags;  // read-only views are not offered: 0 only
    // Texture2D: MipSlice; Texture2DArray: MipSlice, FirstArraySlice, ArraySize.
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
inline constexpr UINT D3D11_CLEAR_DEPTH = 0x1;
inline constexpr UINT D3D11_CLEAR_STENCIL = 0x2;

// Views for sampling see the whole mip chain (GL 3.3 has no views of a part
// of it): MostDetailedMip 0 and MipLevels the texture's or -1.
enum D3D11_SRV_DIMENSION : std::uint32_t {
    D3D11_SRV_DIMENSION_UNKNOWN = 0,
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
    D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_SRV_DIMENSION_TEXTURE3D = 8,
    D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
};
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    UINT MostDetailedMip;
    // The -1 of the comment above is stored in this UINT as 0xFFFFFFFF.
    UINT MipLevels;
    UINT FirstArraySlice;  // arrays only
    UINT ArraySize;
};

struct D3D11_TEXTURE3D_DESC {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;  // 0: the whole chain
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_BUFFER_DESC {
    // ByteWidth is the whole size in bytes; StructureByteStride is one element's size in a
    // structured buffer.
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
};
// Given as AlignedByteOffset, places an element right after the previous one in its slot: a
// three-float position at 0 followed by a two-float coordinate gets offset 12.
inline constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xFFFFFFFFu;
struct D3D11_INPUT_ELEMENT_DESC {
    // SemanticName with SemanticIndex names one shader input, e.g. TEXCOORD with index 1.
    const char* SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    UINT InputSlotClass;  // 0: per vertex (the only class the library uses)
    UINT InstanceDataStepRate;
};
enum D3D11_FILTER : std::uint32_t {
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D11_FILTER_ANISOTROPIC = 0x55,
};
enum D3D11_TEXTURE_ADDRESS_MODE : std::uint32_t {
    // 0 names no mode here, so a sampler record left zeroed holds no named address mode.
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4,
    D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};
struct D3D11_SAMPLER_DESC {
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    float MipLODBias;
    // MaxAnisotropy is read with the anisotropic filter; ComparisonFunc takes the
    // D3D11_COMPARISON_ values below.
    UINT MaxAnisotropy;
    UINT ComparisonFunc;
    float BorderColor[4];
    // MinLOD and MaxLOD bound the mip level sampled: MinLOD 0 with a MaxLOD at or above the last
    // level lets sampling reach every mip.
    float MinLOD;
    float MaxLOD;
};
struct D3D11_VIEWPORT {
    // In pixels from the target's top-left corner; MinDepth and MaxDepth give the depth range the
    // viewport maps to.
    float TopLeftX;
    float TopLeftY;
    float Width;
    float Height;
    float MinDepth;
    float MaxDepth;
};
enum D3D11_PRIMITIVE_TOPOLOGY : std::uint32_t {
    // Values for IASetPrimitiveTopology; UNDEFINED (0) names no primitive to draw.
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
};
// Slots per stage: constant buffers 0 to 13, samplers 0 to 15, shader resources 0 to 127, vertex
// buffers 0 to 31; first + count of a Set call must not exceed these numbers.
inline constexpr UINT D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT = 14;
inline constexpr UINT D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT = 16;
inline constexpr UINT D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT = 128;
inline constexpr UINT D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT = 32;

enum D3D11_BLEND : std::uint32_t {
    // BLEND_FACTOR and INV_BLEND_FACTOR take their colour from OMSetBlendState's factor argument.
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
};
enum D3D11_BLEND_OP : std::uint32_t {
    // ADD is source plus destination, SUBTRACT source minus destination, REV_SUBTRACT destination
    // minus source.
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};
struct D3D11_RENDER_TARGET_BLEND_DESC {
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    // One bit per channel, red 1, green 2, blue 4, alpha 8: 0xF writes all four and 0x7 leaves
    // alpha untouched.
    std::uint8_t RenderTargetWriteMask;
};
struct D3D11_BLEND_DESC {
    BOOL AlphaToCoverageEnable;
    BOOL IndependentBlendEnable;
    // One entry per colour target, matching the eight OMSetRenderTargets can bind at once.
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};
// FillMode takes 2 or 3 and CullMode 1 to 3; 0 is neither, so a zeroed record names no mode.
inline constexpr UINT D3D11_FILL_WIREFRAME = 2;
inline constexpr UINT D3D11_FILL_SOLID = 3;
inline constexpr UINT D3D11_CULL_NONE = 1;
inline constexpr UINT D3D11_CULL_FRONT = 2;
inline constexpr UINT D3D11_CULL_BACK = 3;
struct D3D11_RASTERIZER_DESC {
    UINT FillMode;
    UINT CullMode;
    // With this false, triangles wound clockwise on screen face front, and D3D11_CULL_BACK drops
    // the counter-clockwise ones.
    BOOL FrontCounterClockwise;
    // An integer bias added to each depth; SlopeScaledDepthBias adds more as the triangle's slope
    // grows.
    INT DepthBias;
    float DepthBiasClamp;  // not followed: GL 3.3 has no clamp
    float SlopeScaledDepthBias;
    BOOL DepthClipEnable;
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};
// Comparisons 1 (never) to 8 (always), as samplers and depth tests take them.
inline constexpr UINT D3D11_COMPARISON_NEVER = 1;
// These are single choices, not bits to combine, even though 2, 4 and 8 look like flags.
inline constexpr UINT D3D11_COMPARISON_LESS = 2;
inline constexpr UINT D3D11_COMPARISON_LESS_EQUAL = 4;
inline constexpr UINT D3D11_COMPARISON_ALWAYS = 8;
struct D3D11_DEPTH_STENCILOP_DESC {
    // Each op applies to the stencil value in one outcome: stencil test failing, stencil passing
    // with depth failing, or both passing; StencilFunc is a D3D11_COMPARISON_ value.
    UINT StencilFailOp;
    UINT StencilDepthFailOp;
    UINT StencilPassOp;
    UINT StencilFunc;
};
struct D3D11_DEPTH_STENCIL_DESC {
    BOOL DepthEnable;
    UINT DepthWriteMask;  // 0: none, 1: all
    UINT DepthFunc;
    BOOL StencilEnable;
    // Eight-bit masks: the read mask applies to both sides of the stencil comparison, the write
    // mask limits which bits an op may change.
    std::uint8_t StencilReadMask;
    std::uint8_t StencilWriteMask;
    // FrontFace applies to triangles facing the viewer and BackFace to the rest, as the rasterizer
    // state's winding decides.
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

// ---- format support ----
inline constexpr UINT D3D11_FORMAT_SUPPORT_TEXTURE2D = 0x20;
// Bits OR'd into CheckFormatSupport's result and tested with bit-and: a format usable as a
// sampled, mipmapped 2-D texture gives 0x20 | 0x200 | 0x2000 = 0x2220.
inline constexpr UINT D3D11_FORMAT_SUPPORT_TEXTURE3D = 0x40;
inline constexpr UINT D3D11_FORMAT_SUPPORT_TEXTURECUBE = 0x80;
inline constexpr UINT D3D11_FORMAT_SUPPORT_SHADER_SAMPLE = 0x200;
inline constexpr UINT D3D11_FORMAT_SUPPORT_MIP = 0x2000;
inline constexpr UINT D3D11_FORMAT_SUPPORT_RENDER_TARGET = 0x4000;
inline constexpr UINT D3D11_FORMAT_SUPPORT_BLENDABLE = 0x8000;
inline constexpr UINT D3D11_FORMAT_SUPPORT_DEPTH_STENCIL = 0x10000;
inline constexpr UINT D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET = 0x200000;

// ---- interface ids (the host's own values) ----
inline constexpr IID MakeFacadeIid(std::uint16_t kind) {
    // Every id shares Data1, Data3 and Data4 and differs only in Data2, so two ids compare equal
    // under GUID's == exactly when their kinds match; a new interface needs a kind not used below.
    return IID{0x6D0E3D11u, kind, 0x0011, {0x76, 0x75, 0x64, 0x61, 0x76, 0x68, 0x73, 0x74}};
}
// Kinds 1 to 14 are DXGI interfaces and 20 to 36 Direct3D 11 ones; each appears once here, and
// reusing one would make two ids compare equal.
inline constexpr IID IID_IDXGIObject = MakeFacadeIid(1);
inline constexpr IID IID_IDXGIFactory = MakeFacadeIid(2);
inline constexpr IID IID_IDXGIFactory1 = MakeFacadeIid(3);
inline constexpr IID IID_IDXGIFactory2 = MakeFacadeIid(4);
inline constexpr IID IID_IDXGIFactory6 = MakeFacadeIid(5);
inline constexpr IID IID_IDXGIAdapter = MakeFacadeIid(6);
inline constexpr IID IID_IDXGIAdapter1 = MakeFacadeIid(7);
inline constexpr IID IID_IDXGIAdapter2 = MakeFacadeIid(8);
inline constexpr IID IID_IDXGIAdapter3 = MakeFacadeIid(9);
inline constexpr IID IID_IDXGIAdapter4 = MakeFacadeIid(10);
inline constexpr IID IID_IDXGIOutput = MakeFacadeIid(11);
inline constexpr IID IID_IDXGIDevice = MakeFacadeIid(12);
inline constexpr IID IID_IDXGIDevice1 = MakeFacadeIid(13);
inline constexpr IID IID_IDXGISwapChain = MakeFacadeIid(14);
inline constexpr IID IID_ID3D11Device = MakeFacadeIid(20);
inline constexpr IID IID_ID3D11DeviceContext = MakeFacadeIid(21);
inline constexpr IID IID_ID3D11Resource = MakeFacadeIid(22);
inline constexpr IID IID_ID3D11Texture2D = MakeFacadeIid(23);
inline constexpr IID IID_ID3D11View = MakeFacadeIid(24);
inline constexpr IID IID_ID3D11RenderTargetView = MakeFacadeIid(25);
inline constexpr IID IID_ID3D11Buffer = MakeFacadeIid(26);
inline constexpr IID IID_ID3D11ShaderResourceView = MakeFacadeIid(27);
inline constexpr IID IID_ID3D11VertexShader = MakeFacadeIid(28);
inline constexpr IID IID_ID3D11PixelShader = MakeFacadeIid(29);
inline constexpr IID IID_ID3D11InputLayout = MakeFacadeIid(30);
inline constexpr IID IID_ID3D11SamplerState = MakeFacadeIid(31);
inline constexpr IID IID_ID3D11BlendState = MakeFacadeIid(32);
inline constexpr IID IID_ID3D11RasterizerState = MakeFacadeIid(33);
inline constexpr IID IID_ID3D11DepthStencilState = MakeFacadeIid(34);
inline constexpr IID IID_ID3D11Texture3D = MakeFacadeIid(35);
inline constexpr IID IID_ID3D11DepthStencilView = MakeFacadeIid(36);

// ---- interfaces ----
class ID3D11Device;
class IDXGIOutput;

class IDXGIOutput : public IUnknown {
public:
    virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
    // Returns at the display's next vertical blank on the host's clock.
    virtual HRESULT WaitForVBlank() = 0;

protected:
    // Protected and not virtual, as in every interface here: a caller cannot delete through an
    // interface pointer and ends an object's life only with Release.
    ~IDXGIOutput() = default;
};

// One object answers IDXGIAdapter and IDXGIAdapter1-4; the later versions
// add nothing the library calls.
class IDXGIAdapter : public IUnknown {
public:
    virtual HRESULT EnumOutputs(UINT index, IDXGIOutput** output) = 0;
    virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;
    virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) = 0;

protected:
    ~IDXGIAdapter() = default;
};
using IDXGIAdapter1 = IDXGIAdapter;
using IDXGIAdapter2 = IDXGIAdapter;
using IDXGIAdapter3 = IDXGIAdapter;
using IDXGIAdapter4 = IDXGIAdapter;

class IDXGIDevice1 : public IUnknown {
public:
    // The number of frames the device may queue ahead of presentation.
    virtual HRESULT SetMaximumFrameLatency(UINT frames) = 0;

protected:
    ~IDXGIDevice1() = default;
};

class IDXGISwapChain : public IUnknown {
public:
    // syncInterval counts vertical blanks to wait before the image shows: 0 shows at once, 1 at
    // the next blank.
    virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;
    // index picks a back buffer, returned as the interface iid names, e.g. IID_ID3D11Texture2D.
    virtual HRESULT GetBuffer(UINT index, const IID& iid, void** surface) = 0;
    virtual HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) = 0;
    virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) = 0;
    virtual HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) = 0;
    virtual HRESULT GetContainingOutput(IDXGIOutput** output) = 0;

protected:
    ~IDXGISwapChain() = default;
};
using IDXGISwapChain1 = IDXGISwapChain;

// One object answers IDXGIFactory, 1, 2 and 6, as far as the way it was
// made (and the test hooks) allow.
class IDXGIFactory : public IUnknown {
public:
    // Adapters are counted from 0; EnumAdapterByGpuPreference counts the same way under a
    // DXGI_GPU_PREFERENCE_ value and returns the interface iid names.
    virtual HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) = 0;
    virtual HRESULT MakeWindowAssociation(HWND window, UINT flags) = 0;
    // device is the Direct3D device passed as IUnknown; desc carries window, size and format in
    // one record.
    virtual HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) = 0;
    // IDXGIFactory2
    virtual HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                           const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen,
                                           IDXGIOutput* restrictTo, IDXGISwapChain1** swapChain) = 0;
    // IDXGIFactory6
    virtual HRESULT EnumAdapterByGpuPreference(UINT index, UINT preference, const IID& iid, void** adapter) = 0;

protected:
    ~IDXGIFactory() = default;
};
using IDXGIFactory1 = IDXGIFactory;
using IDXGIFactory2 = IDXGIFactory;
using IDXGIFactory6 = IDXGIFactory;

// What GetType writes, so a caller holding only an ID3D11Resource can tell a buffer (1) from a 2-D
// (3) or 3-D (4) texture before choosing which interface to ask for.
enum D3D11_RESOURCE_DIMENSION : std::uint32_t {
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

class ID3D11Resource : public IUnknown {
public:
    virtual void GetDevice(ID3D11Device** device) = 0;
    virtual void GetType(D3D11_RESOURCE_DIMENSION* dimension) = 0;

protected:
    ~ID3D11Resource() = default;
};

class ID3D11Texture2D : public ID3D11Resource {
public:
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;

protected:
    ~ID3D11Texture2D() = default;
};

class ID3D11Texture3D : public ID3D11Resource {
public:
    virtual void GetDesc(D3D11_TEXTURE3D_DESC* desc) = 0;

protected:
    ~ID3D11Texture3D() = default;
};

class ID3D11View : public IUnknown {
public:
    // Hands out the viewed resource with a reference added.
    virtual void GetResource(ID3D11Resource** resource) = 0;

protected:
    ~ID3D11View() = default;
};

class ID3D11RenderTargetView : public ID3D11View {
public:
    virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) = 0;

protected:
    ~ID3D11RenderTargetView() = default;
};

class ID3D11Buffer : public ID3D11Resource {
public:
    virtual void GetDesc(D3D11_BUFFER_DESC* desc) = 0;

protected:
    ~ID3D11Buffer() = default;
};

class ID3D11DepthStencilView : public ID3D11View {
public:
    virtual void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) = 0;

protected:
    ~ID3D11DepthStencilView() = default;
};

// Views of a texture for sampling: the whole texture as it was made.
class ID3D11ShaderResourceView : public ID3D11View {
public:
    virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) = 0;

protected:
    ~ID3D11ShaderResourceView() = default;
};
// Shaders, input layouts, samplers, rasterizer and depth-stencil states have no methods beyond
// IUnknown: a caller only holds them and passes them to the context's Set calls.
class ID3D11VertexShader : public IUnknown {
protected:
    ~ID3D11VertexShader() = default;
};
class ID3D11PixelShader : public IUnknown {
protected:
    ~ID3D11PixelShader() = default;
};
class ID3D11GeometryShader : public IUnknown {
protected:
    ~ID3D11GeometryShader() = default;
};
class ID3D11InputLayout : public IUnknown {
protected:
    ~ID3D11InputLayout() = default;
};
class ID3D11SamplerState : public IUnknown {
protected:
    ~ID3D11SamplerState() = default;
};

// Among the state objects only blend states offer GetDesc.
class ID3D11BlendState : public IUnknown {
public:
    virtual void GetDesc(D3D11_BLEND_DESC* desc) = 0;

protected:
    ~ID3D11BlendState() = default;
};
class ID3D11RasterizerState : public IUnknown {
protected:
    ~ID3D11RasterizerState() = default;
};
class ID3D11DepthStencilState : public IUnknown {
protected:
    ~ID3D11DepthStencilState() = default;
};

class ID3D11DeviceContext : public IUnknown {
public:
    // Unbinds everything set through this context, returning it to its default state.
    virtual void ClearState() = 0;
    // Sends queued commands on without waiting for them to finish.
    virtual void Flush() = 0;
    // color is red, green, blue and alpha as four floats.
    virtual void ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4]) = 0;
    // Depth (0..1) and stencil by the D3D11_CLEAR_ flags.
    virtual void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, std::uint8_t stencil) = 0;
    // Up to eight colour targets and a depth target drawn together; a draw
    // with a gap among the colour targets draws nothing.
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                    ID3D11DepthStencilView* depthView) = 0;
    // subresource is the mip plus the array slice times the mip count: mip 2 of slice 1 in a
    // five-level texture is 2 + 1 * 5 = 7. Each Map is paired with an Unmap of the same resource
    // and subresource.
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                        D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    // pData from the matching Map is not to be used after this.
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    // box, when not null, limits the write to a region (see D3D11_BOX); rowPitch and depthPitch
    // describe data as SysMemPitch and SysMemSlicePitch do.
    virtual void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box,
                                   const void* data, UINT rowPitch, UINT depthPitch) = 0;
    // Copies every subresource; source and destination match in size and format.
    virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
    // x, y and z place the region's corner in the destination; a null box copies the whole source
    // subresource.
    virtual void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                                       UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                       const D3D11_BOX* box) = 0;
    // A multisample texture into a plain one of the same size and format.
    virtual void ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                                    UINT sourceSubresource, DXGI_FORMAT format) = 0;
    // The layout pairs with a vertex shader: CreateInputLayout checked it against the code passed
    // then.
    virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
    // Parallel arrays of count entries: slot first + i gets buffers[i], with strides[i] bytes
    // between vertices, starting offsets[i] bytes in.
    virtual void IASetVertexBuffers(UINT first, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                    const UINT* offsets) = 0;
    // format is DXGI_FORMAT_R16_UINT or DXGI_FORMAT_R32_UINT for 2- or 4-byte indices; offset is
    // in bytes.
    virtual void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) = 0;
    virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
    // A caller without class instances passes null and 0 for them.
    virtual void VSSetShader(ID3D11VertexShader* shader, IUnknown* const* instances, UINT instanceCount) = 0;
    virtual void PSSetShader(ID3D11PixelShader* shader, IUnknown* const* instances, UINT instanceCount) = 0;
    // Geometry shaders cannot be made, and the hull, domain and compute
    // stages only ever get null: these unbind, anything else is ignored.
    virtual void GSSetShader(ID3D11GeometryShader* shader, IUnknown* const* instances, UINT instanceCount) = 0;
    virtual void HSSetShader(IUnknown* shader, IUnknown* const* instances, UINT instanceCount) = 0;
    virtual void DSSetShader(IUnknown* shader, IUnknown* const* instances, UINT instanceCount) = 0;
    virtual void CSSetShader(IUnknown* shader, IUnknown* const* instances, UINT instanceCount) = 0;
    // Each binds buffers[i] to slot first + i, as with the vertex buffers; the pixel-stage view
    // and sampler calls do the same.
    virtual void VSSetConstantBuffers(UINT first, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void PSSetConstantBuffers(UINT first, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void PSSetShaderResources(UINT first, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    virtual void PSSetSamplers(UINT first, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
    // factor feeds the BLEND_FACTOR blends; sampleMask selects the samples written, 0xFFFFFFFF for
    // all.
    virtual void OMSetBlendState(ID3D11BlendState* state, const float factor[4], UINT sampleMask) = 0;
    // stencilRef is the value the stencil test compares against.
    virtual void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) = 0;
    virtual void RSSetState(ID3D11RasterizerState* state) = 0;
    virtual void Draw(UINT vertexCount, UINT firstVertex) = 0;
    // baseVertex is added to each index before the vertex is read, so index 5 with baseVertex 100
    // reads vertex 105; firstIndex counts indices, not bytes.
    virtual void DrawIndexed(UINT indexCount, UINT firstIndex, INT baseVertex) = 0;

protected:
    ~ID3D11DeviceContext() = default;
};

class ID3D11Device : public IUnknown {
public:
    // initial, when given, holds one D3D11_SUBRESOURCE_DATA per subresource, in subresource-index
    // order.
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                    ID3D11Texture2D** texture) = 0;
    // A null desc views the resource in the format it was made with.
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D11RenderTargetView** view) = 0;
    // initial, if given, supplies ByteWidth bytes from pSysMem; the pitches do not apply to a
    // buffer.
    virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                 ID3D11Buffer** buffer) = 0;
    // Depth textures of the typeless formats (R24G8, R32, R16) take a depth
    // view and a shader view; the depth formats themselves only a depth view.
    virtual HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                    ID3D11Texture3D** texture) = 0;
    virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                           ID3D11DepthStencilView** view) = 0;
    // 2-D, cube and 3-D views; a null description views the whole texture.
    virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D11ShaderResourceView** view) = 0;
    // Only the drawing service's shader descriptors; other byte code is refused.
    virtual HRESULT CreateVertexShader(const void* code, SIZE_T size, IUnknown* linkage,
                                       ID3D11VertexShader** shader) = 0;
    virtual HRESULT CreatePixelShader(const void* code, SIZE_T size, IUnknown* linkage, ID3D11PixelShader** shader) = 0;
    // The descriptors have no geometry stage: always refused, so the caller
    // takes its failure path.
    virtual HRESULT CreateGeometryShader(const void* code, SIZE_T size, IUnknown* linkage,
                                         ID3D11GeometryShader** shader) = 0;
    // Checked against the vertex shader descriptor's inputs.
    virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* code,
                                      SIZE_T size, ID3D11InputLayout** layout) = 0;
    virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler) = 0;
    // A source-alpha-saturate destination factor is refused (GL takes it
    // only as a source).
    virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) = 0;
    virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) = 0;
    virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) = 0;
    // Writes into *support the D3D11_FORMAT_SUPPORT_ bits the format has.
    virtual HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) = 0;
    // *levels is the number of quality levels for that many samples; 0 means that sample count
    // cannot be used with the format.
    virtual HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT samples, UINT* levels) = 0;
    // Gives the device's one context, with a reference the caller releases.
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
    // The level the device was made at, as D3D11CreateDevice wrote it to *level.
    virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;

protected:
    ~ID3D11Device() = default;
};

// ---- entry points (exported by "d3d11.dll" and "dxgi.dll") ----
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                          const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context);
// Three ways to make the factory; as IDXGIFactory's comment says, which of its versions the object
// answers depends on how it was made.
HRESULT CreateDXGIFactory(const IID& iid, void** factory);
HRESULT CreateDXGIFactory1(const IID& iid, void** factory);
HRESULT CreateDXGIFactory2(UINT flags, const IID& iid, void** factory);

// The format of the drawing service a DXGI format is stored in; false when
// it has none (block-compressed and the forms the service lacks).
bool MapDxgiFormat(DXGI_FORMAT format, int* glFormat);

}  // namespace host
