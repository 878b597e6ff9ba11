// @name filter_ssao
// @stage pixel
// @in 0 2 float TEXCOORD 0 vd_tex0
// @in 1 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @cbuffer 3 VdFilterFloats
// @texture 0 1 vd_source
// @texture 1 1 vd_second
// @texture 2 1 vd_random
// Our screen-space ambient occlusion in three passes (PASS 0, 1, 2), the
// same arithmetic as the CPU reference in d3d11_ssao_reference.cpp:
// PASS 0, occlusion: the depth under the pixel (vd_second, the SSAO graph's
//   depth) against the depths at the 64 kernel vectors' x and y times the
//   radius (float 0, in pixels), each turned by a quarter turn chosen by the
//   random texture's red (vd_random, 4 x 4 repeating); a neighbour nearer
//   by more than the bias (float 3) occludes in proportion, full at the
//   range (float 1) beyond it; grey = 1 - the mean occlusion times the
//   intensity (float 2). The kernel from float 40, the rectangle's first
//   and last texel at floats 296-299.
// PASS 1, blur: the mean of the 3 x 3 texels of the occlusion around the
//   pixel, clamped to the rectangle (floats 8-11).
// PASS 2, mix: the colour graph's texel (vd_second, at the pixel plus the
//   offset of floats 8-9) toward the shade colour (floats 0-2) by the
//   occlusion times the strength (float 4); its alpha kept.
layout(std140) uniform VdFilterFloats { vec4 pc[80]; };
// @include ../../device_common/shaders/filter/filter_common.glsl
uniform sampler2D vd_second;
uniform sampler2D vd_random;
void main() {
    ivec2 at = SourceTexel();
#if PASS == 0
    ivec2 lo = ivec2(pc[74].xy), hi = ivec2(pc[74].zw);
    float depth = texelFetch(vd_second, at, 0).r;
    int turn = int(texelFetch(vd_random, ivec2(at.x & 3, at.y & 3), 0).r * 4.0) & 3;
    float radius = pc[0].x, range = pc[0].y, intensity = pc[0].z, bias = pc[0].w;
    float occlusion = 0.0;
    for (int i = 0; i < 64; ++i) {
        ivec2 o = ivec2(floor(pc[10 + i].xy * radius + 0.5));
        if (turn == 1) o = ivec2(-o.y, o.x);
        else if (turn == 2) o = -o;
        else if (turn == 3) o = ivec2(o.y, -o.x);
        ivec2 q = clamp(at + o, lo, hi);
        float nearer = depth - texelFetch(vd_second, q, 0).r - bias;
        occlusion += range > 0.0 ? clamp(nearer / range, 0.0, 1.0) : 0.0;
    }
    float grey = clamp(1.0 - occlusion / 64.0 * intensity, 0.0, 1.0);
    vd_target = vec4(grey, grey, grey, 1.0);
#elif PASS == 1
    ivec2 lo = ivec2(pc[2].xy), hi = ivec2(pc[2].zw);
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) sum += texelFetch(vd_source, clamp(at + ivec2(x, y), lo, hi), 0).r;
    float grey = sum / 9.0;
    vd_target = vec4(grey, grey, grey, 1.0);
#else
    float shade = (1.0 - texelFetch(vd_source, at, 0).r) * pc[1].x;
    vec4 colour = texelFetch(vd_second, at + ivec2(pc[2].xy), 0);
    vd_target = vec4(mix(colour.rgb, pc[0].rgb, clamp(shade, 0.0, 1.0)), colour.a);
#endif
}
