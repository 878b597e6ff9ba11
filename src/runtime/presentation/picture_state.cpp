#include "runtime/presentation/picture_state.h"

#include <algorithm>

#include "runtime/core/global_objects.h"
#include "runtime/presentation/picture_images.h"
#include "vudav/graphics/graph_handle.h"

namespace runtime {

Picture_List PictureList;

namespace {
const GlobalObjectRegistration kRegistered[] = {{"PictureList", PictureList}};
}  // namespace

void Picture_State::Destroy() {
    Text.Destroy();
    PatternHandles = {};
    LoadedName = {};
    SourceName = {};
    QueuedStrings = {};
    QueuedInts = {};
    FilterRecords = {};
    UnfilteredPatternHandles = {};
}

std::size_t Picture_List::FindPictureIndex(std::int32_t number) const {
    // The samples narrow the start; the walk that follows is what makes the
    // answer right, so stale samples only cost time.
    const std::int64_t count = std::min<std::int64_t>(SampleCount, static_cast<std::int64_t>(Pictures.size()));
    std::size_t position = 0;
    for (int j = 0; j < kSampleCount && Samples[static_cast<std::size_t>(j)] < number;) {
        ++j;
        position = static_cast<std::size_t>(count * j / 32);
    }
    // A sample past the wanted number cannot be behind it; but a stale one
    // could be, so step back until the record before is below the number.
    while (position > 0 && Pictures[position - 1].Number >= number) --position;
    while (position < Pictures.size() && Pictures[position].Number < number) ++position;
    return position;
}

void Picture_List::RebuildSamples() {
    SampleCount = static_cast<std::int32_t>(Pictures.size());
    if (SampleCount <= 0) return;
    for (int i = 0; i < kSampleCount; ++i)
        Samples[static_cast<std::size_t>(i)] =
            Pictures[static_cast<std::size_t>(static_cast<std::int64_t>(SampleCount) * (i + 1) / 32)].Number;
}

void Picture_List::Clear(bool clearCache) {
    if (clearCache) {
        for (Picture_State& picture : Pictures) {
            if (picture.FilterGraphHandle == -1) continue;
            for (std::int32_t graph : picture.PatternHandles) VuDav::DeleteGraphHandle(graph);
            VuDav::DeleteGraphHandle(picture.FilterGraphHandle);
            picture.FilterGraphHandle = -1;
        }
    }
    Pictures.clear();
    SampleCount = 0;
    Samples.fill(0);
    if (clearCache) PictureImages.Clear();
}

std::string GetPictureFileNameText(std::int32_t number) {
    const std::size_t index = PictureList.FindPictureIndex(number);
    if (index >= PictureList.Pictures.size() || PictureList.Pictures[index].Number != number) return "<<NotFound>>";
    const Picture_State& picture = PictureList.Pictures[index];
    return picture.IsStringPicture ? picture.Text.SourceText : picture.SourceName;
}

}  // namespace runtime
