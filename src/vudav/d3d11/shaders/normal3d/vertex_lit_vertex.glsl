// @name normal3d_vertex_lit_vs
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
// @out 4 3 float COLOR 2 vd_diffuse0
// @out 5 3 float COLOR 3 vd_diffuse1
// @out 6 3 float COLOR 4 vd_diffuse2
// @out 7 3 float COLOR 5 vd_specular0
// @out 8 3 float COLOR 6 vd_specular1
// @out 9 3 float COLOR 7 vd_specular2
// @if SHADOW=1 out 10 4 float TEXCOORD 3 vd_shadow0
// @if SHADOW=1 out 11 4 float TEXCOORD 4 vd_shadow1
// @if SHADOW=1 out 12 4 float TEXCOORD 5 vd_shadow2
// @cbuffer 0 VdCommon
// @cbuffer 1 VdBaseVS
// @cbuffer 2 VdOtherMatrixVS
// @include vertex_common.glsl
// @include lighting.glsl
out vec4 vd_color;
out vec3 vd_diffuse0;
out vec3 vd_diffuse1;
out vec3 vd_diffuse2;
out vec3 vd_specular0;
out vec3 vd_specular1;
out vec3 vd_specular2;
void main() {
    vec3 world = Affine(vec4(vd_inPosition, 1.0), VD_CB_WORLD);
    vec3 v = Affine(vec4(world, 1.0), VD_CB_VIEW);
    gl_Position = Projected(v);
    vec3 n = Unit(Turned(Turned(vd_inNormal, VD_CB_WORLD), VD_CB_VIEW));
    vec4 sw = vs_base[VD_CB_VERTEX_SWITCHES];
    vec4 md = sw.x != 0.0 ? vd_inColor : cm[VD_CB_MATERIAL_DIFFUSE];
    vec3 ms = sw.z == 0.0 ? vec3(0.0) : sw.y != 0.0 ? vd_inSpecular.rgb : cm[VD_CB_MATERIAL_SPECULAR].rgb;
    float power = cm[VD_CB_MATERIAL_POWER].x;
    vec3 base = cm[VD_CB_AMBIENT_EMISSIVE].rgb;
    vec3 amb, dif, spe;
    vd_diffuse0 = vd_diffuse1 = vd_diffuse2 = vec3(0.0);
    vd_specular0 = vd_specular1 = vd_specular2 = vec3(0.0);
#if T0
    LightTerms(0, T0, v, n, power, amb, dif, spe);
    base += amb;
    vd_diffuse0 = dif * md.rgb;
    vd_specular0 = spe * ms;
#endif
#if T1
    LightTerms(1, T1, v, n, power, amb, dif, spe);
    base += amb;
    vd_diffuse1 = dif * md.rgb;
    vd_specular1 = spe * ms;
#endif
#if T2
    LightTerms(2, T2, v, n, power, amb, dif, spe);
    base += amb;
    vd_diffuse2 = dif * md.rgb;
    vd_specular2 = spe * ms;
#endif
    vd_color = vec4(base, md.a);
    PassTextureAndFog(v.z);
#if SHADOW
    PassShadowCoords(world);
#endif
}
