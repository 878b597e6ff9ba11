// @name filter_replacement
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 2 VdFilterFloats
// @texture 0 1 vd_source
// Pixels of exactly the colour c0 (unpremultiplied with PM 1) become c1
// (premultiplied with PM 1); the others pass unchanged.
layout(std140) uniform VdFilterFloats { vec4 pc[2]; };
// @include filter_common.glsl
void main() {
    ivec4 p = ReadBytes(SourceTexel());
#if PM
    ivec4 seen = ivec4(Unpremultiply(p), p.w);
#else
    ivec4 seen = p;
#endif
    ivec4 target = Bytes(pc[0]), replaced = Bytes(pc[1]);
#if PM
    replaced = Premultiply(replaced.xyz, replaced.w);
#endif
    WriteBytes(seen == target ? replaced : p);
}
