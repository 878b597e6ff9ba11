// @name filter_rgba_mix
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 2 VdFilterFloats
// @texture 0 1 vd_source
// @texture 1 1 vd_blend
// The channel mix: each channel of the result copied from a channel of the
// source (selectors 0-3: red, green, blue, alpha) or of the blend graph
// (4-7), 0 for any other selector. GENERIC 1 reads the four selectors from
// c1 (each plus 0.5); otherwise SEL_R, SEL_G, SEL_B and SEL_A are built in.
layout(std140) uniform VdFilterFloats { vec4 pc[2]; };
uniform sampler2D vd_blend;
// @include filter_common.glsl
int Pick(int selector, ivec4 s, ivec4 b) {
    if (selector >= 0 && selector <= 3) return s[selector];
    if (selector >= 4 && selector <= 7) return b[selector - 4];
    return 0;
}
void main() {
    ivec4 s = ReadBytes(SourceTexel());
    ivec4 b = Bytes(texelFetch(vd_blend, ivec2(floor(vd_tex1 * vec2(textureSize(vd_blend, 0)))), 0));
#if GENERIC
    ivec4 sel = ivec4(floor(pc[1]));
#else
    ivec4 sel = ivec4(SEL_R, SEL_G, SEL_B, SEL_A);
#endif
    WriteBytes(ivec4(Pick(sel.x, s, b), Pick(sel.y, s, b), Pick(sel.z, s, b), Pick(sel.w, s, b)));
}
