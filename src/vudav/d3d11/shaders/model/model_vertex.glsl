// @name model_vs
// @stage vertex
// @in 0 3 float POSITION 0 vd_inPosition
// @in 1 3 float NORMAL 0 vd_inNormal
// @in 2 4 float COLOR 0 vd_inColor
// @in 3 4 float COLOR 1 vd_inSpecular
// @in 4 2 float TEXCOORD 0 vd_inTex0
// @in 5 2 float TEXCOORD 1 vd_inTex1
// @if NMAP=1 in 6 3 float TANGENT 0 vd_inTangent
// @if NMAP=1 in 7 3 float BINORMAL 0 vd_inBinormal
// @if SKIN=1,2 in 8 4 uint BLENDINDICES 0 vd_inBones0
// @if SKIN=1,2 in 9 4 float BLENDWEIGHT 0 vd_inWeights0
// @if SKIN=2 in 10 4 uint BLENDINDICES 1 vd_inBones1
// @if SKIN=2 in 11 4 float BLENDWEIGHT 1 vd_inWeights1
// @out 0 4 float COLOR 0 vd_color
// @out 1 2 float TEXCOORD 0 vd_tex0
// @out 2 2 float TEXCOORD 1 vd_tex1
// @out 3 1 float FOG 0 vd_fog
// @out 4 4 float COLOR 1 vd_specular
// @out 5 3 float POSITION 1 vd_view
// @out 6 3 float NORMAL 0 vd_normal
// @out 7 3 float TANGENT 0 vd_tangent
// @out 8 3 float BINORMAL 0 vd_binormal
// @out 9 3 float TEXCOORD 6 vd_lit0
// @out 10 3 float TEXCOORD 7 vd_lit1
// @out 11 3 float TEXCOORD 8 vd_lit2
// @out 12 3 float TEXCOORD 2 vd_depth
// @if SHADOW=1 out 13 4 float TEXCOORD 3 vd_shadow0
// @if SHADOW=1 out 14 4 float TEXCOORD 4 vd_shadow1
// @if SHADOW=1 out 15 4 float TEXCOORD 5 vd_shadow2
// @cbuffer 0 VdCommon
// @cbuffer 1 VdBaseVS
// @cbuffer 2 VdOtherMatrixVS
// @if SKIN=1,2 cbuffer 3 VdBonesVS
// The model programs' one vertex source (README.md tells the roles and the
// defines). Every role writes the same outputs, so that any pixel program
// links with any vertex program of the pack.
#ifndef FOG
#define FOG 0
#endif
#ifndef SHADOW
#define SHADOW 0
#endif
#ifndef NMAP
#define NMAP 0
#endif
#ifndef SKIN
#define SKIN 0
#endif
#ifndef T0
#define T0 0
#endif
#ifndef T1
#define T1 0
#endif
#ifndef T2
#define T2 0
#endif
// @include ../normal3d/vertex_common.glsl
// @include ../normal3d/lighting.glsl
#define VD_CB_EDGE_SIZE 14
#define VD_CB_BONE_SLOTS 54
out vec4 vd_color;
out vec4 vd_specular;
out vec3 vd_view;
out vec3 vd_normal;
out vec3 vd_tangent;
out vec3 vd_binormal;
out vec3 vd_lit0;
out vec3 vd_lit1;
out vec3 vd_lit2;
out vec3 vd_depth;
#if NMAP
in vec3 vd_inTangent;
in vec3 vd_inBinormal;
#endif
#if SKIN
layout(std140) uniform VdBonesVS { vec4 vs_bones[3 * VD_CB_BONE_SLOTS]; };
in uvec4 vd_inBones0;
in vec4 vd_inWeights0;
#if SKIN == 2
in uvec4 vd_inBones1;
in vec4 vd_inWeights1;
#endif
// Adds bone b's matrix (its byte is three times the palette slot; a byte
// past the palette takes the last slot) times w to the rows.
void AddBone(uint b, float w, inout vec4 r0, inout vec4 r1, inout vec4 r2) {
    if (w == 0.0) return;
    int k = 3 * min(int(b / 3u), VD_CB_BONE_SLOTS - 1);
    r0 += w * vs_bones[k];
    r1 += w * vs_bones[k + 1];
    r2 += w * vs_bones[k + 2];
}
#endif
// Clamped to 0..1 with a NaN made 0 (a clamp alone may make it anything).
vec3 Held(vec3 c) {
    return mix(clamp(c, 0.0, 1.0), vec3(0.0), isnan(c));
}
vec3 Rows(vec4 p, vec4 r0, vec4 r1, vec4 r2) {
    return vec3(dot(p, r0), dot(p, r1), dot(p, r2));
}
void main() {
    vec4 r0 = vs_base[VD_CB_WORLD], r1 = vs_base[VD_CB_WORLD + 1], r2 = vs_base[VD_CB_WORLD + 2];
#if SKIN
    // The blended matrix of the vertex's bones, as the skinning on the
    // processor makes it: a first weight of 1 takes that bone alone.
    r0 = r1 = r2 = vec4(0.0);
    if (vd_inWeights0.x == 1.0) {
        AddBone(vd_inBones0.x, 1.0, r0, r1, r2);
    } else {
        AddBone(vd_inBones0.x, vd_inWeights0.x, r0, r1, r2);
        AddBone(vd_inBones0.y, vd_inWeights0.y, r0, r1, r2);
        AddBone(vd_inBones0.z, vd_inWeights0.z, r0, r1, r2);
        AddBone(vd_inBones0.w, vd_inWeights0.w, r0, r1, r2);
#if SKIN == 2
        AddBone(vd_inBones1.x, vd_inWeights1.x, r0, r1, r2);
        AddBone(vd_inBones1.y, vd_inWeights1.y, r0, r1, r2);
        AddBone(vd_inBones1.z, vd_inWeights1.z, r0, r1, r2);
        AddBone(vd_inBones1.w, vd_inWeights1.w, r0, r1, r2);
#endif
    }
#endif
    vec3 local = vd_inPosition;
#if ROLE == 5 || ROLE == 6
    // The outline: the surface pushed out along its normal by the edge size.
    local += vd_inNormal * vs_base[VD_CB_EDGE_SIZE].x;
#endif
    vec3 world = Rows(vec4(local, 1.0), r0, r1, r2);
    vec3 v = Affine(vec4(world, 1.0), VD_CB_VIEW);
    gl_Position = Projected(v);
    vd_view = v;
    vd_normal = Unit(Turned(Rows(vec4(vd_inNormal, 0.0), r0, r1, r2), VD_CB_VIEW));
#if NMAP
    vd_tangent = Turned(Rows(vec4(vd_inTangent, 0.0), r0, r1, r2), VD_CB_VIEW);
    vd_binormal = Turned(Rows(vec4(vd_inBinormal, 0.0), r0, r1, r2), VD_CB_VIEW);
#else
    vd_tangent = vd_binormal = vec3(0.0);
#endif
    vec4 sw = vs_base[VD_CB_VERTEX_SWITCHES];
    vd_color = sw.x != 0.0 ? vd_inColor : cm[VD_CB_MATERIAL_DIFFUSE];
    vd_specular = sw.z == 0.0 ? vec4(0.0) : sw.y != 0.0 ? vd_inSpecular : cm[VD_CB_MATERIAL_SPECULAR];
#if ROLE == 5 || ROLE == 6
    // The outline material's colour, untextured.
    vd_color = cm[VD_CB_MATERIAL_DIFFUSE];
    vd_depth = vec3(gl_Position.zw, 1.0);
#else
    vd_depth = vec3(gl_Position.zw, 0.0);
#endif
    vd_lit0 = vd_lit1 = vd_lit2 = vec3(0.0);
#if ROLE == 2
    // Per vertex: lights 0-2 of the entry's types as factors; the pixel
    // program weighs the colours by the material type.
    float power = cm[VD_CB_MATERIAL_POWER].x;
#if T0
    vd_lit0 = LightFactors(0, T0, v, vd_normal, power);
#endif
#if T1
    vd_lit1 = LightFactors(1, T1, v, vd_normal, power);
#endif
#if T2
    vd_lit2 = LightFactors(2, T2, v, vd_normal, power);
#endif
#if !NMAP
    // The plain material's lit diffuse and specular colours, held to 0..1
    // here as the fixed-function lighting holds each vertex's colours (a
    // sum above 1 carried to the pixel would light the triangle's inside
    // brighter). Without a normal map the tangent outputs are free to carry
    // them; a shadowed pixel program still weighs the factors itself.
    vec3 dif = vec3(0.0), amb = vec3(0.0), spe = vec3(0.0);
    vec3 lit[3] = vec3[3](vd_lit0, vd_lit1, vd_lit2);
    for (int i = 0; i < 3; ++i) {
        int r = i * VD_CB_LIGHT_STRIDE;
        dif += cm[r + VD_CB_LIGHT_DIFFUSE].rgb * lit[i].x;
        spe += cm[r + VD_CB_LIGHT_SPECULAR].rgb * lit[i].y;
        amb += cm[r + VD_CB_LIGHT_AMBIENT].rgb * lit[i].z;
    }
    vd_tangent = Held(cm[VD_CB_AMBIENT_EMISSIVE].rgb + amb + dif * vd_color.rgb);
    vd_binormal = Held(spe * vd_specular.rgb);
#endif
#endif
    PassTextureAndFog(v.z);
#if SHADOW
    PassShadowCoords(world);
#endif
}
