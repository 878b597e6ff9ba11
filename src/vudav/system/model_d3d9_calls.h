// The Direct3D 9 back end's calls and state as the model area's mesh
// resources take them (model/model_d3d9.h): the model area stands below the
// back ends, so the library's start-up hands it this table.
#pragma once

#include "vudav/model/model_d3d9.h"

namespace VuDav {

const MODEL_D3D9_CALLS& ModelD3D9DeviceCallTable();

}  // namespace VuDav
