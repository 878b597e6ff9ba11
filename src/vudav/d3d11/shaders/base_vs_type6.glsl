// @name base_vs_vertex3dshader
// @stage vertex
// @in 0 3 float POSITION 0 vd_inPosition
// @in 1 4 float POSITION 1 vd_inPosition1
// @in 2 3 float NORMAL 0 vd_inNormal
// @in 3 3 float TANGENT 0 vd_inTangent
// @in 4 3 float BINORMAL 0 vd_inBinormal
// @in 5 4 float COLOR 0 vd_inColor
// @in 6 4 float COLOR 1 vd_inSpecular
// @in 7 2 float TEXCOORD 0 vd_inTex0
// @in 8 2 float TEXCOORD 1 vd_inTex1
// @out 0 4 float COLOR 0 vd_color
// @out 1 2 float TEXCOORD 0 vd_tex0
// @out 2 2 float TEXCOORD 1 vd_tex1
// @cbuffer 1 VdBaseVS
// The vertex program of vertex type 6: the position through world, view
// and projection; the diffuse colour and the texture sets passed on.
// Registers of the buffer, as the back end's constant layout header has them.
#define VD_CB_BASE_VS_REGISTERS 16
#define VD_CB_PROJECTION_2D 0
#define VD_CB_PROJECTION 4
#define VD_CB_VIEW 8
#define VD_CB_WORLD 11
layout(std140) uniform VdBaseVS { vec4 vs_base[VD_CB_BASE_VS_REGISTERS]; };
in vec3 vd_inPosition;
in vec4 vd_inPosition1;
in vec3 vd_inNormal;
in vec3 vd_inTangent;
in vec3 vd_inBinormal;
in vec4 vd_inColor;
in vec4 vd_inSpecular;
in vec2 vd_inTex0;
in vec2 vd_inTex1;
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
    vec4 v = Affine(Affine(vec4(vd_inPosition, 1.0), VD_CB_WORLD), VD_CB_VIEW);
    gl_Position = Columns(v, VD_CB_PROJECTION);
    vd_color = vd_inColor;
    vd_tex0 = vd_inTex0;
    vd_tex1 = vd_inTex1;
}
