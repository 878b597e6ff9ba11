// The test-play debug window's placement: the monitors' rectangles, which
// start-up collects to find the monitor the game starts on.
#pragma once
#include <cstdint>

#include "runtime/core/host_services.h"

namespace runtime {

struct MonitorRectList {
    std::int32_t (*items)[4] = nullptr;  // left, top, right, bottom
    int count = 0;
    int capacity = 0;
};

// The monitor enumeration's callback (user value: a MonitorRectList):
// appends the rectangle while there is room; 1, go on.
host::BOOL CollectMonitorRect(host::HMONITOR monitor, host::HDC dc, host::RECT* rect, host::LPARAM list);

}  // namespace runtime
