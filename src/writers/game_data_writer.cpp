/*
 * Writes event-based game data: map files, CommonEvent.dat, ".common" files and tileset files.
 * WriteMoveRoute and WriteEventCommand supply the nested command form the map and common-event
 * writers reuse. BuildMapFile reserves a 20-byte header, fills it in by hand after the body is
 * complete (seeds, magic, text flag, checksum), and may scramble the body. The common-event and
 * tileset builders instead pass their body to BuildDataFile with a forced kind letter. Records are
 * mostly count-prefixed lists separated by single marker bytes.
 */
#include "writers/game_data_writer.h"

#include <cstring>

namespace writers {

namespace {

// Stored setting order. settings[0] is the fourth byte written, and setting 1 comes first.
constexpr int kRouteFileOrder[6] = {1, 2, 3, 0, 4, 5};

}  // namespace

void WriteMoveRoute(ByteWriter& out, const MoveRoute& route) {
    for (int k : kRouteFileOrder) out.U8(route.settings[k]);
    out.I32(static_cast<std::int32_t>(route.commands.size()));
    for (const MoveCommand& command : route.commands) {
        out.U8(command.code);
        out.U8(static_cast<std::uint8_t>(command.arguments.size()));
        for (std::int32_t argument : command.arguments) out.I32(argument);
        // The byte count includes the terminating zero.
        out.U8(static_cast<std::uint8_t>(command.text.size() + 1));
        // Uses Text rather than DataText, so move-command texts skip the file's text conversion.
        out.Text(command.text);
        out.U8(0);
    }
}

void WriteEventCommand(DataWriter& out, const EventCommand& command) {
    out.U8(static_cast<std::uint8_t>(command.arguments.size()));
    for (std::int32_t argument : command.arguments) out.I32(argument);
    out.U8(command.indent);
    out.U8(static_cast<std::uint8_t>(command.texts.size()));
    for (const std::string& text : command.texts) out.DataText(text);
    // The route follows only when the flag byte is 1.
    out.U8(command.hasRoute ? 1 : 0);
    if (command.hasRoute) WriteMoveRoute(out, command.route);
}

std::vector<std::uint8_t> BuildMapFile(const MapFile& map) {
    DataWriter out(TextForm{map.utf8, map.codePage});
    // Placeholder for the header, which is overwritten after Take.
    out.Zeros(20);
    out.I32(0);
    out.U8(static_cast<std::uint8_t>(map.format));
    out.DataText(map.text);
    out.I32(map.tileSet);
    out.I32(map.width);
    out.I32(map.height);
    out.I32(static_cast<std::int32_t>(map.events.size()));
    // The cell count is not checked against width and height. Every given cell is written.
    if (map.tileData) {
        for (std::int32_t cell : map.cells) out.I32(cell);
    } else {
        out.I32(-1);
    }
    for (const MapEvent& event : map.events) {
        out.U8(0x6F);
        out.Zeros(4);
        out.I32(event.id);
        out.DataText(event.name);
        out.I32(event.x);
        out.I32(event.y);
        out.I32(static_cast<std::int32_t>(event.pages.size()));
        out.I32(static_cast<std::int32_t>(event.extraBytes.size()));
        out.Bytes(event.extraBytes.data(), event.extraBytes.size());
        for (const EventPage& page : event.pages) {
            out.U8(0x79);
            out.I32(page.graphicNumber);
            out.DataText(page.graphicName);
            out.Bytes(page.display, 4);
            out.U8(page.startTrigger);
            out.Bytes(page.conditionOperators, 4);
            for (std::int32_t left : page.conditionLeft) out.I32(left);
            for (std::int32_t right : page.conditionRight) out.I32(right);
            WriteMoveRoute(out, page.route);
            out.I32(static_cast<std::int32_t>(page.commands.size()));
            for (const EventCommand& command : page.commands) WriteEventCommand(out, command);
            out.I32(static_cast<std::int32_t>(page.optionBytes.size()));
            out.Bytes(page.optionBytes.data(), page.optionBytes.size());
            out.U8(0x7A);
        }
        out.U8(0x70);
    }
    out.U8(0x66);

    std::vector<std::uint8_t> file = out.Take();
    // Header bytes are set after the body is final: seeds at 0, 3 and 9, magic at 10, text flag at
    // 16, checksum at 2.
    file[0] = map.seeds[0];
    file[3] = map.seeds[1];
    file[9] = map.seeds[2];
    if (map.magic) std::memcpy(file.data() + 10, "NiskM", 5);
    file[16] = map.utf8 ? 'U' : 0;
    // The checksum covers only the body from byte 20. It is taken before scrambling, so it sums
    // the plain body.
    file[2] = Sum8(file, 20, file.size());
    const bool anySeed = map.seeds[0] || map.seeds[1] || map.seeds[2];
    // Scrambling happens only without the magic and with at least one nonzero seed. Otherwise the
    // body stays plain.
    if (!map.magic && anySeed) ScrambleBody(file, 20, file.size(), map.seeds, 3);
    return file;
}

void WriteCommonEvent(DataWriter& out, const CommonEvent& event) {
    out.U8(event.startMarker);
    out.I32(event.id);
    out.U8(event.startCondition);
    out.I32(event.conditionVariable);
    out.I32(event.conditionValue);
    out.Bytes(event.furtherBytes, 2);
    out.DataText(event.name);
    out.I32(static_cast<std::int32_t>(event.commands.size()));
    for (const EventCommand& command : event.commands) WriteEventCommand(out, command);
    out.I32(static_cast<std::int32_t>(event.optionBytes.size()));
    out.Bytes(event.optionBytes.data(), event.optionBytes.size());
    if (!event.optionBytes.empty()) out.DataText(event.memo);
    // A nonnegative override replaces whichever marker would end the record.
    auto end = [&](std::uint8_t marker) { out.U8(event.endMarkerOverride >= 0 ? static_cast<std::uint8_t>(event.endMarkerOverride) : marker); };
    // Each further section opens with a marker and the record ends at the chosen count. For
    // example, sections 2 writes 0x90, tables, 0x90, self variables, 0x90.
    if (event.sections == 0) return end(0x8E);
    out.U8(0x90);
    out.I32(static_cast<std::int32_t>(event.textTable.size()));
    for (const std::string& text : event.textTable) out.DataText(text);
    out.I32(static_cast<std::int32_t>(event.byteTable.size()));
    out.Bytes(event.byteTable.data(), event.byteTable.size());
    out.I32(static_cast<std::int32_t>(event.textListTable.size()));
    for (const auto& list : event.textListTable) {
        out.I32(static_cast<std::int32_t>(list.size()));
        for (const std::string& text : list) out.DataText(text);
    }
    out.I32(static_cast<std::int32_t>(event.intListTable.size()));
    for (const auto& list : event.intListTable) {
        out.I32(static_cast<std::int32_t>(list.size()));
        for (std::int32_t value : list) out.I32(value);
    }
    out.I32(static_cast<std::int32_t>(event.intTable.size()));
    for (std::int32_t value : event.intTable) out.I32(value);
    if (event.sections == 1) return end(0x8F);
    out.U8(0x90);
    out.I32(event.sectionInt);
    // Always writes exactly 100 texts. Missing ones become empty and extras are dropped.
    for (std::size_t i = 0; i < 100; ++i) out.DataText(i < event.selfVariableTexts.size() ? event.selfVariableTexts[i] : "");
    if (event.sections == 2) return end(0x90);
    out.U8(0x91);
    out.DataText(event.sectionText);
    if (event.sections == 3) return end(0x91);
    out.U8(0x92);
    out.DataText(event.returnText);
    out.I32(event.returnedSelfVariable);
    // Any sections value other than 0 to 3, including negative ones, reaches here and writes all
    // four sections.
    end(0x92);
}

std::vector<std::uint8_t> BuildCommonEventFile(const CommonEventFile& file) {
    DataWriter out(TextForm{file.spec.utf8});
    out.U8(file.formatByte);
    out.I32(static_cast<std::int32_t>(file.events.size()));
    for (const CommonEvent& event : file.events) WriteCommonEvent(out, event);
    out.U8(file.endByte);
    DataFileSpec spec = file.spec;
    // The kind letter is forced regardless of what the caller's spec holds.
    spec.kindLetter = 'C';
    return BuildDataFile(spec, out.Take());
}

// Writes no header and does not go through BuildDataFile: the magic int opens the raw body.
std::vector<std::uint8_t> BuildCommonFile(const std::vector<CommonEvent>& events, bool utf8, std::uint32_t codePage) {
    DataWriter out(TextForm{utf8, codePage});
    out.I32(utf8 ? 0x030C386D : 0x030C386C);
    out.I32(static_cast<std::int32_t>(events.size()));
    for (const CommonEvent& event : events) WriteCommonEvent(out, event);
    return out.Take();
}

std::vector<std::uint8_t> BuildTileSetFile(const TileSetFile& file) {
    DataWriter out(TextForm{file.spec.utf8});
    // Example: version 1 gives 0xCF and version 4 gives 0xD2.
    out.U8(static_cast<std::uint8_t>(0xCF + file.version - 1));
    out.I32(static_cast<std::int32_t>(file.tileSets.size()));
    // Versions below 3 store 8 image names and versions above 4 store 32. Names are padded with
    // empty texts or cut to fit.
    const std::size_t images = file.version >= 4 ? 32 : file.version == 3 ? 16 : 8;
    for (const TileSet& tileSet : file.tileSets) {
        out.DataText(tileSet.name);
        for (std::size_t i = 0; i < images; ++i) out.DataText(i < tileSet.imageNames.size() ? tileSet.imageNames[i] : "");
        out.U8(tileSet.checkByte);
        out.I32(static_cast<std::int32_t>(tileSet.tags.size()));
        out.Bytes(tileSet.tags.data(), tileSet.tags.size());
        out.U8(0);
        out.I32(static_cast<std::int32_t>(tileSet.attributes.size()));
        for (std::int32_t attribute : tileSet.attributes) {
            if (file.version == 1) {
                // Version 1 keeps only the low 8 bits of each attribute.
                out.U8(static_cast<std::uint8_t>(attribute));
            } else {
                out.I32(attribute);
            }
        }
    }
    out.U8(file.endByte);
    DataFileSpec spec = file.spec;
    spec.kindLetter = 'M';
    return BuildDataFile(spec, out.Take());
}

}  // namespace writers
