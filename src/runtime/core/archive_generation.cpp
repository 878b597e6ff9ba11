#include "runtime/core/archive_generation.h"

namespace runtime {

namespace {
constexpr std::uint16_t kWords[] = {0, 300, 314};
}  // namespace

int ArchiveGenerationOfWord(std::uint16_t word) {
    for (int i = 0; i < 3; ++i)
        if (kWords[i] == word) return kArchiveGenerationFirst + i;
    return -3;
}

std::uint16_t ArchiveGenerationWord(int generation) {
    if (generation < kArchiveGenerationFirst || generation > kArchiveGenerationLast) return 0;
    return kWords[generation - kArchiveGenerationFirst];
}

std::string ArchiveGenerationKeyText(int generation) {
    if (generation < kArchiveGenerationFirst || generation > kArchiveGenerationLast) return std::string();
    // Printable characters drawn from a small generator seeded by the
    // generation, so the text is never stored whole in the program.
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789#$%&+-";
    std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(generation) * 0x85EBCA6Bu;
    const int length = 24 + (generation - kArchiveGenerationFirst) * 4;
    std::string key;
    for (int i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        key += kAlphabet[(state >> 24) % (sizeof kAlphabet - 1)];
    }
    return key;
}

}  // namespace runtime
