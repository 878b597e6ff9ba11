// Walking the names of a path written with either separator.
#pragma once
#include <string_view>

namespace host {

inline bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Calls fn(part) for each text between separators, empty ones included, in
// order; stops early, returning false, when fn returns false.
template <typename Fn>
bool ForEachPathPart(std::u16string_view path, Fn fn) {
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = i;
        while (j < path.size() && !IsPathSeparator(path[j])) ++j;
        if (!fn(path.substr(i, j - i))) return false;
        i = j + 1;
    }
    return true;
}

}  // namespace host
