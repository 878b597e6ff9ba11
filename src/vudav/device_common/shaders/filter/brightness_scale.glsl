// @name filter_brightness_scale
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 1 VdFilterFloats
// @texture 0 1 vd_source
// Lightness stretched from [minimum, maximum] to the whole range, hue and
// saturation kept: c0 = (minimum / 255, 255 / (maximum - minimum)).
layout(std140) uniform VdFilterFloats { vec4 pc[1]; };
// @include filter_common.glsl
// @include colour_helpers.glsl
int Desaturate(int x, int k) { return x + (((128 - x) * (256 - k)) >> 8); }
int Lighten(int x, int n) { return n <= 128 ? (x * 2 * n) >> 8 : x + (((255 - x) * (n - 128) * 2) >> 8); }
void main() {
    ivec4 p = ReadBytes(SourceTexel());
#if PM
    ivec3 c = Unpremultiply(p);
#else
    ivec3 c = p.xyz;
#endif
    int lo = int(floor(pc[0].x * 255.0 + 0.5));
    int span = int(floor(255.0 / pc[0].y + 0.5));
    int scale = 1044480 / max(span, 1);
    int r = c.x, g = c.y, b = c.z;
    int D = max(max(b, g), r), E = min(min(b, g), r);
    int L = (D + E) >> 1;
    int S = D == E ? 0 : DivideOrZero((D - E) << 8, L <= 128 ? D + E : 512 - D - E);
    int pb = 0, pg = 0, pr = 255;
    if (D != E) {
        int spread = D - E;
        int dB = DivideOrZero((D - b) << 8, spread), dG = DivideOrZero((D - g) << 8, spread);
        int dR = DivideOrZero((D - r) << 8, spread);
        if (r == D) {
            pr = 255;
            if (dB > dG) { pb = 0; pg = dB - dG; } else { pb = dG - dB; pg = 0; }
        } else if (g == D) {
            pg = 255;
            if (dR > dB) { pb = dR - dB; pr = 0; } else { pb = 0; pr = dB - dR; }
        } else {
            pb = 255;
            if (dG > dR) { pg = 0; pr = dG - dR; } else { pg = dR - dG; pr = 0; }
        }
    }
    pb = Desaturate(pb, S);
    pg = Desaturate(pg, S);
    pr = Desaturate(pr, S);
    int n = clamp(((L - lo) * scale) >> 12, 0, 255);
    ivec3 o = clamp(ivec3(Lighten(pr, n), Lighten(pg, n), Lighten(pb, n)), 0, 255);
#if PM
    WriteBytes(Premultiply(o, p.w));
#else
    WriteBytes(ivec4(o, p.w));
#endif
}
