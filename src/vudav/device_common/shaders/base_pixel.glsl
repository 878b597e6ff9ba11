// @name base_pixel
// @stage pixel
// @in 0 4 float COLOR 0 vd_color
// @in 1 2 float TEXCOORD 0 vd_tex0
// @in 2 2 float TEXCOORD 1 vd_tex1
// @out 0 4 float COLOR 0 vd_target
// @registers 3 6 VdPixelFloats
// @texture 0 1 vd_drawTexture
// @texture 1 1 vd_blendTexture
// The base pixel programs, one family from defines:
//   TEXTURED 0: no draw texture, the vertex colour alone (the plain programs);
//   TEXTURED 1: the draw texture in sampler 0, with
//     BLEND 0 no blend graph; 1 cross-fade towards the blend graph (sampler
//     1) by the texture factor's alpha; 2 the texel's alpha times the
//     blend graph's alpha moved by the factor's alpha and scaled by its
//     third component, cut to 0-1; 3 the texel's alpha times the blend
//     graph's (blend graphs draw through the stage recipes on this device,
//     so 1-3 are built for the table only);
//     IGCOLOR 1: the texture factor's colour in place of the texel's;
//     IGTALPHA 1: the texel's alpha not used;
//   TYPE 0-6: the blend variant's recipe on source s and vertex colour d:
//     0 s d; 1 s d over the factor colour by the result's alpha; 2 (1 - s) d;
//     3 4 s d (clamped); 4 s d times d's alpha; 5 (1 - s) d times d's alpha;
//     6 4 s d (clamped) times d's alpha; the alpha is s's times d's;
//     without a draw texture 2 and 5 complement d itself, as the fixed
//     stages do (1 - s would be black whatever the colour);
//   ACH 1: pixels whose alpha comes out 0 are not written.
// c5 holds the texture factor as blue, green, red, alpha.
layout(std140) uniform VdPixelFloats { vec4 pc[6]; };
in vec4 vd_color;
in vec2 vd_tex0;
in vec2 vd_tex1;
uniform sampler2D vd_drawTexture;
uniform sampler2D vd_blendTexture;
out vec4 vd_target;
#define VD_IGNORED_COLOR f.rgb
#define VD_FADE_COLOR f.rgb
#define VD_PREMULTIPLY d.a
void main() {
    vec4 d = vd_color;
    vec4 f = vec4(pc[5].z, pc[5].y, pc[5].x, pc[5].w);
// @include pixel_recipe.glsl
#if ACH
    if (a <= 0.0) discard;
#endif
    vd_target = vec4(rgb, a);
}
