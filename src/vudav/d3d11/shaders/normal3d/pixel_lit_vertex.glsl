// @name normal3d_pixel_lit_vs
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
// @out 3 1 float FOG 0 vd_fog
// @out 4 4 float COLOR 1 vd_specular
// @out 5 3 float POSITION 1 vd_view
// @out 6 3 float NORMAL 0 vd_normal
// @if SHADOW=1 out 10 4 float TEXCOORD 3 vd_shadow0
// @if SHADOW=1 out 11 4 float TEXCOORD 4 vd_shadow1
// @if SHADOW=1 out 12 4 float TEXCOORD 5 vd_shadow2
// @cbuffer 0 VdCommon
// @cbuffer 1 VdBaseVS
// @cbuffer 2 VdOtherMatrixVS
// @include vertex_common.glsl
out vec4 vd_color;
out vec4 vd_specular;
out vec3 vd_view;
out vec3 vd_normal;
void main() {
    vec3 world = Affine(vec4(vd_inPosition, 1.0), VD_CB_WORLD);
    vec3 v = Affine(vec4(world, 1.0), VD_CB_VIEW);
    gl_Position = Projected(v);
    vd_view = v;
    vd_normal = Turned(Turned(vd_inNormal, VD_CB_WORLD), VD_CB_VIEW);
    vec4 sw = vs_base[VD_CB_VERTEX_SWITCHES];
    vd_color = sw.x != 0.0 ? vd_inColor : cm[VD_CB_MATERIAL_DIFFUSE];
    vd_specular = sw.z == 0.0 ? vec4(0.0) : sw.y != 0.0 ? vd_inSpecular : cm[VD_CB_MATERIAL_SPECULAR];
    PassTextureAndFog(v.z);
#if SHADOW
    PassShadowCoords(world);
#endif
}
