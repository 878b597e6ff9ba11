/*
 * Keeps one process-wide table of wide-path file operations and forwards every open, directory,
 * find and read call to whatever set it holds at the moment of the call. The table is filled on
 * first use with the default set: the archive-aware set when one is registered and archive use is
 * on, otherwise the plain-file set. A caller's narrow set is copied into g_narrow and put behind
 * wrappers that convert paths and entries, while handle-only operations go into the table as they
 * are. Whether the table holds the default is decided by comparing all its pointers, so
 * SetUseArchive and SetArchiveStreamFunctionSet replace only a default table. Also provides the
 * STREAM_CALLBACKS sets for table streams and for memory images.
 */
#include "vudav/file/stream.h"

#include <cstring>
#include <mutex>

#include "vudav/base/charcode.h"
#include "vudav/base/memory.h"
#include "vudav/base/log.h"
#include "vudav/file/win_file.h"

namespace VuDav {
namespace {

// Reached only through Table(), which fills it once before any use.
STREAM_FUNCTION_TABLE g_table{};
std::once_flag g_tableInit;
// Archive use is on unless SetUseArchive turns it off.
int g_useArchive = 1;
// The archive-aware set, registered by the archive layer at start-up; until
// then the plain-file set stands in for it.
const STREAM_FUNCTION_TABLE* g_archiveSet = nullptr;
// The caller's narrow set, called by the Narrow* wrappers below.
STREAM_FUNCTION_TABLE_CHAR g_narrow{};

const STREAM_FUNCTION_TABLE& DefaultSet() {
    return g_useArchive && g_archiveSet ? *g_archiveSet : *GetPlainFileFunctions();
}

// Compares all fourteen pointers, so a caller's set that differs in any one operation counts as
// not default.
bool SameSet(const STREAM_FUNCTION_TABLE& a, const STREAM_FUNCTION_TABLE& b) {
    return a.Open == b.Open && a.Close == b.Close && a.Tell == b.Tell && a.Seek == b.Seek && a.Read == b.Read &&
           a.Eof == b.Eof && a.IdleCheck == b.IdleCheck && a.IsArchiveMember == b.IsArchiveMember &&
           a.ChangeDir == b.ChangeDir && a.GetDir == b.GetDir && a.GetDirWithSize == b.GetDirWithSize &&
           a.FindFirst == b.FindFirst && a.FindNext == b.FindNext && a.FindClose == b.FindClose;
}

STREAM_FUNCTION_TABLE& Table() {
    // Whichever thread calls first fills the table; later replacements are plain assignments to
    // it.
    std::call_once(g_tableInit, [] { g_table = DefaultSet(); });
    return g_table;
}

// Wide (UTF-16) to the current char code and back, bounded by bytes.
void ToNarrow(const char16_t* wide, char* out, std::size_t bytes) {
    // A null input converts as an empty text, and a failed conversion leaves an empty output
    // instead of partial bytes.
    if (ConvertCharcodeString(wide ? wide : u"", -1, CurrentWideCharCode(), out, bytes, CurrentCharCode()) <= 0)
        out[0] = 0;
}

void ToWide(const char* narrow, char16_t* out, std::size_t bytes) {
    if (ConvertCharcodeString(narrow ? narrow : "", -1, CurrentCharCode(), out, bytes, CurrentWideCharCode()) <= 0)
        out[0] = 0;
}

// The converting operations in front of a caller's narrow set.
STREAM_HANDLE NarrowOpen(const char16_t* path, int useCache, int blockRead, int async) {
    // The path is narrowed into 1536 bytes first; without a caller Open nothing is opened and 0
    // (no stream) is returned.
    char p[1536];
    ToNarrow(path, p, sizeof p);
    return g_narrow.Open ? g_narrow.Open(p, useCache, blockRead, async) : 0;
}

// A narrow set has no member query, so its streams never count as archive members.
int NarrowIsArchiveMember(STREAM_HANDLE) { return 0; }

int NarrowChangeDir(const char16_t* path) {
    char p[1536];
    ToNarrow(path, p, sizeof p);
    return g_narrow.ChangeDir ? g_narrow.ChangeDir(p) : -1;
}

int NarrowGetDirInto(char16_t* buffer, std::size_t bytes) {
    char dir[4096] = {};
    int r = -1;
    if (g_narrow.GetDirWithSize) r = g_narrow.GetDirWithSize(dir, sizeof dir);
    else if (g_narrow.GetDir) r = g_narrow.GetDir(dir);
    dir[sizeof dir - 1] = 0;
    if (buffer) ToWide(dir, buffer, bytes);
    return r;
}

// The narrow GetDir gives no size, so the widened text is bounded by a large byte count.
int NarrowGetDir(char16_t* buffer) { return NarrowGetDirInto(buffer, 0x7FFFFFFF); }

int NarrowGetDirWithSize(char16_t* buffer, std::size_t bytes) { return NarrowGetDirInto(buffer, bytes); }

FIND_HANDLE NarrowFindFirst(const char16_t* pattern, FILE_INFOW* info) {
    if (!g_narrow.FindFirst) return -1;
    char p[1536];
    ToNarrow(pattern, p, sizeof p);
    FILE_INFO n{};
    // The caller's set is asked for an entry only when the caller wants one, and the entry is
    // widened only after a match.
    const FIND_HANDLE h = g_narrow.FindFirst(p, info ? &n : nullptr);
    if (h != -1 && info) ConvertFileInfoToWide(&n, info);
    return h;
}

int NarrowFindNext(FIND_HANDLE find, FILE_INFOW* info) {
    if (!g_narrow.FindNext) return -1;
    FILE_INFO n{};
    const int r = g_narrow.FindNext(find, info ? &n : nullptr);
    if (r != -1 && info) ConvertFileInfoToWide(&n, info);
    return r;
}

// A memory stream's data handle is the address of its MEMORY_STREAM.
MEMORY_STREAM* Mem(STREAM_DATA data) { return reinterpret_cast<MEMORY_STREAM*>(data); }

}  // namespace

STREAM_FUNCTION_TABLE* GetStreamFunctionTable() { return &Table(); }

int SetStreamFunctionsWide(const STREAM_FUNCTION_TABLE* table) {
    // Copies the caller's set, so later changes to its struct do not reach the table.
    Table() = table ? *table : DefaultSet();
    return 0;
}

int SetStreamFunctions(const STREAM_FUNCTION_TABLE_CHAR* table) {
    // The wrappers installed below call g_narrow, so it is stored before the table points at them;
    // every one of the fourteen entries is replaced.
    if (!table) return SetStreamFunctionsWide(nullptr);
    g_narrow = *table;
    STREAM_FUNCTION_TABLE& t = Table();
    t.Open = NarrowOpen;
    t.Close = table->Close;
    t.Tell = table->Tell;
    t.Seek = table->Seek;
    t.Read = table->Read;
    t.Eof = table->Eof;
    t.IdleCheck = table->IdleCheck;
    t.IsArchiveMember = NarrowIsArchiveMember;
    t.ChangeDir = NarrowChangeDir;
    t.GetDir = NarrowGetDir;
    t.GetDirWithSize = NarrowGetDirWithSize;
    t.FindFirst = NarrowFindFirst;
    t.FindNext = NarrowFindNext;
    t.FindClose = table->FindClose;
    return 0;
}

// 1 when the table matches the default as it stands now, so after SetUseArchive the other set
// counts as default.
int IsDefaultStreamFunctionSet() { return SameSet(Table(), DefaultSet()) ? 1 : 0; }

int SetUseArchive(int flag) {
    const int value = flag ? 1 : 0;
    if (value == g_useArchive) return 0;
    // Checked before the flag changes; DefaultSet() already answers for the new flag afterwards,
    // so a caller's set is never replaced here.
    const bool wasDefault = IsDefaultStreamFunctionSet();
    g_useArchive = value;
    if (wasDefault) Table() = DefaultSet();
    return 0;
}

int GetUseArchive() { return g_useArchive; }

const STREAM_FUNCTION_TABLE* GetPlainStreamFunctionSet() { return GetPlainFileFunctions(); }

void SetArchiveStreamFunctionSet(const STREAM_FUNCTION_TABLE* set) {
    // Same order as SetUseArchive: only a default table follows the newly registered set.
    const bool wasDefault = IsDefaultStreamFunctionSet();
    g_archiveSet = set;
    if (wasDefault) Table() = DefaultSet();
}

void InstallStreamLogFolderSource() { SetLogFolderSource(GetStreamCurrentDir); }

STREAM_HANDLE OpenStreamFile(const char16_t* path, int useCacheFlag, int blockReadFlag, int asyncFlag) {
    STREAM_FUNCTION_TABLE& t = Table();
    return t.Open ? t.Open(path, useCacheFlag, blockReadFlag, asyncFlag) : 0;
}

int IsStreamArchiveMember(STREAM_HANDLE stream) {
    STREAM_FUNCTION_TABLE& t = Table();
    return t.IsArchiveMember ? t.IsArchiveMember(stream) : 0;
}

int SetStreamCurrentDir(const char16_t* path) {
    STREAM_FUNCTION_TABLE& t = Table();
    return t.ChangeDir ? t.ChangeDir(path) : -1;
}

int GetStreamCurrentDir(char16_t* buffer, std::size_t bufferBytes) {
    STREAM_FUNCTION_TABLE& t = Table();
    // The sized getter is preferred; without either getter -1 is returned.
    if (t.GetDirWithSize) return t.GetDirWithSize(buffer, bufferBytes);
    return t.GetDir ? t.GetDir(buffer) : -1;
}

FIND_HANDLE StreamFindFirst(const char* pattern, FILE_INFO* info) {
    STREAM_FUNCTION_TABLE& t = Table();
    if (!t.FindFirst) return -1;
    char16_t wide[3072 / 2];
    // The pattern is widened into 1536 units, and the table always gets an entry to fill; it is
    // narrowed into `info` only on a match.
    ToWide(pattern, wide, sizeof wide);
    FILE_INFOW w{};
    const FIND_HANDLE h = t.FindFirst(wide, &w);
    if (h != -1 && info) ConvertFileInfoFromWide(&w, info);
    return h;
}

int StreamFindNext(FIND_HANDLE find, FILE_INFO* info) {
    STREAM_FUNCTION_TABLE& t = Table();
    if (!t.FindNext) return -1;
    FILE_INFOW w{};
    const int r = t.FindNext(find, &w);
    if (r != -1 && info) ConvertFileInfoFromWide(&w, info);
    return r;
}

int StreamFindClose(FIND_HANDLE find) {
    STREAM_FUNCTION_TABLE& t = Table();
    return t.FindClose ? t.FindClose(find) : -1;
}

namespace {

// Converts the name, which need not end in a terminator, and copies the rest.
template <typename Char, typename Src, typename Dest, typename ConvertName>
int ConvertFileInfo(const Src* src, Dest* dest, ConvertName convertName) {
    if (!src || !dest) return -1;
    Char name[FILE_INFO_NAME_MAX + 1] = {};
    std::memcpy(name, src->Name, sizeof src->Name);
    convertName(name, dest->Name, sizeof dest->Name);
    dest->DirFlag = src->DirFlag;
    dest->Size = src->Size;
    dest->CreationTime = src->CreationTime;
    dest->LastWriteTime = src->LastWriteTime;
    return 0;
}

}  // namespace

int ConvertFileInfoToWide(const FILE_INFO* src, FILE_INFOW* dest) { return ConvertFileInfo<char>(src, dest, ToWide); }

int ConvertFileInfoFromWide(const FILE_INFOW* src, FILE_INFO* dest) {
    return ConvertFileInfo<char16_t>(src, dest, ToNarrow);
}

// --- The file set: forwards to whichever table is active at the call ---

std::int64_t TellFileStream(STREAM_DATA data) {
    STREAM_FUNCTION_TABLE& t = Table();
    return t.Tell ? t.Tell(data) : -1;
}
int SeekFileStream(STREAM_DATA data, std::int64_t offset, int origin) {
    STREAM_FUNCTION_TABLE& t = Table();
    return t.Seek ? t.Seek(data, offset, origin) : -1;
}
std::size_t ReadFileStream(void* buffer, std::uint32_t elementSize, std::uint32_t count, STREAM_DATA data) {
    STREAM_FUNCTION_TABLE& t = Table();
    return t.Read ? t.Read(buffer, elementSize, count, data) : 0;
}
int EofFileStream(STREAM_DATA data) {
    STREAM_FUNCTION_TABLE& t = Table();
    return t.Eof ? t.Eof(data) : -1;
}
int IdleCheckFileStream(STREAM_DATA data) {
    STREAM_FUNCTION_TABLE& t = Table();
    return t.IdleCheck ? t.IdleCheck(data) : 1;
}
int CloseFileStream(STREAM_DATA data) {
    STREAM_FUNCTION_TABLE& t = Table();
    return t.Close ? t.Close(data) : -1;
}

const STREAM_CALLBACKS* GetFileStreamCallbacks() {
    static const STREAM_CALLBACKS callbacks = {TellFileStream, SeekFileStream,      ReadFileStream,
                                               EofFileStream,  IdleCheckFileStream, CloseFileStream};
    return &callbacks;
}

// --- Memory streams ---

MEMORY_STREAM* OpenMemStream(const void* image, std::uint32_t size) {
    // A null image gets size 0, so the first read reports the end. Only the record is allocated;
    // the image is referenced, never copied.
    auto* m = static_cast<MEMORY_STREAM*>(VD_ALLOC(sizeof(MEMORY_STREAM)));
    if (!m) return nullptr;
    m->Image = static_cast<const std::uint8_t*>(image);
    m->Size = image ? size : 0;
    m->Position = 0;
    m->EofFlag = 0;
    return m;
}

std::int64_t TellMemStream(STREAM_DATA data) { return Mem(data)->Position; }

int SeekMemStream(STREAM_DATA data, std::int64_t offset, int origin) {
    MEMORY_STREAM* m = Mem(data);
    // Offsets may come from damaged data: the sum saturates rather than
    // wrapping, so a far target still clamps to the end.
    auto from = [offset](std::int64_t base) { return offset > INT64_MAX - base ? INT64_MAX : base + offset; };
    std::int64_t target = 0;
    // An unknown origin seeks to 0. With Size 100 and Position 40, CUR -50 gives -10, clamped to
    // 0, and END +5 gives 105, clamped to 100.
    if (origin == STREAM_SEEKTYPE_SET) target = offset;
    else if (origin == STREAM_SEEKTYPE_CUR) target = from(m->Position);
    else if (origin == STREAM_SEEKTYPE_END) target = from(m->Size);
    if (target > static_cast<std::int64_t>(m->Size)) target = m->Size;
    if (target < 0) target = 0;
    // The clamp to [0, Size] keeps the target within 32 bits; any seek clears the end flag.
    m->Position = static_cast<std::uint32_t>(target);
    m->EofFlag = 0;
    return 0;
}

std::size_t ReadMemStream(void* buffer, std::uint32_t elementSize, std::uint32_t count, STREAM_DATA data) {
    MEMORY_STREAM* m = Mem(data);
    // Only a read at or past the end sets the end flag; a read that ends exactly at the end leaves
    // it clear.
    if (m->Position >= m->Size) {
        m->EofFlag = 1;
        return 0;
    }
    const std::uint32_t remaining = m->Size - m->Position;
    const std::uint64_t asked = static_cast<std::uint64_t>(elementSize) * count;
    // A zero element size or count returns 0 before the division below.
    if (asked == 0) return 0;
    // Whole elements only: Size 10, Position 4, elements of 4 and count 3 ask 12 of the 6 left, so
    // one element (4 bytes) is copied and 1 returned.
    if (asked > remaining) count = remaining / elementSize;
    if (count != 0) {
        const std::uint32_t bytes = elementSize * count;
        std::memcpy(buffer, m->Image + m->Position, bytes);
        m->Position += bytes;
        m->EofFlag = 0;
        return count;
    }
    // Less than one element is left: it is handed out as one partial element.
    std::memcpy(buffer, m->Image + m->Position, remaining);
    m->Position = m->Size;
    m->EofFlag = 0;
    return 1;
}

int EofMemStream(STREAM_DATA data) { return Mem(data)->EofFlag; }

// Memory is always ready, so callers polling for idle never wait.
int IdleCheckMemStream(STREAM_DATA) { return 1; }

int CloseMemStream(STREAM_DATA data) {
    // Frees the record only; the image stays with its owner.
    VD_FREE(Mem(data));
    return 0;
}

const STREAM_CALLBACKS* GetMemStreamCallbacks() {
    static const STREAM_CALLBACKS callbacks = {TellMemStream, SeekMemStream,      ReadMemStream,
                                               EofMemStream,  IdleCheckMemStream, CloseMemStream};
    return &callbacks;
}

}  // namespace VuDav
