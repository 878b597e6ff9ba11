// @name transfer_ps
// @stage pixel
// @in 0 2 float TEXCOORD 0 vd_tex0
// @out 0 4 float COLOR 0 vd_target
// @texture 0 1 vd_sourceTexture
// The simple transfer: the source texel as it is.
in vec2 vd_tex0;
uniform sampler2D vd_sourceTexture;
out vec4 vd_target;
void main() { vd_target = texture(vd_sourceTexture, vd_tex0); }
