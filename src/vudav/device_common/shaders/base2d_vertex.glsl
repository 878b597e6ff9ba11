// @name base2d_vertex
// @stage vertex
// @in 0 4 float POSITION 0 vd_inPosition
// @in 1 4 float COLOR 0 vd_inColor
// @in 2 2 float TEXCOORD 0 vd_inTex0
// @in 3 2 float TEXCOORD 1 vd_inTex1
// @in 4 2 float TEXCOORD 2 vd_inTex2
// @in 5 2 float TEXCOORD 3 vd_inTex3
// @in 6 2 float TEXCOORD 4 vd_inTex4
// @in 7 2 float TEXCOORD 5 vd_inTex5
// @in 8 2 float TEXCOORD 6 vd_inTex6
// @in 9 2 float TEXCOORD 7 vd_inTex7
// @registers 0 6 VdVertexFloats
// The 2-D vertex program: the position (its fourth component is the
// pretransformed form's reciprocal w, not a coordinate) times the
// projection held transposed in c2-c5, the colour and every texture set
// passed on. Formats with two sets leave the others at the missing
// element's value.
layout(std140) uniform VdVertexFloats { vec4 vc[6]; };
in vec4 vd_inPosition;
in vec4 vd_inColor;
in vec2 vd_inTex0;
in vec2 vd_inTex1;
in vec2 vd_inTex2;
in vec2 vd_inTex3;
in vec2 vd_inTex4;
in vec2 vd_inTex5;
in vec2 vd_inTex6;
in vec2 vd_inTex7;
out vec4 vd_color;
out vec2 vd_tex0;
out vec2 vd_tex1;
out vec2 vd_tex2;
out vec2 vd_tex3;
out vec2 vd_tex4;
out vec2 vd_tex5;
out vec2 vd_tex6;
out vec2 vd_tex7;
void main() {
    vec4 p = vec4(vd_inPosition.xyz, 1.0);
    gl_Position = vec4(dot(p, vc[2]), dot(p, vc[3]), dot(p, vc[4]), dot(p, vc[5]));
    vd_color = vd_inColor;
    vd_tex0 = vd_inTex0;
    vd_tex1 = vd_inTex1;
    vd_tex2 = vd_inTex2;
    vd_tex3 = vd_inTex3;
    vd_tex4 = vd_inTex4;
    vd_tex5 = vd_inTex5;
    vd_tex6 = vd_inTex6;
    vd_tex7 = vd_inTex7;
}
