// The device vertex layouts of a triangle list: what the vertex-buffer
// set-up and the shape update write, one writer for both.
#pragma once
#include <cstdint>

#include "vudav/model/model_internal.h"

namespace VuDav {

// The layout kind of a list on a device (1 or 2), -1 when it gets no
// buffer there (free-bone lists on Direct3D 9).
int ModelListKind(const MODEL_BASE& b, const MODEL_TRIANGLE_LIST_BASE& l, int device);

// Writes copy `copy` of every vertex of the list in the device layout of
// its kind at `out` (stride of the kind). With `deformed` (position and
// normal per mesh vertex), positions come from there instead of the source.
void WriteModelListVertices(const MODEL_BASE& b, const MODEL_TRIANGLE_LIST_BASE& l, int device, int copy,
                            const float* deformed, std::uint8_t* out);

// The source vertex array of a list (its 16-byte aligned start), its stride
// and the offset of its position.
std::uint8_t* ModelSourceVertices(const MODEL_TRIANGLE_LIST_BASE& l);
int ModelSourceStride(const MODEL_TRIANGLE_LIST_BASE& l);
int ModelSourcePositionOffset(const MODEL_TRIANGLE_LIST_BASE& l);

// A free-bone vertex's (bone, weight) pairs, at most the list's maximum,
// ended early by bone -1; how many were read.
int ReadModelFreeBonePairs(const MODEL_TRIANGLE_LIST_BASE& l, int vertex, int* bones, float* weights);

}  // namespace VuDav
