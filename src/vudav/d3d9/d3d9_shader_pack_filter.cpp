// A shader pack. Generated at build time by tools/shader_pack from filter.manifest; do not edit.
#include "vudav/d3d9/d3d9_shader_code.h"

namespace VuDav {

// 180 bytes unpacked, 67 packed.
char D3D9FilterShaderPackText[] =
    "QwAAAAtAAAAEMAAAACRFgIAHQAAABAAAIRAAIhBwwCGQdUAhkHpAMAAAMAAAD/AAJRAAEAAn"
    "EAEAACVQEA/wJZAAJhFwJhLw"
    ;

}  // namespace VuDav
