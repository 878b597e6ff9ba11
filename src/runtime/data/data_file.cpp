#include "runtime/data/data_file.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <limits>

#include "runtime/catalogue/ui_text.h"
#include "runtime/core/global_objects.h"
#include "runtime/core/host_services.h"
#include "runtime/core/runtime_services.h"
#include "runtime/data/data_message.h"
#include "runtime/data/text_conversion.h"
#include "vudav/base/charcode.h"
#include "vudav/file/file_handle.h"

namespace runtime {

DataFileReader gDataFileReader;

namespace {

std::uint32_t g_sharedRandomState = 0;

const GlobalObjectRegistration kRegistered[] = {
    {"gDataFileReader", gDataFileReader},
    {"shared random state", g_sharedRandomState},
};

DataFileReader& R() { return gDataFileReader; }

// Whether `n` bytes can be read at the position; on failure the cursor is
// marked and moved to the end so that later reads yield zeros too.
bool Take(std::int64_t n) {
    DataFileReader& r = R();
    if (n >= 0 && !r.failed && r.position >= 0 && n <= r.Left()) return true;
    r.failed = true;
    r.position = static_cast<std::int32_t>(r.image.size());
    return false;
}

std::uint32_t LoadLe(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// Eight bytes a word, summed in four 16-bit lanes (even and odd bytes
// apart); a lane takes at most 2 x 255 a word, so 128 words stay below 2^16.
std::uint8_t Sum8(const std::uint8_t* p, std::int32_t start, std::int32_t end) {
    constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFull;
    std::uint64_t sum = 0;
    std::int64_t i = start;
    while (end - i >= 8) {
        const std::int64_t words = std::min<std::int64_t>((end - i) / 8, 128);
        std::uint64_t lanes = 0;
        for (std::int64_t k = 0; k < words; ++k, i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            lanes += (word & kEven) + ((word >> 8) & kEven);
        }
        for (int lane = 0; lane < 4; ++lane) sum += (lanes >> (16 * lane)) & 0xFFFF;
    }
    for (; i < end; ++i) sum += p[i];
    return static_cast<std::uint8_t>(sum);
}

constexpr char kMagic[4] = {'N', 'i', 's', 'k'};
constexpr int kMagicOffsets[4] = {1, 4, 5, 7};
constexpr int kMaxBrokenNames = 64;

}  // namespace

// ---- Primitives ----

std::uint8_t ReadDataByte() {
    if (!Take(1)) return 0;
    return R().image[static_cast<std::size_t>(R().position++)];
}

std::int16_t ReadDataShort() {
    if (!Take(2)) return 0;
    const auto v = static_cast<std::int16_t>(LoadLe(R().image.data() + R().position, 2));
    R().position += 2;
    return v;
}

std::int32_t ReadDataInt() {
    if (!Take(4)) return 0;
    const auto v = static_cast<std::int32_t>(LoadLe(R().image.data() + R().position, 4));
    R().position += 4;
    return v;
}

void ReadDataBytes(std::int32_t n, std::vector<std::uint8_t>& out) {
    out.clear();
    if (!Take(n)) return;
    const std::uint8_t* p = R().image.data() + R().position;
    out.assign(p, p + n);
    R().position += n;
}

void SkipData(std::int32_t n) {
    if (Take(n)) R().position += n;
}

std::string ReadDataText() {
    const std::int32_t length = ReadDataInt();
    if (!Take(length)) return std::string();
    const auto* start = reinterpret_cast<const char*>(R().image.data() + R().position);
    std::string text(start, ::strnlen(start, static_cast<std::size_t>(length)));
    R().position += length;
    if (R().utf8 == 1 || text.empty()) return text;
    return GameTextToUtf8(text.c_str(), nullptr, GameLocaleName());
}

bool DataCountFits(std::int64_t count, std::int64_t minBytes) {
    DataFileReader& r = R();
    if (r.failed) return false;
    if (count >= 0 && (minBytes <= 0 || count <= r.Left() / minBytes)) return true;
    r.failed = true;
    r.position = static_cast<std::int32_t>(r.image.size());
    return false;
}

// ---- Loading ----

bool ReadWholeDataFile(const std::string& path) {
    FreeDataFile();
    DataFileReader& r = R();
    if (!ReadGameFile(path, &r.image)) return false;
    r.position = 0;
    r.failed = false;
    return true;
}

namespace {

// The library takes paths in its current char code. False when the path has
// no form there.
bool ToLibraryPath(const std::string& path, std::string* libraryPath) {
    *libraryPath = path;
    const VuDav::CHARCODE_FORMAT charCode = VuDav::CurrentCharCode();
    if (charCode == VuDav::CHARCODE_UTF8) return true;
    // Sized from the text, not by a size query (the general conversion
    // answers a query without room with 0): a character of UTF-8 never
    // takes more bytes in a narrow char code than it had, and four bytes
    // per unit cover a wider one.
    libraryPath->assign(path.size() * 4 + 4, '\0');
    const int written = VuDav::ConvertCharcodeString(path.c_str(), -1, VuDav::CHARCODE_UTF8, libraryPath->data(),
                                                     libraryPath->size(), charCode);
    if (written <= 0) return false;
    libraryPath->resize(std::strlen(libraryPath->c_str()));
    return !(libraryPath->empty() && !path.empty());
}

}  // namespace

bool GameFileOpens(const std::string& path) {
    std::string libraryPath;
    if (!ToLibraryPath(path, &libraryPath)) return false;
    const int handle = VuDav::OpenFileHandle(libraryPath.c_str(), 0);
    if (handle == 0 || handle == -1) return false;
    VuDav::CloseFileHandle(handle);
    return true;
}

bool ReadGameFile(const std::string& path, std::vector<std::uint8_t>* out) {
    std::string libraryPath;
    if (!ToLibraryPath(path, &libraryPath)) return false;
    const int handle = VuDav::OpenFileHandle(libraryPath.c_str(), 0);
    if (handle == 0 || handle == -1) return false;
    const std::int64_t size = VuDav::GetFileSizeByPath(libraryPath.c_str());
    // The cursor's offsets are 32-bit: a larger file is no game data.
    if (size < 0 || size > std::numeric_limits<std::int32_t>::max()) {
        VuDav::CloseFileHandle(handle);
        return false;
    }
    out->assign(static_cast<std::size_t>(size), 0);
    if (size > 0) VuDav::ReadFileHandle(out->data(), static_cast<std::size_t>(size), handle);
    VuDav::CloseFileHandle(handle);
    return true;
}

void SetDataFileImage(std::vector<std::uint8_t> image) {
    DataFileReader& r = R();
    r.image = std::move(image);
    r.position = 0;
    r.failed = false;
}

void FreeDataFile() {
    DataFileReader& r = R();
    std::vector<std::uint8_t>().swap(r.image);
    r.position = 0;
    r.failed = false;
}

// ---- Shared generator ----

namespace {

constexpr std::uint32_t kRandomMul = 214013u, kRandomAdd = 2531011u;

// The generator's state j + 1 draws on from s is Mul[j] x s + Add[j] (all
// modulo 2^32): eight draws made side by side from one state, with no
// draw waiting for the one before.
constexpr int kJumpLanes = 8;
struct RandomJumps {
    std::uint32_t Mul[kJumpLanes], Add[kJumpLanes];
};
constexpr RandomJumps kJumps = [] {
    RandomJumps t{};
    std::uint32_t m = 1, a = 0;
    for (int j = 0; j < kJumpLanes; ++j) {
        m *= kRandomMul;
        a = a * kRandomMul + kRandomAdd;
        t.Mul[j] = m;
        t.Add[j] = a;
    }
    return t;
}();

// The byte a draw XORs in: the draw ((state >> 16) & 0x7FFF) shifted right
// by 12.
inline std::uint8_t XorByte(std::uint32_t state) { return static_cast<std::uint8_t>((state >> 28) & 7); }

#if defined(__x86_64__) && defined(__GNUC__)
// A run of step 1, 32 draws a turn in 256-bit lanes: lane j of vector q
// holds draw 4j + q, so the four vectors' bytes, shifted into place and
// combined, are the 32 draws' bytes in order. Returns the draws done.
struct RandomJumps32 {
    std::uint32_t Mul[4][8], Add[4][8], Mul32, Add32;
};
constexpr RandomJumps32 kJumps32 = [] {
    RandomJumps32 t{};
    std::uint32_t m = 1, a = 0;
    for (int n = 0; n < 32; ++n) {
        m *= kRandomMul;
        a = a * kRandomMul + kRandomAdd;
        t.Mul[n % 4][n / 4] = m;
        t.Add[n % 4][n / 4] = a;
    }
    t.Mul32 = m;
    t.Add32 = a;
    return t;
}();

__attribute__((target("avx2"))) std::int64_t XorRunAvx2(std::uint8_t* p, std::int64_t draws, std::uint32_t* state) {
    __m256i mul[4], add[4];
    for (int q = 0; q < 4; ++q) {
        mul[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kJumps32.Mul[q]));
        add[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kJumps32.Add[q]));
    }
    std::uint32_t s = *state;
    std::int64_t k = 0;
    for (; k + 32 <= draws; k += 32) {
        const __m256i base = _mm256_set1_epi32(static_cast<int>(s));
        __m256i bytes = _mm256_setzero_si256();
        for (int q = 0; q < 4; ++q) {
            const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(mul[q], base), add[q]);
            bytes = _mm256_or_si256(bytes, _mm256_slli_epi32(_mm256_srli_epi32(v, 28), 8 * q));
        }
        bytes = _mm256_and_si256(bytes, _mm256_set1_epi8(7));
        __m256i* at = reinterpret_cast<__m256i*>(p + k);
        _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_loadu_si256(at), bytes));
        s = kJumps32.Mul32 * s + kJumps32.Add32;
    }
    *state = s;
    return k;
}

bool CpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

}  // namespace

void SeedSharedRandom(std::uint32_t seed) { g_sharedRandomState = seed; }

std::int32_t DrawSharedRandom() {
    g_sharedRandomState = g_sharedRandomState * kRandomMul + kRandomAdd;
    return static_cast<std::int32_t>((g_sharedRandomState >> 16) & 0x7FFF);
}

// Eight draws at a time from a local state (a store through the buffer
// could otherwise be the generator's own state, so every draw would wait
// for the store before it); the generator is left where the draws end.
void XorWithSharedRandom(std::uint8_t* buffer, std::int64_t start, std::int64_t end, int step, std::uint32_t seed) {
    std::uint32_t state = seed;
    const std::int64_t draws = end > start && step > 0 ? (end - start + step - 1) / step : 0;
    std::uint8_t* p = buffer + start;
    std::int64_t k = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = CpuHasAvx2();
    if (step == 1 && avx2) k = XorRunAvx2(p, draws, &state);
#endif
    for (; k + kJumpLanes <= draws; k += kJumpLanes) {
        if (step == 1) {
            std::uint64_t word = 0;
#pragma GCC unroll 8
            for (int j = 0; j < kJumpLanes; ++j)
                word |= std::uint64_t{XorByte(kJumps.Mul[j] * state + kJumps.Add[j])} << (8 * j);
            std::uint64_t bytes;
            std::memcpy(&bytes, p + k, 8);
            bytes ^= word;
            std::memcpy(p + k, &bytes, 8);
        } else {
#pragma GCC unroll 8
            for (int j = 0; j < kJumpLanes; ++j) p[(k + j) * step] ^= XorByte(kJumps.Mul[j] * state + kJumps.Add[j]);
        }
        state = kJumps.Mul[kJumpLanes - 1] * state + kJumps.Add[kJumpLanes - 1];
    }
    for (; k < draws; ++k) {
        state = state * kRandomMul + kRandomAdd;
        p[k * step] ^= XorByte(state);
    }
    g_sharedRandomState = state;
}

// ---- Header and descrambling ----

void UnscrambleDataFile(std::uint8_t* buffer, std::int32_t start, std::int32_t end, int seedCount,
                        const std::uint8_t* seeds, int checkMode, std::uint8_t* checkByte, const std::string& fileName) {
    if (seedCount >= 1) {
        bool allZero = true;
        for (int k = 0; k < seedCount && k < 3; ++k) allZero = allZero && seeds[k] == 0;
        if (allZero) return;
    }
    if (checkMode < 0 && checkByte) *checkByte = Sum8(buffer, start, end);
    static constexpr int kSteps[3] = {1, 2, 5};
    for (int pass = 0; pass < seedCount && pass < 3; ++pass) XorWithSharedRandom(buffer, start, end, kSteps[pass], seeds[pass]);
    if (checkMode > 0 && checkByte && Sum8(buffer, start, end) != *checkByte) ReportDamagedDataFile(fileName);
}

bool BeginDataFile(DataFileLayout layout, char kindLetter, DataFileHeader& header) {
    DataFileReader& r = R();
    header = DataFileHeader();
    if (r.image.size() < static_cast<std::size_t>(kDataFileHeaderSize)) {
        Take(kDataFileHeaderSize);
        return false;
    }
    const std::uint8_t* h = r.image.data();
    int textFlag;
    if (layout == DataFileLayout::GameDat) {
        header.seeds[0] = h[0];
        header.seeds[1] = h[8];
        header.seeds[2] = h[6];
        textFlag = h[9];
    } else {
        header.seeds[0] = h[0];
        header.seeds[1] = h[3];
        header.seeds[2] = h[9];
        header.checkByte = h[2];
        textFlag = h[6];
    }
    header.magic = h[8] == static_cast<std::uint8_t>(kindLetter);
    for (int k = 0; k < 4; ++k) header.magic = header.magic && h[kMagicOffsets[k]] == kMagic[k];
    r.position = kDataFileHeaderSize;
    if (!header.magic) {
        UnscrambleDataFile(r.image.data(), kDataFileHeaderSize, static_cast<std::int32_t>(r.image.size()), 3,
                           header.seeds, kNoCheck, nullptr, std::string());
    }
    r.utf8 = textFlag == 'U' ? 1 : 0;
    return true;
}

bool FinishDataFile(const DataFileHeader& header, const std::string& fileName) {
    DataFileReader& r = R();
    if (!header.AnySeed()) return !r.failed;
    // A file read past its end cannot carry a true check byte.
    if (r.failed) ReportDamagedDataFile(fileName);
    std::uint8_t check = header.checkByte;
    UnscrambleDataFile(r.image.data(), kDataFileHeaderSize, r.position, 0, nullptr, kCheckSum, &check, fileName);
    return true;
}

void ReportDamagedDataFile(const std::string& fileName) {
    bool moved = false;
    const std::u16string source = host::Utf8ToUtf16(fileName);
    // Only a loose file can be moved aside; a member of an archive cannot.
    if (!fileName.empty() && host::GetFileAttributesW(source.c_str()) != host::INVALID_FILE_ATTRIBUTES) {
        std::u16string target = source + u".broken";
        for (int attempt = 0; attempt < kMaxBrokenNames && !moved; ++attempt) {
            moved = host::MoveFileW(source.c_str(), target.c_str()) != 0;
            target += u'x';
        }
    }
    std::string format = TranslateUIText(
        u"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。");
    if (!moved) {
        // Drop the closing sentence that says the file was renamed: the
        // Japanese text gives it a line of its own, the English one follows
        // the first sentence after ". ".
        std::size_t cut = format.rfind('\n');
        if (cut == std::string::npos) {
            cut = format.rfind(". ");
            if (cut != std::string::npos) ++cut;
        }
        if (cut != std::string::npos) format.resize(cut);
    }
    const std::string text = FormatText(format.c_str(), fileName.c_str());
    // At start-up the error window drops every report: the program would
    // end without a word, so the report is also shown in a message box.
    const bool dropped = ErrorReportsDropped();
    ShowErrorWindow(true, text, std::string(), std::string());
    if (dropped) ShowDataMessageBox(text, "Error!", DataMessageButtons::Ok);
    EndProgram(1);
}

}  // namespace runtime
