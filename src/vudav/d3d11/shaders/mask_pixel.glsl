// @name mask_ps
// @stage pixel
// @in 0 2 float TEXCOORD 0 vd_tex0
// @in 1 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @texture 0 1 vd_drawTexture
// @texture 1 1 vd_maskTexture
// The mask programs: the drawn image (sampler 0) through the mask (sampler
// 1). They run in the shader stretch, whose vertices carry the two texture
// coordinates and no colour. CHANNEL 4: the mask screen, whose byte 0
// lets a pixel through and any other value holds it back; CHANNEL 0-3: a
// mask graph whose alpha, red, green or blue scales the alpha. REVERSE 1
// turns the effect round.
in vec2 vd_tex0;
in vec2 vd_tex1;
uniform sampler2D vd_drawTexture;
uniform sampler2D vd_maskTexture;
out vec4 vd_target;
void main() {
    vec4 s = texture(vd_drawTexture, vd_tex0);
    vec4 m = texture(vd_maskTexture, vd_tex1);
#if CHANNEL == 4
    bool open = m.r == 0.0;
#if REVERSE
    open = !open;
#endif
    if (!open) discard;
    float k = 1.0;
#else
#if CHANNEL == 0
    float k = m.a;
#elif CHANNEL == 1
    float k = m.r;
#elif CHANNEL == 2
    float k = m.g;
#else
    float k = m.b;
#endif
#if REVERSE
    k = 1.0 - k;
#endif
#endif
    vd_target = vec4(s.rgb, s.a * k);
}
