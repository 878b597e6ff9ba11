// ui_text_gen: the UI text catalogue's two conversions.
//
//   ui_text_gen table LIST OURS OUT.tsv
//       Reads the catalogue list (LIST) and the English values written for
//       this program (OURS) and writes the catalogue table.
//   ui_text_gen code LIST OURS TABLE.tsv OUT.inc
//       Checks that TABLE.tsv is exactly what `table` makes of LIST and OURS,
//       then writes the C++ rows of the table (run at every build).
//
// The list, one row per line in catalogue order:
//   - "KEY"                                 the English value comes from OURS
//   - "KEY" — English "VALUE"               the value is given
//   - "KEY" — English: the key itself       the value is given, equal to the key
//   - "KEY" — English: ours...              the value comes from OURS
// A row may be followed by notes that hold no double quote ("[wide lookup]",
// "(also ...)"). Inside the quotes "\n" is a line feed and "\r" a carriage
// return; every other character stands for itself, backslashes and double
// quotes included, so the key ends at the last quote before the dash. Lines
// starting with "#" are headings, blank lines are skipped, and the line
// "[without a caller]" starts the rows that no code passes: a value missing
// there is the key itself, marked "key". OURS holds lines
// - "KEY" — English "VALUE" in the same notation; each must serve one row.
//
// The table is UTF-8 text, one row per line: origin (given, ours or key), a
// tab, the key, a tab, the English value. In key and value a backslash is
// written "\\", a line feed "\n", a carriage return "\r" and a tab "\t".
// Lines starting with "#" are comments.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/utf.h"

namespace {

struct Row {
    std::string origin;
    std::string key;
    std::string english;
};

const std::string kDash = " \xE2\x80\x94 ";  // " — "
const std::string kGivenPrefix = kDash + "English \"";
const std::string kSameText = kDash + "English: the key itself";
const std::string kOursText = kDash + "English: ours";

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Well-formed UTF-8 without control characters other than LF, CR and tab.
void CheckText(const std::string& where, const std::string& text) {
    const std::u16string wide = host::Utf8ToUtf16(text);
    if (host::Utf16ToUtf8(wide) != text) Fail(where, "not well-formed UTF-8");
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F) Fail(where, "holds a control character");
    }
}

// The list's notation: only "\n" and "\r" are escapes.
std::string FromNotation(const std::string& where, const std::string& quoted) {
    std::string out;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 1 < quoted.size() && (quoted[i + 1] == 'n' || quoted[i + 1] == 'r')) {
            out += quoted[i + 1] == 'n' ? '\n' : '\r';
            ++i;
        } else {
            out += quoted[i];
        }
    }
    CheckText(where, out);
    return out;
}

enum class ValueKind { Given, Same, Ours };

struct ListLine {
    std::string key;
    std::string english;  // Given only
    ValueKind kind;
};

// One "- ..." line of the list or of OURS.
ListLine ParseRowLine(const std::string& where, const std::string& line) {
    if (line.rfind("- \"", 0) != 0) Fail(where, "a row starts with - \"");
    const std::string body = line.substr(2);
    const std::size_t lastQuote = body.rfind('"');
    if (lastQuote == 0) Fail(where, "the key has no closing quote");
    ListLine row;
    const std::size_t given = body.find("\"" + kGivenPrefix);
    if (given != std::string::npos && given < lastQuote) {
        row.kind = ValueKind::Given;
        row.key = FromNotation(where, body.substr(1, given - 1));
        const std::size_t valueStart = given + 1 + kGivenPrefix.size();
        if (valueStart > lastQuote) Fail(where, "the English value has no closing quote");
        row.english = FromNotation(where, body.substr(valueStart, lastQuote - valueStart));
        return row;
    }
    row.key = FromNotation(where, body.substr(1, lastQuote - 1));
    const std::string notes = body.substr(lastQuote + 1);
    if (notes.rfind(kSameText, 0) == 0) {
        row.kind = ValueKind::Same;
    } else {
        row.kind = ValueKind::Ours;
        if (notes.find(kDash) != std::string::npos && notes.rfind(kOursText, 0) != 0) {
            Fail(where, "unknown kind of English value");
        }
    }
    return row;
}

std::vector<Row> MakeTable(const std::string& listPath, const std::string& oursPath) {
    // Our values, each to be used once.
    std::map<std::string, std::pair<std::string, bool>> ours;
    const std::vector<std::string> oursLines = SplitLines(ReadFile(oursPath));
    for (std::size_t i = 0; i < oursLines.size(); ++i) {
        const std::string& line = oursLines[i];
        if (line.empty() || line[0] == '#') continue;
        const std::string where = oursPath + ":" + std::to_string(i + 1);
        ListLine row = ParseRowLine(where, line);
        if (row.kind != ValueKind::Given) Fail(where, "needs an English value");
        if (!ours.emplace(row.key, std::make_pair(row.english, false)).second) Fail(where, "key given twice");
    }

    std::vector<Row> table;
    bool withoutCaller = false;
    const std::vector<std::string> lines = SplitLines(ReadFile(listPath));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] == '#') continue;
        const std::string where = listPath + ":" + std::to_string(i + 1);
        if (line == "[without a caller]") {
            withoutCaller = true;
            continue;
        }
        ListLine parsed = ParseRowLine(where, line);
        if (parsed.key.empty()) Fail(where, "empty key");
        Row row;
        row.key = parsed.key;
        auto our = ours.find(parsed.key);
        switch (parsed.kind) {
            case ValueKind::Given:
                row.origin = "given";
                row.english = parsed.english;
                break;
            case ValueKind::Same:
                row.origin = "given";
                row.english = parsed.key;
                break;
            case ValueKind::Ours:
                if (our != ours.end()) {
                    row.origin = "ours";
                    row.english = our->second.first;
                    our->second.second = true;
                } else if (withoutCaller) {
                    row.origin = "key";
                    row.english = parsed.key;
                } else {
                    Fail(where, "no English value of ours for this row");
                }
                break;
        }
        if (parsed.kind != ValueKind::Ours && our != ours.end()) Fail(where, "has a given value and one of ours");
        table.push_back(row);
    }
    for (const auto& [key, value] : ours) {
        if (!value.second) Fail(oursPath, "serves no row: " + key);
    }
    return table;
}

// Backslash escapes of a table field; for a C++ literal body also the double
// quote and "?" (so no trigraph can form). The same bytes serve the UTF-8
// literal and, read as UTF-8 source, the UTF-16 one.
std::string Escape(const std::string& text, bool cpp) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '"': out += cpp ? "\\\"" : "\""; break;
            case '?': out += cpp ? "\\?" : "?"; break;
            default: out += c;
        }
    }
    return out;
}

std::string EscapeTableText(const std::string& text) { return Escape(text, false); }

std::string TableText(const std::vector<Row>& table) {
    std::string out =
        "# The UI text catalogue in catalogue order: origin, key, English value, separated by tabs.\n"
        "# origin: given (the catalogue's own English), ours (written for this program where none was\n"
        "# given), key (no code passes the row; the value is the key). Escapes: \\\\ \\n \\r \\t.\n"
        "# Made by tools/ui_text_gen from its list; edit the list and run `ui_text_gen table`.\n";
    for (const Row& row : table) {
        out += row.origin + "\t" + EscapeTableText(row.key) + "\t" + EscapeTableText(row.english) + "\n";
    }
    return out;
}

std::string UnescapeTableText(const std::string& where, const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) Fail(where, "a backslash ends the field");
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: Fail(where, "unknown escape");
        }
    }
    CheckText(where, out);
    return out;
}

std::vector<Row> ReadTable(const std::string& path) {
    std::vector<Row> table;
    const std::vector<std::string> lines = SplitLines(ReadFile(path));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] == '#') continue;
        const std::string where = path + ":" + std::to_string(i + 1);
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos) Fail(where, "needs three fields");
        Row row{line.substr(0, tab1), UnescapeTableText(where, line.substr(tab1 + 1, tab2 - tab1 - 1)),
                UnescapeTableText(where, line.substr(tab2 + 1))};
        if (row.origin != "given" && row.origin != "ours" && row.origin != "key") Fail(where, "unknown origin");
        if (row.key.empty()) Fail(where, "empty key");
        table.push_back(row);
    }
    return table;
}

std::string CppLiteral(const std::string& text) {
    // Appended in place: the optimiser warns falsely about `"\"" + std::string`.
    std::string out(1, '"');
    out += Escape(text, true);
    out += '"';
    return out;
}

std::string CppText(const std::vector<Row>& table) {
    // One entry per key: the last row that holds it, sorted by UTF-16 code
    // units, the order the lookups search in.
    std::map<std::u16string, std::size_t> last;
    for (std::size_t i = 0; i < table.size(); ++i) last[host::Utf8ToUtf16(table[i].key)] = i;

    std::string out =
        "// Generated by tools/ui_text_gen from ui_text_catalogue.tsv at build time; do not edit.\n"
        "// Included by ui_text_table.cpp inside namespace runtime.\n"
        "#define UI_TEXT_ROW(origin, key, english) {u\"\" key, u\"\" english, key, english, UITextOrigin::origin}\n"
        "constexpr UITextRow kUITextRows[] = {\n";
    for (const Row& row : table) {
        const std::string origin = row.origin == "given" ? "Given" : row.origin == "ours" ? "Ours" : "Key";
        out += "    UI_TEXT_ROW(" + origin + ", " + CppLiteral(row.key) + ", " + CppLiteral(row.english) + "),\n";
    }
    out += "};\n#undef UI_TEXT_ROW\n\n";
    out += "constexpr unsigned short kUITextKeyOrder[] = {\n";
    for (const auto& [key, index] : last) out += "    " + std::to_string(index) + ",\n";
    out += "};\n";
    if (table.size() > 65535) Fail("table", "too many rows for the key order");
    return out;
}

void WriteIfChanged(const std::string& path, const std::string& text) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == text) return;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) Fail(path, "cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 4 && args[0] == "table") {
            WriteIfChanged(args[3], TableText(MakeTable(args[1], args[2])));
            return 0;
        }
        if (args.size() == 5 && args[0] == "code") {
            const std::string expected = TableText(MakeTable(args[1], args[2]));
            if (ReadFile(args[3]) != expected) {
                Fail(args[3], "differs from what its list makes; run: ui_text_gen table " + args[1] + " " + args[2] +
                                  " " + args[3]);
            }
            WriteIfChanged(args[4], CppText(ReadTable(args[3])));
            return 0;
        }
        std::cerr << "usage: ui_text_gen table LIST OURS OUT.tsv\n"
                     "       ui_text_gen code LIST OURS TABLE.tsv OUT.inc\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "ui_text_gen: " << e.what() << "\n";
        return 1;
    }
}
