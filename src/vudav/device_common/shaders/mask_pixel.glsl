// @name mask_pixel
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @texture 0 1 vd_drawTexture
// @texture 1 1 vd_maskTexture
// The mask programs: the drawn image (sampler 0) times the vertex colour,
// its alpha taken through the mask (sampler 1): CHANNEL 0 the mask's alpha,
// 1 its red, 2 green, 3 blue, 4 the mask screen's own value (its red);
// REVERSE 1 takes the complement.
in vec4 vd_color;
in vec2 vd_tex0;
in vec2 vd_tex1;
uniform sampler2D vd_drawTexture;
uniform sampler2D vd_maskTexture;
out vec4 vd_target;
void main() {
    vec4 s = texture(vd_drawTexture, vd_tex0) * vd_color;
    vec4 m = texture(vd_maskTexture, vd_tex1);
#if CHANNEL == 0
    float k = m.a;
#elif CHANNEL == 2
    float k = m.g;
#elif CHANNEL == 3
    float k = m.b;
#else
    float k = m.r;
#endif
#if REVERSE
    k = 1.0 - k;
#endif
    vd_target = vec4(s.rgb, s.a * k);
}
