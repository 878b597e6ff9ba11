/*
 * Routes the stream, search and directory calls of a function table either to members of archive
 * files or to plain files, choosing by path and lookup order. A path is upper-cased in ASCII and
 * made full, then each of its directory prefixes is tried in turn as an archive named prefix plus
 * "." plus extension, and the first one that opens is cached. Open archives live in a
 * reference-counted table, and open files and searches each hold one reference until closed.
 * Tables and cache are guarded by g_lock, settings by their own lock, and InitializeArchiveSystem
 * must have run first, which EnsureInitialized does on demand.
 */
#include "vudav/file/archive_fs.h"
#include "vudav/file/archive_fs_internal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <source_location>

#include "vudav/base/charcode.h"
#include "vudav/base/log.h"
#include "vudav/base/memory.h"
#include "vudav/base/thread.h"
#include "vudav/base/timer.h"
#include "vudav/file/file_path.h"
#include "vudav/file/win_file.h"

namespace VuDav {
namespace {

// 1,536 UTF-16 units, the size of every full-path buffer here.
constexpr std::size_t kFullPathUnits = 3072 / 2;
constexpr std::size_t kInnerPathBytes = 1536;
// A handle's low 28 bits select its slot in g_files; Lookup ignores the other bits.
constexpr std::uint32_t kIndexMask = 0x0FFFFFFFu;

// A tracked lock made on first use and kept to the end of the program, for
// the settings and start-up, which may run before anything else.
struct StaticLock {
    // Each StaticLock is built on the first call of its accessor, because a function-local static
    // is constructed then, so it exists before any caller uses it.
    StaticLock() { InitializeTrackedCriticalSection(&Section); }
    TRACKED_CRITICAL_SECTION Section;
};
TRACKED_CRITICAL_SECTION* SettingsLock() {
    static StaticLock lock;
    return &lock.Section;
}
TRACKED_CRITICAL_SECTION* InitLock() {
    static StaticLock lock;
    return &lock.Section;
}

// Settings.
char16_t g_extension[ARCHIVE_EXTENSION_MAX + 1];
// Length 0 means the built-in extension "VDA" is in force.
int g_extensionLength = 0;
char g_keyString[kArchiveKeyStringMax + 1];
// 0 means archives are opened with a null key string, i.e. the archive layer's default.
int g_keyStringSet = 0;
// 0 tries archive members before loose files, and any other value tries loose files first; it is
// read anew on each open.
std::atomic<int> g_lookupOrder{0};
// Counts extension changes: a cached archive of another extension is stale.
std::atomic<unsigned> g_extensionGeneration{0};

// A copy of the settings, so the caller can use them after SettingsLock is released.
struct Settings {
    char16_t Extension[ARCHIVE_EXTENSION_MAX + 1];
    char KeyString[kArchiveKeyStringMax + 1];
    bool KeySet;
};

// Copies both buffers whole under SettingsLock; the extension falls back to "VDA", including its
// terminator.
Settings CurrentSettings() {
    ScopedTrackedLock guard(SettingsLock());
    Settings s{};
    if (g_extensionLength > 0) {
        std::memcpy(s.Extension, g_extension, sizeof s.Extension);
    } else {
        std::memcpy(s.Extension, u"VDA", sizeof(u"VDA"));
    }
    std::memcpy(s.KeyString, g_keyString, sizeof s.KeyString);
    s.KeySet = g_keyStringSet != 0;
    return s;
}

// Tables, guarded by g_lock (the file slots are also read without it by the
// operations on open files, hence atomic).
std::atomic<bool> g_initialized{false};
TRACKED_CRITICAL_SECTION g_lock;
// The slots of the open-archive table; a null entry is free, and g_archiveCount counts the
// non-null ones.
VDA_ARCHIVE_SLOT* g_archives[ARCHIVE_TABLE_MAX];
int g_archiveCount = 0;
// Tell, Seek, Read, Eof and the idle check fetch a record through these atomics without taking
// g_lock.
std::atomic<ARCHIVE_DIR_FILE*> g_files[ARCHIVE_DIR_FILE_MAX];
int g_fileCount = 0;

// The archive found last: its path, the length of its directory part (the
// path without "." and extension) and its table index. Length 0: empty.
char16_t g_cachePath[kFullPathUnits];
// For example, with archive C:\DATA.VDA found for C:\DATA\IMG\A.PNG, the cached path is
// C:\DATA.VDA and this length is 7, the units of C:\DATA.
std::size_t g_cacheDirLength = 0;
int g_cacheIndex = -1;
// The extension generation current when the cache was filled; a mismatch empties it.
unsigned g_cacheGeneration = 0;

// A search: in an archive (kind 1) or in a folder (kind 0).
struct ARCHIVE_DIR_FIND {
    // Kind 1 uses Search and ArchiveIndex; kind 0 uses PlainFind, which is -1 while no plain
    // search is open.
    int Kind;
    int ArchiveIndex;
    FIND_HANDLE PlainFind;
    ARCHIVE_FIND_STATE Search;
    ARCHIVE_DIR_FIND* Prev;  // in the list of live searches
    ARCHIVE_DIR_FIND* Next;
};
// Live search records, so that a stale or foreign handle is refused. Few
// searches are open at a time.
ARCHIVE_DIR_FIND* g_finds = nullptr;

// Pushes on the head of g_finds; every caller holds g_lock.
void LinkFind(ARCHIVE_DIR_FIND* find) {
    find->Prev = nullptr;
    find->Next = g_finds;
    if (g_finds != nullptr) g_finds->Prev = find;
    g_finds = find;
}

// Compares addresses only, so a handle that is not in the list is refused without being read.
bool IsLiveFind(const ARCHIVE_DIR_FIND* find) {
    for (const ARCHIVE_DIR_FIND* f = g_finds; f != nullptr; f = f->Next)
        if (f == find) return true;
    return false;
}

// Leaves the record's own links as they are; callers free it next.
void UnlinkFind(ARCHIVE_DIR_FIND* find) {
    if (find->Prev != nullptr) find->Prev->Next = find->Next;
    else g_finds = find->Next;
    if (find->Next != nullptr) find->Next->Prev = find->Prev;
}

// Holds the archive lock for a scope.
struct LockGuard : ScopedTrackedLock {
    // Passes the caller's source location on to the tracked lock.
    explicit LockGuard(std::source_location at = std::source_location::current()) : ScopedTrackedLock(&g_lock, at) {}
};

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

std::size_t Length16(const char16_t* s) {
    std::size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// Only a to z change; every other unit, including non-ASCII letters, is kept.
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c; }
std::uint32_t UpperAscii32(std::uint32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Stops when a reaches its terminator, which the equal upper-cased units before it mean b reaches
// too; true only for equal length.
bool SameAsciiCaseBlind(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        if (UpperAscii(*a) != UpperAscii(*b)) return false;
        if (*a == 0) return true;
    }
}

// Full path, upper-cased: the form archive paths are compared in. Only ASCII
// letters change, as in the member lookup inside an archive.
bool UpperFullPath(const char16_t* path, char16_t* full) {
    // False for null, a failed conversion or an empty result; the result fits in kFullPathUnits
    // units.
    if (path == nullptr || ConvertFullPathW(path, full, kFullPathUnits * sizeof(char16_t), nullptr) != 0) return false;
    for (char16_t* p = full; *p != 0; ++p) *p = UpperAscii(*p);
    return full[0] != 0;
}

void EnsureInitialized() {
    // When two threads race here, InitLock lets one initialize and the other's call returns -1
    // with the state already set up.
    if (!g_initialized.load(std::memory_order_acquire)) InitializeArchiveSystem();
}

// Ignores out-of-range indexes, empty slots and a count already at 0; the archive stays open until
// CloseUnusedArchivesLocked finds it unreferenced.
void DropReference(int index) {
    if (index >= 0 && index < ARCHIVE_TABLE_MAX && g_archives[index] != nullptr && g_archives[index]->RefCount > 0)
        --g_archives[index]->RefCount;
}

// Requires g_lock and a filled slot; closes the archive, frees the slot record and empties the
// cache when it named this slot.
void CloseArchiveSlot(int index) {
    VDA_ARCHIVE_SLOT* slot = g_archives[index];
    CloseArchiveRecord(&slot->Archive);
    VD_FREE(slot);
    g_archives[index] = nullptr;
    --g_archiveCount;
    if (g_cacheIndex == index) {
        g_cacheDirLength = 0;
        g_cacheIndex = -1;
    }
}

// Closes every slot with no references, preloaded archives whose reference was released included,
// and returns how many.
int CloseUnusedArchivesLocked() {
    int closed = 0;
    for (int i = 0; i < ARCHIVE_TABLE_MAX; ++i) {
        if (g_archives[i] != nullptr && g_archives[i]->RefCount <= 0) {
            CloseArchiveSlot(i);
            ++closed;
        }
    }
    return closed;
}

// A member drops its archive reference and ends its stream, a loose file closes its plain file;
// the record is freed either way.
void CloseDirFile(ARCHIVE_DIR_FILE* f) {
    if (f->Kind == ARCHIVE_DIR_FILE_MEMBER) {
        DropReference(f->ArchiveIndex);
        TerminateArchiveStream(&f->Stream);
    } else if (f->PlainFile != nullptr) {
        ClosePlainFile(f->PlainFile);
    }
    VD_FREE(f);
}

// Null for an index beyond the table or an empty slot.
ARCHIVE_DIR_FILE* Lookup(STREAM_HANDLE handle) {
    const std::uint64_t index = static_cast<std::uint64_t>(handle) & kIndexMask;
    if (index >= static_cast<std::uint64_t>(ARCHIVE_DIR_FILE_MAX)) return nullptr;
    return g_files[index].load(std::memory_order_acquire);
}

// An archive search frees its pattern and gives back the archive reference it held.
void FreeFind(ARCHIVE_DIR_FIND* find) {
    if (find->Kind == 1) {
        ArchiveFindClose(&find->Search);
        DropReference(find->ArchiveIndex);
    } else if (find->PlainFind != -1) {
        PlainFindClose(find->PlainFind);
    }
    VD_FREE(find);
}

// Character codes of a text in `charCode`, 0-terminated; a unit that cannot
// begin a character is kept as a code no name character has. Short texts
// stay inline; longer ones take a tracked buffer. Data() is null when that
// cannot be allocated.
class CodeArray {
public:
    // Two passes: the first only counts codes, the second stores them in the inline array or, past
    // 127 codes plus the terminator, in an allocated one.
    CodeArray(const char* text, CHARCODE_FORMAT charCode, bool upper) {
        std::size_t count = 0;
        Decode(text, charCode, upper, nullptr, &count);
        if (count + 1 > kInline) {
            heap_ = static_cast<std::uint32_t*>(VD_ALLOC((count + 1) * sizeof(std::uint32_t)));
            // On allocation failure data_ stays null and size_ 0, which callers test through
            // Data().
            if (heap_ == nullptr) return;
            data_ = heap_;
        } else {
            data_ = inline_;
        }
        Decode(text, charCode, upper, data_, &count);
        data_[count] = 0;
        size_ = count + 1;
    }
    ~CodeArray() { VD_FREE(heap_); }
    CodeArray(const CodeArray&) = delete;
    CodeArray& operator=(const CodeArray&) = delete;
    const std::uint32_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }  // the terminator included

private:
    static constexpr std::size_t kInline = 128;
    // Counts the codes, storing them when `out` is given.
    static void Decode(const char* text, CHARCODE_FORMAT charCode, bool upper, std::uint32_t* out,
                       std::size_t* count) {
        // At least 1, so an undecodable unit always advances the scan.
        const int unit = std::max(1, GetCharcodeUnitSize(charCode));
        std::size_t n = 0;
        for (const char* p = text;;) {
            int length = 0;
            std::uint32_t c = GetCharCodeAt(p, charCode, &length);
            // Length 0 is an undecodable unit: it gets 0xFFFFFFFF and the scan moves on by one
            // code unit.
            if (length == 0) {
                c = 0xFFFFFFFFu;
                length = unit;
            } else if (c == 0) {
                break;
            } else if (upper) {
                c = UpperAscii32(c);
            }
            if (out != nullptr) out[n] = c;
            ++n;
            p += length;
        }
        *count = n;
    }

    std::uint32_t inline_[kInline];
    std::uint32_t* heap_ = nullptr;
    std::uint32_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// The name is converted from the archive's code page to the wide code, empty on failure; the
// last-access time is not reported.
void FillInfo(const VDA_ARCHIVE* a, const VDA_FILE_ENTRY* e, const char* name, FILE_INFOW* info) {
    if (info == nullptr) return;
    std::memset(info, 0, sizeof *info);
    if (ConvertCharcodeString(name, -1, a->CodePage, info->Name, sizeof info->Name, CurrentWideCharCode()) <= 0)
        info->Name[0] = 0;
    info->DirFlag = (e->Attributes & kArchiveAttributeDirectory) ? 1 : 0;
    info->Size = e->DataSize;
    // A 64-bit time splits into low and high 32-bit halves, e.g. 0x0000000200000005 gives low 5
    // and high 2.
    const host::FILETIME creation{static_cast<host::DWORD>(e->CreationTime),
                                  static_cast<host::DWORD>(e->CreationTime >> 32)};
    const host::FILETIME lastWrite{static_cast<host::DWORD>(e->LastWriteTime),
                                   static_cast<host::DWORD>(e->LastWriteTime >> 32)};
    ConvertFileTimeToLocalDate(&creation, &info->CreationTime);
    ConvertFileTimeToLocalDate(&lastWrite, &info->LastWriteTime);
}

// For the virtual "." and ".." entries: a directory with size and times left zero.
void FillVirtual(const char16_t* name, FILE_INFOW* info) {
    if (info == nullptr) return;
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->Name, name, (Length16(name) + 1) * sizeof(char16_t));
    info->DirFlag = 1;
}

}  // namespace

// ---- settings ------------------------------------------------------------------

int SetArchiveExtension(const char* extension) {
    // 1,024 UTF-16 units; a null extension or a failed conversion leaves it empty, which restores
    // "VDA".
    char16_t wide[2048 / 2];
    wide[0] = 0;
    if (extension != nullptr &&
        ConvertCharcodeString(extension, -1, CurrentCharCode(), wide, sizeof wide, CHARCODE_UTF16LE) <= 0)
        wide[0] = 0;
    return SetArchiveDirExtension(wide);
}

// The generation moves on each call, even when the value is refused or unchanged, so the cached
// archive is dropped either way.
int SetArchiveDirExtension(const char16_t* extension) {
    ScopedTrackedLock guard(SettingsLock());
    ++g_extensionGeneration;
    std::size_t n = extension != nullptr ? Length16(extension) : 0;
    // A separator would make the archive path name another folder.
    if (n > 0 && std::any_of(extension, extension + n, [](char16_t c) { return IsSep(c) || c == u':'; })) n = 0;
    // For example "A\B", "C:" or an empty text all leave the default "VDA" in force, as does one
    // longer than ARCHIVE_EXTENSION_MAX.
    if (n == 0 || n > static_cast<std::size_t>(ARCHIVE_EXTENSION_MAX)) {
        g_extensionLength = 0;
        g_extension[0] = 0;
        return 0;
    }
    std::memcpy(g_extension, extension, n * sizeof(char16_t));
    g_extension[n] = 0;
    g_extensionLength = static_cast<int>(n);
    return 0;
}

// The pointer is to the setting's buffer itself, not a copy.
const char16_t* GetArchiveDirExtension() {
    ScopedTrackedLock guard(SettingsLock());
    return g_extensionLength > 0 ? g_extension : u"VDA";
}

// Takes effect for archives opened after the call, since OpenArchiveInTable reads the settings at
// open.
int SetArchiveKeyString(const char* keyString) {
    ScopedTrackedLock guard(SettingsLock());
    if (keyString == nullptr) {
        g_keyStringSet = 0;
        g_keyString[0] = 0;
        return 0;
    }
    // Longer texts are cut to 63 bytes.
    const std::size_t n = strnlen(keyString, kArchiveKeyStringMax);
    std::memcpy(g_keyString, keyString, n);
    g_keyString[n] = 0;
    g_keyStringSet = 1;
    return 0;
}

int SetArchiveLookupOrder(int order) {
    g_lookupOrder.store(order);
    return 0;
}

int GetArchiveLookupOrder() { return g_lookupOrder.load(); }

// ---- start-up and shut-down -------------------------------------------------------

int CopyArchiveKeyString(char* buffer, std::size_t bytes) {
    // Copies at most bytes - 1 bytes and always terminates: with bytes 4 and key ABCDEF the buffer
    // gets ABC. Returns 1 when a key is set, else 0 with an empty buffer.
    ScopedTrackedLock lock(SettingsLock());
    if (buffer && bytes) {
        const std::size_t n = g_keyStringSet ? strnlen(g_keyString, bytes - 1) : 0;
        std::memcpy(buffer, g_keyString, n);
        buffer[n] = 0;
    }
    return g_keyStringSet ? 1 : 0;
}

int InstallArchiveStreamFunctions() {
    SetArchiveStreamFunctionSet(&ArchiveDirStreamFunctions);
    return 0;
}

// -1 when already initialized; g_initialized is published last so EnsureInitialized sees a ready
// lock.
int InitializeArchiveSystem() {
    ScopedTrackedLock guard(InitLock());
    if (g_initialized.load()) return -1;
    InitializeTrackedCriticalSection(&g_lock);
    {
        LockGuard lock;
        CloseUnusedArchivesLocked();
    }
    g_initialized.store(true, std::memory_order_release);
    return 0;
}

int TerminateArchiveSystem() {
    ScopedTrackedLock guard(InitLock());
    if (!g_initialized.load()) return -1;
    {
        LockGuard lock;
        // Open files and searches refer to archives of the table: they go first.
        for (auto& slot : g_files) {
            // Each slot is emptied before its file is closed, so a concurrent Lookup then gets
            // null.
            ARCHIVE_DIR_FILE* f = slot.exchange(nullptr);
            if (f != nullptr) CloseDirFile(f);
        }
        g_fileCount = 0;
        while (g_finds != nullptr) {
            ARCHIVE_DIR_FIND* find = g_finds;
            UnlinkFind(find);
            FreeFind(find);
        }
        for (int i = 0; i < ARCHIVE_TABLE_MAX; ++i)
            if (g_archives[i] != nullptr) CloseArchiveSlot(i);
        g_cacheDirLength = 0;
        g_cacheIndex = -1;
    }
    // Deleted after the guard scope ended, as no holder of g_lock remains.
    DeleteTrackedCriticalSection(&g_lock);
    g_initialized.store(false);
    return 0;
}

int CloseUnusedArchives() {
    EnsureInitialized();
    LockGuard lock;
    return CloseUnusedArchivesLocked();
}

// ---- the open-archive table ------------------------------------------------------

int OpenArchiveInTable(const char16_t* archivePath, int readIntoMemory, int asyncFlag, int indexHint) {
    // Callers hold g_lock. The path must fit ARCHIVE_SLOT_PATH_UNITS with its terminator.
    if (archivePath == nullptr) return -1;
    const std::size_t length = Length16(archivePath);
    if (length == 0 || length >= ARCHIVE_SLOT_PATH_UNITS) return -1;
    // Fast path: the hinted slot with exactly the same path gets one more reference.
    if (indexHint >= 0 && indexHint < ARCHIVE_TABLE_MAX && g_archives[indexHint] != nullptr &&
        std::u16string_view(g_archives[indexHint]->Path) == std::u16string_view(archivePath)) {
        ++g_archives[indexHint]->RefCount;
        return indexHint;
    }
    // An archive already in the table is shared whatever readIntoMemory says, so it keeps the form
    // it was first opened in.
    for (int i = 0; i < ARCHIVE_TABLE_MAX; ++i) {
        if (g_archives[i] != nullptr && SameAsciiCaseBlind(g_archives[i]->Path, archivePath)) {
            ++g_archives[i]->RefCount;
            return i;
        }
    }
    // A full table first closes unreferenced archives, then gives up if still full.
    if (g_archiveCount >= ARCHIVE_TABLE_MAX) {
        CloseUnusedArchivesLocked();
        if (g_archiveCount >= ARCHIVE_TABLE_MAX) return -1;
    }
    auto* slot = static_cast<VDA_ARCHIVE_SLOT*>(VD_ALLOC_ZEROED(sizeof(VDA_ARCHIVE_SLOT)));
    if (slot == nullptr) return -1;
    // Key string read at open: later key changes do not touch archives already open.
    const Settings settings = CurrentSettings();
    const char* key = settings.KeySet ? settings.KeyString : nullptr;
    InitializeArchiveRecord(&slot->Archive);
    const int opened = readIntoMemory ? OpenArchiveFromFileToMem(&slot->Archive, archivePath, key, asyncFlag)
                                      : OpenArchiveFromFile(&slot->Archive, archivePath, key);
    if (opened != 0) {
        VD_FREE(slot);
        return -1;
    }
    // A free slot exists, since g_archiveCount is below ARCHIVE_TABLE_MAX here.
    int index = 0;
    while (g_archives[index] != nullptr) ++index;
    slot->RefCount = 1;
    std::memcpy(slot->Path, archivePath, (length + 1) * sizeof(char16_t));
    g_archives[index] = slot;
    ++g_archiveCount;
    return index;
}

// ---- path resolution -----------------------------------------------------------

int FindArchiveForPath(const char16_t* path, int* archiveIndex, char* innerPath, std::size_t innerPathBytes) {
    // Callers hold g_lock. On success the caller owns one reference to archiveIndex and must drop
    // it when done.
    char16_t full[kFullPathUnits];
    if (!UpperFullPath(path, full)) return -1;
    const std::size_t length = Length16(full);
    int index = -1;
    std::size_t innerStart = 0;

    // An extension change since the cache was filled makes it stale.
    if (g_cacheGeneration != g_extensionGeneration.load()) g_cacheDirLength = 0;
    // The cached directory must be followed by a separator: C:\DATA matches C:\DATA\A.PNG but not
    // C:\DATABASE\A.PNG.
    if (g_cacheDirLength > 0 && length > g_cacheDirLength && IsSep(full[g_cacheDirLength]) &&
        std::memcmp(full, g_cachePath, g_cacheDirLength * sizeof(char16_t)) == 0) {
        // Adds a reference, reopening the archive from file if it was closed as unused meanwhile.
        index = OpenArchiveInTable(g_cachePath, 0, 0, g_cacheIndex);
        if (index >= 0) {
            innerStart = g_cacheDirLength + 1;
        } else {
            // The cached archive is gone: look again from the root.
            g_cacheDirLength = 0;
            g_cacheIndex = -1;
        }
    }
    if (index < 0) {
        const unsigned generation = g_extensionGeneration.load();
        const Settings settings = CurrentSettings();
        const std::size_t extLength = Length16(settings.Extension);
        std::size_t i = 0;
        // A network prefix or the root stays with the first component.
        if (IsSep(full[0])) i = IsSep(full[1]) ? 2 : 1;
        // Tries each prefix, shortest first, so the outermost archive wins: C:\DATA\IMG\A.PNG
        // tries C:.VDA, C:\DATA.VDA, C:\DATA\IMG.VDA, never A.PNG itself.
        for (;;) {
            const std::size_t start = i;
            while (full[i] != 0 && !IsSep(full[i])) ++i;
            if (full[i] == 0 || i == start) return -1;  // the file name, or an empty component
            // Each later prefix is longer, so none of them fits either.
            if (i + 1 + extLength >= ARCHIVE_SLOT_PATH_UNITS) return -1;  // no longer prefix fits either
            char16_t archivePath[ARCHIVE_SLOT_PATH_UNITS];
            std::memcpy(archivePath, full, i * sizeof(char16_t));
            archivePath[i] = u'.';
            std::memcpy(archivePath + i + 1, settings.Extension, (extLength + 1) * sizeof(char16_t));
            index = OpenArchiveInTable(archivePath, 0, 0, -1);
            if (index >= 0) {
                // Copies the prefix, the dot, the extension and its terminator: i + 2 + extLength
                // units.
                std::memcpy(g_cachePath, archivePath, (i + 2 + extLength) * sizeof(char16_t));
                g_cacheDirLength = i;
                g_cacheIndex = index;
                g_cacheGeneration = generation;
                innerStart = i + 1;
                break;
            }
            // Steps over the separator to the next component.
            ++i;
        }
    }
    // The inner path is converted into the archive's code page; on failure the reference taken
    // above is given back.
    const VDA_ARCHIVE& archive = g_archives[index]->Archive;
    if (innerPath == nullptr ||
        ConvertCharcodeString(full + innerStart, -1, CurrentWideCharCode(), innerPath, innerPathBytes,
                              archive.CodePage) <= 0) {
        DropReference(index);
        return -1;
    }
    *archiveIndex = index;
    return 0;
}

// ---- the archive-aware set ---------------------------------------------------------

STREAM_HANDLE OpenArchiveDirFile(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncFlag) {
    // Returns handle 0 on every failure.
    if (path == nullptr) return 0;
    EnsureInitialized();
    LockGuard lock;
    if (g_fileCount >= ARCHIVE_DIR_FILE_MAX) {
        lock.Unlock();
        AddLogW(u"同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    // A free slot exists, as g_fileCount is below ARCHIVE_DIR_FILE_MAX.
    int slot = 0;
    while (g_files[slot].load(std::memory_order_relaxed) != nullptr) ++slot;
    auto* f = static_cast<ARCHIVE_DIR_FILE*>(VD_ALLOC_ZEROED(sizeof(ARCHIVE_DIR_FILE)));
    if (f == nullptr) {
        lock.Unlock();
        AddLogW(u"ファイルの情報を格納するメモリの確保に失敗しました\n");
        return 0;
    }
    bool opened = false;
    // The archive reference from FindArchiveForPath is kept by the open file and given back if the
    // stream cannot start.
    auto tryMember = [&] {
        int index = -1;
        char inner[kInnerPathBytes];
        if (FindArchiveForPath(path, &index, inner, sizeof inner) != 0) return;
        if (InitializeArchiveStream(&f->Stream, &g_archives[index]->Archive, inner, asyncFlag) == 0) {
            f->Kind = ARCHIVE_DIR_FILE_MEMBER;
            f->ArchiveIndex = index;
            opened = true;
        } else {
            DropReference(index);
        }
    };
    auto tryLoose = [&] {
        f->PlainFile = OpenPlainFile(path, useCacheFlag, 1, asyncFlag);
        if (f->PlainFile != nullptr) {
            f->Kind = ARCHIVE_DIR_FILE_LOOSE;
            opened = true;
        }
    };
    if (g_lookupOrder.load() == 0) {
        tryMember();
        if (!opened) tryLoose();
    } else {
        tryLoose();
        if (!opened) tryMember();
    }
    if (!opened) {
        VD_FREE(f);
        return 0;
    }
    // Released only after the record is complete, so a lock-free Lookup sees it whole.
    g_files[slot].store(f, std::memory_order_release);
    ++g_fileCount;
    // Lookup recovers the slot from the low 28 bits: slot 3 gives back 3.
    return static_cast<STREAM_HANDLE>(static_cast<std::uint32_t>(slot) | ARCHIVE_DIR_HANDLE_BITS);
}

int CloseArchiveDirFile(STREAM_HANDLE handle) {
    if (!g_initialized.load(std::memory_order_acquire)) return -1;
    LockGuard lock;
    ARCHIVE_DIR_FILE* f = Lookup(handle);
    if (f == nullptr) return -1;
    // Cleared before the record is freed, so later lock-free lookups of this handle get null.
    g_files[static_cast<std::uint64_t>(handle) & kIndexMask].store(nullptr, std::memory_order_release);
    --g_fileCount;
    CloseDirFile(f);
    return 0;
}

std::int64_t TellArchiveDirFile(STREAM_HANDLE handle) {
    // Lock-free, like the calls below; a member goes to its archive stream, anything else to its
    // plain file.
    ARCHIVE_DIR_FILE* f = Lookup(handle);
    if (f == nullptr) return -1;
    return f->Kind == ARCHIVE_DIR_FILE_MEMBER ? TellArchiveStream(&f->Stream) : TellPlainFile(f->PlainFile);
}

int SeekArchiveDirFile(STREAM_HANDLE handle, std::int64_t offset, int origin) {
    ARCHIVE_DIR_FILE* f = Lookup(handle);
    if (f == nullptr) return -1;
    return f->Kind == ARCHIVE_DIR_FILE_MEMBER ? SeekArchiveStream(&f->Stream, offset, origin)
                                              : SeekPlainFile(f->PlainFile, offset, origin);
}

std::size_t ReadArchiveDirFile(void* buffer, std::uint32_t elementSize, std::uint32_t count, STREAM_HANDLE handle) {
    ARCHIVE_DIR_FILE* f = Lookup(handle);
    if (f == nullptr) return 0;
    if (f->Kind != ARCHIVE_DIR_FILE_MEMBER) return ReadPlainFile(buffer, elementSize, count, f->PlainFile);
    // A zero size would make the division below fail.
    if (elementSize == 0) return 0;
    // All the bytes asked for, a trailing partial element's included (they
    // are read and the position moves), counted in whole elements.
    const std::uint64_t got =
        ReadArchiveStream(&f->Stream, buffer, static_cast<std::uint64_t>(elementSize) * count);
    // For example elementSize 4, count 3 and 10 bytes left: 10 bytes are read and the result is 2.
    // The product is formed in 64 bits so it cannot wrap.
    return static_cast<std::size_t>(got / elementSize);
}

int EofArchiveDirFile(STREAM_HANDLE handle) {
    ARCHIVE_DIR_FILE* f = Lookup(handle);
    if (f == nullptr) return -1;
    return f->Kind == ARCHIVE_DIR_FILE_MEMBER ? EofArchiveStream(&f->Stream) : EofPlainFile(f->PlainFile);
}

int IdleCheckArchiveDirFile(STREAM_HANDLE handle) {
    ARCHIVE_DIR_FILE* f = Lookup(handle);
    if (f == nullptr) return -1;
    return f->Kind == ARCHIVE_DIR_FILE_MEMBER ? CheckArchiveStreamIdle(&f->Stream) : IdleCheckPlainFile(f->PlainFile);
}

int IsArchiveDirFileMember(STREAM_HANDLE handle) {
    // Returns the record's Kind, telling member from loose file.
    ARCHIVE_DIR_FILE* f = Lookup(handle);
    if (f == nullptr) return -1;
    return f->Kind;
}

int ArchiveDirChangeDir(const char16_t* path) {
    // Changes only the process's current directory, not an archive's; the result is always 0.
    SetCurrentDirectoryWide(path);
    return 0;
}

// 0x7FFFFFFF bytes stands for a buffer of unknown size.
int ArchiveDirGetDir(char16_t* buffer) { return ArchiveDirGetDirSized(buffer, 0x7FFFFFFF); }

int ArchiveDirGetDirSized(char16_t* buffer, std::size_t bufferBytes) {
    if (buffer == nullptr) return -1;
    // The result of the call is not checked; 0 whenever the buffer is not null.
    GetCurrentDirectoryWide(buffer, bufferBytes);
    return 0;
}

// ---- searches ---------------------------------------------------------------------

int MatchArchiveWildcard(const std::uint32_t* name, const std::uint32_t* pattern) {
    // 0 on a match, -1 otherwise; ASCII letters match case-blind and '?' takes one code but not
    // the end of the name.
    for (;;) {
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (*pattern == 0) return 0;  // the rest of the name
            // Forward to the first occurrence of the next pattern character,
            // taken literally, and never back: *.TXT does not match A.B.TXT.
            const std::uint32_t c = UpperAscii32(*pattern);
            while (*name != 0 && UpperAscii32(*name) != c) ++name;
            if (*name == 0) return -1;
        } else if (*pattern == 0) {
            // Both ended together: a match. A pattern that ends early fails on the leftover name.
            return *name == 0 ? 0 : -1;
        } else if (*name == 0 || (*pattern != '?' && UpperAscii32(*pattern) != UpperAscii32(*name))) {
            return -1;
        }
        ++pattern;
        ++name;
    }
}

int ArchiveFindFirst(VDA_ARCHIVE* a, const char* innerPattern, ARCHIVE_FIND_STATE* state, FILE_INFOW* info) {
    // The state is zeroed first, so NextEntry and VirtualStep start at 0.
    if (a == nullptr || innerPattern == nullptr || state == nullptr) return -1;
    std::memset(state, 0, sizeof *state);
    // Directory part and last component.
    const int unit = std::max(1, GetCharcodeUnitSize(a->CodePage));
    // After the scan, last points past the final separator, at the name pattern, e.g. at *.PNG in
    // IMG\*.PNG.
    const char* last = innerPattern;
    for (const char* p = innerPattern;;) {
        int n = 0;
        const std::uint32_t c = GetCharCodeAt(p, a->CodePage, &n);
        // An undecodable unit is skipped by one code unit, like CodeArray does.
        if (n == 0) {
            p += unit;
            continue;
        }
        if (c == 0) break;
        p += n;
        if (c == '\\' || c == '/') last = p;
    }
    // The walk moves the archive's current directory; it is restored so only the state keeps the
    // searched directory.
    const std::uint64_t saved = a->CurrentDirectory;
    if (last != innerPattern) {
        const std::size_t dirBytes = static_cast<std::size_t>(last - innerPattern);
        // The directory part with a terminator wide enough for any code page.
        auto* dir = static_cast<char*>(VD_ALLOC_ZEROED(dirBytes + 4));
        if (dir == nullptr) return -1;
        std::memcpy(dir, innerPattern, dirBytes);
        // restoreOnFailure 1, so a failed walk does not leave the directory half-moved.
        const int walked = ChangeArchiveDirectory(a, dir, 1, nullptr);
        VD_FREE(dir);
        state->Directory = a->CurrentDirectory;
        a->CurrentDirectory = saved;
        if (walked != 0) return -1;
    } else {
        state->Directory = saved;
    }
    // Pattern and names are both upper-cased, so matching is ASCII case-blind.
    const CodeArray codes(last, a->CodePage, true);
    if (codes.Data() == nullptr) return -1;
    state->Pattern = static_cast<std::uint32_t*>(VD_ALLOC(codes.Size() * sizeof(std::uint32_t)));
    if (state->Pattern == nullptr) return -1;
    std::memcpy(state->Pattern, codes.Data(), codes.Size() * sizeof(std::uint32_t));
    // The first match is found at once; with none, the state is freed and no search results.
    if (ArchiveFindNextEntry(a, state, info) != 0) {
        ArchiveFindClose(state);
        return -1;
    }
    return 0;
}

int ArchiveFindNextEntry(VDA_ARCHIVE* a, ARCHIVE_FIND_STATE* state, FILE_INFOW* info) {
    // -1 after ArchiveFindClose, which nulls the pattern.
    if (a == nullptr || state == nullptr || state->Pattern == nullptr) return -1;
    VDA_DIRECTORY_ENTRY dir;
    // The directory is read anew on each call, so the state keeps only its offset and position.
    if (GetArchiveDirectoryEntry(a, state->Directory, &dir) != 0) return -1;
    while (state->NextEntry < dir.FileCount) {
        // Entry n lies 72 * n bytes past the first: entry 2 at FirstFileOffset + 144.
        const VDA_FILE_ENTRY* e =
            GetArchiveFileEntry(a, dir.FirstFileOffset + state->NextEntry * sizeof(VDA_FILE_ENTRY));
        if (e == nullptr) {
            state->NextEntry = dir.FileCount;  // a damaged table ends the listing
            break;
        }
        // Advances before matching, so the next call resumes after this entry.
        ++state->NextEntry;
        const char* name = GetArchiveEntryName(a, e);
        // An entry with a bad name is skipped, not fatal.
        if (name == nullptr) continue;
        const CodeArray codes(name, a->CodePage, true);
        if (codes.Data() != nullptr && MatchArchiveWildcard(codes.Data(), state->Pattern) == 0) {
            FillInfo(a, e, name, info);
            return 0;
        }
    }
    static const std::uint32_t kDot[] = {'.', 0};
    static const std::uint32_t kDotDot[] = {'.', '.', 0};
    // After the real entries, "." then ".." are offered once each if the pattern matches them.
    while (state->VirtualStep < 2) {
        const int step = state->VirtualStep++;
        if (step == 1 && dir.ParentOffset == kArchiveNotPacked) continue;  // the root has no ".."
        if (MatchArchiveWildcard(step == 0 ? kDot : kDotDot, state->Pattern) == 0) {
            FillVirtual(step == 0 ? u"." : u"..", info);
            return 0;
        }
    }
    return -1;
}

void ArchiveFindClose(ARCHIVE_FIND_STATE* state) {
    if (state == nullptr) return;
    // Nulled so a second close is harmless and further FindNext calls fail.
    VD_FREE(state->Pattern);
    state->Pattern = nullptr;
}

FIND_HANDLE ArchiveDirFindFirst(const char16_t* pattern, FILE_INFOW* info) {
    // Returns -1 on failure, else the record's address as handle.
    if (pattern == nullptr) return -1;
    EnsureInitialized();
    // Zeroed, so Kind starts at 0.
    auto* find = static_cast<ARCHIVE_DIR_FIND*>(VD_ALLOC_ZEROED(sizeof(ARCHIVE_DIR_FIND)));
    if (find == nullptr) return -1;
    find->PlainFind = -1;
    {
        // The table and the archive's current directory are shared with
        // opens on other threads.
        LockGuard lock;
        int index = -1;
        char inner[kInnerPathBytes];
        if (FindArchiveForPath(pattern, &index, inner, sizeof inner) == 0) {
            // A path inside an archive is searched only there: a failure here returns -1 without
            // trying plain files.
            if (ArchiveFindFirst(&g_archives[index]->Archive, inner, &find->Search, info) != 0) {
                // ArchiveFindFirst has already freed its own state.
                DropReference(index);
                VD_FREE(find);
                return -1;
            }
            find->Kind = 1;
            find->ArchiveIndex = index;
            LinkFind(find);
            return reinterpret_cast<FIND_HANDLE>(find);
        }
    }
    // No archive prefix matched, so the pattern goes to the plain search, outside g_lock.
    find->PlainFind = PlainFindFirst(pattern, info);
    if (find->PlainFind == -1) {
        VD_FREE(find);
        return -1;
    }
    // Only the link into the list needs the lock.
    LockGuard lock;
    LinkFind(find);
    return reinterpret_cast<FIND_HANDLE>(find);
}

int ArchiveDirFindNext(FIND_HANDLE handle, FILE_INFOW* info) {
    // Before initialization g_lock does not exist, hence no lock here.
    if (!g_initialized.load(std::memory_order_acquire)) return -1;
    LockGuard lock;
    auto* find = reinterpret_cast<ARCHIVE_DIR_FIND*>(handle);
    if (!IsLiveFind(find)) return -1;
    if (find->Kind == 1) {
        // The find's reference keeps its archive slot filled until the find is closed.
        VDA_ARCHIVE_SLOT* slot = g_archives[find->ArchiveIndex];
        return slot != nullptr ? ArchiveFindNextEntry(&slot->Archive, &find->Search, info) : -1;
    }
    return PlainFindNext(find->PlainFind, info);
}

int ArchiveDirFindClose(FIND_HANDLE handle) {
    if (!g_initialized.load(std::memory_order_acquire)) return -1;
    LockGuard lock;
    // The liveness check runs under g_lock, so a second close of the same handle returns -1.
    auto* find = reinterpret_cast<ARCHIVE_DIR_FIND*>(handle);
    if (!IsLiveFind(find)) return -1;
    UnlinkFind(find);
    FreeFind(find);
    return 0;
}

// ---- preloading ---------------------------------------------------------------------

namespace {

bool PreloadPath(const char* path, char16_t* full) {
    // Converts from the current narrow code to the wide code, then to the upper-cased full form
    // the table stores.
    if (path == nullptr) return false;
    char16_t wide[kFullPathUnits];
    if (ConvertCharcodeString(path, -1, CurrentCharCode(), wide, sizeof wide, CurrentWideCharCode()) <= 0)
        return false;
    return UpperFullPath(wide, full);
}

}  // namespace

int PreloadArchive(const char* path, int asyncFlag) {
    char16_t full[kFullPathUnits];
    if (!PreloadPath(path, full)) return -1;
    EnsureInitialized();
    LockGuard lock;
    // Reads the whole archive into memory and keeps one reference until release; an archive
    // already open just gains that reference and stays in its form.
    return OpenArchiveInTable(full, 1, asyncFlag, -1) >= 0 ? 0 : -1;
}

int ReleasePreloadedArchive(const char* path) {
    char16_t full[kFullPathUnits];
    // A bad path releases nothing and still returns 0.
    if (!PreloadPath(path, full)) return 0;
    EnsureInitialized();
    LockGuard lock;
    // Compared as the table compares, so that a preload which only added a
    // reference to an archive opened under another spelling is released.
    for (int i = 0; i < ARCHIVE_TABLE_MAX; ++i) {
        if (g_archives[i] != nullptr && SameAsciiCaseBlind(g_archives[i]->Path, full)) {
            DropReference(i);
            break;
        }
    }
    // Closes every unreferenced archive, not just this one.
    CloseUnusedArchivesLocked();
    return 0;
}

// ---- the table ------------------------------------------------------------------------

const STREAM_FUNCTION_TABLE ArchiveDirStreamFunctions = {
    OpenArchiveDirFile,   CloseArchiveDirFile,   TellArchiveDirFile,    SeekArchiveDirFile,   ReadArchiveDirFile,
    EofArchiveDirFile,    IdleCheckArchiveDirFile, IsArchiveDirFileMember, ArchiveDirChangeDir,  ArchiveDirGetDir,
    ArchiveDirGetDirSized, ArchiveDirFindFirst,  ArchiveDirFindNext,    ArchiveDirFindClose,
};

// The same table InstallArchiveStreamFunctions installs.
const STREAM_FUNCTION_TABLE* GetArchiveDirFunctions() { return &ArchiveDirStreamFunctions; }

// ---- inspection -------------------------------------------------------------------------

int GetOpenArchiveCount() {
    // 0 before initialization, when g_lock does not exist.
    if (!g_initialized.load(std::memory_order_acquire)) return 0;
    LockGuard lock;
    return g_archiveCount;
}

int GetOpenArchiveDirFileCount() {
    if (!g_initialized.load(std::memory_order_acquire)) return 0;
    LockGuard lock;
    return g_fileCount;
}

// Compares paths case-blind, as the table does; -1 for a null path, before initialization, or when
// no open archive has this path.
int GetArchiveReferenceCount(const char16_t* archivePath) {
    if (archivePath == nullptr || !g_initialized.load(std::memory_order_acquire)) return -1;
    LockGuard lock;
    for (int i = 0; i < ARCHIVE_TABLE_MAX; ++i)
        if (g_archives[i] != nullptr && SameAsciiCaseBlind(g_archives[i]->Path, archivePath))
            return g_archives[i]->RefCount;
    return -1;
}

}  // namespace VuDav
