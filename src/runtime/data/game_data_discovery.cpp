/*
 * Locates and reads the key file, and wraps the library's archive record. LocateGameData builds
 * the candidate folder, tries name and extension pairs until one exists, and reads only the first
 * kKeyFileSize bytes into the data-file reader. ReadKeyFileImage then unscrambles that image in
 * place, checks it, and picks the key bytes out at even steps. The archive functions keep
 * `hasSource` in step with whether the record holds an open archive, so closing and destroying can
 * be repeated.
 */
#include "runtime/data/game_data_discovery.h"

#include <vector>

#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/data_file.h"
#include "runtime/data/text_conversion.h"

namespace runtime {

// Name order decides the search: every extension of "Game" is tried before "List".
const char16_t* const KeyFileNames[kKeyFileNameCount] = {u"Game", u"List", u"Data2", u"GameFile", u"BasicData2"};
const char16_t* const KeyFileExtensions[kKeyFileExtensionCount] = {u".nisk",   u".data",    u".pak", u".bin",
                                                                   u".assets", u".content", u".res", u".resource"};

namespace {

constexpr host::DWORD kModulePathUnits = 1024;

bool PathExists(const std::u16string& path) {
    return host::GetFileAttributesW(path.c_str()) != host::INVALID_FILE_ATTRIBUTES;
}

// The first kKeyFileSize bytes of the file: all a key file holds that is
// read, so a large file at a candidate name costs no more than a small one.
// False when the file does not open or is too short to be a key file.
bool ReadKeyFile(const std::u16string& path, std::vector<std::uint8_t>& out) {
    const host::HANDLE file = host::CreateFileW(path.c_str(), host::GENERIC_READ, host::FILE_SHARE_READ, nullptr,
                                                host::OPEN_EXISTING, host::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == host::INVALID_HANDLE_VALUE) return false;
    out.assign(static_cast<std::size_t>(kKeyFileSize), 0);
    std::size_t got = 0;
    while (got < out.size()) {
        host::DWORD read = 0;
        if (!host::ReadFile(file, out.data() + got, static_cast<host::DWORD>(out.size() - got), &read, nullptr) ||
            read == 0)
            break;
        got += read;
    }
    host::CloseHandle(file);
    return got == out.size();
}

}  // namespace

std::u16string GetExeFolderW() {
    // The game folder once start-up has set it; the program's own folder before.
    if (!ExeFolder.empty()) return Utf8ToWide(ExeFolder.c_str());
    char16_t path[kModulePathUnits] = {};
    const host::DWORD units = host::GetModuleFileNameW(nullptr, path, kModulePathUnits);
    // A truncated path result is cut to one unit short of the buffer.
    std::u16string full(path, units < kModulePathUnits ? units : kModulePathUnits - 1);
    const std::size_t cut = full.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : full.substr(0, cut + 1);
}

std::string GetExeFolder() {
    const std::u16string folder = GetExeFolderW();
    return WideToUtf8(folder.c_str());
}

std::string LocateGameData(int where, std::string& extension) {
    if (where != 0 && where != -1) return std::string();
    std::u16string folder = GetExeFolderW();
    if (where == 0) {
        // The data folder's last character (its separator) is dropped and a backslash added, so
        // the folder always ends in exactly one separator.
        std::string prefix = DataFolder;
        if (!prefix.empty()) prefix.pop_back();
        folder += Utf8ToWide(prefix.c_str());
        folder += u'\\';
    }
    std::u16string path;
    bool found = false;
    // When nothing is found, `path` is left at the last candidate, which does not exist, so
    // ReadKeyFile fails and an empty text is returned.
    for (int n = 0; n < kKeyFileNameCount && !found; ++n) {
        for (int e = 0; e < kKeyFileExtensionCount && !found; ++e) {
            path = folder + KeyFileNames[n] + KeyFileExtensions[e];
            found = PathExists(path);
        }
    }
    std::vector<std::uint8_t> image;
    // A file too short to hold the check byte is no key file.
    if (!ReadKeyFile(path, image)) return std::string();
    SetDataFileImage(std::move(image));
    return ReadKeyFileImage(extension);
}

std::string ReadKeyFileImage(std::string& extension) {
    ScopedDataFile scope;
    if (gDataFileReader.image.size() < static_cast<std::size_t>(kKeyFileSize)) return std::string();
    std::uint8_t* bytes = gDataFileReader.image.data();
    // Bytes 20 to 23734 are XORed in place from the shared generator, seeded by byte 4; this
    // reseeds that generator for every later user.
    XorWithSharedRandom(bytes, kKeyFileScrambledStart, kKeyFileScrambledLast + 1, 1, bytes[kKeyFileSeedByte]);
    // Marks the whole image as consumed.
    gDataFileReader.position = kKeyFileSize;
    const int keyLength = bytes[kKeyFileKeyLengthByte];
    const int extensionIndex = bytes[kKeyFileExtensionByte];
    if (bytes[kKeyFileCheckByte] != kKeyFileCheckValue || keyLength > kKeyFileMaxKeyLength ||
        extensionIndex >= kKeyFileExtensionCount)
        return std::string();
    std::string key;
    if (keyLength > 0) {
        // Key bytes are spread evenly over the span, e.g. length 5 gives step 4541 and reads bytes
        // 30, 4571, 9112, 13653 and 18194.
        const int step = kKeyFileKeySpan / keyLength;
        for (int k = 0; k < keyLength; ++k) key.push_back(static_cast<char>(bytes[kKeyFileKeyStart + k * step]));
    }
    // Set only after every check has passed, so a refused file leaves `extension` unchanged.
    extension = WideToUtf8(KeyFileExtensions[extensionIndex]);
    return key;
}

int OpenArchiveFileReader(ArchiveFileReader& reader, const char16_t* path, const char* keyString) {
    DestroyArchiveFileReader(reader);
    // Any nonzero library result means failure; `hasSource` stays false.
    if (VuDav::OpenArchiveFromFile(&reader.archive, path, keyString) != 0) return -1;
    reader.hasSource = true;
    return 0;
}

int OpenArchiveFileReaderFromImage(ArchiveFileReader& reader, void* image, std::uint64_t size, bool copy,
                                   const char* keyString) {
    DestroyArchiveFileReader(reader);
    if (VuDav::OpenArchiveFromMemImage(&reader.archive, image, size, copy ? 1 : 0, 0, keyString, nullptr) != 0)
        return -1;
    reader.hasSource = true;
    return 0;
}

int CloseArchiveFileReader(ArchiveFileReader& reader) {
    // Closing twice, or closing an unopened reader, does nothing.
    if (!reader.hasSource) return 0;
    VuDav::CloseArchiveRecord(&reader.archive);
    reader.hasSource = false;
    return 0;
}

void DestroyArchiveFileReader(ArchiveFileReader& reader) {
    CloseArchiveFileReader(reader);
    // Terminating and then reinitialising leaves the record ready for another open.
    VuDav::TerminateArchiveRecord(&reader.archive);
    VuDav::InitializeArchiveRecord(&reader.archive);
}

}  // namespace runtime
