/*
 * Writes each picture to the save cursor as one record and reads it back, in a layout that grows
 * by blocks gated on the cursor's format version. The writer, the reader and BlockBytes must agree
 * on the same fields in the same order, since a section's record count is checked against the
 * smallest record size before the list grows. On load the list is rebuilt from fresh records, and
 * images and text sizes are redone when asked. Saved filters are applied again, and erased records
 * are dropped. Positions, zooms and corners travel as 32-bit integers.
 */
#include "runtime/presentation/picture_save.h"

#include <algorithm>
#include <string>

#include "runtime/catalogue/ui_text.h"
#include "runtime/data/runtime_utilities.h"
#include "runtime/data/save_cursor.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/data/text_conversion.h"
#include "runtime/presentation/message_text.h"
#include "runtime/presentation/picture_images.h"
#include "runtime/presentation/picture_effects.h"
#include "runtime/presentation/picture_move.h"
#include "runtime/state/screen_state.h"
#include "vudav/base/base_functions.h"
#include "vudav/graphics/graph_handle.h"

namespace runtime {

namespace {

// Bytes of the parts every record has: the fixed head before the text, the
// fixed part after it; and each version block.
constexpr std::int64_t kHeadBytes = 12;
// The 4-byte values after the text, TargetX through StartColour. The 12 head bytes are Number, two
// flag bytes, the anchor short, two more flag bytes and the length short.
constexpr std::int64_t kFixedBytes = 18 * 4;

// Adds the bytes of every block the version includes, matching the writer's gates; for version 107
// that is 72 + 1 = 73 bytes. Version 137 counts the filter count's 4 bytes but no filter records.
std::int64_t BlockBytes(std::int32_t version) {
    std::int64_t bytes = 0;
    if (version >= 105) bytes += 18 * 4;
    if (version >= 107) bytes += 1;
    if (version >= 114) bytes += 2 + 8 * 4;
    if (version >= 115) bytes += 4 * 4 + 6 * 4;
    if (version >= 116) bytes += 5 * 4;
    if (version >= 117) bytes += 6 * 4;
    if (version >= 118) bytes += 3 * 4;
    if (version >= 129) bytes += 21 * 4;
    if (version >= 135) bytes += 5 * 4;
    if (version >= 137) bytes += 4 + 7 * 4;
    return bytes;
}

// The size of the character (or code marker) at `at`, never past the end.
std::size_t CharacterSize(const std::string& text, std::size_t at) {
    // A code marker takes its whole size from MarkerSize; a size of 0 falls through to the UTF-8
    // lead-byte rules.
    if (text[at] == kCodeMarkerByte) {
        const std::size_t marker = MarkerSize(text, at);
        if (marker > 0) return marker;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    // Leads 0xF0–0xF7 give 4, any other from 0xE0 up gives 3, 0xC0 up gives 2, and ASCII or
    // continuation bytes give 1. A 0xE3 lead two bytes before the end is clamped to 2.
    const std::size_t size = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(size, text.size() - at);
}

// The text as a record can hold it: cut at the last character boundary
// that fits, a code marker counting as one character.
std::string FittedText(const std::string& text) {
    // Longer text is walked character by character and cut before the first character whose end
    // would pass the limit, so a multi-byte character or marker straddling it is dropped whole,
    // never split.
    if (text.size() <= kMaxSavedPictureText) return text;
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + CharacterSize(text, end);
        if (next > kMaxSavedPictureText) break;
        end = next;
    }
    return text.substr(0, end);
}

// Doubles are saved through VuDav::SaturateToInt32 as ints, so any fraction is lost across a save
// and load.
void WriteTruncated(SaveDataCursor& w, double value) { w.WriteInt(VuDav::SaturateToInt32(value)); }

bool ReadDouble(SaveDataCursor& r, double& value) {
    std::int32_t v = 0;
    if (!r.ReadInt(v)) return false;
    value = v;
    return true;
}

// Reads into each pointer in list order and stops at the first failure, leaving earlier targets
// already filled.
bool ReadInts(SaveDataCursor& r, std::initializer_list<std::int32_t*> values) {
    for (std::int32_t* v : values)
        if (!r.ReadInt(*v)) return false;
    return true;
}

// Image divisions from a damaged save may be below 1; the image loads at 1
// there and the saved values stay in the record.
void ReloadImage(Picture_State& p) {
    // Figures load with division arguments 3 and 3 and get their saved divisions back afterwards.
    // A name starting with '<' is not loaded and only clears NoImage.
    if (p.IsFigure) {
        const std::int32_t w = p.DivisionsX, h = p.DivisionsY;
        if (p.SourceName.starts_with('<')) {
            p.NoImage = 0;
        } else if (LoadPictureImage(p, 3, 3, p.SourceName) && p.GraphHandle != 0) {
            p.NoImage = 0;
        }
        p.DivisionsX = w;
        p.DivisionsY = h;
        return;
    }
    const std::int32_t savedX = p.DivisionsX, savedY = p.DivisionsY;
    // Divisions below 1 load as 1. A 100 by 100 request makes 10000 cells and is refused; 99 by
    // 101 (9999) loads.
    const std::int32_t x = std::max(savedX, 1), y = std::max(savedY, 1);
    // The show never lets a picture have 10000 cells or more; a save that
    // asks for them is damaged and is not given millions of graphs.
    if (static_cast<std::int64_t>(x) * y >= 10000) return;
    // NoImage is cleared only when the load succeeds with a non-zero handle.
    if (!LoadPictureImage(p, x, y, p.SourceName) || p.GraphHandle == 0) return;
    p.NoImage = 0;
    std::int32_t width = 0, height = 0;
    VuDav::QueryGraphSize(p.GraphHandle, &width, &height);
    // A 640 by 480 image in 4 by 2 divisions gives 160 by 240 cells.
    p.StartCellWidth = width / x;
    p.StartCellHeight = height / y;
    // The record keeps the divisions it was saved with, even where they were raised to 1 for
    // loading.
    p.DivisionsX = savedX;
    p.DivisionsY = savedY;
}

}  // namespace

// Head, the zero byte of an empty text, the fixed part and every block without filter records;
// version 105 gives 12 + 1 + 72 + 72 = 157 bytes. ReadPictureSave checks a count against the bytes
// left with it.
std::int64_t MinimumPictureRecordBytes(std::int32_t version) {
    return kHeadBytes + 1 + kFixedBytes + BlockBytes(version);
}

// Writes in the exact order ReadPictureRecord reads. A field added here needs the same place in
// the reader and its bytes in BlockBytes.
void WritePictureSave(const Picture_State& p) {
    SaveDataCursor& w = gSaveDataCursor;
    w.WriteInt(p.Number);
    w.WriteByte(p.EraseAtEnd);
    w.WriteByte(p.Erased);
    w.WriteShort(p.TargetAnchor);
    w.WriteByte(p.IsStringPicture);
    w.WriteByte(p.IsFigure);
    const std::string& whole = p.IsStringPicture ? p.Text.SourceText : p.SourceName;
    const std::string text = FittedText(whole);
    if (text.size() != whole.size() && !w.counting)
        WriteErrorLog(FormatUIText(u"[ピクチャ保存] ピクチャ %d の文字列が長すぎるため %d バイトで切って保存しました",
                                   p.Number, static_cast<std::int32_t>(text.size())));
    // The stored length counts the trailing zero: "abc" is written as 4, the three bytes, then 0.
    w.WriteShort(static_cast<std::int16_t>(text.size() + 1));
    w.WriteBytes(text.data(), static_cast<std::int32_t>(text.size()));
    w.WriteByte(0);
    WriteTruncated(w, p.TargetX);
    WriteTruncated(w, p.TargetY);
    for (std::int32_t v : {p.DivisionsX, p.DivisionsY, p.TargetPattern, p.TargetOpacity, p.TargetBlend, p.FramesLeft,
                           p.FramesTotal})
        w.WriteInt(v);
    WriteTruncated(w, p.TargetZoomX);
    WriteTruncated(w, p.TargetZoomY);
    w.WriteInt(p.TargetAngle);
    for (std::int32_t v : p.TargetColour) w.WriteInt(v);
    for (std::int32_t v : p.StartColour) w.WriteInt(v);
    // The save cursor's version: the program's own, or an older layout the
    // reader accepts (written for tests and fuzz seeds).
    const std::int32_t version = w.formatVersion;
    // Each gate ends the record where the cursor's version stops, so the blocks must stay in
    // rising version order.
    if (version < 105) return;
    for (std::int32_t v : {p.ToneTarget, p.ToneStart, p.ToneLeft, p.ToneFrames, p.OffsetTargetX, p.OffsetTargetY,
                           p.OffsetStartX, p.OffsetStartY, p.OffsetLeft, p.OffsetFrames, p.PointZoomTargetX,
                           p.PointZoomStartX, p.PointZoomTargetY, p.PointZoomStartY, p.PointZoomLeft,
                           p.PointZoomFrames, p.PointZoomTarget, p.PointZoomStart})
        w.WriteInt(v);
    if (version < 107) return;
    w.WriteByte(p.MapLinked);
    if (version < 114) return;
    w.WriteByte(p.TiledFrame);
    w.WriteByte(p.CornerMode);
    for (double v : p.TargetCornerX) WriteTruncated(w, v);
    for (double v : p.TargetCornerY) WriteTruncated(w, v);
    if (version < 115) return;
    for (std::int32_t v : {p.BlinkColour, p.BlinkPeriod, p.BlinkCounter, p.BlinkMode}) w.WriteInt(v);
    // The pulse and animation blocks sit inside the 115 gate, before the location ints, as the
    // reader nests them.
    if (version >= 116)
        for (std::int32_t v : {p.PulseZoomX, p.PulseZoomY, p.PulseCounter, p.PulsePeriod, p.PulsePause}) w.WriteInt(v);
    if (version >= 117)
        for (std::int32_t v : {p.AnimFirst, p.AnimLast, p.AnimCountdown, p.AnimInterval, p.AnimMode, p.AnimPattern})
            w.WriteInt(v);
    // Only elements 1 to 3 of the locations are saved; element 0, the map number, is not part of
    // the record.
    for (std::int32_t v : {p.ShownBy[1], p.ShownBy[2], p.ShownBy[3], p.MovedBy[1], p.MovedBy[2], p.MovedBy[3]})
        w.WriteInt(v);
    if (version < 118) return;
    for (std::int32_t v : {p.ShapeKind, p.ShapeParam, p.ShapeFill}) w.WriteInt(v);
    if (version < 129) return;
    for (std::int32_t v : {p.OrbitTargetX, p.OrbitStartX, p.OrbitTargetY,
                           p.OrbitStartY, p.OrbitFrames, p.OrbitLeft, p.ZoomFactorTargetX, p.ZoomFactorStartX,
                           p.ZoomFactorTargetY, p.ZoomFactorStartY, p.ZoomFactorFrames, p.ZoomFactorLeft,
                           p.ExtraAngleTarget, p.ExtraAngleStart, p.ExtraAngleFrames, p.ExtraAngleLeft, p.NearestFilter,
                           p.ExtraOpacityTarget, p.ExtraOpacityStart, p.ExtraOpacityFrames, p.ExtraOpacityLeft})
        w.WriteInt(v);
    if (version < 135) return;
    for (std::int32_t v : {p.MovieTime, p.MoviePlaying, p.MovieLoop, p.MovieVolume, p.MovieSpeed}) w.WriteInt(v);
    if (version < 137) return;
    // Filters have variable length: the number of records, then for each its own value count and
    // values.
    w.WriteInt(static_cast<std::int32_t>(p.FilterRecords.size()));
    for (const std::vector<std::int32_t>& record : p.FilterRecords) {
        w.WriteInt(static_cast<std::int32_t>(record.size()));
        for (std::int32_t v : record) w.WriteInt(v);
    }
    for (std::int32_t v : {p.UseScreenMask, p.ScreenshotSource, p.CutOn, p.CutX, p.CutWidth, p.CutY, p.CutHeight})
        w.WriteInt(v);
}

void WritePictureSection(const Picture_List& list) {
    // At most kMaxSavedPictures records are written, the first ones in list order; the rest are
    // not saved.
    const std::size_t count = std::min<std::size_t>(list.Pictures.size(), kMaxSavedPictures);
    gSaveDataCursor.WriteShort(static_cast<std::int16_t>(count));
    for (std::size_t i = 0; i < count; ++i) WritePictureSave(list.Pictures[i]);
}

bool ReadPictureSave(Picture_List& list, bool reload) {
    SaveDataCursor& r = gSaveDataCursor;
    std::int16_t count = 0;
    if (!r.ReadShort(count)) return false;
    // A negative count fails the read before the list is touched.
    if (count < 0) return false;
    // Checked before the list grows: a hostile count gets no records.
    if (!r.CountFits(count, MinimumPictureRecordBytes(r.formatVersion))) return false;
    // Fresh records each: the loader empties the list first, and a record
    // read only in part keeps defaults rather than another picture's values.
    list.Pictures.clear();
    list.Pictures.resize(static_cast<std::size_t>(count));
    for (Picture_State& picture : list.Pictures) ReadPictureRecord(picture, reload);
    // Erased records are read in full, which keeps the cursor in step, and are then dropped; the
    // samples follow the surviving list.
    std::erase_if(list.Pictures, [](const Picture_State& p) { return p.Erased != 0; });
    list.RebuildSamples();
    return true;
}

// Returns false at the first field the cursor cannot supply; fields already read stay in the
// record.
bool ReadPictureRecord(Picture_State& p, bool reload) {
    SaveDataCursor& r = gSaveDataCursor;
    const std::int32_t version = r.formatVersion;
    std::int16_t length = 0;
    if (!r.ReadInt(p.Number) || !r.ReadByte(p.EraseAtEnd) || !r.ReadByte(p.Erased) || !r.ReadShort(p.TargetAnchor) ||
        !r.ReadByte(p.IsStringPicture) || !r.ReadByte(p.IsFigure) || !r.ReadShort(length))
        return false;
    // The length counts the zero byte: below 1 no text was ever written.
    if (length < 1) {
        r.overrun = true;
        return false;
    }
    if (!r.Need(length)) return false;
    std::string text(reinterpret_cast<const char*>(r.buffer + r.position), static_cast<std::size_t>(length));
    r.position += length;
    // The zero is removed only when present, so a text without it keeps all its bytes.
    if (text.back() == '\0') text.pop_back();
    // Saves not in UTF-8 are converted from the game locale's coding. String pictures older than
    // version 125 also get their code markers remapped.
    if (!r.utf8) text = CodedTextToUtf8(text, GameLocaleName());
    if (p.IsStringPicture && version < 125) text = RemapTextCodeMarkers(std::move(text));
    (p.IsStringPicture ? p.Text.SourceText : p.SourceName) = std::move(text);
    if (!ReadDouble(r, p.TargetX) || !ReadDouble(r, p.TargetY) || !ReadInts(r, {&p.DivisionsX, &p.DivisionsY}))
        return false;
    // Reloading comes right after the divisions are read, because ReloadImage needs the name and
    // divisions. The filters read later need the handle it loads.
    if (reload) {
        if (p.IsStringPicture) {
            p.NoImage = 0;
            // A string picture is measured again with the current first message setting as its
            // speed, and both cell sizes take the measured size.
            p.Text.Speed = GameScreenState.messageSettings[0];
            std::int32_t width = 0, height = 0;
            MeasureMessageText(p.Text, &width, &height);
            p.CellWidth = p.StartCellWidth = width;
            p.CellHeight = p.StartCellHeight = height;
        } else if (!p.SourceName.empty()) {
            ReloadImage(p);
        }
    }
    double zoomX = 0, zoomY = 0;
    if (!ReadInts(r, {&p.TargetPattern, &p.TargetOpacity, &p.TargetBlend, &p.FramesLeft, &p.FramesTotal}) ||
        !ReadDouble(r, zoomX) || !ReadDouble(r, zoomY) || !r.ReadInt(p.TargetAngle))
        return false;
    p.TargetZoomX = zoomX;
    p.TargetZoomY = zoomY;
    for (std::int32_t& v : p.TargetColour)
        if (!r.ReadInt(v)) return false;
    for (std::int32_t& v : p.StartColour)
        if (!r.ReadInt(v)) return false;
    if (version >= 105 &&
        !ReadInts(r, {&p.ToneTarget, &p.ToneStart, &p.ToneLeft, &p.ToneFrames, &p.OffsetTargetX, &p.OffsetTargetY,
                      &p.OffsetStartX, &p.OffsetStartY, &p.OffsetLeft, &p.OffsetFrames, &p.PointZoomTargetX,
                      &p.PointZoomStartX, &p.PointZoomTargetY, &p.PointZoomStartY, &p.PointZoomLeft,
                      &p.PointZoomFrames, &p.PointZoomTarget, &p.PointZoomStart}))
        return false;
    if (version >= 107 && !r.ReadByte(p.MapLinked)) return false;
    if (version >= 114) {
        if (!r.ReadByte(p.TiledFrame) || !r.ReadByte(p.CornerMode)) return false;
        for (double& v : p.TargetCornerX)
            if (!ReadDouble(r, v)) return false;
        for (double& v : p.TargetCornerY)
            if (!ReadDouble(r, v)) return false;
    }
    if (version >= 115) {
        if (!ReadInts(r, {&p.BlinkColour, &p.BlinkPeriod, &p.BlinkCounter, &p.BlinkMode})) return false;
        if (version >= 116 && !ReadInts(r, {&p.PulseZoomX, &p.PulseZoomY, &p.PulseCounter, &p.PulsePeriod, &p.PulsePause}))
            return false;
        if (version >= 117 && !ReadInts(r, {&p.AnimFirst, &p.AnimLast, &p.AnimCountdown, &p.AnimInterval, &p.AnimMode,
                                            &p.AnimPattern}))
            return false;
        if (!ReadInts(r, {&p.ShownBy[1], &p.ShownBy[2], &p.ShownBy[3], &p.MovedBy[1], &p.MovedBy[2], &p.MovedBy[3]}))
            return false;
    }
    if (version >= 118 && !ReadInts(r, {&p.ShapeKind, &p.ShapeParam, &p.ShapeFill})) return false;
    if (version >= 129 &&
        !ReadInts(r, {&p.OrbitTargetX, &p.OrbitStartX, &p.OrbitTargetY, &p.OrbitStartY, &p.OrbitFrames, &p.OrbitLeft,
                      &p.ZoomFactorTargetX, &p.ZoomFactorStartX, &p.ZoomFactorTargetY, &p.ZoomFactorStartY,
                      &p.ZoomFactorFrames, &p.ZoomFactorLeft, &p.ExtraAngleTarget, &p.ExtraAngleStart,
                      &p.ExtraAngleFrames, &p.ExtraAngleLeft, &p.NearestFilter, &p.ExtraOpacityTarget,
                      &p.ExtraOpacityStart, &p.ExtraOpacityFrames, &p.ExtraOpacityLeft}))
        return false;
    if (version >= 135) {
        if (!ReadInts(r, {&p.MovieTime, &p.MoviePlaying, &p.MovieLoop, &p.MovieVolume, &p.MovieSpeed})) return false;
        // Set for every record that carries the movie block.
        p.MovieRestore = 1;
    }
    if (version >= 137) {
        std::int32_t filters = 0;
        // Every count is held to what the bytes left can carry before
        // anything grows.
        if (!r.ReadInt(filters) || !r.CountFits(filters, 4)) return false;
        // Each filter record needs at least its own 4-byte count, which is checked before the
        // resize. Value counts are checked at 4 bytes each.
        p.FilterRecords.resize(static_cast<std::size_t>(filters));
        for (std::size_t f = 0; f < p.FilterRecords.size(); ++f) {
            std::int32_t values = 0;
            if (!r.ReadInt(values) || !r.CountFits(values, 4)) return false;
            std::vector<std::int32_t> record(static_cast<std::size_t>(values));
            for (std::int32_t& v : record)
                if (!r.ReadInt(v)) return false;
            p.FilterRecords[f] = record;
            // The image is filtered again as it was when saved.
            if (p.GraphHandle != 0) ApplyPictureFilter(p, record);
        }
        if (!ReadInts(r, {&p.UseScreenMask, &p.ScreenshotSource, &p.CutOn, &p.CutX, &p.CutWidth, &p.CutY, &p.CutHeight}))
            return false;
        // Cutting only shrinks the cell size: a 160-wide cell with CutWidth 100 becomes 100, and
        // with CutWidth 200 it stays 160.
        if (p.CutOn) {
            p.CellWidth = p.StartCellWidth = std::min(p.CutWidth, p.CellWidth);
            p.CellHeight = p.StartCellHeight = std::min(p.CutHeight, p.CellHeight);
        }
        // Only records of version 137 or later take their start anchor from the target here.
        p.StartAnchor = p.TargetAnchor;
    }
    // Nothing to show, or a capture that belongs to another session.
    if ((!p.IsStringPicture && p.SourceName.empty()) || p.ScreenshotSource >= 1) ReleasePictureImage(p);
    return true;
}

}  // namespace runtime
