// @name normal3d_vertex_lit_ps
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @in 3 1 float FOG 0 vd_fog
// @in 4 3 float COLOR 2 vd_diffuse0
// @in 5 3 float COLOR 3 vd_diffuse1
// @in 6 3 float COLOR 4 vd_diffuse2
// @in 7 3 float COLOR 5 vd_specular0
// @in 8 3 float COLOR 6 vd_specular1
// @in 9 3 float COLOR 7 vd_specular2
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
in vec4 vd_color;
in vec3 vd_diffuse0;
in vec3 vd_diffuse1;
in vec3 vd_diffuse2;
in vec3 vd_specular0;
in vec3 vd_specular1;
in vec3 vd_specular2;
void main() {
    vec3 left = LightsLeft();
    vec3 dif = vd_color.rgb;
    vec3 spe = vec3(0.0);
#if C0
    dif += vd_diffuse0 * left.x;
    spe += vd_specular0 * left.x;
#endif
#if C1
    dif += vd_diffuse1 * left.y;
    spe += vd_specular1 * left.y;
#endif
#if C2
    dif += vd_diffuse2 * left.z;
    spe += vd_specular2 * left.z;
#endif
    Finish(vec4(clamp(dif, 0.0, 1.0), vd_color.a), clamp(spe, 0.0, 1.0));
}
