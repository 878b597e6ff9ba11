// @name base_vs_vertex2d
// @stage vertex
// @in 0 4 float POSITION 0 vd_inPosition
// @in 1 4 float COLOR 0 vd_inColor
// @in 2 2 float TEXCOORD 0 vd_inTex0
// @out 0 4 float COLOR 0 vd_color
// @out 1 2 float TEXCOORD 0 vd_tex0
// @out 2 2 float TEXCOORD 1 vd_tex1
// @cbuffer 1 VdBaseVS
// The vertex program of vertex type 1: x and y in draw-target pixels
// through the 2-D transform (its fourth component is the reciprocal w, not a
// coordinate); the diffuse colour and the texture sets passed on.
// Registers of the buffer, as the back end's constant layout header has them.
#define VD_CB_BASE_VS_REGISTERS 16
#define VD_CB_PROJECTION_2D 0
#define VD_CB_PROJECTION 4
#define VD_CB_VIEW 8
#define VD_CB_WORLD 11
layout(std140) uniform VdBaseVS { vec4 vs_base[VD_CB_BASE_VS_REGISTERS]; };
in vec4 vd_inPosition;
in vec4 vd_inColor;
in vec2 vd_inTex0;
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
    gl_Position = Columns(vec4(vd_inPosition.xyz, 1.0), VD_CB_PROJECTION_2D);
    vd_color = vd_inColor;
    vd_tex0 = vd_inTex0;
    vd_tex1 = vec2(0.0);
}
