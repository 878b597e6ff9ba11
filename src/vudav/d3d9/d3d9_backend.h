// The Direct3D 9 back end's life cycle and its record: start-up (library,
// clock object, Direct3D object, device, depth buffer, and on the
// programmable path the declarations, the lookup volume and the sub back
// buffer), the last start-up step, the release and rebuild of a reset, the
// dialog-box switch, the loss check on window activation and the shut-down.
// Graphics start-up takes it when Direct3D 9 is asked for, and as the
// fall-back behind Direct3D 11.
#pragma once
#include "host/d3d9/d3d9.h"
#include "vudav/graphics/backend.h"

namespace VuDav {

const GRAPHICS_BACKEND* GetDirect3D9GraphicsBackend();

// The sub back buffer: drawn into instead of the back buffer while the
// picture is scaled in full screen.
struct D3D9_SUB_BACK_BUFFER {
    host::IDirect3DTexture9* Texture;
    host::IDirect3DSurface9* Surface;  // level 0 of Texture, or a plain render target
    int Width, Height;
    host::D3DFORMAT Format;
};
extern D3D9_SUB_BACK_BUFFER D3D9SubBackBuffer;

// Added to the x of each span end of the one-pixel circle and ellipse
// bodies; set by the last start-up step, kept across resets.
struct D3D9_SPAN_END_OFFSETS {
    float Left;
    float Right;
};
extern D3D9_SPAN_END_OFFSETS D3D9SpanEndOffsets;

// All return 0, or -1 where said.
int Graphics_D3D9_TrySetupDevice();   // -1 when the start sequence fails
int Graphics_D3D9_StartBackEnd();     // -1 with everything it made released
int Graphics_D3D9_CompleteSetup();
int Graphics_D3D9_CreateSubBackBuffer();  // -1 without a device or on a logged failure
int Graphics_D3D9_ReleaseDeviceObjects();
int Graphics_D3D9_ReleaseHandleDeviceObjects();
// Mode 0 after a lost device, 1 for new screen values.
int Graphics_D3D9_ResetGraphicsSystem(int mode, int width, int height, int colorBitDepth, int refreshRate);
int Graphics_D3D9_ApplyDialogBoxMode(int flag);
int Graphics_D3D9_EndBackEnd();
int Graphics_D3D9_Shutdown();
// On window activation: closes an open scene and, when the device is not
// usable, sets graphics up again (a new device).
void Graphics_D3D9_CheckDeviceLost();

}  // namespace VuDav
