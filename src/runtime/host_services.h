// The runtime's one door to the host. Everything else the runtime needs goes
// through the library; what it takes from the host directly is listed here,
// and no runtime file includes a host header but this one:
//   - game-path checks: path walking and the host's case-insensitive file
//     lookup (file existence and attributes of resolved game names);
//   - UTF-8 and UTF-16 for the runtime's own texts;
//   - message boxes, fonts and HTTP as the host gains them.
#pragma once

#include "host/file/file.h"
#include "host/file/path_parts.h"
#include "host/utf.h"
