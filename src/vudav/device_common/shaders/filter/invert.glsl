// @name filter_invert
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @texture 0 1 vd_source
// The colour channels turned over, alpha kept; PM 1 turns the
// unpremultiplied colour over and premultiplies it again.
// @include filter_common.glsl
void main() {
    ivec4 p = ReadBytes(SourceTexel());
#if PM
    WriteBytes(Premultiply(ivec3(255) - Unpremultiply(p), p.w));
#else
    WriteBytes(ivec4(255 - p.x, 255 - p.y, 255 - p.z, p.w));
#endif
}
