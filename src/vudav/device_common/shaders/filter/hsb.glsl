// @name filter_hsb
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 3 VdFilterFloats
// @texture 0 1 vd_source
// Hue, saturation and brightness in the byte steps of the library's own
// HSL arithmetic: c0 = (hue in sextants, saturation scale, brightness as a
// fraction). COPY 1 passes the texel on unchanged, floats as they are (the first of the two
// passes, which keeps the passes and their registers while the whole
// conversion runs in the second, so that no rounding lies between them);
// ABSOLUTE 1 puts every pixel at the hue itself; PM 1 works on the
// unpremultiplied colour.
layout(std140) uniform VdFilterFloats { vec4 pc[3]; };
// @include filter_common.glsl
ivec3 PureColor(int h) {
    int f = h & 255;
    int s = h >> 8;
    if (s == 0) return ivec3(255, f, 0);
    if (s == 1) return ivec3(255 - f, 255, 0);
    if (s == 2) return ivec3(0, 255, f);
    if (s == 3) return ivec3(0, 255 - f, 255);
    if (s == 4) return ivec3(f, 0, 255);
    return ivec3(255, 0, 255 - f);
}
int Divide(int x, int y) { return y == 0 ? 0 : x / y; }
int Channel(int x, int k, bool low, int n) {
    int y = x + (((128 - x) * (256 - k)) >> 8);
    return low ? (y * n) >> 8 : y + (((255 - y) * n) >> 8);
}
void main() {
#if COPY
    vd_target = texelFetch(vd_source, SourceTexel(), 0);
#else
    ivec4 p = ReadBytes(SourceTexel());
    int shift = int(pc[0].x * 256.0);
#if ABSOLUTE
    if (shift >= 1536) shift -= 1536;
#endif
    int satFactor = int(pc[0].y * 256.0) + 256;
    int step = int(clamp(pc[0].z * 256.0, -256.0, 256.0));
#if PM
    ivec3 c = Unpremultiply(p);
#else
    ivec3 c = p.xyz;
#endif
    ivec3 v = step > 0 ? c + (((ivec3(255) - c) * step) >> 8) : (c * (step + 256)) >> 8;
    int r = v.x, g = v.y, b = v.z;
    int D = max(max(b, g), r), E = min(min(b, g), r);
    int L = (D + E) >> 1;
    bool low = L <= 128;
    int S = Divide((D - E) << 8, low ? D + E : 512 - D - E);
#if ABSOLUTE
    ivec3 pure = PureColor(shift);
#else
    int spread = D - E;
    int dB = Divide((D - b) << 8, spread), dG = Divide((D - g) << 8, spread), dR = Divide((D - r) << 8, spread);
    int own = r == D ? dB - dG : (g == D ? dR - dB + 512 : dG - dR + 1024);
    if (own < 0) own += 1536;
    int h = own + shift;
    if (h >= 1536) h -= 1536;
    if (h < 0) h += 1536;
    ivec3 pure = PureColor(h);
#endif
    int k = min(256, (satFactor * S) >> 8);
    int n = low ? 2 * L : (L - 128) * 2;
    ivec3 o = ivec3(Channel(pure.x, k, low, n), Channel(pure.y, k, low, n), Channel(pure.z, k, low, n));
#if PM
    WriteBytes(Premultiply(o, p.w));
#else
    WriteBytes(ivec4(o, p.w));
#endif
#endif
}
