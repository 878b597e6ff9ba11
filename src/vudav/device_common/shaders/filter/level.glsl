// @name filter_level
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 2 VdFilterFloats
// @texture 0 1 vd_source
// @texture 1 1 vd_gamma
// Input range, gamma through the lookup graph (sampler 1, 256 x 1, the
// value in every channel) and output range. c0 = (input minimum,
// 1 / input range, output minimum, output maximum) as fractions; c1 holds
// the same bounds in whole steps (input minimum, input range, output
// minimum, output range), which the byte arithmetic divides by.
layout(std140) uniform VdFilterFloats { vec4 pc[2]; };
uniform sampler2D vd_gamma;
// @include filter_common.glsl
int Gamma(int i) { return Bytes(texelFetch(vd_gamma, ivec2(i, 0), 0)).x; }
int Map(int c) {
    int lo = int(pc[1].x), range = int(pc[1].y), oLo = int(pc[1].z), oRange = int(pc[1].w);
    int g;
    if (range == 0) {
        g = c <= lo ? Gamma(0) : Gamma(255);
    } else if (c < lo) {
        g = Gamma(0);
    } else {
        g = Gamma(min((c - lo) * 256 / range, 255));
    }
    return (g * oRange + (oLo << 8)) >> 8;
}
void main() {
    ivec4 p = ReadBytes(SourceTexel());
#if PM
    ivec3 c = Unpremultiply(p);
    WriteBytes(Premultiply(ivec3(Map(c.x), Map(c.y), Map(c.z)), p.w));
#else
    WriteBytes(ivec4(Map(p.x), Map(p.y), Map(p.z), p.w));
#endif
}
