// @name normal3d_shadow_map_ps
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @in 3 2 float TEXCOORD 2 vd_depth
// @out 0 4 float COLOR 0 vd_target
// @cbuffer 1 VdBasePS
// @texture 0 1 vd_drawTexture
// The depth seen from the light into every channel of the shadow map; the
// texel's and the vertex's alpha only decide, with the alpha check, which
// pixels cast a shadow.
// @include registers.glsl
layout(std140) uniform VdBasePS { vec4 ps_base[VD_CB_BASE_PS_REGISTERS]; };
in vec4 vd_color;
in vec2 vd_tex0;
in vec2 vd_tex1;
in vec2 vd_depth;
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
void main() {
    float a = vd_color.a;
    if (ps_base[VD_CB_IGNORE].w == 0.0) a *= texture(vd_drawTexture, vd_tex0).a;
    float a8 = floor(a * 255.0 + 0.5);
    float ref8 = floor(ps_base[VD_CB_ALPHA_REF].y * 255.0 + 0.5);
#if ACH
    if (!AlphaPasses(a8, ref8, floatBitsToInt(ps_base[VD_CB_ALPHA_FUNC].x))) discard;
#else
    if (!(a8 > ref8)) discard;
#endif
    float depth = vd_depth.x / vd_depth.y;
    vd_target = vec4(depth, depth, depth, 1.0);
}
