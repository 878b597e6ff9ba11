// @name filter_yuv
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 2 VdFilterFloats
// @texture 0 1 vd_source
// @texture 1 1 vd_uv
// Luma (the source's blue byte) plus the chroma terms of its block's UV
// pixel (sampler 1: U in blue, V in green) in 15-bit fixed point:
// c0 = (block width, block height, the luma's right-half offset, the UV
// graph's right-half offset), c1 = (the rectangle's first texel, the whole
// blocks' width and height). Pixels past the whole blocks keep the
// destination's; RIGHT 1 takes alpha from the right half (its luma plus
// the right UV pixel's term), else alpha is opaque. UV 0 (no UV graph):
// grey from the luma alone.
layout(std140) uniform VdFilterFloats { vec4 pc[2]; };
uniform sampler2D vd_uv;
// @include filter_common.glsl
void main() {
    ivec2 at = SourceTexel();
    ivec2 rel = at - ivec2(pc[1].xy);
    if (rel.x >= int(pc[1].z) || rel.y >= int(pc[1].w)) discard;
    int y = ReadBytes(at).z;
    int u = 0, v = 0, aTerm = 0;
    ivec2 block = ivec2(rel.x / int(pc[0].x), rel.y / int(pc[0].y));
#if UV
    ivec4 uvp = Bytes(texelFetch(vd_uv, block, 0));
    u = uvp.z - 128;
    v = uvp.y - 128;
#endif
    int right = 255;
#if RIGHT
    right = ReadBytes(at + ivec2(int(pc[0].z), 0)).z;
#if UV
    ivec4 uvr = Bytes(texelFetch(vd_uv, block + ivec2(int(pc[0].w), 0), 0));
    aTerm = (45940 * (uvr.y - 128)) >> 15;
#endif
#endif
    int tb = (58064 * u) >> 15, tg = (-11272 * u - 23396 * v) >> 15, tr = (45940 * v) >> 15;
    WriteBytes(ivec4(clamp(y + tr, 0, 255), clamp(y + tg, 0, 255), clamp(y + tb, 0, 255), clamp(right + aTerm, 0, 255)));
}
