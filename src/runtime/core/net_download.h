// The download service's start, reachable from the interpreter floor; it is
// defined on the shell floor (download_service.cpp). The poll, the stop and
// the published progress are declared in stand_ins.h with the frame's calls.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

// Starts one HTTP or HTTPS download on a worker thread; false only when one
// runs already. A refused output path or URL ends at once (reported through
// the error window) and still gives true. `waitFlag`, when given, is set to
// 1 now and back to 0 when the download ends in any way.
bool StartNetDownload(const std::string& url, const std::string& outputPath, bool noFile,
                      std::int32_t targetVariable, std::int32_t* waitFlag, bool post, const std::string& postData,
                      bool convertResult);

}  // namespace runtime
