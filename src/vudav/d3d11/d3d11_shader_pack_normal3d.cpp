// A shader pack. Generated at build time by tools/shader_pack from normal3d.manifest; do not edit.
#include "vudav/d3d11/d3d11_shader.h"

namespace VuDav {

// 5644 bytes unpacked, 14 packed.
char D3D11Normal3DShaderPackText[] =
    "DgAAAADBYAAA4AAAABAAE9sAA"
    ;

}  // namespace VuDav
