// @name normal3d_unlit_ps
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @in 3 1 float FOG 0 vd_fog
// @out 0 4 float COLOR 0 vd_target
// @cbuffer 0 VdCommon
// @cbuffer 1 VdBasePS
// @texture 0 1 vd_drawTexture
#define SHADOW 0
// @include pixel_common.glsl
in vec4 vd_color;
void main() {
    Finish(vd_color, vec3(0.0));
}
