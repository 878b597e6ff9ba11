// User shaders, the shader selection and the data of vertex and index
// buffers: Shader handles (type 12) made from shader code, the vertex,
// pixel and geometry shader and the 16 shader textures chosen for shader
// draws, and the writes into VertexBuffer (15) and IndexBuffer (16)
// handles. The device objects are the back end's, reached through the
// platform dispatch.
#pragma once
#include "vudav/graphics/backend_types.h"

namespace VuDav {

inline constexpr int kShaderTextureSlots = 16;

// What shader draws use: handles, 0 for none.
struct SHADER_SELECTION {
    int VertexShader;
    int PixelShader;
    int GeometryShader;
    int Textures[kShaderTextureSlots];  // graph or ShadowMap handles
};
extern SHADER_SELECTION ShaderSelection;

// A Shader handle of the kind (0 vertex, 1 pixel, 2 geometry) from `size`
// bytes of shader code, which the handle copies. -1 before graphics
// started, without a device or its programmable shaders, for empty code,
// or when the device refuses the code (the handle is then gone). With the
// async flag outside a loading thread the device object is made by a load
// job and the handle comes back at once; a failed job deletes the handle.
// loadingThread: the caller is a loading thread (its device calls go
// through main-thread requests). `option` is kept for the job.
int CreateShaderFromMem(int kind, const void* code, int size, int option, int asyncFlag, int loadingThread);
// A pixel shader with the library's current async setting.
int CreatePixelShaderFromMem(const void* code, int size);
// The entry of a live Shader handle, or null; without noWait a pending
// load is finished first.
SHADER_ENTRY* GetShaderEntry(int shader, int noWait);

// 0 or less chooses none; otherwise a live shader of the kind, else -1.
int SetUseVertexShader(int shader);
int SetUsePixelShader(int shader);
// Slot 0-15; -1 clears it; a live graph or shadow map is stored; else -1.
int SetUseTextureToShader(int slot, int handle);
// 200, 300, 400 or 500 by the device in use; 0 on the software renderer.
int GetShaderModelVersion();

// Units first .. first + count - 1 of a live buffer handle from data: -1
// for another handle, a range outside the buffer's units or a device write
// that fails; 0 (also when no device keeps the buffer).
int SetVertexBufferData(int first, const void* data, int count, int buffer);
int SetIndexBufferData(int first, const void* data, int count, int buffer);

// The delete steps of Shader handles: out of every selection, code freed,
// device object released. 0.
int DeleteShaderHandleCallback(HANDLE_ENTRY_HEADER* entry);
// Forgets every selection (graphics shut-down).
void ResetShaderSelection();

}  // namespace VuDav
