// @name filter_two_color
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 3 VdFilterFloats
// @texture 0 1 vd_source
// Each pixel becomes c1 when its luma lies below the threshold (c0.w x 255
// steps), else c2; PM 1 measures the unpremultiplied colour and writes
// the colours premultiplied.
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
    float threshold = floor(pc[0].w * 255.0 + 0.5);
    float limit = trunc(clamp(threshold * 4096.0, -1.0, 2.0e9));
    WriteBytes(float(Luma12(c)) < limit ? ColorBytes(pc[1], PM != 0) : ColorBytes(pc[2], PM != 0));
}
