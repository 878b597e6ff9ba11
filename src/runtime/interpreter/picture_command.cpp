/*
 * Runs the picture command. Parameter 1 packs the operation (show, move, erase or delay reset),
 * the source and several flags, and Decode splits it before anything else is read. PictureCommand
 * then gathers the colour, delay and zoom. It widens the single number in parameter 2 to a range
 * when the range bit is set and the line is long enough, logs any watched numbers, and dispatches.
 * A show goes to the text, corner or plain show service with the whole range; move, erase and
 * delay reset walk only the pictures already in PictureList that fall within the range.
 */
#include "runtime/interpreter/picture_command.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/globals.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/presentation/picture_corners.h"
#include "runtime/presentation/picture_move.h"
#include "runtime/presentation/picture_range.h"
#include "runtime/presentation/picture_show.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/presentation/text_codes.h"

namespace runtime {

namespace {

enum PictureOperation : int { kShow = 0, kMove = 1, kErase = 2, kDelayReset = 3 };
enum PictureSource : int { kFile = 0, kFileFromVariable = 1, kText = 2, kFrame = 3, kFrameFromVariable = 4 };

// The colour when parameter 13 is absent. The second constant, set in parameter 13, asks for the
// colour to be built from parameters 16 to 18 instead.
constexpr std::int32_t kNeutralColour = 0x646464;
constexpr std::int32_t kColourFromParameters = 0x2000000;

// The packed settings of parameter 1.
struct PictureSettings {
    int operation = 0, source = 0, blend = 0, anchor = 0, zoomMode = 0;
    bool linked = false, range = false, mapLinked = false, corners = false, tiled = false;
};

// Six four-bit fields from bit 0 up, then single bits 24 to 27. For example, 0x01000102 gives
// operation 2 (erase), blend 1 and the range bit. A linked field other than 1 counts as unlinked.
PictureSettings Decode(std::int32_t packed) {
    const auto bits = [packed](int shift) { return (packed >> shift) & 0xF; };
    PictureSettings s;
    s.operation = bits(0);
    s.source = bits(4);
    s.blend = bits(8);
    s.anchor = bits(12);
    s.linked = bits(16) == 1;
    s.zoomMode = bits(20);
    s.range = (packed >> 24) & 1;
    s.mapLinked = (packed >> 25) & 1;
    s.corners = (packed >> 26) & 1;
    s.tiled = (packed >> 27) & 1;
    return s;
}

// What a show or a move hands on besides the placement.
struct PictureValues {
    std::int32_t colour = kNeutralColour;
    std::int32_t delay = 0;
    std::int32_t zoomX = 100, zoomY = 100;
};

PictureValues ReadShowValues(Game_EventInterpreter& it, const PictureSettings& s, std::size_t count) {
    PictureValues v;
    // The colour and delay are read only when the line is long enough; shorter lines keep the
    // defaults.
    if (count >= 14) {
        // Taken as written: a packed colour is no variable number.
        v.colour = RawParameter(it, 13);
        if (v.colour & kColourFromParameters) {
            const auto part = [&it](std::size_t k) { return std::clamp(ValueParameter(it, k), 0, 200); };
            // Each part is held to 0..200 and packed one byte apiece: 150, 100, 50 gives 0x966432.
            v.colour = (part(16) << 16) + (part(17) << 8) + part(18);
        }
    }
    if (count >= 15) v.delay = ValueParameter(it, 14);
    // Modes 1 and 2 change one axis and leave the other at 100. Mode 4 keeps both as the picture
    // has them, and any other mode leaves 100 on both.
    switch (s.zoomMode) {
        case 0: v.zoomX = v.zoomY = ValueParameter(it, 10); break;
        case 1: v.zoomY = ValueParameter(it, 10); break;
        case 2: v.zoomX = ValueParameter(it, 10); break;
        case 3:
            v.zoomX = ValueParameter(it, 10);
            v.zoomY = ValueParameter(it, 19);
            break;
        case 4: v.zoomX = v.zoomY = kPictureKeepValue; break;
        default: break;
    }
    return v;
}

// The parameter holding the range's other end for each operation, and the
// count a line needs to carry it.
std::size_t RangeEndParameter(int operation) {
    // For example, a move reads its range end from parameter 15 only when the line holds at least
    // 16 parameters. A 0 here, for an unknown operation, disables the range.
    switch (operation) {
        case kShow:
        case kMove: return 15;
        case kErase: return 6;
        case kDelayReset: return 3;
        default: return 0;
    }
}

// A file name from the string variable parameter 12 names, in the plain
// form the loaders take.
std::string NameFromVariable(Game_EventInterpreter& it, bool escapeLineFeeds) {
    // Parameter 12 is taken raw as the number of the string variable.
    const std::string stored = UnexpandTextCodes(GetInterpreterString(it, RawParameter(it, 12)));
    if (!escapeLineFeeds) return stored;
    std::string name;
    name.reserve(stored.size());
    for (char c : stored) {
        // Only the file-from-variable source turns a line feed into a backslash and n; the frame
        // source keeps line feeds as they are.
        if (c == '\n') name += "\\n";
        else name += c;
    }
    return name;
}

std::string FirstText(const Game_EventInterpreter& it) {
    // Needs currentCommand to be non-null, as every caller in this file assumes.
    return it.currentCommand->texts.empty() ? std::string() : it.currentCommand->texts[0];
}

// The watch lines of the listed numbers in first..last, before the
// operation runs (a show that fails later is still logged). Walks the
// watch list, not the range.
void PictureWatchLog(int operation, std::int32_t delay, std::int32_t first, std::int32_t last) {
    // Nothing is built unless the debug window is open and at least one number is watched.
    if (DebugWindowOpen < 1 || PictureWatchList.empty()) return;
    static constexpr const char16_t* kLabels[] = {u"New", u"Move", u"Delete", u"Delay Reset"};
    if (operation < kShow || operation > kDelayReset) return;  // does nothing, so nothing to log
    std::string label = TranslateUIText(kLabels[operation]);
    // A positive delay appends its count, so a delay of 30 adds (D30), with the D translated.
    if (delay >= 1) label += std::string("(") + TranslateUIText(u"D") + std::to_string(delay) + ")";
    // lower_bound starts at the first watched number not below first, so only watched numbers
    // inside the range are logged, each with its own line and location tag.
    for (auto w = PictureWatchList.lower_bound(first); w != PictureWatchList.end() && w->first <= last; ++w) {
        std::string line = FormatUIText(u"# PictureWatch=> %d <%s>", w->first, label.c_str());
        line += "\r\n    ";
        line += RecordedLocationTag();
        DebugLogText += Utf8ToGameText(line.c_str(), GameLocaleName());
        DebugLogText += "\r\n";
        DebugRefreshRequested = 1;
    }
}

// The fields the three kinds of show share, in the same places of the
// command line; the zoom and angle too unless the show keeps them.
template <class Arguments>
void FillShowArguments(Arguments& a, Game_EventInterpreter& it, const PictureSettings& s, const PictureValues& v,
                       bool keepZoomAndAngle) {
    // Bit 27 wins over bit 25.
    a.flags = s.blend + (s.tiled ? 0x200 : s.mapLinked ? 0x100 : 0);
    a.pattern = ValueParameter(it, 6);
    a.opacity = ValueParameter(it, 7);
    a.frames = ValueParameter(it, 3);
    // The corner show passes true, so its zoom and angle stay as the picture has them.
    if (keepZoomAndAngle) {
        a.zoomX = a.zoomY = a.angle = kPictureKeepValue;
    } else {
        a.zoomX = v.zoomX;
        a.zoomY = v.zoomY;
        a.angle = ValueParameter(it, 11);
    }
    a.anchor = s.anchor;
    a.colour = v.colour;
    a.delay = v.delay;
    a.relative = s.linked ? 1 : 0;
}

void Show(Game_EventInterpreter& it, const PictureSettings& s, const PictureValues& v, std::int32_t first,
          std::int32_t last) {
    // A text picture takes its position and the expanded first text, and ignores the corner bit
    // and the divisions.
    if (s.source == kText) {
        PictureTextArguments a;
        FillShowArguments(a, it, s, v, false);
        a.x = ValueParameter(it, 8);
        a.y = ValueParameter(it, 9);
        a.text = ExpandTextCodes(it.eventId, it.commonId, it.mapId, false, false, nullptr, nullptr, false,
                                 FirstText(it));
        ShowTextPictureCommand(first, last, a);
        return;
    }
    // Source codes above 4 show nothing, though the watch line has already been written.
    if (s.source > kFrameFromVariable) return;
    std::string name;
    if (s.source == kFile || s.source == kFrame) name = FirstText(it);
    else name = NameFromVariable(it, s.source == kFileFromVariable);
    // Only the two file sources honour the corner bit; the frame sources fall through to the plain
    // show.
    if (s.corners && (s.source == kFile || s.source == kFileFromVariable)) {
        PictureCornerArguments a;
        a.divisionsX = ValueParameter(it, 4);
        a.divisionsY = ValueParameter(it, 5);
        // The first corner takes parameters 8 and 9, and the others take the pairs 20-21, 22-23
        // and 24-25.
        a.x = {ValueParameter(it, 8), ValueParameter(it, 20), ValueParameter(it, 22), ValueParameter(it, 24)};
        a.y = {ValueParameter(it, 9), ValueParameter(it, 21), ValueParameter(it, 23), ValueParameter(it, 25)};
        FillShowArguments(a, it, s, v, true);
        a.name = std::move(name);
        ShowPictureCornersCommand(first, last, a);
        return;
    }
    PictureShowArguments a;
    a.divisionsX = ValueParameter(it, 4);
    a.divisionsY = ValueParameter(it, 5);
    a.x = ValueParameter(it, 8);
    a.y = ValueParameter(it, 9);
    FillShowArguments(a, it, s, v, false);
    a.name = std::move(name);
    // The last argument marks the name as coming from a frame source.
    ShowPictureCommand(first, last, a, s.source == kFrame || s.source == kFrameFromVariable);
}

// Calls `act` on every picture of the list numbered first..last, by
// position: the list's records, never the range's numbers, are walked, so
// a range over the whole int range costs no more than the list, and
// numbers without a picture are passed over with none made.
template <typename Act>
void ForShownPictures(std::int32_t first, std::int32_t last, Act act) {
    std::vector<Picture_State>& pictures = PictureList.Pictures;
    // The early stop at the first number above last takes the list as sorted by number. The test
    // against first skips any picture before first that the start index may land on.
    for (std::size_t i = PictureList.FindPictureIndex(first); i < pictures.size() && pictures[i].Number <= last; ++i)
        if (pictures[i].Number >= first) act(pictures[i]);
}

void Move(Game_EventInterpreter& it, const PictureSettings& s, const PictureValues& v, std::int32_t first,
          std::int32_t last) {
    // Every value is read once, before the loop, so all pictures in the range move by the same
    // parameters.
    const std::int32_t x = ValueParameter(it, 8), y = ValueParameter(it, 9);
    const std::int32_t pattern = ValueParameter(it, 6), opacity = ValueParameter(it, 7);
    const std::int32_t frames = ValueParameter(it, 3);
    const std::int32_t relative = s.linked ? 1 : 0;
    PictureCorners corners;
    std::int32_t angle = 0;
    if (s.corners) {
        // In corner mode the angle in parameter 11 is never read, and zoom and angle are passed as
        // kept.
        corners = {x, y, ValueParameter(it, 20), ValueParameter(it, 21), ValueParameter(it, 22),
                   ValueParameter(it, 23), ValueParameter(it, 24), ValueParameter(it, 25)};
    } else {
        angle = ValueParameter(it, 11);
    }
    // The location is taken once and stamped on each moved picture.
    const std::array<std::int32_t, 4> location = PictureEventLocation();
    ForShownPictures(first, last, [&](Picture_State& picture) {
        if (s.corners)
            MovePictureCorners(picture, corners, pattern, opacity, s.blend, frames, kPictureKeepValue,
                               kPictureKeepValue, kPictureKeepValue, v.colour, v.delay, relative);
        else
            MovePicture(picture, x, y, pattern, opacity, s.blend, frames, v.zoomX, v.zoomY, angle, v.colour, v.delay,
                        relative);
        picture.MovedBy = location;
    });
}

}  // namespace

std::uint8_t PictureCommand(Game_EventInterpreter& it) {
    // Needs currentCommand to be non-null; the parameter count decides which optional parameters
    // are read.
    const std::size_t count = it.currentCommand->arguments.size();
    const PictureSettings s = Decode(RawParameter(it, 1));
    PictureValues v;
    if (s.operation == kShow || s.operation == kMove) v = ReadShowValues(it, s, count);
    // An erase reads its delay from parameter 4 instead and passes kPictureKeepColour; a delay
    // reset keeps the defaults.
    if (s.operation == kErase) {
        v.delay = count >= 5 ? ValueParameter(it, 4) : 0;
        v.colour = kPictureKeepColour;
    }
    std::int32_t first = ValueParameter(it, 2), last = first;
    const std::size_t end = RangeEndParameter(s.operation);
    // Example: a show of picture 10 with the range bit set and parameter 15 at 3 gives first 3 and
    // last 10; the two ends may be given in either order.
    if (s.range && end != 0 && count > end) {
        const std::int32_t e = ValueParameter(it, end);
        first = std::min(first, e);
        last = std::max(last, e);
    }
    // Logged before the switch, so an operation that then does nothing is still logged.
    PictureWatchLog(s.operation, v.delay, first, last);
    switch (s.operation) {
        case kShow: Show(it, s, v, first, last); break;
        case kMove: Move(it, s, v, first, last); break;
        case kErase: {
            // Parameter 3 is read once and serves every picture in the range.
            const std::int32_t frames = ValueParameter(it, 3);
            ForShownPictures(first, last,
                             [&](Picture_State& picture) { ErasePicture(picture, frames, v.delay, v.colour); });
            break;
        }
        case kDelayReset:
            ForShownPictures(first, last, [](Picture_State& picture) {
                // Drops every queued value, both numbers and strings, of each picture in the
                // range.
                picture.QueuedInts.clear();
                picture.QueuedStrings.clear();
            });
            break;
        // Operation codes above 3 change nothing, and the command still returns 1.
        default: break;
    }
    return 1;
}

}  // namespace runtime
