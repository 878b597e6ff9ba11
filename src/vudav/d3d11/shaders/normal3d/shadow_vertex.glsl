// @name normal3d_shadow_map_vs
// @stage vertex
// @in 0 3 float POSITION 0 vd_inPosition
// @in 1 3 float NORMAL 0 vd_inNormal
// @in 2 4 float COLOR 0 vd_inColor
// @in 3 4 float COLOR 1 vd_inSpecular
// @in 4 2 float TEXCOORD 0 vd_inTex0
// @in 5 2 float TEXCOORD 1 vd_inTex1
// @out 0 4 float COLOR 0 vd_color
// @out 1 2 float TEXCOORD 0 vd_tex0
// @out 2 2 float TEXCOORD 1 vd_tex1
// @out 3 2 float TEXCOORD 2 vd_depth
// @cbuffer 0 VdCommon
// @cbuffer 1 VdBaseVS
// @cbuffer 2 VdOtherMatrixVS
#define FOG 0
#define SHADOW 0
// @include vertex_common.glsl
out vec4 vd_color;
out vec2 vd_depth;
void main() {
    vec3 v = Affine(vec4(Affine(vec4(vd_inPosition, 1.0), VD_CB_WORLD), 1.0), VD_CB_VIEW);
    gl_Position = Projected(v);
    vd_depth = gl_Position.zw;
    vd_color = vd_inColor;
    PassTextureAndFog(v.z);
}
