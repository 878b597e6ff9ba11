// @include registers.glsl
layout(std140) uniform VdCommon { vec4 cm[VD_CB_COMMON_REGISTERS]; };
layout(std140) uniform VdBaseVS { vec4 vs_base[VD_CB_BASE_VS_REGISTERS]; };
layout(std140) uniform VdOtherMatrixVS { vec4 vs_other[VD_CB_OTHER_MATRIX_VS_REGISTERS]; };
in vec3 vd_inPosition;
in vec3 vd_inNormal;
in vec4 vd_inColor;
in vec4 vd_inSpecular;
in vec2 vd_inTex0;
in vec2 vd_inTex1;
out vec2 vd_tex0;
out vec2 vd_tex1;
out float vd_fog;
vec3 Affine(vec4 p, int first) {
    return vec3(dot(p, vs_base[first]), dot(p, vs_base[first + 1]), dot(p, vs_base[first + 2]));
}
vec3 Turned(vec3 n, int first) {
    return vec3(dot(n, vs_base[first].xyz), dot(n, vs_base[first + 1].xyz), dot(n, vs_base[first + 2].xyz));
}
vec4 Projected(vec3 v) {
    vec4 p = vec4(v, 1.0);
    return vec4(dot(p, vs_base[VD_CB_PROJECTION]), dot(p, vs_base[VD_CB_PROJECTION + 1]),
                dot(p, vs_base[VD_CB_PROJECTION + 2]), dot(p, vs_base[VD_CB_PROJECTION + 3]));
}
// The fog factor at view depth z (1 clear, 0 all fog colour). A start equal
// to the end leaves infinities in the fog register: their NaN counts as all
// fog, and the clamp keeps every other overflow in range.
float FogFactor(float z) {
    vec4 r = cm[VD_CB_FOG];
#if FOG == 1
    float f = pow(r.w, -r.z * z);
#elif FOG == 2
    float dz = r.z * z;
    float f = pow(r.w, -dz * dz);
#elif FOG == 3
    float f = r.x + z * r.y;
#else
    float f = 1.0;
#endif
    return isnan(f) ? 0.0 : clamp(f, 0.0, 1.0);
}
void PassTextureAndFog(float z) {
    vec4 t = vec4(vd_inTex0, 1.0, 0.0);
    vd_tex0 = vec2(dot(t, vs_other[VD_CB_TEXTURE_TRANSFORM]), dot(t, vs_other[VD_CB_TEXTURE_TRANSFORM + 1]));
    vd_tex1 = vd_inTex1;
    vd_fog = FogFactor(z);
}
#if SHADOW
out vec4 vd_shadow0;
out vec4 vd_shadow1;
out vec4 vd_shadow2;
vec4 ShadowCoord(vec4 w, int s) {
    return vec4(dot(w, vs_other[s * 4]), dot(w, vs_other[s * 4 + 1]), dot(w, vs_other[s * 4 + 2]),
                dot(w, vs_other[s * 4 + 3]));
}
void PassShadowCoords(vec3 world) {
    vec4 w = vec4(world, 1.0);
    vd_shadow0 = ShadowCoord(w, 0);
    vd_shadow1 = ShadowCoord(w, 1);
    vd_shadow2 = ShadowCoord(w, 2);
}
#endif
