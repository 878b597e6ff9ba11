// @name filter_alpha_form
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @texture 0 1 vd_source
// INTERPOLATED 0: colour times alpha over 256 (premultiplied alpha);
// INTERPOLATED 1: colour divided by alpha, held at 255.
// @include filter_common.glsl
void main() {
    ivec4 p = ReadBytes(SourceTexel());
#if INTERPOLATED
    ivec3 c = p.w == 0 ? ivec3(0) : min(p.xyz * 255 / p.w, ivec3(255));
#else
    ivec3 c = (p.xyz * p.w) >> 8;
#endif
    WriteBytes(ivec4(c, p.w));
}
