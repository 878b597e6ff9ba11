// The register layout of the seven common constant buffers: the contract
// between the back end's setters and its shader sources. Plain #defines so
// that the shader sources include the same file. A register is four floats
// (16 bytes); VD_CB_*_REGISTERS is each buffer's size in registers.
#ifndef VUDAV_D3D11_CONSTANT_LAYOUT_H
#define VUDAV_D3D11_CONSTANT_LAYOUT_H

// ---- the buffers and the slots they are bound to ----
#define VD_CB_COMMON_REGISTERS 48
#define VD_CB_BASE_VS_REGISTERS 16
#define VD_CB_OTHER_MATRIX_VS_REGISTERS 18
#define VD_CB_LOCAL_WORLD_MATRIX_VS_REGISTERS 162
#define VD_CB_BASE_PS_REGISTERS 5
#define VD_CB_SHADOW_MAP_PS_REGISTERS 6
#define VD_CB_FILTER_PS_REGISTERS 80

#define VD_CB_VS_SLOT_COMMON 0
#define VD_CB_VS_SLOT_BASE 1
#define VD_CB_VS_SLOT_OTHER_MATRIX 2
#define VD_CB_VS_SLOT_LOCAL_WORLD_MATRIX 3
#define VD_CB_PS_SLOT_COMMON 0
#define VD_CB_PS_SLOT_BASE 1
#define VD_CB_PS_SLOT_SHADOW_MAP 2
#define VD_CB_PS_SLOT_FILTER 3

// ---- common (both stages) ----
// Light i (0-5) takes seven registers from VD_CB_LIGHT(i): type (x, as an
// integer), view-space position (w range squared), view-space direction
// (w falloff), diffuse (w cos(phi / 2)), specular (w 1 / (cos(theta / 2) -
// cos(phi / 2))), ambient, attenuations 0-2.
#define VD_CB_LIGHT_COUNT 6
#define VD_CB_LIGHT_STRIDE 7
#define VD_CB_LIGHT(i) ((i) * VD_CB_LIGHT_STRIDE)
#define VD_CB_LIGHT_TYPE 0
#define VD_CB_LIGHT_POSITION 1
#define VD_CB_LIGHT_DIRECTION 2
#define VD_CB_LIGHT_DIFFUSE 3
#define VD_CB_LIGHT_SPECULAR 4
#define VD_CB_LIGHT_AMBIENT 5
#define VD_CB_LIGHT_ATTENUATION 6
#define VD_CB_MATERIAL_DIFFUSE 42
#define VD_CB_MATERIAL_SPECULAR 43
// Global ambient x material ambient + material emissive.
#define VD_CB_AMBIENT_EMISSIVE 44
// x power (at least 1e-11), y-w the extra material values 0-2.
#define VD_CB_MATERIAL_POWER 45
// end / (end - start), -1 / (end - start), density, e.
#define VD_CB_FOG 46
#define VD_CB_FOG_COLOR 47

// ---- vertex stage ----
#define VD_CB_PROJECTION_2D 0   // four columns
#define VD_CB_PROJECTION 4      // four columns
#define VD_CB_VIEW 8            // columns 0-2
#define VD_CB_WORLD 11          // columns 0-2
#define VD_CB_EDGE_SIZE 14
// x vertex diffuse in use, y vertex specular in use, z specular on.
#define VD_CB_VERTEX_SWITCHES 15
// Shadow-map slot s (0-2): its view-projection's four columns.
#define VD_CB_SHADOW_MATRIX(s) ((s) * 4)
#define VD_CB_TEXTURE_TRANSFORM 12  // columns 0 and 1

// ---- pixel stage ----
#define VD_CB_FACTOR_COLOR 0
// x multiply colour by alpha, y alpha-test reference / 255.
#define VD_CB_ALPHA_REF 1
// x alpha-test comparison (integer), y pixel switch (integer).
#define VD_CB_ALPHA_FUNC 2
// xyz ignore colour, w ignore texture alpha.
#define VD_CB_IGNORE 3
#define VD_CB_ADDITIVE_COLOR 4
// Shadow-map slot s: x, y its parameters, then light flags 0, 1 (z, w)
// and 2 (x of the next register).
#define VD_CB_SHADOW_PARAMS(s) ((s) * 2)

#endif
