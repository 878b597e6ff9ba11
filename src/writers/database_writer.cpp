/*
 * Serializes database specs into the two database file kinds. BuildDBDat writes the type records
 * into a body and wraps it in the data-file header, while BuildDBProject returns its body with no
 * header. Integers are 32-bit little-endian, and texts go through DataWriter in the spec's text
 * form.
 */
#include "writers/database_writer.h"

namespace writers {

namespace {

// The count, then each text.
void TextList(DataWriter& w, const std::vector<std::string>& texts) {
    w.I32(static_cast<std::int32_t>(texts.size()));
    for (const std::string& t : texts) w.DataText(t);
}

// The text form follows the header's utf8 flag, so the stored texts and the "U" flag agree.
TextForm FormOf(const DataBaseSpec& spec) { return {spec.file.utf8, spec.codePage}; }

}  // namespace

void WriteDBTypeRecord(DataWriter& w, const DBTypeSpec& type) {
    const auto items = static_cast<std::int32_t>(type.codes.size());
    switch (type.lead) {
    case DBLead::Count: w.I32(items); break;
    case DBLead::MinusOne:
        w.I32(-1);
        w.I32(items);
        break;
    case DBLead::Mode:
        w.I32(type.marker);
        w.I32(type.nameMode);
        w.I32(items);
        break;
    }
    for (std::int32_t code : type.codes) w.I32(code);
    // Records carry no counts of their own; each one writes its ints and then its texts as given.
    w.I32(static_cast<std::int32_t>(type.records.size()));
    for (const DBRecordSpec& r : type.records) {
        for (std::int32_t v : r.ints) w.I32(v);
        for (const std::string& t : r.texts) w.DataText(t);
    }
}

std::vector<std::uint8_t> BuildDBDat(const DataBaseSpec& spec) {
    DataWriter w(FormOf(spec));
    w.U8(spec.format);
    // typeCount changes only the written count, not how many type records follow.
    w.I32(spec.typeCount.value_or(static_cast<std::int32_t>(spec.types.size())));
    for (const DBTypeSpec& type : spec.types) WriteDBTypeRecord(w, type);
    w.U8(spec.endByte);
    DataFileSpec file = spec.file;
    // The layout and kind letter are forced, whatever the spec holds.
    file.layout = HeaderLayout::Standard;
    file.kindLetter = 'M';
    return BuildDataFile(file, w.Data());
}

std::vector<std::uint8_t> BuildDBProject(const DataBaseSpec& spec) {
    DataWriter w(FormOf(spec));
    w.I32(spec.infoCount.value_or(static_cast<std::int32_t>(spec.infos.size())));
    for (const DBTypeInfoSpec& info : spec.infos) {
        w.DataText(info.typeName);
        TextList(w, info.itemNames);
        TextList(w, info.dataNames);
        w.DataText(info.memo);
        // Format 0xC0 stops after the memo; the per-item fields below are written only for other
        // formats.
        if (spec.format == 0xC0) continue;
        w.I32(static_cast<std::int32_t>(info.itemBytes.size()));
        for (std::uint8_t b : info.itemBytes) w.U8(b);
        TextList(w, info.itemTexts);
        w.I32(static_cast<std::int32_t>(info.itemTextLists.size()));
        for (const auto& list : info.itemTextLists) TextList(w, list);
        w.I32(static_cast<std::int32_t>(info.itemIntLists.size()));
        for (const auto& list : info.itemIntLists) {
            w.I32(static_cast<std::int32_t>(list.size()));
            for (std::int32_t v : list) w.I32(v);
        }
        w.I32(static_cast<std::int32_t>(info.itemDefaults.size()));
        for (std::int32_t v : info.itemDefaults) w.I32(v);
    }
    // The body alone, with no data-file header and no scrambling.
    return w.Take();
}

}  // namespace writers
