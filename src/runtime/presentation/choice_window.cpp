/*
 * Runs the choice window from the shared window road. Update opens it when the road holds pending
 * choice text, lays the choices out through the message renderer and, once the text is revealed,
 * moves the cursor by keys or mouse and closes on a decision. Open measures the laid-out lines
 * into ContentWidth and ContentHeight, which CursorRect and FrameRect turn into rectangles for
 * Draw; data before version 230 uses fixed per-tile-size offset tables instead of the padding
 * settings. Close writes the result into the waiting interpreter's branch state and resets the
 * road's choice fields.
 */
#include "runtime/presentation/choice_window.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/presentation/message_renderer.h"
#include "runtime/state/event_interpreter_record.h"

namespace runtime {
namespace {

// Null until SetChoiceSoundPlayer installs a player, so sounds requested before that are dropped.
void (*g_playSound)(std::int32_t) = nullptr;
void PlaySound(std::int32_t number) {
    if (g_playSound != nullptr) g_playSound(number);
}

// Only a screen scale of 2 doubles; any other value draws at 1.
std::int32_t PixelScale() { return ScreenScale == 2 ? 2 : 1; }
// Row of the old-layout offset tables: 48-, 40- and 32-pixel tiles get 3, 2 and 1, and any other
// tile size shares row 0.
std::int32_t TileK() {
    switch (TileSize) {
        case 48: return 3;
        case 40: return 2;
        case 32: return 1;
        default: return 0;
    }
}

// A choice's line height, or 0 for an index the layout did not record; a height of 0 marks a
// hidden choice.
std::int32_t HeightAt(const Message_Text& text, std::int32_t c) {
    if (c < 0 || static_cast<std::size_t>(c) >= text.LineHeights.size()) return 0;
    return text.LineHeights[static_cast<std::size_t>(c)];
}

// Steps the cursor by `step` (modulo the count) and on past hidden choices,
// at most `count` steps; a count of 0 leaves it where it is.
void StepCursor(Choice_Window& w, std::int32_t count, std::int32_t step) {
    if (count <= 0) return;
    // The 64-bit sum and the second modulo keep a negative step in range: cursor 0, step -1, count
    // 3 gives ((-1 % 3) + 3) % 3 = 2.
    auto move = [&] { w.Cursor = static_cast<std::int32_t>(((static_cast<std::int64_t>(w.Cursor) + step) % count + count) % count); };
    move();
    // Bounded by count, so a list whose every line is hidden stops instead of looping forever.
    for (std::int32_t i = 0; i < count && HeightAt(w.Text, w.Cursor) == 0; ++i) move();
}

}  // namespace

void SetChoiceSoundPlayer(void (*play)(std::int32_t number)) { g_playSound = play; }

void Choice_Window::Construct() {
    Text.Construct();
    Text.ChoiceMode = 1;
    LoadWindowSkins(*this);
}

void Choice_Window::Open(Window_Settings& settings) {
    Window_Road& road = WindowRoad;
    // The start index is used once and reset, so the next choice starts at 0 unless the command
    // sets it again.
    Cursor = settings.ChoiceStartIndex;
    settings.ChoiceStartIndex = 0;
    // Clamped to 0..count-1; with a count of 0 both clamps leave it at 0.
    if (Cursor >= road.ChoiceCount) Cursor = road.ChoiceCount - 1;
    if (Cursor < 0) Cursor = 0;
    // A choice shown with a message waits the message's open delay instead of the 4 frames Update
    // set.
    if (road.MessageWithChoice != 0) OpenDelay = settings.MessageOpenDelay;
    Text.PreparedText.clear();
    Text.SourceText = road.PendingChoiceText;
    const std::uint8_t showAll = Text.ShowAll;
    // Forces the whole text to be laid out now so its lines can be measured; the caller's reveal
    // setting is restored on both paths below.
    Text.ShowAll = 1;
    RenderMessageText(Text, false, 0.0, 1.0, 1.0);
    // No line laid out: the choice ends at once with the cancel index, so Close hands over cancel
    // + 2 (a cancel index of -1 gives 1).
    if (Text.LineTops.empty()) {
        Text.ShowAll = showAll;
        Cursor = road.ChoiceCancelIndex;
        Close();
        road.ChoiceCursorIndex = Cursor;
        return;
    }
    Text.ShowAll = showAll;
    // Skips hidden choices forward, wrapping, at most count steps.
    for (std::int32_t i = 0; i < road.ChoiceCount && HeightAt(Text, Cursor) == 0; ++i)
        Cursor = road.ChoiceCount > 0 ? (Cursor + 1) % road.ChoiceCount : Cursor;
    ContentWidth = Text.LineWidths.empty() ? -1 : *std::max_element(Text.LineWidths.begin(), Text.LineWidths.end());
    ContentHeight = 0;
    if (!Text.LineTops.empty()) {
        const std::size_t last = Text.LineTops.size() - 1;
        ContentHeight = Text.LineTops[last] + HeightAt(Text, static_cast<std::int32_t>(last));
    }
    // Older data adds a fixed 26-pixel margin on both axes, which the old-layout rectangles below
    // assume.
    if (GameDataVersion < 230) {
        ContentWidth += 26;
        ContentHeight += 26;
    }
}

void Choice_Window::Update(Window_Settings& settings, const Window_Input& input) {
    Window_Road& road = WindowRoad;
    // The phase walks 0..139 in steps of 3, so the cursor alpha swings between 255 near phase 0
    // and 185 at phase 70.
    PulsePhase = (PulsePhase + 3) % 140;
    CursorAlpha = std::abs(PulsePhase - 70) + 185;
    // One cursor frame lasts 5 ticks; the floor of 1 keeps the modulo defined when CursorFrames is
    // 0.
    const std::int64_t period = std::max<std::int64_t>(1, static_cast<std::int64_t>(CursorFrames) * 5);
    CursorTick = static_cast<std::int32_t>((static_cast<std::int64_t>(CursorTick) + 1) % period);
    // While the message carrying the choice is still showing, no cursor index is published and
    // nothing else runs.
    if (road.MessageWithChoice != road.MessageFullyShown) {
        road.ChoiceCursorIndex = -1;
        return;
    }
    if (OpenDelay > 0) {
        // The delay runs out three times faster once the window is fully opaque.
        OpenDelay -= WindowAlpha == 255 ? 3 : 1;
        return;
    }
    MessageRevealStep(Text);
    // Fading in adds 64 a frame (0, 64, 128, 192, then 255); fading out takes 60 a frame.
    if (Shown != 0 && FadeIn != 0)
        WindowAlpha = std::min(255, WindowAlpha + 64);
    else
        WindowAlpha = std::max(0, WindowAlpha - 60);
    if (Active == 0) {
        // With no pending text the window stays closed and releases the road's busy flag once.
        if (road.PendingChoiceText.empty()) {
            if (Shown != 0) {
                Shown = 0;
                road.WindowBusy = 0;
            }
            road.ChoiceCursorIndex = -1;
            return;
        }
        Active = 1;
        road.WindowBusy = 1;
        Shown = 1;
        OpenDelay = 4;
        Open(settings);
        // Fade mode 0 keeps the alpha at 0, so Draw shows no frame but the cursor at once; mode 1
        // fades the frame in; other modes keep the last FadeIn.
        if (settings.ChoiceFadeMode == 0) {
            FadeIn = 0;
            WindowAlpha = 0;
        } else if (settings.ChoiceFadeMode == 1) {
            FadeIn = 1;
        }
        const std::int32_t S = PixelScale();
        const std::int32_t T = TileSize;
        // A coordinate of -1 centres the window: horizontally on 10 tiles (320 pixels with
        // 32-pixel tiles), vertically on 170 divided by the scale.
        Left = (settings.ChoiceWindowX == -1 ? T * 10 : settings.ChoiceWindowX) - ContentWidth / 2;
        Top = settings.ChoiceWindowY == -1 ? 170 / S - ContentHeight / 2 : settings.ChoiceWindowY;
        if (GameDataVersion >= 230) {
            Text.OriginX = static_cast<float>(Left * S);
            Text.OriginY = static_cast<float>((settings.ChoicePaddingY + Top) * S);
        } else {
            // Old layouts inset the text by 4/10 of a tile plus 2: with 32-pixel tiles, 12 + 2 =
            // 14 pixels, then scaled to screen pixels.
            const std::int32_t i = (4 * T) / 10;
            Text.OriginX = static_cast<float>((i + 2 + Left) * S);
            Text.OriginY = static_cast<float>((i + 2 + Top) * S);
        }
        Shown = 1;
        return;
    }
    if (!MessageFullyRevealed(Text)) return;
    if (road.ChoiceEmpty != 0) {
        // Option bit 4 turns an empty choice into result 100 instead of the current cursor.
        if ((road.ChoiceOptions & 4) != 0) Cursor = 100;
        Close();
        return;
    }
    const std::int32_t count = road.ChoiceCount;
    // Every step runs; only the first close hands a result over, as it
    // clears the result slot.
    auto finish = [&](std::int32_t cursor, std::int32_t sound) {
        Cursor = cursor;
        Close();
        PlaySound(sound);
    };
    // Direction 8 steps up and 2 down, both wrapping and skipping hidden choices; the cursor sound
    // plays even if the cursor could not move.
    if (input.direction == 8) {
        StepCursor(*this, count, -1);
        PlaySound(settings.CursorSound);
    }
    if (input.direction == 2) {
        StepCursor(*this, count, 1);
        PlaySound(settings.CursorSound);
    }
    if (input.decision) finish(Cursor, settings.DecisionSound);
    if (input.cancel && road.ChoiceCancelIndex != -1) finish(road.ChoiceCancelIndex, settings.CancelSound);
    // Option bits 1 and 2 let the left and right keys end the choice with the fixed results 98 and
    // 99.
    if (input.left && (road.ChoiceOptions & 1) != 0) finish(98, settings.CancelSound);
    if (input.right && (road.ChoiceOptions & 2) != 0) finish(99, settings.CancelSound);
    if (settings.MouseMessageMode == 1) {
        const std::int32_t S = PixelScale();
        // Hovering moves the cursor to the first choice whose rectangle, scaled to screen pixels,
        // strictly contains the mouse.
        for (std::int32_t i = 0; i < count; ++i) {
            Window_Rect r;
            if (!CursorRect(settings, i, r)) continue;
            if (input.mouseX > r.x1 * S && input.mouseX < r.x2 * S && input.mouseY > r.y1 * S &&
                input.mouseY < r.y2 * S) {
                Cursor = i;
                break;
            }
        }
        if (input.mouseLeft) finish(Cursor, settings.DecisionSound);
        if (input.mouseRight && road.ChoiceCancelIndex != -1) finish(road.ChoiceCancelIndex, settings.CancelSound);
    }
    road.ChoiceCursorIndex = Cursor;
}

bool Choice_Window::CursorRect(const Window_Settings& settings, std::int32_t c, Window_Rect& r) const {
    // Both lists are checked, as the layout may record them with different lengths.
    if (c < 0 || static_cast<std::size_t>(c) >= Text.LineTops.size() ||
        static_cast<std::size_t>(c) >= Text.LineHeights.size())
        return false;
    const std::int32_t top = Text.LineTops[static_cast<std::size_t>(c)];
    const std::int32_t height = Text.LineHeights[static_cast<std::size_t>(c)];
    const std::int32_t S = PixelScale();
    if (GameDataVersion >= 230) {
        // Padding above 4 is capped at 4 before scaling, and at scale 2 the 3-pixel vertical
        // margin becomes 1.
        const std::int32_t p = std::min(settings.ChoicePaddingX, 4) / S;
        const std::int32_t q = 3 / S;
        r = {Left - p, top + Top + settings.ChoicePaddingY - q, Left + p + ContentWidth,
             top + height + Top + settings.ChoicePaddingY + q};
        return true;
    }
    static constexpr std::int32_t a[4] = {6, 1, 1, -4};
    static constexpr std::int32_t b[4] = {-9, 3, 13, 21};
    const std::int32_t k = TileK();
    const std::int32_t T = TileSize;
    const std::int32_t i = (4 * T) / 10;
    const std::int32_t j = (2 * T) / 10;
    // With 32-pixel tiles (k 1, i 12, j 6) the bar spans Left + 10 to Left + ContentWidth - 9,
    // from 12 below the line's top to 15 below its bottom, both measured from Top.
    r = {Left - 9 + j + i + a[k], top + Top + i + (k == 0 ? 1 : 0), Left + ContentWidth - i + b[k],
         top + height + Top + i + 3};
    return true;
}

Window_Rect Choice_Window::FrameRect(const Window_Settings& settings) const {
    // The height holds twice the vertical padding since the text origin sits one padding below
    // Top.
    if (GameDataVersion >= 230)
        return {Left - settings.ChoicePaddingX, Top, Left + settings.ChoicePaddingX + ContentWidth,
                Top + 2 * settings.ChoicePaddingY + ContentHeight};
    static constexpr std::int32_t dx[4] = {-8, 3, 13, 16};
    static constexpr std::int32_t dyNew[4] = {-10, 2, 8, 12};
    // The two vertical tables differ only for 40-pixel tiles, chosen by whether the data is at
    // least version 228.
    static constexpr std::int32_t dyOld[4] = {-10, 2, 2, 12};
    const std::int32_t k = TileK();
    return {k == 0 ? Left - 1 : Left, Top, Left + ContentWidth + dx[k],
            Top + ContentHeight + (GameDataVersion >= 228 ? dyNew[k] : dyOld[k])};
}

void Choice_Window::Draw(const Window_Settings& settings) {
    if (Shown == 0) return;
    const WindowDrawLibrary& lib = WindowLibrary();
    const std::int32_t S = PixelScale();
    // The frame is skipped while fully transparent; blend mode 0 draws opaque, 1 blends by the
    // alpha.
    if (WindowAlpha != 0 && SkinAvailable != 0) {
        lib.setBlendMode(WindowAlpha == 255 ? 0 : 1, WindowAlpha);
        const Window_Rect r = FrameRect(settings);
        DrawNinePiece(SkinGraphs, 1, SkinPieceWidth, SkinPieceHeight, r.x1, r.y1, r.x2, r.y2, S);
    }
    Window_Rect r;
    // While fading in, the cursor waits for full opacity; an index with no laid-out line draws no
    // bar.
    if ((FadeIn == 0 || WindowAlpha == 255) && Cursor >= 0 && CursorAvailable != 0 && CursorRect(settings, Cursor, r)) {
        lib.setBlendMode(settings.ChoiceCursorBlend + 1, CursorAlpha);
        // The animation frame, clamped to the last existing one; each frame takes 9 pieces of the
        // cursor graphs, starting at index 1.
        const std::int32_t f = std::min(CursorTick / 5, std::max(1, CursorFrames) - 1);
        DrawNinePiece(CursorGraphs, 9 * static_cast<std::size_t>(f) + 1, CursorPieceWidth, CursorPieceHeight, r.x1,
                      r.y1, r.x2, r.y2, S);
    }
    lib.setBlendMode(0, 255);
    // The text stays hidden while the open delay runs.
    if (OpenDelay <= 0) RenderMessageText(Text, true, 0.0, 1.0, 1.0);
}

void Choice_Window::Close() {
    Window_Road& road = WindowRoad;
    Active = 0;
    Text.SourceText.clear();
    Shown = 0;
    WindowAlpha = 0;
    // Slot -1 or no owner means no interpreter waits; an out-of-range slot still releases the
    // owner's wait.
    if (road.ChoiceResultSlot != -1 && road.ChoiceOwner != nullptr) {
        // The result is stored offset by 2: choice 0 becomes 2.
        if (road.ChoiceResultSlot >= 0 && road.ChoiceResultSlot < kBranchDepths)
            road.ChoiceOwner->branchState[road.ChoiceResultSlot] = Cursor + 2;
        road.ChoiceOwner->waitMessage = 0;
    }
    road.PendingChoiceText.clear();
    // Clearing the slot and owner makes any later Close in the same frame hand nothing over.
    road.ChoiceResultSlot = -1;
    road.ChoiceOwner = nullptr;
    road.WindowBusy = 0;
    road.ChoiceEmpty = 0;
    road.MessageCloseRequest = 0;
    // Marks the choice done only when a message carried it.
    road.ChoiceFinished = road.MessageWithChoice != 0 ? 1 : 0;
}

void Choice_Window::Destroy() {
    FreeWindowSkins(*this);
    Text.Destroy();
}

}  // namespace runtime
