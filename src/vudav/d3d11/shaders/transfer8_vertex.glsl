// @name transfer8_vs
// @stage vertex
// @in 0 2 float POSITION 0 vd_inPosition
// @in 1 2 float TEXCOORD 0 vd_inTex0
// @in 2 2 float TEXCOORD 1 vd_inTex1
// @in 3 2 float TEXCOORD 2 vd_inTex2
// @in 4 2 float TEXCOORD 3 vd_inTex3
// @in 5 2 float TEXCOORD 4 vd_inTex4
// @in 6 2 float TEXCOORD 5 vd_inTex5
// @in 7 2 float TEXCOORD 6 vd_inTex6
// @in 8 2 float TEXCOORD 7 vd_inTex7
// @out 0 2 float TEXCOORD 0 vd_tex0
// @out 1 2 float TEXCOORD 1 vd_tex1
// @out 2 2 float TEXCOORD 2 vd_tex2
// @out 3 2 float TEXCOORD 3 vd_tex3
// @out 4 2 float TEXCOORD 4 vd_tex4
// @out 5 2 float TEXCOORD 5 vd_tex5
// @out 6 2 float TEXCOORD 6 vd_tex6
// @out 7 2 float TEXCOORD 7 vd_tex7
// The simple transfer with eight texture coordinates (filters that read
// neighbouring texels); the position is already in clip space.
in vec2 vd_inPosition;
in vec2 vd_inTex0;
in vec2 vd_inTex1;
in vec2 vd_inTex2;
in vec2 vd_inTex3;
in vec2 vd_inTex4;
in vec2 vd_inTex5;
in vec2 vd_inTex6;
in vec2 vd_inTex7;
out vec2 vd_tex0;
out vec2 vd_tex1;
out vec2 vd_tex2;
out vec2 vd_tex3;
out vec2 vd_tex4;
out vec2 vd_tex5;
out vec2 vd_tex6;
out vec2 vd_tex7;
void main() {
    gl_Position = vec4(vd_inPosition, 0.0, 1.0);
    vd_tex0 = vd_inTex0;
    vd_tex1 = vd_inTex1;
    vd_tex2 = vd_inTex2;
    vd_tex3 = vd_inTex3;
    vd_tex4 = vd_inTex4;
    vd_tex5 = vd_inTex5;
    vd_tex6 = vd_inTex6;
    vd_tex7 = vd_inTex7;
}
