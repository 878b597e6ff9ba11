// The screen mask on Direct3D 11. Two textures: the mask image texture, a
// one-byte-per-texel copy of the front end's mask bytes kept equal to them,
// and the mask screen texture, a render target of the mask's size that all
// drawing goes into while masking is on. A masked draw first copies the
// affected rectangle of the real target into the mask screen, draws, and at
// its end stretches the rectangle back through the mask program, which lets
// only the pixels whose mask byte is 0 through. Main thread only.
#pragma once
#include <cstdint>

#include "host/d3d11/d3d11.h"
#include "vudav/graphics/backend_types.h"

namespace VuDav {

struct D3D11_MASK_STATE {
    std::int32_t Width, Height;  // the size given to the last creation
    host::ID3D11Texture2D* ScreenTexture;
    host::ID3D11ShaderResourceView* ScreenView;
    host::ID3D11RenderTargetView* ScreenTargetView;
    // The mask screen of the size before a growth, kept until its pixels
    // are carried into the new one.
    host::ID3D11Texture2D* PreviousScreenTexture;
    host::ID3D11ShaderResourceView* PreviousScreenView;
    host::ID3D11RenderTargetView* PreviousScreenTargetView;
    host::ID3D11Texture2D* ImageTexture;
    host::ID3D11ShaderResourceView* ImageView;
    // The real draw target of the running masked draw, recorded by its begin.
    host::ID3D11Texture2D* SavedTexture;
    host::ID3D11ShaderResourceView* SavedView;
    host::ID3D11RenderTargetView* SavedTargetView;
    std::int32_t Active;  // the front end's active flag, as last switched
};
extern D3D11_MASK_STATE D3D11Mask;

// The front end's platform entries.
int Graphics_D3D11_Mask_ReleaseTexturesForResize();
// Makes the absent mask image texture (filled from the mask bytes) and the
// absent mask screen with their views: 0, or -1 with the step's log line
// (objects made before the failure stay for the release).
int Graphics_D3D11_Mask_CreateTextures(int width, int height);
// After a growth: the kept rows of the mask bytes uploaded, the old mask
// screen's pixels carried over, slots that showed it moved to the new one.
int Graphics_D3D11_Mask_InitializeTextures(int oldWidth, int oldHeight, const std::uint8_t* mask, int pitch);
int Graphics_D3D11_Mask_FillImageTexture(int fillFlag);
int Graphics_D3D11_Mask_UpdateImageTextureRect(const host::RECT* rect, const std::uint8_t* mask, int pitch);
int Graphics_D3D11_Mask_SetUse(int activeFlag);
int Graphics_D3D11_Mask_BeginDraw(int x1, int y1, int x2, int y2);
int Graphics_D3D11_Mask_ApplyToDrawTarget(int x1, int y1, int x2, int y2);
int Graphics_D3D11_Mask_ReleaseTextures();

// While masking is on: the mask screen that render target 0 takes in place
// of the draw target (texture and target view); false otherwise.
bool D3D11_MaskRedirect(host::ID3D11Texture2D** texture, host::ID3D11RenderTargetView** view);

}  // namespace VuDav
