#include "vudav/base/library_state.h"

#include <atomic>

namespace VuDav {
namespace {
// Read by loading threads as well as the main thread.
std::atomic<int> g_useASyncLoad{0};
}  // namespace

int SetUseASyncLoadFlag(int flag) {
    g_useASyncLoad.store(flag != 0 ? 1 : 0);
    return 0;
}

int IsASyncLoadEnabled() { return g_useASyncLoad.load(); }

}  // namespace VuDav
