/*
 * Loads the message icons into the message font cache. LoadIcons takes (file, number) pairs either
 * from the icon list file, parsed by ParseIconList, or from a folder search by ScanIconFolder,
 * then loads each file as a graph and files its handle, width and height under its number. Numbers
 * index tables of 10000 entries, and the font cache is cleared before the old icon handles are
 * deleted.
 */
#include "runtime/presentation/icons.h"

#include <cstddef>

#include "runtime/core/globals.h"
#include "runtime/core/graphic_requests.h"
#include "runtime/core/stand_ins.h"
#include "runtime/data/data_file.h"
#include "runtime/data/game_path.h"
#include "runtime/data/text_conversion.h"
#include "runtime/presentation/message_fonts.h"
#include "vudav/file/stream.h"
#include "vudav/file/win_file.h"
#include "vudav/graphics/graph_handle.h"

namespace runtime {

namespace {

// Icon numbers run 0..9999; pairs with other numbers are skipped.
constexpr std::size_t kIconNumbers = 10000;
const char kIconFolder[] = "BasicData/";
const char kListName[] = "EncodedIconList.xxxxx";

// Reads a number as atoi does from at most `count` bytes.
std::int32_t ReadNumberField(std::string_view text, std::size_t from, std::size_t count) {
    // A start past the end gives an empty field and 0; reading stops at the first non-digit, so
    // the four bytes "012." give 12.
    std::string_view field = text.substr(std::min(from, text.size()), count);
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    std::int32_t v = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) v = v * 10 + (field[i] - '0');
    return negative ? -v : v;
}

void SearchPattern(const std::string& folder, const char* pattern, std::size_t digits, std::int32_t least,
                   std::vector<std::pair<std::string, std::int32_t>>& out) {
    const std::u16string wide = Utf8ToWide((folder + pattern).c_str());
    VuDav::FILE_INFOW info{};
    const VuDav::FIND_HANDLE find = VuDav::PlainFindFirst(wide.c_str(), &info);
    // No match leaves `out` unchanged.
    if (find == -1) return;
    do {
        if (info.DirFlag != 0) continue;
        const std::string name = WideToUtf8(info.Name);
        // The digits follow the four-byte prefix; the least bound drops four-digit names below
        // 1000, such as "0123" read as 123.
        const std::int32_t number = ReadNumberField(name, 4, digits);
        // Stored paths start at "BasicData/", like the list file's lines, not at the searched
        // folder.
        if (number >= least) out.emplace_back(kIconFolder + name, number);
    } while (VuDav::PlainFindNext(find, &info) == 0);
    VuDav::PlainFindClose(find);
}

}  // namespace

std::vector<std::pair<std::string, std::int32_t>> ParseIconList(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::uint8_t b : bytes)
        if (b != '\r') text.push_back(static_cast<char>(b));
    std::vector<std::pair<std::string, std::int32_t>> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t feed = text.find('\n', from);
        // A last line without a line feed still counts.
        if (feed == std::string::npos) feed = text.size();
        const std::string_view line(text.data() + from, feed - from);
        // Four bytes of "icon" and at least one of the number.
        if (line.size() > 4) out.emplace_back(kIconFolder + std::string(line), ReadNumberField(line, 4, 4));
        from = feed + 1;
    }
    return out;
}

std::vector<std::pair<std::string, std::int32_t>> ScanIconFolder(const std::string& folder) {
    std::vector<std::pair<std::string, std::int32_t>> out;
    SearchPattern(folder, "icon???.png", 3, 0, out);
    SearchPattern(folder, "icon????.png", 4, 1000, out);
    return out;
}

void LoadIcons() {
    NoteShellStep("LoadIcons");
    ClearMessageFontCache();
    Message_FontCache& cache = MessageFontCache;
    // Entries of 0 or below are gaps and are not deleted.
    for (std::int32_t handle : cache.iconHandles)
        if (handle > 0) VuDav::DeleteGraphHandle(handle);
    cache.iconHandles.clear();
    // Sizes are reset for all 10000 numbers, while the handle table grows only as far as the
    // highest icon loaded.
    cache.iconWidths.assign(kIconNumbers, 0);
    cache.iconHeights.assign(kIconNumbers, 0);

    std::vector<std::pair<std::string, std::int32_t>> pairs;
    std::vector<std::uint8_t> bytes;
    std::string relative;
    if (ResolveGamePathUtf8(DataFolder + kIconFolder + kListName, relative) == GamePathError::None &&
        ReadGameFile(relative, &bytes)) {
        pairs = ParseIconList(bytes);
    } else {
        // The search names the folder whole: the process's current directory
        // is never changed, as load threads resolve relative paths by it.
        pairs = ScanIconFolder(ExeFolder + DataFolder + kIconFolder);
    }
    for (const auto& [file, number] : pairs) {
        if (number < 0 || static_cast<std::size_t>(number) >= kIconNumbers) continue;
        const std::int32_t handle = LoadSingleGraphic(file, true);
        // A file that fails to load leaves its number at handle 0 and size 0 x 0.
        if (handle == -1) continue;
        const std::size_t n = static_cast<std::size_t>(number);
        // Gaps are filled with 0; a later pair with the same number replaces the earlier handle in
        // the table.
        if (cache.iconHandles.size() <= n) cache.iconHandles.resize(n + 1, 0);
        cache.iconHandles[n] = handle;
        int width = 0, height = 0;
        VuDav::QueryGraphSize(handle, &width, &height);
        cache.iconWidths[n] = width;
        cache.iconHeights[n] = height;
    }
}

}  // namespace runtime
