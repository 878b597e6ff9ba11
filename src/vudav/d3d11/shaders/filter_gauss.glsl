// @name filter_gauss_d3d11
// @stage pixel
// @in 0 2 float TEXCOORD 0 vd_tex0
// @in 1 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @cbuffer 3 VdFilterFloats
// @texture 0 1 vd_source
// One direction of the Gauss blur in the library's 16.16 fixed point, from
// this device's filter buffer: floats 0-15 the 16 weights, 16-47 the sample
// offset pairs (pair 1 says which way the pass runs: u in the horizontal
// pass, v in the vertical one), then (texture width, texture height, first
// and last texel of the rectangle along the pass). Texels past the
// rectangle read its edge. WEIGHTS is the kernel's weight count (4, 8 or 16).
layout(std140) uniform VdFilterFloats { vec4 pc[13]; };
// @include ../../device_common/shaders/filter/filter_common.glsl
int Weight(int j) { return int(pc[j / 4][j % 4] * 65536.0); }
void main() {
    ivec2 at = SourceTexel();
    bool horizontal = pc[4].z != 0.0;
    ivec2 axis = horizontal ? ivec2(1, 0) : ivec2(0, 1);
    int first = int(pc[12].z), last = int(pc[12].w);
    int along = horizontal ? at.x : at.y;
    ivec4 sum = ivec4(0);
    for (int j = 1; j < WEIGHTS; ++j) {
        ivec4 taps = ivec4(0);
        taps += ReadBytes(at + axis * (clamp(along - (2 * j - 1), first, last) - along));
        taps += ReadBytes(at + axis * (clamp(along - 2 * j, first, last) - along));
        taps += ReadBytes(at + axis * (clamp(along + 2 * j - 1, first, last) - along));
        taps += ReadBytes(at + axis * (clamp(along + 2 * j, first, last) - along));
        sum += Weight(j) * taps;
    }
    WriteBytes(((sum >> 1) + Weight(0) * ReadBytes(at)) >> 16);
}
