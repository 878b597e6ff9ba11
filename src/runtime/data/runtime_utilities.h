// Small free functions the runtime's parts share: texts with internal code
// markers, replacing and encoding texts, folder paths and folder moves, text
// files and the error log, the clipboard, checks of file names that event
// commands receive, and the editor's chip numbers. Texts are UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// Position of the first match at or after `start`, or -1. A search text of
// one to three bytes skips internal code markers (byte 0x01, a signed length
// byte L, L-1 more bytes) unless it starts with 0x01 itself; a longer one is
// searched plainly. A marker whose length would not advance or would run
// past the text ends the walk.
int FindInCodedText(std::string_view text, std::string_view search, int start);
// The text with its code markers resolved: the backslash marker (code 1)
// becomes "\", code 9 keeps the text up to its "," and drops from there up to
// the next "]", codes 23 and 34 drop up to the next "]", others are dropped.
std::string StripTextCodes(std::string_view text);
// Every occurrence replaced, the replacement never searched again; an empty
// search text gives the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);
// Percent-encodes a whole query: letters, digits and "*.-_&=" stay, a space
// becomes "+", every other byte "%XX".
std::string UrlEncode(std::string_view text);
// Standard Base64 (RFC 4648, "=" padding, one line); empty for no bytes.
std::string EncodeBase64(const void* bytes, std::size_t count);
// Creates the folders of `path` (backslashes or slashes) below `baseFolder`
// and returns its last component. The host's current directory is not
// changed on the way; it is the base folder when this returns.
std::string CreateFolderPath(const std::string& path, const std::string& baseFolder);
// Moves a folder's contents into another folder (made when missing): files
// are copied over and deleted, folders moved the same way and removed,
// symbolic links moved as links. 1 when everything moved; 0 for a missing
// argument or source, the same folder twice (as the host resolves names), a
// path of 260 bytes or more, an empty listing or the first failure (what was
// moved stays moved).
int MoveFolderContents(const char* source, const char* destination);
// Appends the text and a line end to "Game_ErrorLog.txt" in the host's
// current directory, each line ending in exactly one CR LF (a bare LF is
// stored as CR LF, a CR LF as it is).
// False when the log cannot be opened for appending; it is then kept as it is.
bool WriteErrorLog(const std::string& text);
// Writes the text to `path` (replacing the file), bare LFs stored as CR LF;
// when the file does not open, a message box says so and the result is false.
bool WriteTextFile(const std::string& text, const std::string& path);
// Puts the text on the clipboard as Unicode text; false for an empty text or
// when the clipboard cannot be opened or set.
bool SetClipboardText(const std::string& text);
// False for a path that could leave the game folder or name a device: "//" or
// two backslashes at the start, ".." from the second character on, ":" or
// "%" anywhere, "./" or ".\" anywhere, a leading "/" or "\", or a control
// character. The empty path and ".." alone are accepted; callers also pass
// what they guard through the game-path resolver, which refuses any "..".
bool IsSafeRelativePath(std::string_view path);
// The check a command's file name passes before any file is touched: the
// relative-path rule above, then the game-path resolver; `relative` gets the
// resolved name. False (and `relative` of no use) for a name either refuses.
bool ConfineToGameFolder(std::string_view name, std::string& relative);
// True for names ending in ".avi", ".mpg", ".mp4" or ".ogv" in any case.
bool IsMovieFileName(std::string_view name);
// The map's tile number for an editor chip number; -10 to -1 and below -34
// give 0 after an error report.
std::int32_t ConvertChipNumber(std::int32_t chip);

}  // namespace runtime
