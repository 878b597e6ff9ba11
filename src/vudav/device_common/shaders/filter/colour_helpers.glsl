// Helpers shared by the colour filters: luma in 12-bit fixed point, a colour given
// as four fractions turned into bytes as the filters store it, and the HSL
// steps of brightness scale.
int Luma12(ivec3 c) { return 2404 * c.y + 1224 * c.x + 466 * c.z; }
int ColorByte(float v) { return clamp(int(clamp(v * 255.0, -1.0, 256.0)), 0, 255); }
ivec4 ColorBytes(vec4 c, bool pm) {
    ivec4 v = ivec4(ColorByte(c.x), ColorByte(c.y), ColorByte(c.z), ColorByte(c.w));
    return pm ? Premultiply(v.xyz, v.w) : v;
}
int DivideOrZero(int x, int y) { return y == 0 ? 0 : x / y; }
