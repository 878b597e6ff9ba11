// @name filter_down_scale
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 16 VdFilterFloats
// @texture 0 1 vd_source
// The average of each DIVISOR x DIVISOR block (the sum shifted down by
// SHIFT), the quad carrying DIVISOR texels a pixel, so that a pixel's
// coordinates lie in the middle of its block.
layout(std140) uniform VdFilterFloats { vec4 pc[16]; };
// @include filter_common.glsl
void main() {
    // The pixel's coordinates fall on the line between the two middle texels
    // of its block: rounded, never floored to either side.
    ivec2 origin = ivec2(floor(vd_tex0 * vec2(textureSize(vd_source, 0)) + 0.5)) - ivec2(DIVISOR / 2);
    ivec4 sum = ivec4(0);
    for (int y = 0; y < DIVISOR; ++y)
        for (int x = 0; x < DIVISOR; ++x) sum += ReadBytes(origin + ivec2(x, y));
    WriteBytes(sum >> SHIFT);
}
