// Library-wide settings that callers make before or after start-up.
#pragma once

namespace VuDav {

// Whether loaders queue their work on the async-load threads (0 or 1, default 0).
int SetUseASyncLoadFlag(int flag);
int IsASyncLoadEnabled();

}  // namespace VuDav
