// Every text the runtime's code passes to the lookups must be a row of the
// catalogue, code unit for code unit: a text that is not one shows as
// "<ERROR STRING>" in both languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/utf.h"
#include "runtime/catalogue/ui_text.h"
#include "test_support/runtime_globals.h"

namespace {

using UITextCallers = test_support::RuntimeTest;

namespace fs = std::filesystem;

struct Call {
    std::string where;
    std::string text;  // UTF-8
};

// Reads the string literals (u"..." pieces joined by the compiler) that
// start at `at`; false when the argument is not a literal.
bool ReadLiteral(const std::string& source, std::size_t at, std::string& text) {
    text.clear();
    bool any = false;
    for (;;) {
        while (at < source.size() && std::isspace(static_cast<unsigned char>(source[at]))) ++at;
        if (source.compare(at, 2, "u\"") == 0) {
            at += 2;
        } else if (any && source.compare(at, 1, "\"") == 0) {
            at += 1;
        } else {
            return any;
        }
        any = true;
        while (at < source.size() && source[at] != '"') {
            char c = source[at++];
            if (c == '\\' && at < source.size()) {
                const char e = source[at++];
                switch (e) {
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case '0': c = '\0'; break;
                    default: c = e; break;  // \\ \" \' \?
                }
            }
            text += c;
        }
        ++at;  // the closing quote
    }
}

std::vector<Call> CallsIn(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string source = buffer.str();
    std::vector<Call> calls;
    for (const char* name : {"TranslateUIText(", "TranslateUITextW(", "FormatUIText("}) {
        const std::string needle = name;
        for (std::size_t at = source.find(needle); at != std::string::npos; at = source.find(needle, at + 1)) {
            // Not a longer name that ends the same way.
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_')) continue;
            std::string text;
            if (!ReadLiteral(source, at + needle.size(), text)) continue;
            const std::size_t line = 1 + static_cast<std::size_t>(std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
            calls.push_back({file.filename().string() + ":" + std::to_string(line), text});
        }
    }
    return calls;
}

TEST_F(UITextCallers, EveryTextPassedIsACatalogueRow) {
    const fs::path runtime = fs::path(TEST_SOURCE_DIR).parent_path() / "src" / "runtime";
    ASSERT_TRUE(fs::is_directory(runtime)) << runtime;
    runtime::UILanguage = 0;
    std::size_t checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(runtime)) {
        if (entry.path().extension() != ".cpp") continue;
        for (const Call& call : CallsIn(entry.path())) {
            ++checked;
            EXPECT_EQ(host::Utf16ToUtf8(runtime::TranslateUITextW(host::Utf8ToUtf16(call.text))), call.text)
                << call.where << " passes a text that is no catalogue row";
        }
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
