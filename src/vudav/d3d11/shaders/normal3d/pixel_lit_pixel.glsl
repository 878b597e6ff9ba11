// @name normal3d_pixel_lit_ps
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @in 3 1 float FOG 0 vd_fog
// @in 4 4 float COLOR 1 vd_specular
// @in 5 3 float POSITION 1 vd_view
// @in 6 3 float NORMAL 0 vd_normal
// @if SHADOW=1 in 10 4 float TEXCOORD 3 vd_shadow0
// @if SHADOW=1 in 11 4 float TEXCOORD 4 vd_shadow1
// @if SHADOW=1 in 12 4 float TEXCOORD 5 vd_shadow2
// @if SHADOW=1 cbuffer 2 VdShadowMapPS
// @if SHADOW=1 texture 8 1 vd_shadowMap0
// @if SHADOW=1 texture 9 1 vd_shadowMap1
// @if SHADOW=1 texture 10 1 vd_shadowMap2
// @out 0 4 float COLOR 0 vd_target
// @cbuffer 0 VdCommon
// @cbuffer 1 VdBasePS
// @texture 0 1 vd_drawTexture
// @include pixel_common.glsl
// @include lighting.glsl
in vec4 vd_color;
in vec4 vd_specular;
in vec3 vd_view;
in vec3 vd_normal;
void main() {
    vec3 n = Unit(vd_normal);
    float power = cm[VD_CB_MATERIAL_POWER].x;
    vec3 left = LightsLeft();
    vec3 dif = cm[VD_CB_AMBIENT_EMISSIVE].rgb;
    vec3 spe = vec3(0.0);
    vec3 amb, d, s;
#define VD_LIGHT(i, kind, k) LightTerms(i, kind, vd_view, n, power, amb, d, s); dif += amb + d * vd_color.rgb * k; spe += s * vd_specular.rgb * k;
#if T0
    VD_LIGHT(0, T0, left.x)
#endif
#if T1
    VD_LIGHT(1, T1, left.y)
#endif
#if T2
    VD_LIGHT(2, T2, left.z)
#endif
#if T3
    VD_LIGHT(3, T3, 1.0)
#endif
#if T4
    VD_LIGHT(4, T4, 1.0)
#endif
#if T5
    VD_LIGHT(5, T5, 1.0)
#endif
    Finish(vec4(clamp(dif, 0.0, 1.0), vd_color.a), clamp(spe, 0.0, 1.0));
}
