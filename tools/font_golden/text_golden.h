// The golden screenshot of text drawn with IPA Gothic: a few lines through
// the library's text operations on a software screen of 32 bits (plain and
// anti-aliased types with and without edge, horizontal, vertical, scaled
// and turned, straight into the screen and through the work images). The
// picture is kept as a PNG file beside a stamp file that records the
// FreeType version and the font file's checksum it was made with.
#pragma once
#include <string>

namespace font_golden {

inline constexpr int kTextScreenWidth = 320, kTextScreenHeight = 96;
inline constexpr const char* kTextPngName = "ipa_gothic_text.png";
inline constexpr const char* kTextStampName = "ipa_gothic_text.txt";

// Draws the scene onto the back screen of a running software screen of
// kTextScreenWidth x kTextScreenHeight at 32 bits with the font system
// started. False when a font cannot be made.
bool DrawTextScene();

// The stamp file's text for the host as it is now, and the stamp read back
// from such a text (false when it is none).
std::string WriteTextStamp();
bool ParseTextStamp(const std::string& text, std::string& freeType, std::string& checksum);

}  // namespace font_golden
