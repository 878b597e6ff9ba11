#include "runtime/data/text_code_markers.h"

namespace runtime {

std::string RemapTextCodeMarkers(const std::string& text) { return text; }

}  // namespace runtime
