// The download service's start-up part: files a game downloaded into the
// work folder "_NetDownloadData" under the data folder replace the data
// files at the next start.
#pragma once

namespace runtime {

// When GameDataRoot + "_NetDownloadData" is a folder, moves its whole tree
// into GameDataRoot (files replace those of the same name, folders merge)
// and removes the work folder.
void DeleteNetDownloadFolder();

}  // namespace runtime
