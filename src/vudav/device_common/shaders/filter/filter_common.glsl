// What every filter program shares: the pass source read texel by texel as
// bytes (x = red, y = green, z = blue, w = alpha), the byte arithmetic of
// premultiplied colour, and the bytes written back exactly.
in vec4 vd_color;
in vec2 vd_tex0;
in vec2 vd_tex1;
uniform sampler2D vd_source;
out vec4 vd_target;
// The source texel under this pixel: the quad carries the source rectangle
// in texture coordinates, so the texel is the one whose cell holds them.
ivec2 SourceTexel() { return ivec2(floor(vd_tex0 * vec2(textureSize(vd_source, 0)))); }
ivec4 Bytes(vec4 v) { return ivec4(floor(clamp(v, 0.0, 1.0) * 255.0 + 0.5)); }
ivec4 ReadBytes(ivec2 texel) { return Bytes(texelFetch(vd_source, texel, 0)); }
void WriteBytes(ivec4 v) { vd_target = vec4(clamp(v, 0, 255)) / 255.0; }
int MulByte(int a, int b) { return a * b / 255; }
int DivByte(int c, int a) { return a == 0 ? 0 : min(255, 255 * c / a); }
ivec3 Unpremultiply(ivec4 p) { return ivec3(DivByte(p.x, p.w), DivByte(p.y, p.w), DivByte(p.z, p.w)); }
ivec4 Premultiply(ivec3 c, int a) { return ivec4(MulByte(c.x, a), MulByte(c.y, a), MulByte(c.z, a), a); }
