/*
 * Draws the two test-play list windows, the picture list and the variable list, through the
 * `ListWindowHooks` table that `g_hooks` points at (the library's calls unless
 * `SetListWindowHooks` swaps it). Each window uses `Window` in a fixed order. `Open` captures the
 * screen as its background, `Page` darkens it for every page, `Poll` is called once per loop pass
 * to pump messages and input, and `Close` frees the capture and restores the font. The picture
 * list pages back and forth and keeps its page in `PictureListPage`. The variable list builds
 * every entry first, then flows them into 320-pixel columns and waits for a page turn whenever the
 * columns pass the page width.
 */
#include "runtime/shell/list_windows.h"

#include <algorithm>
#include <vector>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/globals.h"
#include "runtime/core/input_state.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/database_access.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/interpreter/frame_interpreters.h"
#include "runtime/presentation/picture_draw.h"
#include "runtime/presentation/picture_state.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/input_state.h"
#include "runtime/state/system_state.h"
#include "runtime/state/variable_store.h"
#include "vudav/base/timer.h"
#include "vudav/font/font.h"
#include "vudav/font/string_draw.h"
#include "vudav/graphics/draw_graph.h"
#include "vudav/graphics/draw_state.h"
#include "vudav/graphics/graph_create.h"
#include "vudav/graphics/graph_handle.h"
#include "vudav/graphics/graph_transfer.h"
#include "vudav/graphics/screen_flip.h"
#include "vudav/graphics/shape_draw.h"
#include "vudav/image/base_image_util.h"
#include "vudav/system/window.h"

namespace runtime {

// Clamped to the valid pages on opening, stored on cancel, and set back to 0 when the list is
// paged past its end.
std::int32_t PictureListPage = 0;
// Subtracted from every x the variable list draws; `ShowVariableListWindow(true)` zeroes it first.
std::int32_t VariableListOffset = 0;

namespace {

const GlobalObjectRegistration kRegistered[] = {
    {"PictureListPage", PictureListPage},
    {"VariableListOffset", VariableListOffset},
};

// Each poll first waits this long, so with the library hooks a button held for `kRepeatAfter`
// polls repeats after roughly 192 ms.
constexpr int kPollMs = 16;
constexpr int kRepeatAfter = 12;      // polls a button is held before it repeats
constexpr int kVariableHoldPolls = 30;  // polls the decide button is held to turn a page
constexpr int kBlendAlpha = 1;
// Alpha of the black box laid over the background; the scroll and progress bars use it as their
// alpha too.
constexpr int kDarken = 190;
constexpr std::size_t kSourceBytes = 150;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kYellow = 0xFFFF6F;  // (255, 255, 111)
constexpr std::uint32_t kLight = 0xDCDCDC;   // (220, 220, 220)

// Splits 0xRRGGBB into its three bytes for the library, e.g. `kYellow` 0xFFFF6F gives (255, 255,
// 111).
std::uint32_t Pack(std::uint32_t rgb) {
    return VuDav::PackScreenColor(static_cast<int>(rgb >> 16) & 0xFF, static_cast<int>(rgb >> 8) & 0xFF,
                                  static_cast<int>(rgb) & 0xFF);
}

// A failed graph creation returns its negative handle unchanged; the draw and delete hooks below
// skip negative handles.
int LibraryCapture() {
    const int graph = VuDav::CreateDrawableGraph(ScreenWidth, ScreenHeight, 0);
    if (graph >= 0) VuDav::CopyScreenRectToGraph(0, 0, ScreenWidth, ScreenHeight, graph);
    return graph;
}

// Initialised by position, so the lambdas must follow the order of the fields of
// `ListWindowHooks`.
const ListWindowHooks kLibraryHooks = {
    [] { return VuDav::ProcessLibraryMessages(); },
    [] { UpdateInputState(); },
    [](int ms) { VuDav::WaitMilliseconds(ms); },
    &LibraryCapture,
    [](int graph) {
        if (graph >= 0) VuDav::DrawGraphAt(0, 0, graph, 0);
    },
    [](int graph) {
        if (graph >= 0) VuDav::DeleteGraphHandle(graph);
    },
    [](int size) {
        // A negative size only puts back the game's default size from `GameScreenState`.
        if (size < 0) {
            VuDav::SetDefaultFontSize(GameScreenState.defaultFontSize);
            return;
        }
        VuDav::SetDefaultFontFace(TranslateUIText(u"Meiryo"), -1);
        VuDav::SetDefaultFontSize(size);
        VuDav::SetDefaultFontType(2);
        VuDav::SetDefaultFontThickness(5);
    },
    [](int x, int y, const std::string& text, std::uint32_t colour) {
        VuDav::DrawStringDefault(x, y, text.c_str(), Pack(colour), 0);
    },
    [](int x1, int y1, int x2, int y2, std::uint32_t colour, bool fill, int alpha) {
        // Blending is switched on only below 255 and reset to mode 0 at 255 afterwards, so later
        // draws are not blended.
        if (alpha < 255) VuDav::SetBlendMode(kBlendAlpha, alpha);
        VuDav::Draw2DBox(x1, y1, x2, y2, Pack(colour), fill ? 1 : 0);
        if (alpha < 255) VuDav::SetBlendMode(0, 255);
    },
    [](int x1, int y1, int x2, int y2, std::uint32_t colour) { VuDav::Draw2DLine(x1, y1, x2, y2, Pack(colour), 1); },
    [](int x1, int y1, int x2, int y2, int x3, int y3, std::uint32_t colour, int alpha) {
        if (alpha < 255) VuDav::SetBlendMode(kBlendAlpha, alpha);
        VuDav::Draw2DTriangle(x1, y1, x2, y2, x3, y3, Pack(colour), 1);
        if (alpha < 255) VuDav::SetBlendMode(0, 255);
    },
    [] { VuDav::FlipScreen(); },
};
// Every draw, wait and input call of both windows goes through this pointer.
const ListWindowHooks* g_hooks = &kLibraryHooks;

// --- The common frame of both windows ---

struct Window {
    // -1 until `Open` captures the screen.
    int background = -1;
    // Set by `Poll` when the library reports the program ending; `Close` then leaves the graph.
    bool ended = false;

    // Outside test-play mode 1 it captures nothing and returns false, and both windows return at
    // once. Otherwise it resets brightness to full and sets the windows' font at size 11.
    bool Open() {
        if (TestPlayMode != 1) return false;
        background = g_hooks->captureBackground();
        VuDav::SetDrawBrightness(255, 255, 255);
        g_hooks->setFont(11);
        return true;
    }
    // The background drawn anew (or not) and darkened.
    void Page(bool redraw) {
        // Without a redraw, the darkening box is blended over whatever the last page left on the
        // screen.
        if (redraw) g_hooks->drawBackground(background);
        g_hooks->box(0, 0, ScreenWidth, ScreenHeight, 0x000000, true, kDarken);
    }
    // One poll: false when the program is ending (the scene then ends too).
    bool Poll() {
        if (g_hooks->messages() != 0) {
            GameSystemState.SceneState = -1;
            ended = true;
            return false;
        }
        g_hooks->updateInput();
        return true;
    }
    void Close() {
        // A window that meets the end of the program leaves its graph: the
        // program ends anyway.
        if (!ended) g_hooks->deleteBackground(background);
        g_hooks->setFont(-1);
    }
};

// --- The picture list ---

const char16_t* const kAnchorNames[] = {u"左上", u"中心", u"左下", u"右上", u"右下", u"中央上", u"中央下"};

// A slot of -1 is left out. For example, `{3, 7, -1, 12}` with `moved` false gives " Map3 Ev7 /
// 12" followed by the translated line suffix.
std::string LocationText(const std::array<std::int32_t, 4>& by, bool moved) {
    std::string text;
    if (by[0] != -1) text += " Map" + std::to_string(by[0]);
    if (by[1] != -1) text += (moved ? " MapEv" : " Ev") + std::to_string(by[1]);
    if (by[2] != -1) text += TranslateUIText(u" コモン") + std::to_string(by[2]);
    if (by[3] != -1) text += " / " + std::to_string(by[3]) + TranslateUIText(u"行 ");
    return text;
}

// The source of a picture as the list shows it: a string picture's text in
// written codes, cut to 150 bytes (at a character's start), else its file.
std::string ListedSource(const Picture_State& p) {
    if (!p.IsStringPicture) return p.SourceName;
    std::string text = UnexpandTextCodes(StripTextCodes(p.Text.SourceText));
    // If the byte at 150 is a UTF-8 continuation byte (10xxxxxx), `cut` backs up to that
    // character's lead byte, and the resize drops the whole character. For example, a three-byte
    // character starting at byte 149 leaves 149 bytes.
    if (text.size() > kSourceBytes) {
        std::size_t cut = kSourceBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return text;
}

const char16_t* SourceLabel(const Picture_State& p) {
    if (p.IsStringPicture) return u"文字列:";
    if (p.IsFigure) return u"ウィンドウ:";
    return u"ファイル:";
}

// The small map of the picture's extent: the screen scaled to 30 pixels high.
void DrawExtentMap(Picture_State& p, int y) {
    // Corner-mode pictures get their map at x 549 and are drawn as a quadrilateral; the others get
    // theirs at x 630 on screens wider than 800 and at x 500 otherwise.
    const bool free = p.CornerMode != 0;
    const int x0 = free ? 549 : ScreenWidth > 800 ? 630 : 500;
    // For a 640×480 screen at scale 1, `scale` is 30/480 = 0.0625 and the map is 40 pixels wide. A
    // 1280×960 screen at scale 2 gives the same numbers.
    const double scale = 30.0 * std::max(1, ScreenScale) / std::max(1, ScreenHeight);
    const int mapW = static_cast<int>(ScreenWidth / std::max(1, ScreenScale) * scale);
    g_hooks->box(x0, y, x0 + mapW, y + 30, 0x9B9B9B, false, 255);
    auto mx = [&](double v) { return x0 + static_cast<int>(v * scale); };
    auto my = [&](double v) { return y + static_cast<int>(v * scale); };
    if (!free) {
        // The Drawn* fields are read only after this call.
        DrawPicture(p, false);  // the drawn rectangle of now
        const int x1 = mx(p.DrawnLeft), y1 = my(p.DrawnTop), x2 = mx(p.DrawnRight), y2 = my(p.DrawnBottom);
        g_hooks->box(x1, y1, x2, y2, 0xCD6969, true, 120);
        g_hooks->box(x1, y1, x2, y2, 0xFF6969, false, 255);
        return;
    }
    // Corner i takes its x from rect index 13+2i and its y from 14+2i.
    int cx[4], cy[4];
    for (int i = 0; i < 4; ++i) {
        cx[i] = mx(GetPictureScreenRect(p, 13 + 2 * i));
        cy[i] = my(GetPictureScreenRect(p, 14 + 2 * i));
    }
    // Corners: upper left, upper right, lower left, lower right.
    g_hooks->triangle(cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], 0x693737, 255);
    // Triangles 0-1-2 and 1-3-2 fill the quadrilateral, and the outline runs 0, 1, 3, 2 so it
    // follows the edge rather than a diagonal.
    g_hooks->triangle(cx[1], cy[1], cx[3], cy[3], cx[2], cy[2], 0x693737, 255);
    g_hooks->line(cx[0], cy[0], cx[1], cy[1], 0xFF6969);
    g_hooks->line(cx[1], cy[1], cx[3], cy[3], 0xFF6969);
    g_hooks->line(cx[3], cy[3], cx[2], cy[2], 0xFF6969);
    g_hooks->line(cx[2], cy[2], cx[0], cy[0], 0xFF6969);
}

void DrawPictureEntry(Picture_State& p, int y, int row) {
    const std::string source = ListedSource(p);
    if (p.CornerMode == 0) {
        // Clamped because `kAnchorNames` has seven entries; any other anchor value shows as the
        // nearest end.
        const int anchor = std::clamp<int>(p.TargetAnchor, 0, 6);
        g_hooks->text(0, y,
                      FormatUIText(u"■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s", p.Number,
                                   GetPictureScreenRect(p, 0), GetPictureScreenRect(p, 1),
                                   TranslateUIText(kAnchorNames[anchor]), GetPictureScreenRect(p, 2),
                                   GetPictureScreenRect(p, 3), TranslateUIText(SourceLabel(p)), source.c_str()),
                      kWhite);
    } else {
        // The same eight values 13..20 that the extent map uses, as x,y pairs of the four corners.
        std::int32_t c[8];
        for (int i = 0; i < 8; ++i) c[i] = GetPictureScreenRect(p, 13 + i);
        g_hooks->text(0, y,
                      FormatUIText(u"■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s", p.Number, c[0],
                                   c[1], c[2], c[3], c[4], c[5], c[6], c[7], TranslateUIText(u"自由変形:"),
                                   p.SourceName.c_str()),
                      kWhite);
    }
    // The extent map goes on the entry's first line, to the right of its text.
    DrawExtentMap(p, y);
    // Each entry takes four rows: three text lines and a separator drawn at 3*row+4.
    g_hooks->text(0, y + row,
                  FormatUIText(u"　不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)",
                               GetPictureScreenRect(p, 5), GetPictureScreenRect(p, 6), GetPictureScreenRect(p, 11),
                               GetPictureScreenRect(p, 12), std::max(0, p.FramesLeft), p.FramesTotal),
                  kLight);
    const std::string shown = LocationText(p.ShownBy, false), moved = LocationText(p.MovedBy, true);
    g_hooks->text(0, y + 2 * row,
                  FormatUIText(u"　最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】", shown.c_str(), moved.c_str()),
                  kLight);
    // The separator ends at 770 or 30 pixels short of the screen's right edge, whichever is less.
    g_hooks->line(0, y + 3 * row + 4, std::min(ScreenWidth - 30, 770), y + 3 * row + 4, 0x7F7FFF);
}

// Drawn only at widths up to 640 or from 800 up; widths in between get no bar. With a height of
// 470, a count of 10, first 3 and after 6, the thumb spans y 146 to 287.
void DrawScrollBar(int first, int after, int count) {
    int x1 = 0, bottom = 0;
    if (ScreenWidth <= 640) {
        x1 = 620;
        bottom = 475;
    } else if (ScreenWidth >= 800) {
        x1 = 780;
        bottom = ScreenHeight - 5;
    } else {
        return;
    }
    const int height = bottom - 5;
    g_hooks->box(x1, 5, x1 + 16, bottom, 0xE1E1FF, false, kDarken);
    if (count > 0)
        g_hooks->box(x1, 5 + height * first / count, x1 + 16, 5 + height * after / count, 0x7D7DFF, true, kDarken);
}

// Always redraws the background. Entries start at y = 2*row and step 4 rows each; the footer shows
// the last listed index against the total, then the page is flipped.
void DrawPicturePage(Window& w, std::vector<Picture_State*>& listed, int page, int perPage, int row) {
    w.Page(true);
    g_hooks->text(0, 0,
                  TranslateUIText(u"■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"),
                  kYellow);
    const int count = static_cast<int>(listed.size());
    const int first = page * perPage;
    const int after = std::min(count, first + perPage);
    int y = 2 * row;
    for (int i = first; i < after; ++i, y += 4 * row) DrawPictureEntry(*listed[static_cast<std::size_t>(i)], y, row);
    g_hooks->text(0, y, FormatUIText(u"■■■■  %d / %d ■■■■", after, count), kYellow);
    DrawScrollBar(first, after, count);
    g_hooks->flip();
}

}  // namespace

void ShowPictureListWindow() {
    Window w;
    if (!w.Open()) return;
    // Shift or the middle button held at opening: only the pictures under
    // the cursor as it stands now.
    const bool filtered = GameInput.shiftHeld || GameInput.mouseHeld[2];
    std::vector<Picture_State*> listed;
    for (Picture_State& p : PictureList.Pictures)
        if (!filtered || GetPictureScreenRect(p, 8) == 1) listed.push_back(&p);
    // The row height is 9 only for 16-pixel tiles at scale 1, else 10.
    const int row = (TileSize == 16 && ScreenScale == 1) ? 9 : 10;
    // For example, a height of 480 with a row of 10 gives 452/40 = 11 entries a page; at least 1
    // is kept.
    const int perPage = std::max(1, (ScreenHeight - 28) / (4 * row));
    const int count = static_cast<int>(listed.size());
    // With 23 pictures at 11 a page, the last page is 2. An empty list has page 0 only, showing
    // just the header and "0 / 0".
    const int lastPage = count > 0 ? (count - 1) / perPage : 0;
    int page = std::clamp(PictureListPage, 0, lastPage);
    DrawPicturePage(w, listed, page, perPage, row);
    // These count consecutive polls held; a release resets them to 0.
    int nextHeld = 0, upHeld = 0;
    for (;;) {
        g_hooks->wait(kPollMs);
        if (!w.Poll()) return;
        const Game_InputState& in = GameInput;
        const bool nextHeldNow = in.buttonHeld[kInputDecide] || in.mouseHeld[0] || in.directionHeld[kInputDown];
        nextHeld = nextHeldNow ? nextHeld + 1 : 0;
        upHeld = in.directionHeld[kInputUp] ? upHeld + 1 : 0;
        // Closing by cancel keeps the page for the next opening.
        if (in.ctrlPressed || in.buttonHeld[kInputCancel] || in.mouseHeld[1]) {
            PictureListPage = page;
            break;
        }
        const bool down = in.directionPressed[kInputDown] || in.wheel <= -1;
        const bool decide = in.buttonPressed[kInputDecide] || in.mousePressed[0];
        // Once a hold passes 12 polls, every further poll turns a page with no extra delay.
        const bool repeat = nextHeld > kRepeatAfter;
        if (decide || down || repeat) {
            // At the last page, a fresh decide press or click closes the window and resets the
            // page. A held repeat closes only when down is not among the held keys, so holding
            // down just stops at the end.
            if ((page + 1) * perPage < count) {
                ++page;
                DrawPicturePage(w, listed, page, perPage, row);
            } else if (decide || (repeat && !in.directionHeld[kInputDown])) {
                PictureListPage = 0;
                break;
            }
            // Skips the up check in the same poll.
            continue;
        }
        // Never goes below page 0; at page 0 up does nothing.
        if (in.directionPressed[kInputUp] || in.wheel >= 1 || upHeld > kRepeatAfter) {
            if (page > 0) {
                --page;
                DrawPicturePage(w, listed, page, perPage, row);
            }
        }
    }
    // Reached only by `break`; when `Poll` reports the program ending, the function returns
    // without closing.
    w.Close();
}

// --- The variable list ---

namespace {

// Header lines are drawn in yellow and are not counted in the progress total.
struct VariableEntry {
    std::string text;
    bool header = false;
};

std::string DBName(std::int32_t type, std::int32_t record) { return GetDBDataName(SystemDB, type, record, 0); }

// A negative record count is treated as 0, so that section shows only its header.
std::int32_t Records(std::int32_t type) { return std::max(0, GetDBDataCount(SystemDB, type)); }

// Builds four sections, each a header followed by one entry per database record; `total` counts
// only the non-header entries. For example, set 1, index 5 reads variable 2100005.
std::vector<VariableEntry> VariableEntries(std::int32_t* total) {
    std::vector<VariableEntry> out;
    *total = 0;
    auto add = [&](std::string text) {
        out.push_back({std::move(text), false});
        ++*total;
    };
    out.push_back({TranslateUIText(u"■通常変数-----"), true});
    for (std::int32_t s = 0; s < kVariableSetCount; ++s)
        for (std::int32_t i = 0, n = Records(14 + s); i < n; ++i)
            add(FormatUIText(u"■V%d-%.2i:%5d(%s)", s, i, GameVariables.GetVariable(2000000 + 100000 * s + i),
                             DBName(14 + s, i).c_str()));
    out.push_back({TranslateUIText(u"■文字列変数---"), true});
    for (std::int32_t i = 0, n = Records(4); i < n; ++i)
        add(FormatUIText(u"●S%.2i:%s(%s)", i, GameVariables.GetStringVariable(3000000 + i).c_str(),
                         DBName(4, i).c_str()));
    out.push_back({TranslateUIText(u"■ｼｽﾃﾑ変数-----"), true});
    for (std::int32_t i = 0, n = Records(6); i < n; ++i)
        add(FormatUIText(u"★Sys%.2i:%5d(%s)", i, GameVariables.GetVariable(9000000 + i), DBName(6, i).c_str()));
    out.push_back({TranslateUIText(u"■ｼｽﾃﾑ文字列(読み取り専用)---"), true});
    for (std::int32_t i = 0, n = Records(5); i < n; ++i)
        add(FormatUIText(u"※SysS%.2i:%s(%s)", i, GameVariables.GetStringVariable(9900000 + i).c_str(),
                         DBName(5, i).c_str()));
    return out;
}

// The product is taken in 64 bits so large counts cannot overflow. The filled part marks the
// entries of the page just shown: with a width of 640, `total` 200, `before` 50 and `sofar` 100,
// it spans x 162 to 320.
void DrawProgress(std::int32_t before, std::int32_t sofar, std::int32_t total) {
    const int span = ScreenWidth - 10;
    g_hooks->box(5, ScreenHeight - 10, ScreenWidth - 5, ScreenHeight, 0xE1E1FF, false, kDarken);
    if (total > 0)
        g_hooks->box(5 + static_cast<int>(static_cast<std::int64_t>(span) * before / total), ScreenHeight - 10,
                     5 + static_cast<int>(static_cast<std::int64_t>(span) * sofar / total), ScreenHeight, 0x7D7DFF,
                     true, kDarken);
}

// Waits for the decide button or the left button pressed, or held for
// more than 30 polls; false when the program is ending.
bool WaitForPageTurn(Window& w) {
    int held = 0;
    for (;;) {
        g_hooks->wait(kPollMs);
        if (!w.Poll()) return false;
        const Game_InputState& in = GameInput;
        if (in.buttonPressed[kInputDecide] || in.mousePressed[0]) return true;
        held = (in.buttonHeld[kInputDecide] || in.mouseHeld[0]) ? held + 1 : 0;
        if (held > kVariableHoldPolls) return true;
    }
}

}  // namespace

void ShowVariableListWindow(bool startAnew) {
    if (startAnew) VariableListOffset = 0;
    Window w;
    if (!w.Open()) return;
    std::int32_t total = 0;
    const std::vector<VariableEntry> entries = VariableEntries(&total);
    // A multiple of 320 and at least 320: widths 640 and 800 both give two columns, and 940 gives
    // three.
    const int pageWidth = std::max(320, (ScreenWidth + 20) / 320 * 320);
    const int columnEnd = ScreenHeight - 28;
    std::int32_t before = 0, sofar = 0;
    int section = 0;
    // The location line moves left with the offset, like the entries.
    auto startPage = [&](bool redraw) {
        w.Page(redraw);
        g_hooks->text(-VariableListOffset, 0,
                      FormatUIText(u"Ev%d CommonEv%d %d行", MainInterpreter.eventId, MainInterpreter.commonId,
                                   MainInterpreter.line),
                      kWhite);
    };
    // Shows the progress of this page, flips, then moves `before` up so the next bar starts where
    // this one ended.
    auto turnPage = [&]() {
        DrawProgress(before, sofar, total);
        g_hooks->flip();
        before = sofar;
        return WaitForPageTurn(w);
    };
    startPage(true);
    // Only a page's first column starts at 10; new columns start at 0.
    int x = 0, y = 10;  // below the location line
    for (const VariableEntry& e : entries) {
        // A header moves to a new column only past ScreenHeight-8, while an entry does so from
        // ScreenHeight-28.
        const bool newColumn = e.header ? y > ScreenHeight - 8 : y >= columnEnd;
        // `section` counts the headers reached so far. A page turned within the first section is
        // darkened over the old page rather than redrawn.
        if (e.header) ++section;
        if (newColumn) {
            x += 320;
            y = 0;
        }
        // Checked after any column break, so the entry that overflows the page goes first on the
        // next page.
        if (x >= pageWidth) {
            if (!turnPage()) return;
            startPage(section > 1);
            x = 0;
            y = 10;
        }
        g_hooks->text(x - VariableListOffset, y, e.text, e.header ? kYellow : kWhite);
        y += 10;
        if (!e.header) ++sofar;
    }
    // After the last page the window closes.
    if (!turnPage()) return;
    w.Close();
}

// A null pointer restores `kLibraryHooks`.
void SetListWindowHooks(const ListWindowHooks* hooks) { g_hooks = hooks ? hooks : &kLibraryHooks; }

const ListWindowHooks& LibraryListWindowHooks() { return kLibraryHooks; }

}  // namespace runtime
