#include "runtime/presentation/picture_update.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/core/globals.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/text_conversion.h"
#include "runtime/presentation/picture_corners.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_move.h"
#include "runtime/presentation/picture_queue.h"
#include "runtime/presentation/picture_show.h"

namespace runtime {

namespace {

std::int32_t Factor() { return std::max(FrameFactor, 1); }

// The integers of an image show (kinds 0 and 4) back into its arguments;
// false when the entry is too short to hold them.
bool ShowArgumentsFromQueue(const std::vector<std::int32_t>& ints, const std::string& name,
                            PictureShowArguments& out) {
    if (ints.size() < 16) return false;
    std::size_t k = 2;
    for (std::int32_t* v : {&out.divisionsX, &out.divisionsY, &out.x, &out.y, &out.pattern, &out.opacity, &out.flags,
                            &out.frames, &out.zoomX, &out.zoomY, &out.angle, &out.anchor, &out.colour, &out.relative})
        *v = ints[k++];
    out.delay = 0;
    out.kind = ints[1];
    out.name = name;
    return true;
}

// Runs one due call on the picture. Entries too short for their kind (none
// of this program's queueing makes one) and kinds above 6 do nothing.
void RunQueuedCall(Picture_State& p, const std::vector<std::int32_t>& ints, const std::string& text) {
    if (ints.size() < 2) return;
    const auto at = [&ints](std::size_t i) { return ints[i]; };
    switch (ints[1]) {
        case kQueuedShow:
        case kQueuedFigureShow: {
            PictureShowArguments a;
            if (ShowArgumentsFromQueue(ints, text, a)) ShowPicture(p, a);
            break;
        }
        case kQueuedTextShow: {
            PictureTextArguments a;
            if (TextArgumentsFromQueue(ints, text, a)) ShowTextPicture(p, a);
            break;
        }
        case kQueuedCornerShow: {
            PictureCornerArguments a;
            if (CornerArgumentsFromQueue(ints, text, a)) ShowPictureCorners(p, a);
            break;
        }
        case kQueuedMove:
            if (ints.size() >= 13)
                MovePicture(p, at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11), 0, at(12));
            break;
        case kQueuedErase:
            if (ints.size() >= 4) ErasePicture(p, at(2), 0, at(3));
            break;
        case kQueuedCornerMove:
            if (ints.size() >= 19) {
                const PictureCorners c{at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9)};
                MovePictureCorners(p, c, at(10), at(11), at(12), at(13), at(14), at(15), at(16), at(17), 0, at(18));
            }
            break;
        default: break;
    }
}

// The watch line a delayed call carried, written to the debug log in the
// game's code page.
void LogWatchLine(const std::vector<std::string>& strings) {
    if (TestPlayMode == 0 || DebugWindowOpen < 1 || strings.size() < 2 || strings[1].empty()) return;
    DebugLogText += Utf8ToGameText(strings[1].c_str(), GameLocaleName());
    DebugLogText += "\r\n";
    DebugRefreshRequested = 1;
}

void RunDelayQueue(Picture_State& p) {
    std::size_t k = 0;
    while (k < p.QueuedInts.size()) {
        std::vector<std::int32_t>& entry = p.QueuedInts[k];
        if (!entry.empty() && entry[0] >= 1) {
            entry[0] -= Factor();
            ++k;
            continue;
        }
        // Taken out before the call runs: the call works on the picture,
        // and the queue's entry must not move under it.
        const std::vector<std::int32_t> ints = std::move(entry);
        std::vector<std::string> strings;
        if (k < p.QueuedStrings.size()) strings = std::move(p.QueuedStrings[k]);
        RunQueuedCall(p, ints, strings.empty() ? std::string() : strings[0]);
        LogWatchLine(strings);
        p.QueuedInts.erase(p.QueuedInts.begin() + static_cast<std::ptrdiff_t>(k));
        if (k < p.QueuedStrings.size()) p.QueuedStrings.erase(p.QueuedStrings.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

void RevealText(Picture_State& p) {
    if (!p.IsStringPicture) return;
    Message_Text& text = p.Text;
    if (!text.Paused && text.WaitFrames <= 0)
        text.Revealed = std::min(50000000.0, text.Revealed + Factor() * text.Speed / 30.0);
    if (text.WaitFrames >= 1) text.WaitFrames -= Factor();
}

void CountDownTransition(Picture_State& p) {
    // Held to the int range: a fading erase's counter keeps falling.
    const std::int64_t left = std::max<std::int64_t>(static_cast<std::int64_t>(p.FramesLeft) - Factor(),
                                                     std::numeric_limits<std::int32_t>::min());
    if (p.EraseAtEnd) {
        p.FramesLeft = static_cast<std::int32_t>(left);
        if (left <= 0) ReleasePictureImage(p);
    } else {
        p.FramesLeft = static_cast<std::int32_t>(std::max<std::int64_t>(left, -1));
    }
}

}  // namespace

void StepPicture(Picture_State& picture) {
    RunDelayQueue(picture);
    RevealText(picture);
    StepPictureEffects(picture);
    CountDownTransition(picture);
}

void UpdatePictures() {
    NoteShellStep("UpdatePictures");
    std::vector<Picture_State>& pictures = PictureList.Pictures;
    // Runs of removable records go in one erase each; `run` is where the
    // current run starts (npos: none open).
    constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);
    std::size_t run = kNoRun;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        StepPicture(pictures[i]);
        if (pictures[i].Erased && pictures[i].QueuedInts.empty()) {
            if (run == kNoRun) run = i;
        } else if (run != kNoRun) {
            pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(run),
                           pictures.begin() + static_cast<std::ptrdiff_t>(i));
            i = run;
            run = kNoRun;
        }
    }
    if (run != kNoRun) pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(run), pictures.end());
    PictureList.RebuildSamples();
    ReleaseUnusedPictureImages();
}

}  // namespace runtime
