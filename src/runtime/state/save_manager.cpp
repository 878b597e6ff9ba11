#include "runtime/state/save_manager.h"

namespace runtime {

void FlushDirtySaves() {}

}  // namespace runtime
