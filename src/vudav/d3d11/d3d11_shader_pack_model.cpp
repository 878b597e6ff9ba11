// A shader pack. Generated at build time by tools/shader_pack from model.manifest; do not edit.
#include "vudav/d3d11/d3d11_shader.h"

namespace VuDav {

// 4952 bytes unpacked, 14 packed.
char D3D11ModelShaderPackText[] =
    "DgAAAAWBMAAA4AAAABAAGdmgA"
    ;

}  // namespace VuDav
