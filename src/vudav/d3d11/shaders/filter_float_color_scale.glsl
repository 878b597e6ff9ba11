// @name filter_float_color_scale
// @stage pixel
// @in 0 2 float TEXCOORD 0 vd_tex0
// @in 1 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @cbuffer 3 VdFilterFloats
// @texture 0 1 vd_source
// The float colour scale: each channel of the source texel times the first
// four floats plus the second four, as the target stores it (a float
// target keeps the value, an 8-bit one clamps it).
layout(std140) uniform VdFilterFloats { vec4 pc[2]; };
in vec2 vd_tex0;
in vec2 vd_tex1;
uniform sampler2D vd_source;
out vec4 vd_target;
void main() {
    vec4 c = texelFetch(vd_source, ivec2(floor(vd_tex0 * vec2(textureSize(vd_source, 0)))), 0);
    vd_target = c * pc[0] + pc[1];
}
