#include "vudav/input/input.h"

namespace VuDav {

int InitializeInputSystem() { return 0; }
int TerminateInputSystem() { return 0; }

}  // namespace VuDav
