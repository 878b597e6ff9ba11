// @name filter_gauss
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 21 VdFilterFloats
// @texture 0 1 vd_source
// One direction of the Gauss blur in the library's 16.16 fixed point:
// c0 = (texture width, texture height, first and last texel of the
// rectangle along the pass), c1-c4 the 16 weights, c5-c20 the sample
// offsets, whose direction (x in the horizontal pass, y in the vertical
// one) says which way this pass runs. Texels past the rectangle read its
// edge. c5.w is 1 for a float source, whose taps are summed with the same
// weights in floating point instead of bytes. WEIGHTS is the kernel's
// weight count (4, 8 or 16).
layout(std140) uniform VdFilterFloats { vec4 pc[21]; };
// @include filter_common.glsl
int Weight(int j) { return int(pc[1 + j / 4][j % 4] * 65536.0); }
void main() {
    ivec2 at = SourceTexel();
    bool horizontal = pc[6].x != 0.0;
    ivec2 axis = horizontal ? ivec2(1, 0) : ivec2(0, 1);
    int first = int(pc[0].z), last = int(pc[0].w);
    int along = horizontal ? at.x : at.y;
    if (pc[5].w != 0.0) {
        vec4 total = vec4(0.0);
        for (int j = 1; j < WEIGHTS; ++j) {
            vec4 taps = vec4(0.0);
            taps += texelFetch(vd_source, at + axis * (clamp(along - (2 * j - 1), first, last) - along), 0);
            taps += texelFetch(vd_source, at + axis * (clamp(along - 2 * j, first, last) - along), 0);
            taps += texelFetch(vd_source, at + axis * (clamp(along + 2 * j - 1, first, last) - along), 0);
            taps += texelFetch(vd_source, at + axis * (clamp(along + 2 * j, first, last) - along), 0);
            total += float(Weight(j)) * taps;
        }
        vd_target = (total * 0.5 + float(Weight(0)) * texelFetch(vd_source, at, 0)) / 65536.0;
        return;
    }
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
