// The Direct3D 9 vertex declarations: 54 for the model meshes (tangent
// frame or not, no skin, four or eight weights, 0-8 texture coordinate
// sets) and 12 for the library's vertex formats, made with the device and
// released before it goes.
#pragma once
#include "host/d3d9/d3d9.h"

namespace VuDav {

inline constexpr int kD3D9ModelDeclarations = 54;
inline constexpr int kD3D9FormatDeclarations = 12;

struct D3D9_VERTEX_DECLARATIONS {
    host::IDirect3DVertexDeclaration9* Model[kD3D9ModelDeclarations];  // (tangent x 3 + skin) x 9 + coordinate sets
    host::IDirect3DVertexDeclaration9* Format[kD3D9FormatDeclarations];
};
extern D3D9_VERTEX_DECLARATIONS D3D9VertexDeclarations;

// A format id's vertex size in bytes, its fixed-function vertex format code
// (0 for ids 10 and 11, which have none) and whether the 2-D vertex shader
// may draw it; -1 / 0 for ids outside 0-11.
int D3D9_FormatVertexSize(int id);
host::DWORD D3D9_FormatFvf(int id);
int D3D9_FormatUses2DShader(int id);

// The elements of a declaration with their end marker; the number written
// (without the marker), 0 for an index outside the tables. `out` holds 32.
int D3D9_ModelDeclarationElements(int tangent, int skin, int texCoords, host::D3DVERTEXELEMENT9* out);
int D3D9_FormatDeclarationElements(int id, host::D3DVERTEXELEMENT9* out);

int Graphics_D3D9_VertexDecl_CreateAll();   // 0
int Graphics_D3D9_VertexDecl_ReleaseAll();  // 0
// Binds the model declaration of (tangent 0-1, skin 0-2, coordinate sets
// 0-8); -1 without a device or for indices outside them.
int Graphics_D3D9_StateCache_SetVertexDeclarationByType(int tangent, int skin, int texCoords);
// Binds what a format id draws with: the library's 2-D vertex program (kept
// as a library shader) and the id's declaration when the programmable road
// is on, the front end's 2-D transform switch is on, its 2-D matrices are
// loaded and the id may use the program; otherwise the id's fixed-function
// vertex format (ids 10 and 11, which have none, their declaration).
// -1 without a device or for an id outside 0-11.
int Graphics_D3D9_SetVertexFormatById(int id);

}  // namespace VuDav
