// @name filter_blend
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 2 VdFilterFloats
// @texture 0 1 vd_source
// @texture 1 1 vd_blend
// The graph blend of TYPE (0 and 2-16) in the software blend's byte steps:
// each colour channel moves from the source toward the type's target by
// the ratio (c0.x) times the blend pixel's alpha, or, for the alpha-channel
// types 14-16, source and blend are mixed by their alphas. The blend graph
// is sampler 1 at the quad's second coordinates. PM 1 works on
// unpremultiplied colour and premultiplies the result.
layout(std140) uniform VdFilterFloats { vec4 pc[2]; };
uniform sampler2D vd_blend;
// @include filter_common.glsl
int Target(int c, int b) {
#if TYPE == 2
    return (c * b) >> 8;
#elif TYPE == 3
    return max(c - b, 0);
#elif TYPE == 4
    return min(c + b, 255);
#elif TYPE == 5
    return 255 - (((255 - c) * (255 - b)) >> 8);
#elif TYPE == 6 || TYPE == 12
    bool low = TYPE == 6 ? c < 128 : b < 128;
    int v = low ? (2 * c * b) >> 8 : ((2 * ((256 - b) * c + 256 * b)) >> 8) - 255;
    return min(v, 255);
#elif TYPE == 7
    if (b == 255) return 255;
    return min((c * 256) / (255 - b), 255);
#elif TYPE == 8
    int n = c * 256 - 65280;
    int d = n < 0 ? -((-n) / (b + 1)) : n / (b + 1);
    return d < -255 ? 0 : d + 255;
#elif TYPE == 9
    return min(c, b);
#elif TYPE == 10
    return max(c, b);
#elif TYPE == 11
    float bp = float(b) / 255.0;
    float x = b >= 128 ? 0.5 / bp : (1.0 - bp) * 2.0;
    return clamp(int(pow(float(c) / 255.0, x) * 255.0), 0, 255);
#elif TYPE == 13
    return min((2 * ((128 - b) * c + 128 * b)) >> 8, 255);
#else
    return b;
#endif
}
void main() {
    ivec4 sp = ReadBytes(SourceTexel());
    ivec4 bp = Bytes(texelFetch(vd_blend, ivec2(floor(vd_tex1 * vec2(textureSize(vd_blend, 0)))), 0));
    int r = clamp(int(clamp(pc[0].x, 0.0, 1.0) * 256.0), 0, 256);
#if PM
    ivec3 c = Unpremultiply(sp);
    ivec3 b = Unpremultiply(bp);
#else
    ivec3 c = sp.xyz;
    ivec3 b = bp.xyz;
#endif
    int s = sp.w, ba = bp.w;
#if TYPE <= 13
    int e = r * ba;
    ivec3 t = ivec3(Target(c.x, b.x), Target(c.y, b.y), Target(c.z, b.z));
    ivec3 o = (c + ((e * (t - c)) >> 16)) & 255;
    int alpha = s;
#else
    ivec3 o = ivec3(0);
    int alpha = 0;
    int f = (r * ba) >> 8;
#if TYPE == 14
    int den = s * (256 - f) + 256 * f;
    if (den != 0) {
        o = (c * s * (256 - f) + b * f * 256) / den;
        alpha = den >> 8;
    }
#elif TYPE == 15
    int a = (s * (256 - f) + 256 * f) >> 8;
    if (a != 0) {
        o = min((b * f + c * s) / a, ivec3(255));
        alpha = a;
    }
#else
    int tt = (s * ba) >> 8;
    alpha = (s * 65536 + r * 255 * (tt - s)) >> 16;
    o = c;
#endif
#endif
#if PM
    WriteBytes(Premultiply(o, alpha & 255));
#else
    WriteBytes(ivec4(o, alpha & 255));
#endif
}
