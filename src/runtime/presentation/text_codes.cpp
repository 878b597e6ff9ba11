#include "runtime/presentation/text_codes.h"

namespace runtime {

std::string RemapTextCodeMarkers(const std::string& text) { return text; }

}  // namespace runtime
