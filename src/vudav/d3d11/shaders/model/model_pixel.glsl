// @name model_ps
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @in 3 1 float FOG 0 vd_fog
// @in 4 4 float COLOR 1 vd_specular
// @in 5 3 float POSITION 1 vd_view
// @in 6 3 float NORMAL 0 vd_normal
// @in 7 3 float TANGENT 0 vd_tangent
// @in 8 3 float BINORMAL 0 vd_binormal
// @in 9 3 float TEXCOORD 6 vd_lit0
// @in 10 3 float TEXCOORD 7 vd_lit1
// @in 11 3 float TEXCOORD 8 vd_lit2
// @in 12 3 float TEXCOORD 2 vd_depth
// @if SHADOW=1 in 13 4 float TEXCOORD 3 vd_shadow0
// @if SHADOW=1 in 14 4 float TEXCOORD 4 vd_shadow1
// @if SHADOW=1 in 15 4 float TEXCOORD 5 vd_shadow2
// @if SHADOW=1 cbuffer 2 VdShadowMapPS
// @if SHADOW=1 texture 8 1 vd_shadowMap0
// @if SHADOW=1 texture 9 1 vd_shadowMap1
// @if SHADOW=1 texture 10 1 vd_shadowMap2
// @out 0 4 float COLOR 0 vd_target
// @cbuffer 0 VdCommon
// @cbuffer 1 VdBasePS
// @texture 0 1 vd_drawTexture
// @if NMAP=1 texture 1 1 vd_normalMap
// @texture 2 1 vd_specularMap
// @if MTYPE=1,2 texture 3 1 vd_toonDiffuse
// @if MTYPE=1 texture 4 1 vd_toonSpecular
// @if SPH=1,2 texture 5 1 vd_sphereMap
// @if X=1,2,3,4 texture 7 1 vd_secondTexture
// The model programs' one pixel source (README.md tells the roles and the
// defines).
#ifndef SHADOW
#define SHADOW 0
#endif
#ifndef MTYPE
#define MTYPE 0
#endif
#ifndef NMAP
#define NMAP 0
#endif
#ifndef X
#define X 0
#endif
#ifndef D2
#define D2 0
#endif
#ifndef P1
#define P1 0
#endif
#ifndef SPH
#define SPH 0
#endif
#ifndef LIGHTS
#define LIGHTS 0
#endif
#ifndef C0
#define C0 0
#endif
#ifndef C1
#define C1 0
#endif
#ifndef C2
#define C2 0
#endif
#ifndef ACH
#define ACH 0
#endif
// (the shared pixel code's blend variant, unused here)
#define TYPE 0
// @include ../normal3d/pixel_common.glsl
// @include ../normal3d/lighting.glsl
#define VD_CB_FACTOR 0
#define VD_CB_MULTIPLY_ALPHA 1
#define VD_CB_ADDITIVE 4
in vec4 vd_color;
in vec4 vd_specular;
in vec3 vd_view;
in vec3 vd_normal;
in vec3 vd_tangent;
in vec3 vd_binormal;
in vec3 vd_lit0;
in vec3 vd_lit1;
in vec3 vd_lit2;
in vec3 vd_depth;
uniform sampler2D vd_specularMap;
#if NMAP
uniform sampler2D vd_normalMap;
#endif
#if MTYPE == 1 || MTYPE == 2
uniform sampler2D vd_toonDiffuse;
#endif
#if MTYPE == 1
uniform sampler2D vd_toonSpecular;
#endif
#if SPH
uniform sampler2D vd_sphereMap;
#endif
#if X
uniform sampler2D vd_secondTexture;
#endif

// A colour's hue at full brightness: the largest channel 1, the others
// keeping their distances from it in proportion; grey and black give white.
vec3 MaxBrightness(vec3 c) {
    float hi = max(c.r, max(c.g, c.b));
    float lo = min(c.r, min(c.g, c.b));
    if (c.r + c.g + c.b < 0.00001 || hi - lo < 0.00001) return vec3(1.0);
    float span = hi - lo;
    return 1.0 - (1.0 - (c - lo) / span) * (span / hi);
}

// Clamped to 0..1 with a NaN made 0 (a clamp alone may make it anything).
vec3 Sat(vec3 v) {
    return mix(clamp(v, 0.0, 1.0), vec3(0.0), isnan(v));
}

float Largest(vec3 c) {
    return max(c.r, max(c.g, c.b));
}

// The sums of the lights on the pixel: diffuse (N.L weighed), ambient,
// specular, and for the second toon type the plain N.L intensity with the
// unweighed diffuse and ambient colours.
struct Sums {
    vec3 dif, amb, spe, plainDif, plainAmb;
    float intensity;
};

void AddLight(inout Sums s, int i, vec3 f, float left) {
    int r = i * VD_CB_LIGHT_STRIDE;
    s.dif += cm[r + VD_CB_LIGHT_DIFFUSE].rgb * (f.x * left);
    s.spe += cm[r + VD_CB_LIGHT_SPECULAR].rgb * (f.y * left);
    s.amb += cm[r + VD_CB_LIGHT_AMBIENT].rgb * f.z;
    s.intensity += f.x * left;
    s.plainDif += cm[r + VD_CB_LIGHT_DIFFUSE].rgb;
    s.plainAmb += cm[r + VD_CB_LIGHT_AMBIENT].rgb;
}

int LightType(int i) {
    return floatBitsToInt(cm[i * VD_CB_LIGHT_STRIDE].x);
}

// The surface normal in view space, tilted by the normal map.
vec3 Normal() {
    vec3 n = Unit(vd_normal);
#if NMAP
    vec3 t = texture(vd_normalMap, vd_tex0).rgb * 2.0 - 1.0;
    vec3 m = Unit(vd_tangent) * t.x + Unit(vd_binormal) * t.y + n * t.z;
    n = dot(m, m) > 0.0 ? Unit(m) : n;
#endif
    return n;
}

Sums Lights(vec3 n) {
    Sums s = Sums(vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0), 0.0);
    vec3 left = LightsLeft();
    float power = cm[VD_CB_MATERIAL_POWER].x;
#if ROLE == 1
    // Per pixel, the first LIGHTS lights by their own types.
    for (int i = 0; i < LIGHTS; ++i) {
        int kind = LightType(i);
        if (kind < 1 || kind > 3) continue;
        AddLight(s, i, LightFactors(i, kind, vd_view, n, power), i == 0 ? left.x : i == 1 ? left.y : i == 2 ? left.z : 1.0);
    }
#elif ROLE == 2
#if NMAP
    // Lit per vertex, but a normal map needs the pixel's own normal: the
    // entry's lights are lit again here by their types.
#define VD_LIGHT(i, c, f, k) if (c != 0) AddLight(s, i, LightFactors(i, clamp(LightType(i), 1, 3), vd_view, n, power), k);
#else
#define VD_LIGHT(i, c, f, k) if (c != 0) AddLight(s, i, f, k);
#endif
    VD_LIGHT(0, C0, vd_lit0, left.x)
    VD_LIGHT(1, C1, vd_lit1, left.y)
    VD_LIGHT(2, C2, vd_lit2, left.z)
#endif
    return s;
}

// Factor and additive colours, the multiply-by-alpha switch, the fog, the
// alpha check; a NaN anywhere comes out as 0.
void Close(vec3 rgb, float a) {
    vec4 factor = ps_base[VD_CB_FACTOR];
    rgb = rgb * factor.rgb + ps_base[VD_CB_ADDITIVE].rgb;
    a *= factor.a;
    float k = ps_base[VD_CB_MULTIPLY_ALPHA].x != 0.0 ? a : 1.0;
#if ROLE == 2
    // The fog is laid over the colour held to 0..1, as the fixed-function
    // road fogs.
    rgb = Sat(rgb);
#endif
    rgb = mix(cm[VD_CB_FOG_COLOR].rgb * k, rgb * k, vd_fog);
    vec4 c = vec4(rgb, a);
    c = clamp(mix(c, vec4(0.0), isnan(c)), 0.0, 1.0);
    float a8 = floor(c.a * 255.0 + 0.5);
    float ref8 = floor(ps_base[VD_CB_ALPHA_REF].y * 255.0 + 0.5);
#if ACH
    if (!AlphaPasses(a8, ref8, floatBitsToInt(ps_base[VD_CB_ALPHA_FUNC].x))) discard;
#else
    if (!(a8 > ref8)) discard;
#endif
    vd_target = c;
}

vec4 Base() {
    return vd_depth.z != 0.0 ? vec4(1.0) : texture(vd_drawTexture, vd_tex0);
}

// The second texture over the colour by its blend type.
vec3 Second(vec3 rgb) {
#if X
    vec4 t = texture(vd_secondTexture, vd_tex1);
#if X == 1
    rgb = mix(rgb, t.rgb, t.a);
#elif X == 2
    rgb += t.rgb;
#elif X == 3
    rgb *= t.rgb;
#else
    rgb *= 2.0 * t.rgb;
#endif
#endif
    return rgb;
}

#if MTYPE == 1
// The first toon type: the hue of the lit colour at full brightness, then
// the diffuse gradation at the brightest channel of the ambient and light
// colours (laid over by its alpha, or multiplied), then the specular
// gradation at the brightest specular channel (added, or laid over).
vec3 Toon1(vec4 tex, vec3 dif, vec3 colourSum, vec3 spe) {
    vec3 rgb = tex.rgb * MaxBrightness(dif) * vd_color.rgb;
    float u = Largest(cm[VD_CB_AMBIENT_EMISSIVE].rgb + colourSum);
    vec4 g = texture(vd_toonDiffuse, vec2(u, u));
#if D2
    rgb *= g.rgb;
#else
    rgb = mix(rgb, g.rgb, g.a);
#endif
#if ROLE == 1 || ROLE == 2
    float w = Largest(spe);
    vec4 h = texture(vd_toonSpecular, vec2(w, w));
    vec3 sc = h.rgb * MaxBrightness(spe) * vd_specular.rgb;
#if P1
    rgb += sc;
#else
    rgb = mix(rgb, sc, h.a);
#endif
#endif
    return rgb;
}
#endif

#if MTYPE == 2
// The second toon type: the light colours unweighed plus the ambient,
// the sphere map added or multiplied, the diffuse gradation at the N.L
// intensity multiplied, the specular added.
vec3 Toon2(vec4 tex, vec3 n, vec3 lightColour, float intensity, vec3 spe) {
    vec3 rgb = tex.rgb * Sat(lightColour);
#if SPH
    vec4 m = texture(vd_sphereMap, vec2(n.x * 0.5 + 0.5, 0.5 - n.y * 0.5));
#if SPH == 2
    rgb += m.rgb;
#else
    rgb *= m.rgb;
#endif
#endif
    rgb *= texture(vd_toonDiffuse, vec2(intensity, intensity)).rgb;
    return rgb + Sat(spe);
}
#endif

void main() {
    vec4 tex = Base();
#if ROLE == 4
    // Into a shadow map: the depth seen from the light; the alpha decides
    // with the alpha check which pixels cast a shadow.
    float depth = vd_depth.x / vd_depth.y;
    float a8 = floor(clamp(tex.a * vd_color.a, 0.0, 1.0) * 255.0 + 0.5);
    float ref8 = floor(ps_base[VD_CB_ALPHA_REF].y * 255.0 + 0.5);
#if ACH
    if (!AlphaPasses(a8, ref8, floatBitsToInt(ps_base[VD_CB_ALPHA_FUNC].x))) discard;
#else
    if (!(a8 > ref8)) discard;
#endif
    vd_target = isnan(depth) ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(depth, depth, depth, 1.0);
#elif ROLE == 3 || ROLE == 7
    // Unlit (and the special types, drawn as the plain unlit kind).
    float a = tex.a * vd_color.a;
#if MTYPE == 1
    Close(Toon1(tex, vec3(1.0), vec3(1.0), vec3(0.0)), a);
#elif MTYPE == 2
    Close(Toon2(tex, Unit(vd_normal), vd_color.rgb, 1.0, vec3(0.0)), a);
#else
    Close(Second(tex.rgb * vd_color.rgb), a);
#endif
#else
    vec3 n = Normal();
    Sums s = Lights(n);
    vec3 base = cm[VD_CB_AMBIENT_EMISSIVE].rgb;
    float a = tex.a * vd_color.a;
#if MTYPE == 1
    Close(Toon1(tex, s.dif, s.dif + s.amb, s.spe), a);
#elif MTYPE == 2
    vec3 lightColour = vd_color.rgb * s.plainDif + base + s.plainAmb;
    Close(Toon2(tex, n, lightColour, s.intensity, s.spe * vd_specular.rgb), a);
#else
#if ROLE == 2 && !NMAP && !SHADOW
    // Lit per vertex: the colours the vertex program held to 0..1.
    vec3 lit = vd_tangent, spe = vd_binormal * texture(vd_specularMap, vd_tex0).rgb;
#else
    vec3 lit = Sat(base + s.amb + s.dif * vd_color.rgb);
    vec3 spe = Sat(s.spe * vd_specular.rgb) * texture(vd_specularMap, vd_tex0).rgb;
#endif
    Close(Second(tex.rgb * lit) + spe, a);
#endif
#endif
}
