// The texel and the blend variant's recipe the base pixel programs of both
// devices share. The including program has d (the vertex colour) and f
// (the factor colour) at hand and defines what its device differs in:
// VD_IGNORED_COLOR, the colour IGCOLOR puts in place of the texel's;
// VD_FADE_COLOR, what variant 1 fades to as the alpha falls; VD_PREMULTIPLY,
// the alpha variants 4-6 multiply by; VD_WHOLE_STEPS, when defined, cuts
// the texel-times-colour product to whole steps. It gets s (the texel), a
// and rgb.
#if TEXTURED
    vec4 s = texture(vd_drawTexture, vd_tex0);
#if BLEND == 1
    s = mix(s, texture(vd_blendTexture, vd_tex1), f.a);
#elif BLEND == 2
    // The border kind: the blend texture's alpha, moved by the factor's
    // alpha and scaled by its blue, then cut to 0-1, weighs the texel's
    // alpha. A narrow border has the factor (0, 0, 1, 0), so the blend
    // alpha itself meets the alpha test the border sets.
    s.a *= clamp((texture(vd_blendTexture, vd_tex1).a + f.a) * f.b, 0.0, 1.0);
#elif BLEND == 3
    s.a *= texture(vd_blendTexture, vd_tex1).a;
#endif
#if IGCOLOR
    s.rgb = VD_IGNORED_COLOR;
#endif
#if IGTALPHA
    s.a = 1.0;
#endif
#else
    vec4 s = vec4(1.0);
#endif
    float a = s.a * d.a;
    // The texel (or its complement) times the vertex colour; with
    // VD_WHOLE_STEPS in whole steps, cut down as the software renderer's
    // brightness tables cut it, so an opaque draw in a brightness other
    // than white lands on its bytes.
#ifdef VD_WHOLE_STEPS
#define VD_STEPS(v) (floor((v) * 255.0 + 0.001) / 255.0)
#else
#define VD_STEPS(v) (v)
#endif
#if TYPE == 2 || TYPE == 5
#if TEXTURED
    vec3 sd = VD_STEPS((1.0 - s.rgb) * d.rgb);
#endif
#else
    vec3 sd = VD_STEPS(s.rgb * d.rgb);
#endif
#if TYPE == 0
    vec3 rgb = sd;
#elif TYPE == 1
    vec3 rgb = mix(VD_FADE_COLOR, sd, a);
#elif TYPE == 2 && TEXTURED
    vec3 rgb = sd;
#elif TYPE == 2
    vec3 rgb = 1.0 - d.rgb;
#elif TYPE == 3
    vec3 rgb = min(4.0 * sd, 1.0);
#elif TYPE == 4
    vec3 rgb = sd * VD_PREMULTIPLY;
#elif TYPE == 5 && TEXTURED
    vec3 rgb = sd * VD_PREMULTIPLY;
#elif TYPE == 5
    vec3 rgb = (1.0 - d.rgb) * VD_PREMULTIPLY;
#else
    vec3 rgb = min(4.0 * sd, 1.0) * VD_PREMULTIPLY;
#endif
