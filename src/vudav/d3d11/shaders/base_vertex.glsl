// @if VTYPE=0 name base_vs_vertex_notex_2d
// @if VTYPE=1 name base_vs_vertex2d
// @if VTYPE=2 name base_vs_vertex_blendtex_2d
// @if VTYPE=3 name base_vs_vertex_notex_3d
// @if VTYPE=4 name base_vs_vertex_3d
// @if VTYPE=5 name base_vs_vertex3d
// @if VTYPE=6 name base_vs_vertex3dshader
// @stage vertex
// @if VTYPE=0,1,2 in 0 4 float POSITION 0 vd_inPosition
// @if VTYPE=0,1 in 1 4 float COLOR 0 vd_inColor
// @if VTYPE=1 in 2 2 float TEXCOORD 0 vd_inTex0
// @if VTYPE=2 in 1 4 float COLOR 0 vd_inColor
// @if VTYPE=2 in 2 4 float COLOR 1 vd_inSpecular
// @if VTYPE=2 in 3 2 float TEXCOORD 0 vd_inTex0
// @if VTYPE=2 in 4 2 float TEXCOORD 1 vd_inTex1
// @if VTYPE=3,4,5,6 in 0 3 float POSITION 0 vd_inPosition
// @if VTYPE=3,4 in 1 4 float COLOR 0 vd_inColor
// @if VTYPE=4 in 2 2 float TEXCOORD 0 vd_inTex0
// @if VTYPE=5 in 1 3 float NORMAL 0 vd_inNormal
// @if VTYPE=5 in 2 4 float COLOR 0 vd_inColor
// @if VTYPE=5 in 3 4 float COLOR 1 vd_inSpecular
// @if VTYPE=5 in 4 2 float TEXCOORD 0 vd_inTex0
// @if VTYPE=5 in 5 2 float TEXCOORD 1 vd_inTex1
// @if VTYPE=6 in 1 4 float POSITION 1 vd_inPosition1
// @if VTYPE=6 in 2 3 float NORMAL 0 vd_inNormal
// @if VTYPE=6 in 3 3 float TANGENT 0 vd_inTangent
// @if VTYPE=6 in 4 3 float BINORMAL 0 vd_inBinormal
// @if VTYPE=6 in 5 4 float COLOR 0 vd_inColor
// @if VTYPE=6 in 6 4 float COLOR 1 vd_inSpecular
// @if VTYPE=6 in 7 2 float TEXCOORD 0 vd_inTex0
// @if VTYPE=6 in 8 2 float TEXCOORD 1 vd_inTex1
// @out 0 4 float COLOR 0 vd_color
// @out 1 2 float TEXCOORD 0 vd_tex0
// @out 2 2 float TEXCOORD 1 vd_tex1
// @cbuffer 1 VdBaseVS
// The vertex programs of vertex types 0-6 (VTYPE): the 2-D types (0-2)
// take x and y in draw-target pixels through the 2-D transform (the fourth
// component is the reciprocal w, not a coordinate); the 3-D types take the
// position through world, view and projection. The diffuse colour and the
// texture sets the type has are passed on, the others are 0.
// Registers of the buffer, as the back end's constant layout header has them.
#define VD_CB_BASE_VS_REGISTERS 16
#define VD_CB_PROJECTION_2D 0
#define VD_CB_PROJECTION 4
#define VD_CB_VIEW 8
#define VD_CB_WORLD 11
#define VD_2D (VTYPE <= 2)
#define VD_TEX0 (VTYPE == 1 || VTYPE == 2 || VTYPE >= 4)
#define VD_TEX1 (VTYPE == 2 || VTYPE >= 5)
layout(std140) uniform VdBaseVS { vec4 vs_base[VD_CB_BASE_VS_REGISTERS]; };
#if VD_2D
in vec4 vd_inPosition;
#else
in vec3 vd_inPosition;
#endif
#if VTYPE == 6
in vec4 vd_inPosition1;
#endif
#if VTYPE >= 5
in vec3 vd_inNormal;
#endif
#if VTYPE == 6
in vec3 vd_inTangent;
in vec3 vd_inBinormal;
#endif
in vec4 vd_inColor;
#if VTYPE == 2 || VTYPE >= 5
in vec4 vd_inSpecular;
#endif
#if VD_TEX0
in vec2 vd_inTex0;
#endif
#if VD_TEX1
in vec2 vd_inTex1;
#endif
out vec4 vd_color;
out vec2 vd_tex0;
out vec2 vd_tex1;
vec4 Columns(vec4 p, int first) {
    return vec4(dot(p, vs_base[first]), dot(p, vs_base[first + 1]), dot(p, vs_base[first + 2]), dot(p, vs_base[first + 3]));
}
vec4 Affine(vec4 p, int first) {
    return vec4(dot(p, vs_base[first]), dot(p, vs_base[first + 1]), dot(p, vs_base[first + 2]), 1.0);
}
void main() {
#if VD_2D
    gl_Position = Columns(vec4(vd_inPosition.xyz, 1.0), VD_CB_PROJECTION_2D);
#else
    vec4 v = Affine(Affine(vec4(vd_inPosition, 1.0), VD_CB_WORLD), VD_CB_VIEW);
    gl_Position = Columns(v, VD_CB_PROJECTION);
#endif
    vd_color = vd_inColor;
#if VD_TEX0
    vd_tex0 = vd_inTex0;
#else
    vd_tex0 = vec2(0.0);
#endif
#if VD_TEX1
    vd_tex1 = vd_inTex1;
#else
    vd_tex1 = vec2(0.0);
#endif
}
