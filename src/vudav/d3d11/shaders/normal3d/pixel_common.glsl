// @include registers.glsl
layout(std140) uniform VdCommon { vec4 cm[VD_CB_COMMON_REGISTERS]; };
layout(std140) uniform VdBasePS { vec4 ps_base[VD_CB_BASE_PS_REGISTERS]; };
in vec2 vd_tex0;
in vec2 vd_tex1;
in float vd_fog;
uniform sampler2D vd_drawTexture;
out vec4 vd_target;
bool AlphaPasses(float a, float reference, int func) {
    if (func == 1) return false;
    if (func == 2) return a < reference;
    if (func == 3) return a == reference;
    if (func == 4) return a <= reference;
    if (func == 5) return a > reference;
    if (func == 6) return a != reference;
    if (func == 7) return a >= reference;
    return true;
}
// The draw texture's texel with the ignore-colour and ignore-texture-alpha
// switches of the draw. A vertex-type-5 draw always has a draw texture: one
// of plain white when it draws without a graph.
vec4 Texel() {
    vec4 s = texture(vd_drawTexture, vd_tex0);
    if (ps_base[VD_CB_IGNORE].x != 0.0) s.rgb = vec3(1.0);
    if (ps_base[VD_CB_IGNORE].w != 0.0) s.a = 1.0;
    return s;
}
// The blend variant's recipe on the texel s and the lit colour d as the 2-D
// programs have it, then the specular added and the fog laid over (both
// scaled by the alpha where the variant premultiplies), then the alpha check.
void Finish(vec4 d, vec3 specular) {
    vec4 s = Texel();
    float a = s.a * d.a;
    vec3 sd = s.rgb * d.rgb;
    vec3 inv = (1.0 - s.rgb) * d.rgb;
#if TYPE == 0
    vec3 rgb = sd;
#elif TYPE == 1
    vec3 rgb = mix(vec3(1.0), sd, a);
#elif TYPE == 2
    vec3 rgb = inv;
#elif TYPE == 3
    vec3 rgb = min(4.0 * sd, 1.0);
#elif TYPE == 4
    vec3 rgb = sd * a;
#elif TYPE == 5
    vec3 rgb = inv * a;
#else
    vec3 rgb = min(4.0 * sd, 1.0) * a;
#endif
    float k = TYPE >= 4 ? a : 1.0;
    rgb = min(rgb + specular * k, vec3(k));
    rgb = mix(cm[VD_CB_FOG_COLOR].rgb * k, rgb, vd_fog);
    float a8 = floor(a * 255.0 + 0.5);
    float ref8 = floor(ps_base[VD_CB_ALPHA_REF].y * 255.0 + 0.5);
#if ACH
    if (!AlphaPasses(a8, ref8, floatBitsToInt(ps_base[VD_CB_ALPHA_FUNC].x))) discard;
#else
    if (!(a8 > ref8)) discard;
#endif
    vd_target = vec4(rgb, a);
}
#if SHADOW
layout(std140) uniform VdShadowMapPS { vec4 ps_shadow[VD_CB_SHADOW_MAP_PS_REGISTERS]; };
in vec4 vd_shadow0;
in vec4 vd_shadow1;
in vec4 vd_shadow2;
uniform sampler2D vd_shadowMap0;
uniform sampler2D vd_shadowMap1;
uniform sampler2D vd_shadowMap2;
// How far slot s shadows the pixel at c (its shadow map's clip position):
// 0 outside the map (an empty slot's matrix puts every point there) or up
// to the stored depth plus the first parameter, then rising to 1 over the
// second parameter.
float ShadowAmount(vec4 c, vec4 params, sampler2D map) {
    if (!(c.w > 0.0)) return 0.0;
    vec3 q = c.xyz / c.w;
    vec2 uv = vec2(q.x * 0.5 + 0.5, 0.5 - q.y * 0.5);
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || q.z > 1.0) return 0.0;
    float over = q.z - (texture(map, uv).r + params.x);
    if (!(over > 0.0)) return 0.0;
    return params.y > 0.0 ? min(over / params.y, 1.0) : 1.0;
}
// What is left of lights 0-2 after the shadows of the slots whose light
// flags name them.
vec3 LightsLeft() {
    float s0 = ShadowAmount(vd_shadow0, ps_shadow[0], vd_shadowMap0);
    float s1 = ShadowAmount(vd_shadow1, ps_shadow[2], vd_shadowMap1);
    float s2 = ShadowAmount(vd_shadow2, ps_shadow[4], vd_shadowMap2);
    vec3 f0 = vec3(ps_shadow[0].zw, ps_shadow[1].x);
    vec3 f1 = vec3(ps_shadow[2].zw, ps_shadow[3].x);
    vec3 f2 = vec3(ps_shadow[4].zw, ps_shadow[5].x);
    return (1.0 - f0 * s0) * (1.0 - f1 * s1) * (1.0 - f2 * s2);
}
#else
vec3 LightsLeft() { return vec3(1.0); }
#endif
