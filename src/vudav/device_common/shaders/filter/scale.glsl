// @name filter_scale
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @in 3 2 float TEXCOORD 2 vd_tex2
// @in 4 2 float TEXCOORD 3 vd_tex3
// @in 5 2 float TEXCOORD 4 vd_tex4
// @in 6 2 float TEXCOORD 5 vd_tex5
// @in 7 2 float TEXCOORD 6 vd_tex6
// @in 8 2 float TEXCOORD 7 vd_tex7
// @out 0 4 float COLOR 0 vd_target
// @registers 3 2 VdFilterFloats
// @texture 0 1 vd_source
// The whole source texture scaled onto the quad by a separable kernel,
// every channel alike, in floating point. c0 = (texture width, texture
// height); c1.x the step to the next tap columns. The quad's texture
// pairs carry the taps' first columns and rows shifted by whole and half
// texels: the pair whose shift is half a texel each way (pair 5 of the
// cubic, pair 2 of the Lanczos kernel) lands on the sample point itself,
// so this program takes the point and its fraction from that pair and
// reads the taps by whole texels from there, which no rounding of the
// other pairs can move. Taps past the texture read its edge.
// LANCZOS 0: the cubic convolution of parameter -0.5 over 4 x 4 taps;
// LANCZOS 1: Lanczos with three lobes over 6 x 6 taps, each axis's
// weights divided by their sum.
layout(std140) uniform VdFilterFloats { vec4 pc[2]; };
in vec2 vd_tex2;
in vec2 vd_tex3;
in vec2 vd_tex4;
in vec2 vd_tex5;
in vec2 vd_tex6;
in vec2 vd_tex7;
// @include filter_common.glsl
#if LANCZOS
const int TAPS = 6;
const float PI = 3.14159265358979;
float Sinc(float x) { return abs(x) < 1e-6 ? 1.0 : sin(PI * x) / (PI * x); }
float Kernel(float x) { return abs(x) >= 3.0 ? 0.0 : Sinc(x) * Sinc(x / 3.0); }
#else
const int TAPS = 4;
float Kernel(float x) {
    x = abs(x);
    if (x <= 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}
#endif
void main() {
#if LANCZOS
    vec2 point = vd_tex2 * pc[0].xy;
#else
    vec2 point = vd_tex5 * pc[0].xy;
#endif
    vec2 base = floor(point);
    vec2 f = point - base;
    ivec2 first = ivec2(base) - ivec2(TAPS / 2 - 1);
    ivec2 last = textureSize(vd_source, 0) - 1;
    float wx[TAPS], wy[TAPS];
    float sx = 0.0, sy = 0.0;
    for (int i = 0; i < TAPS; ++i) {
        float d = float(i - (TAPS / 2 - 1)) - f.x;
        wx[i] = Kernel(d);
        sx += wx[i];
        d = float(i - (TAPS / 2 - 1)) - f.y;
        wy[i] = Kernel(d);
        sy += wy[i];
    }
    vec4 sum = vec4(0.0);
    for (int j = 0; j < TAPS; ++j) {
        vec4 row = vec4(0.0);
        int y = clamp(first.y + j, 0, last.y);
        for (int i = 0; i < TAPS; ++i)
            row += wx[i] * texelFetch(vd_source, ivec2(clamp(first.x + i, 0, last.x), y), 0);
        sum += wy[j] * row;
    }
    vd_target = clamp(sum / (sx * sy), 0.0, 1.0);
}
