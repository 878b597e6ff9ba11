// A shader pack. Generated at build time by tools/shader_pack from rgba_mix.manifest; do not edit.
#include "vudav/d3d11/d3d11_shader.h"

namespace VuDav {

// 1024 bytes unpacked, 14 packed.
char D3D11RgbaMixShaderPackText[] =
    "DgAAAAAAQAAA4AAAABAAHdHwA"
    ;

}  // namespace VuDav
