// @name base_ps
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @cbuffer 1 VdBasePS
// @texture 0 1 vd_drawTexture
// @texture 1 1 vd_blendTexture
// The fixed-function-compatible pixel programs, one family from defines:
//   TEXTURED 0: no draw texture, the diffuse colour alone;
//   TEXTURED 1: the draw texture (sampler 0) times the diffuse colour, with
//     BLEND 0 no blend texture; 1 cross-fade towards the blend texture
//     (sampler 1) by the factor colour's alpha; 2 the texel's alpha times
//     the blend texture's alpha moved by the factor's alpha and scaled by
//     its blue, cut to 0-1 (the border); 3 the texel's alpha times the
//     blend texture's;
//     IGCOLOR 1: the colour from the diffuse alone (the texel's colour
//     not used); IGTALPHA 1: the texel's alpha not used;
//   TYPE 0-6, the blend variant, on the texel s and the diffuse d: 0 s d;
//     1 s d fading to white as the result's alpha falls; 2 (1 - s) d;
//     3 4 s d saturated; 4-6 the forms 0, 2 and 3 times the result's alpha
//     (premultiplied); the alpha is always s's times d's; without a draw
//     texture 2 and 5 complement d itself (1 - s would be black whatever
//     the colour);
//   ACH 1: the alpha check against the reference, by the comparison;
//     ACH 0: the alpha kept only above the reference (-1 when no test is
//     in force).
// Registers of the buffer, as the back end's constant layout header has them.
#define VD_CB_BASE_PS_REGISTERS 5
#define VD_CB_FACTOR_COLOR 0
#define VD_CB_ALPHA_REF 1
#define VD_CB_ALPHA_FUNC 2
layout(std140) uniform VdBasePS { vec4 ps_base[VD_CB_BASE_PS_REGISTERS]; };
in vec4 vd_color;
in vec2 vd_tex0;
in vec2 vd_tex1;
uniform sampler2D vd_drawTexture;
uniform sampler2D vd_blendTexture;
out vec4 vd_target;
// The comparisons of the alpha test: 1 never, 2 less, 3 equal, 4 less or
// equal, 5 greater, 6 not equal, 7 greater or equal, 8 always.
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
#define VD_IGNORED_COLOR vec3(1.0)
#define VD_FADE_COLOR vec3(1.0)
#define VD_PREMULTIPLY a
#define VD_WHOLE_STEPS
void main() {
    vec4 d = vd_color;
    vec4 f = ps_base[VD_CB_FACTOR_COLOR];
// @include ../../device_common/shaders/pixel_recipe.glsl
    // Compared in bytes, as the reference was given.
    float a8 = floor(a * 255.0 + 0.5);
    float ref8 = floor(ps_base[VD_CB_ALPHA_REF].y * 255.0 + 0.5);
#if ACH
    if (!AlphaPasses(a8, ref8, floatBitsToInt(ps_base[VD_CB_ALPHA_FUNC].x))) discard;
#else
    // The test in force is "greater": an alpha-test graph (a font cache
    // without antialiasing, say) loses its pixels of alpha 0 to it, while
    // with no test the reference is -1 and every pixel passes.
    if (!(a8 > ref8)) discard;
#endif
    vd_target = vec4(rgb, a);
}
