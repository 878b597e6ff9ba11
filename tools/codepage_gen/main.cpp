// Writes the fixed code-page tables of the host layer (src/host/codepage/
// cpNNN_data.cpp) from ICU's converters for the Windows code pages, with the
// known differences between ICU and Windows applied.
//
// Regenerate (needs libicu-dev):
//   cmake --build BUILD --target codepage_gen
//   BUILD/tools/codepage_gen/codepage_gen src/host/codepage
// and commit the rewritten files. The output is deterministic for one ICU
// version; tests/host/codepage_test.cpp checks the tables against ICU.
//
// What each table holds:
//   - the to-Unicode mapping of every single byte and every two-byte code,
//     strict: a sequence ICU rejects (invalid or incomplete) has no entry;
//   - the from-Unicode mapping used by WideCharToMultiByte, stored as the
//     differences from the plain inverse of the to-Unicode mapping (where
//     several codes give one Unicode value, the plain inverse keeps the
//     highest code): ICU's preferred code for duplicates and ICU's fallback
//     ("best fit") mappings.
//
// Differences between ICU and Windows that are applied here (kOverrides):
//   - 932: Windows maps the single bytes 0x80, 0xA0, 0xFD, 0xFE, 0xFF to
//     U+0080, U+F8F0, U+F8F1, U+F8F2, U+F8F3; ICU's table rejects them.
//   - 932: ICU's table swaps the control bytes 0x1A, 0x1C and 0x7F (to U+001C,
//     U+007F, U+001A) as IBM hosts do; Windows maps every control byte to the
//     same value.
//   - 932: Windows' best fit also maps U+00A5, U+203E, U+301C, U+2016, U+2212
//     and U+00A6 (the JIS forms of yen, overline, wave dash, double bar, minus,
//     broken bar) to 0x5C, 0x7E, 0x8160, 0x8161, 0x817C, 0xFA55.
// Differences that remain (documented, not applied):
//   - Windows' best-fit tables map many more Unicode characters to a look-alike
//     (accented Latin letters to the base letter and the like) than ICU's
//     fallbacks; only ICU's fallbacks are included, so such characters become
//     the default character.
//   - The Unicode character used for an undecodable sequence when
//     MB_ERR_INVALID_CHARS is not given is chosen by the host code, not here.
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Override {
    unsigned code;
    unsigned unicode;
};

struct CodePage {
    unsigned number;
    const char* icuName;
    bool doubleByte;
    std::vector<Override> overrides;
    // Windows best-fit mappings (Unicode -> code) that ICU lacks.
    std::vector<Override> bestFit = {};
};

const std::vector<CodePage> kCodePages = {
    {932,
     "ibm-943_P15A-2003",
     true,
     {{0x1A, 0x001A}, {0x1C, 0x001C}, {0x7F, 0x007F},
      {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}},
     {{0x5C, 0x00A5}, {0x7E, 0x203E}, {0x8160, 0x301C}, {0x8161, 0x2016}, {0x817C, 0x2212}, {0xFA55, 0x00A6}}},
    {936, "windows-936-2000", true, {}},
    {949, "windows-949-2000", true, {}},
    {950, "windows-950-2000", true, {}},
    {1252, "ibm-5348_P100-1997", false, {}},
};

// Strict conversion of one candidate; 0 when rejected (or not exactly one unit).
// `truncated` reports an incomplete sequence (a lead byte alone).
unsigned ToUnicode(UConverter* cnv, const char* bytes, int length, bool* truncated) {
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(cnv);
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    UChar out[8];
    err = U_ZERO_ERROR;
    const int n = ucnv_toUChars(cnv, out, 8, bytes, length, &err);
    if (truncated) *truncated = err == U_TRUNCATED_CHAR_FOUND;
    if (U_FAILURE(err) || n != 1) return 0;
    return out[0];
}

// From-Unicode with ICU's fallbacks; 0 when unmappable.
unsigned FromUnicode(UConverter* cnv, unsigned u) {
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(cnv);
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFallback(cnv, true);
    const UChar in[1] = {static_cast<UChar>(u)};
    char out[8];
    err = U_ZERO_ERROR;
    const int n = ucnv_fromUChars(cnv, out, 8, in, 1, &err);
    if (U_FAILURE(err)) return 0;
    if (n == 1) return static_cast<unsigned char>(out[0]);
    if (n == 2) return static_cast<unsigned char>(out[0]) * 256u + static_cast<unsigned char>(out[1]);
    return 0;
}

void EmitArray(FILE* f, const char* type, const char* name, const std::vector<unsigned>& values) {
    std::fprintf(f, "const %s %s[] = {", type, name);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i % 16 == 0) std::fprintf(f, "\n   ");
        std::fprintf(f, " %u,", values[i]);
    }
    std::fprintf(f, "\n};\n");
}

bool Generate(const CodePage& cp, const std::string& dir) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(cp.icuName, &err);
    if (U_FAILURE(err)) {
        std::fprintf(stderr, "cannot open %s: %s\n", cp.icuName, u_errorName(err));
        return false;
    }
    std::vector<unsigned> toU(65536, 0);
    std::vector<bool> lead(256, false);
    for (unsigned b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        bool truncated = false;
        toU[b] = ToUnicode(cnv, &c, 1, &truncated);
        lead[b] = cp.doubleByte && truncated;
    }
    for (unsigned l = 0; l < 256; ++l) {
        if (!lead[l]) continue;
        for (unsigned t = 0; t < 256; ++t) {
            const char bytes[2] = {static_cast<char>(l), static_cast<char>(t)};
            toU[l * 256 + t] = ToUnicode(cnv, bytes, 2, nullptr);
        }
    }
    for (const Override& o : cp.overrides) toU[o.code] = o.unicode;

    // The plain inverse (highest code wins), and ICU's own preference.
    std::vector<unsigned> inverse(65536, 0);
    for (unsigned code = 1; code < 65536; ++code)
        if (toU[code]) inverse[toU[code]] = code;
    std::vector<unsigned> bestFit;
    for (unsigned u = 1; u < 65536; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        unsigned code = FromUnicode(cnv, u);
        for (const Override& o : cp.overrides)
            if (o.unicode == u) code = o.code;
        for (const Override& o : cp.bestFit)
            if (o.unicode == u && code == 0) code = o.code;
        if (code != inverse[u]) {
            bestFit.push_back(u);
            bestFit.push_back(code);
        }
    }
    ucnv_close(cnv);

    const std::string path = dir + "/cp" + std::to_string(cp.number) + "_data.cpp";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::fprintf(f,
                 "// Code page %u. Generated by tools/codepage_gen from ICU's \"%s\" with\n"
                 "// the Windows differences listed there; regenerate, do not edit.\n"
                 "#include \"host/codepage/codepage_data.h\"\n\n"
                 "namespace host::codepage {\nnamespace {\n\n",
                 cp.number, cp.icuName);

    std::vector<unsigned> single(toU.begin(), toU.begin() + 256);
    EmitArray(f, "std::uint16_t", "kSingle", single);

    std::vector<unsigned> leads;
    for (unsigned b = 0; b < 256; ++b) {
        if (!lead[b]) continue;
        if (!leads.empty() && leads.back() == b - 1) leads.back() = b;
        else {
            leads.push_back(b);
            leads.push_back(b);
        }
    }
    leads.push_back(0);
    leads.push_back(0);
    EmitArray(f, "std::uint8_t", "kLeadRanges", leads);

    // Two-byte codes of every lead byte in ascending order: kSkip n skips n
    // codes without a mapping, kRun n gives n codes the Unicode values that
    // follow the previous one, any other value is the next code's mapping.
    std::vector<unsigned> stream;
    unsigned prev = 0;
    for (unsigned l = 0; l < 256; ++l) {
        if (!lead[l]) continue;
        unsigned t = 0;
        while (t < 256) {
            const unsigned u = toU[l * 256 + t];
            unsigned n = 0;
            if (u == 0) {
                while (t + n < 256 && toU[l * 256 + t + n] == 0) ++n;
                stream.push_back(0);
                stream.push_back(n);
            } else if (u == prev + 1 && t + 1 < 256 && toU[l * 256 + t + 1] == u + 1) {
                while (t + n < 256 && toU[l * 256 + t + n] == prev + 1 + n) ++n;
                stream.push_back(1);
                stream.push_back(n);
                prev += n;
            } else {
                if (u <= 1) {
                    std::fprintf(stderr, "code page %u: two-byte code maps to U+%04X\n", cp.number, u);
                    return false;
                }
                stream.push_back(u);
                prev = u;
                n = 1;
            }
            t += n;
        }
    }
    if (stream.empty()) stream.push_back(0);
    EmitArray(f, "std::uint16_t", "kDouble", stream);
    if (bestFit.empty()) bestFit.push_back(0);
    EmitArray(f, "std::uint16_t", "kFromUnicode", bestFit);

    std::fprintf(f,
                 "\n}  // namespace\n\n"
                 "extern const CodePageData kCodePage%u = {%u, kSingle, kLeadRanges, kDouble, %zu, kFromUnicode, %zu};\n\n"
                 "}  // namespace host::codepage\n",
                 cp.number, cp.number, stream.size(), bestFit.size() / 2);
    std::fclose(f);
    std::printf("%s: %zu stream words, %zu from-Unicode differences\n", path.c_str(), stream.size(),
                bestFit.size() / 2);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: codepage_gen OUTPUT_DIR\n");
        return 2;
    }
    for (const CodePage& cp : kCodePages)
        if (!Generate(cp, argv[1])) return 1;
    return 0;
}
