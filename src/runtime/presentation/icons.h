// The icons that messages show: every icon file of the game loaded as one
// graph each, numbered by its file name, with its size kept beside it in
// the message font cache.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace runtime {

// Reloads every icon: from the list file when the game has one, else from
// the loose files found in the data folder's "BasicData/".
void LoadIcons();

// The (file, number) pairs of an icon list file's bytes: one name a line,
// carriage returns dropped, the number read from the four bytes after the
// first four. A line too short to hold a number is skipped.
std::vector<std::pair<std::string, std::int32_t>> ParseIconList(const std::vector<std::uint8_t>& bytes);
// The pairs found by searching `folder` (ending in "/"): "icon???.png"
// with three digits, then "icon????.png" numbered 1000 and above.
std::vector<std::pair<std::string, std::int32_t>> ScanIconFolder(const std::string& folder);

}  // namespace runtime
