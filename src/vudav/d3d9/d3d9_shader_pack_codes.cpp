// A shader pack. Generated at build time by tools/shader_pack from code_table.manifest; do not edit.
#include "vudav/d3d9/d3d9_shader_code.h"

namespace VuDav {

// 512 bytes unpacked, 14 packed.
char D3D9CodeTablePackText[] =
    "DgAAAAAAIAAA4AAAABAAHdDwA"
    ;

}  // namespace VuDav
