// @name filter_mono
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 2 VdFilterFloats
// @texture 0 1 vd_source
// Luma in 12-bit fixed point plus each channel's offset: c1 holds the red,
// green and blue offsets as fractions of full scale.
layout(std140) uniform VdFilterFloats { vec4 pc[2]; };
// @include filter_common.glsl
void main() {
    ivec4 p = ReadBytes(SourceTexel());
    int y = 2404 * p.y + 1224 * p.x + 466 * p.z;
    ivec3 o = ivec3(pc[1].xyz * 255.0 * 4096.0);
    WriteBytes(ivec4(clamp((y + o.x) >> 12, 0, 255), clamp((y + o.y) >> 12, 0, 255),
                     clamp((y + o.z) >> 12, 0, 255), p.w));
}
