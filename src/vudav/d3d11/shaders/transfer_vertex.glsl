// @name transfer_vs
// @stage vertex
// @in 0 2 float POSITION 0 vd_inPosition
// @in 1 2 float TEXCOORD 0 vd_inTex0
// @in 2 2 float TEXCOORD 1 vd_inTex1
// @out 0 2 float TEXCOORD 0 vd_tex0
// @out 1 2 float TEXCOORD 1 vd_tex1
// The simple transfer: the position is already in clip space.
in vec2 vd_inPosition;
in vec2 vd_inTex0;
in vec2 vd_inTex1;
out vec2 vd_tex0;
out vec2 vd_tex1;
void main() {
    gl_Position = vec4(vd_inPosition, 0.0, 1.0);
    vd_tex0 = vd_inTex0;
    vd_tex1 = vd_inTex1;
}
