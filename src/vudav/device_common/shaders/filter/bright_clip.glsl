// @name filter_bright_clip
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 3 VdFilterFloats
// @texture 0 1 vd_source
// Pixels whose luma lies below (GREATER 0) or above (GREATER 1) the
// threshold c0.x are clipped: filled with c2 (FILL 1) or left as the
// destination holds them; the others pass unchanged. PM 1 measures the
// unpremultiplied colour.
layout(std140) uniform VdFilterFloats { vec4 pc[3]; };
// @include filter_common.glsl
// @include colour_helpers.glsl
void main() {
    ivec4 p = ReadBytes(SourceTexel());
#if PM
    ivec3 c = Unpremultiply(p);
#else
    ivec3 c = p.xyz;
#endif
    int limit = int(pc[0].x * 255.0 * 4096.0);
    int y = Luma12(c);
#if GREATER
    bool clipped = y > limit;
#else
    bool clipped = y < limit;
#endif
    if (!clipped) {
        WriteBytes(p);
        return;
    }
#if FILL
    WriteBytes(ColorBytes(pc[2], PM != 0));
#else
    discard;
#endif
}
