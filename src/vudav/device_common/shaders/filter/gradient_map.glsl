// @name filter_gradient_map
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 1 VdFilterFloats
// @texture 0 1 vd_source
// @texture 1 1 vd_map
// The map graph's first row (sampler 1, c0.w texels wide) indexed by the
// pixel's luma, from its end with REVERSE 1; PM 1 measures the
// unpremultiplied colour and writes the map's colour premultiplied.
layout(std140) uniform VdFilterFloats { vec4 pc[1]; };
uniform sampler2D vd_map;
// @include filter_common.glsl
// @include colour_helpers.glsl
void main() {
    ivec4 p = ReadBytes(SourceTexel());
#if PM
    ivec3 c = Unpremultiply(p);
#else
    ivec3 c = p.xyz;
#endif
    int i = Luma12(c) >> 12;
#if REVERSE
    i = 255 - i;
#endif
    int x = (i * int(pc[0].w)) >> 8;
    ivec4 m = Bytes(texelFetch(vd_map, ivec2(x, 0), 0));
#if PM
    m = Premultiply(m.xyz, m.w);
#endif
    WriteBytes(m);
}
