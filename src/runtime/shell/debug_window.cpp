#include "runtime/shell/debug_window.h"

namespace runtime {

host::BOOL CollectMonitorRect(host::HMONITOR, host::HDC, host::RECT* rect, host::LPARAM list) {
    auto* rects = reinterpret_cast<MonitorRectList*>(list);
    if (!rects || !rect || rects->count >= rects->capacity) return 1;
    std::int32_t* item = rects->items[rects->count++];
    item[0] = rect->left;
    item[1] = rect->top;
    item[2] = rect->right;
    item[3] = rect->bottom;
    return 1;
}

}  // namespace runtime
