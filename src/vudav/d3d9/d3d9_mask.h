// The screen mask on Direct3D 9. While masking is on, render target 0 is
// the mask screen surface instead of the draw target: the first begin of a
// masked draw copies the draw target's rectangle into it, the draws land
// there, and the last end draws the rectangle back onto the draw target as
// one quad whose colour comes from the mask screen texture and whose alpha
// comes from the mask image texture (the front end's mask bytes); an alpha
// test lets only texels whose mask byte reads 0 through. Main thread only.
#pragma once
#include <cstdint>

#include "host/d3d9/d3d9.h"

namespace VuDav {

struct D3D9_MASK_STATE {
    int TextureWidth, TextureHeight;  // powers of two, both textures
    host::IDirect3DTexture9* ImageTexture;   // the mask bytes, dynamic
    host::IDirect3DTexture9* ScreenTexture;  // render target of the screen format
    host::IDirect3DSurface9* ScreenSurface;  // its level 0
    // Kept while the mask grows, released once their content is carried over.
    host::IDirect3DTexture9* PreviousImageTexture;
    host::IDirect3DTexture9* PreviousScreenTexture;
    host::IDirect3DSurface9* PreviousScreenSurface;
    host::IDirect3DSurface9* RealTarget;  // the draw target's surface the last begin took (not owned)
    int InUse;                            // the front end's masking switch as last given
};
extern D3D9_MASK_STATE D3D9Mask;

// The nine operations behind the front end's mask entries (each 0 unless
// said).
int Graphics_D3D9_Mask_KeepPreviousTextures();
// On a missing format or a failed creation: the log call's result.
int Graphics_D3D9_Mask_CreateTextures(int width, int height);
int Graphics_D3D9_Mask_InitializeTextures(int oldWidth, int oldHeight, const std::uint8_t* mask, int pitch);
int Graphics_D3D9_Mask_BeginDraw(int x1, int y1, int x2, int y2);
int Graphics_D3D9_Mask_ApplyToDrawTarget(int x1, int y1, int x2, int y2);
int Graphics_D3D9_Mask_FillImageTexture(int fillFlag);
int Graphics_D3D9_Mask_SetUse(int activeFlag);
// The rectangle is clipped to the draw area; -1 when the lock fails.
int Graphics_D3D9_Mask_UpdateImageTextureRect(const host::RECT* rect, const std::uint8_t* mask, int pitch);
int Graphics_D3D9_Mask_ReleaseTextures();

// The mask screen surface while masking is on (draws go there), else null.
host::IDirect3DSurface9* D3D9_MaskRedirectSurface();

}  // namespace VuDav
