// The Direct3D 9 back end's model-draw entries. The bodies belong to the
// model renderer (model/model_draw_d3d9.cpp), which reads the model records
// this area cannot see; the entries take the records as plain pointers.
#pragma once

namespace VuDav {

// `model` is a MODEL. 0.
int Graphics_D3D9_Platform_Model_BeginDraw(void* model);
// `mesh` is a MODEL_MESH; `list` -1 for all its triangle lists. 0.
int Graphics_D3D9_Platform_Model_DrawMesh(void* mesh, int list);

}  // namespace VuDav
