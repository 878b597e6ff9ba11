// A shader pack. Generated at build time by tools/shader_pack from filter.manifest; do not edit.
#include "vudav/d3d11/d3d11_shader.h"

namespace VuDav {

// 180 bytes unpacked, 67 packed.
char D3D11FilterShaderPackText[] =
    "QwAAAAtAAAAEMAAAACRFgIAHQAAABAAAIRAAIhBwwCGQdUAhkHpAMAAAMAAAD/AAJRAAEAAn"
    "EAEAACVQEA/wJZAAJhFwJhLw"
    ;

}  // namespace VuDav
