/*
 * Runs the party command over a line-up of six positions: the player, then each party member the
 * save holds. Positions hold graphic names and are read and written only through Position, so a
 * position without a character reads as empty and takes no write. Each call first re-applies the
 * party byte to every member's shadow, then takes the operation from the low four bits of
 * parameter 1. The three single-position operations (clear, insert, replace) are checked against
 * 1..6 first, and operation 4 hands bits 4 to 7 to the party-wide switch.
 */
#include "runtime/interpreter/party_command.h"

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/runtime_services.h"
#include "runtime/interpreter/command_dispatcher.h"
#include "runtime/interpreter/event_interpreter.h"
#include "runtime/map/game_character.h"
#include "runtime/map/player_control.h"
#include "runtime/state/screen_state.h"

namespace runtime {

namespace {

constexpr std::int32_t kPositions = 6;

// Position 1 is the player, 2 to 6 the party members; a save may hold fewer
// members than five, and the positions it lacks are neither read nor written.
Game_Character* Position(std::int32_t n) {
    if (n == 1) return &GamePlayer;
    // Example: with three members, n = 4 gives 3 <= 3 and party[2], while n = 5 gives 4 > 3 and
    // null.
    if (n >= 2 && static_cast<std::size_t>(n - 1) <= GamePlayer.party.size())
        return &GamePlayer.party[static_cast<std::size_t>(n - 2)];
    return nullptr;
}

std::string NameAt(std::int32_t n) {
    const Game_Character* c = Position(n);
    // A missing position reads as an empty name, so packing and removal by name treat it like a
    // free slot.
    return c ? c->graphicName : std::string();
}

void SetNameAt(std::int32_t n, const std::string& name) {
    if (Game_Character* c = Position(n)) SetCharacterGraphic(*c, name);
}

// Each member's graphic is loaded again on its next drawing, with the
// party's extra graphic.
void ApplyPartyByte() {
    // Only the low byte of partyByte is used; it becomes the first entry of each member's shadow
    // number, and that entry is made if the list is empty.
    const auto extra = static_cast<std::uint8_t>(GameScreenState.partyByte & 0xFF);
    for (Game_Character& member : GamePlayer.party) {
        member.shadowLoaded = -1;
        if (member.shadowNumber.empty()) member.shadowNumber.push_back(extra);
        else member.shadowNumber[0] = extra;
    }
}

// False (after the report) when the position lies outside 1..6.
bool CheckPosition(Game_EventInterpreter& it) {
    // Parameter 2 is resolved through ValueParameter before the check, and either error returns
    // false with no position changed.
    if (ValueParameter(it, 2) < 1) {
        ShowErrorWindow(true, TranslateUIText(u"キャラ操作エラー：「0」人目以下の値が指定されました"),
                        TranslateUIText(u"この指定は「1」人目以上でなければなりません"), GetEventLocationText());
        return false;
    }
    if (ValueParameter(it, 2) > kPositions) {
        ShowErrorWindow(true, TranslateUIText(u"キャラ操作エラー：「7」人目以上の値が指定されました"),
                        TranslateUIText(u"この指定は「6」人目以下でなければなりません"), GetEventLocationText());
        return false;
    }
    return true;
}

std::string GivenName(Game_EventInterpreter& it) {
    const std::int32_t flags = RawParameter(it, 1);
    std::string name;
    // Bit 8 of parameter 1 selects a string variable over the line's first text; with neither, the
    // name stays empty.
    if (flags & 0x100) {
        name = GetInterpreterString(it, RawParameter(it, 3));
        // The variable then holds the number of the string.
        if (name == "<<ERROR>>") name = GetInterpreterString(it, ValueParameter(it, 3));
    } else if (it.currentCommand && !it.currentCommand->texts.empty()) {
        name = it.currentCommand->texts[0];
    }
    // Both sources pass through FoldPartyName before any position is set or compared.
    return FoldPartyName(std::move(name));
}

void PartyWide(std::int32_t operation) {
    switch (operation) {
        // Packs the non-empty names to the front in order and empties the rest: "", A, "", B, "",
        // "" becomes A, B, "", "", "", "". With no names at all, nothing is set.
        case 0: {
            std::vector<std::string> names;
            for (std::int32_t n = 1; n <= kPositions; ++n)
                if (!NameAt(n).empty()) names.push_back(NameAt(n));
            if (names.empty()) break;
            for (std::int32_t n = 1; n <= kPositions; ++n)
                SetNameAt(n, static_cast<std::size_t>(n) <= names.size() ? names[static_cast<std::size_t>(n - 1)] : "");
            break;
        }
        case 1:
            for (std::int32_t n = 1; n <= kPositions; ++n) SetNameAt(n, "");
            break;
        case 2: GatherFollowers(); break;
        case 3:
        case 4:
            // 3 holds the followers and 4 releases them; both reset heldDirection to 0.
            GamePlayer.followersHeld = operation == 3 ? 1 : 0;
            GamePlayer.heldDirection = 0;
            break;
        case 5:
        case 6:
            // 5 makes every existing position invisible (opacity 0), and 6 makes it fully opaque
            // (255).
            for (std::int32_t n = 1; n <= kPositions; ++n)
                if (Game_Character* c = Position(n)) c->opacity = operation == 5 ? 0 : 255;
            break;
        case 7: {
            std::vector<std::string>& stored = GameScreenState.storedLineUp;
            // Always six entries, empty where a position is absent, so a later restore sets every
            // position.
            stored.resize(kPositions);
            for (std::int32_t n = 1; n <= kPositions; ++n) stored[static_cast<std::size_t>(n - 1)] = NameAt(n);
            break;
        }
        case 8: {
            // A copy: a stored line-up is never changed by its own restore.
            const std::vector<std::string> stored = GameScreenState.storedLineUp;
            for (std::int32_t n = 1; n <= kPositions; ++n)
                SetNameAt(n, static_cast<std::size_t>(n) <= stored.size() ? stored[static_cast<std::size_t>(n - 1)] : "");
            break;
        }
        case 9: GameScreenState.followersOn = 1; break;
        case 10: GameScreenState.followersOn = 0; break;
        default: break;
    }
}

}  // namespace

std::string FoldPartyName(std::string name) {
    static const std::string kMarker("\x01\x02\x01", 3);
    std::string out;
    out.reserve(name.size());
    // First pass: each three-byte marker becomes one backslash, and every other byte is copied as
    // it is.
    for (std::size_t at = 0; at < name.size();) {
        if (name.compare(at, kMarker.size(), kMarker) == 0) {
            out += '\\';
            at += kMarker.size();
        } else {
            out += name[at++];
        }
    }
    name.clear();
    // Second pass, reusing name as the output: a backslash is dropped when the kept text already
    // ends in one. So a, marker, backslash, b gives a, two backslashes, b after the first pass and
    // a, one backslash, b after this one.
    for (char c : out)
        if (!(c == '\\' && !name.empty() && name.back() == '\\')) name += c;
    return name;
}

std::uint8_t PartyCommand(Game_EventInterpreter& it) {
    // Runs before every operation, including one whose position check then fails.
    ApplyPartyByte();
    const std::int32_t flags = RawParameter(it, 1);
    const std::int32_t operation = flags & 0x0F;
    // Only operations 0 to 2 check parameter 2; operations 3 and 4 never read it.
    if (operation <= 2 && !CheckPosition(it)) return 1;
    switch (operation) {
        // Clears that position without moving the others up; packing is the party-wide operation
        // 0.
        case 0: SetNameAt(ValueParameter(it, 2), ""); break;
        case 1: {
            const std::int32_t n = ValueParameter(it, 2);
            // The name is read before the shift. Walking down from 5 copies each name before it is
            // overwritten: for n = 2, positions 5..2 move to 6..3, and the old name at 6 is lost.
            const std::string name = GivenName(it);
            for (std::int32_t k = kPositions - 1; k >= n; --k) SetNameAt(k + 1, NameAt(k));
            SetNameAt(n, name);
            break;
        }
        case 2: SetNameAt(ValueParameter(it, 2), GivenName(it)); break;
        case 3: {
            const std::string name = GivenName(it);
            for (std::int32_t n = 1; n <= kPositions; ++n)
                if (NameAt(n) == name) SetNameAt(n, "");
            break;
        }
        case 4: PartyWide((flags >> 4) & 0x0F); break;
        // Other operation codes change nothing beyond the shadows set above.
        default: break;
    }
    return 1;
}

}  // namespace runtime
