// The archive generations the player reads: the generation word an archive
// carries in the high 16 bits of its flags word, the code the probe gives
// for it, and the key text each generation's archives are keyed with. The
// key texts are the player's own, made at run time; the packer uses the
// same routine, so what it writes the player opens.
#pragma once
#include <cstdint>
#include <string>

namespace runtime {

inline constexpr int kArchiveGenerationFirst = 10;  // word 0
inline constexpr int kArchiveGenerationLast = 12;

// 10 for the word 0, 11 for 300, 12 for 314; -3 for any other word.
int ArchiveGenerationOfWord(std::uint16_t word);
// The word of a generation code 10-12; 0 for any other code.
std::uint16_t ArchiveGenerationWord(int generation);
// The key text of a generation code 10-12 (at most 63 characters); empty
// for any other code.
std::string ArchiveGenerationKeyText(int generation);

}  // namespace runtime
