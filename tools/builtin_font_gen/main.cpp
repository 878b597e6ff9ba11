// Writes the built-in bitmap font's data (src/vudav/font/font_builtin_data.cpp):
// the font-data image that carries only the font's metrics, and the glyph
// picture of codes 0-127 as LZ-packed, Base64-coded BMP text.
//
// The glyphs come from a console font of a Debian package:
//   package: console-setup-linux
//   file:    /usr/share/consolefonts/Lat15-Fixed16.psf.gz (PSF1, 8 x 16)
//   licence: public domain; the package's copyright file states "All console
//            fonts are public domain by nature."
//
// Regenerate:
//   apt-get download console-setup-linux
//   dpkg-deb -x console-setup-linux_*.deb /tmp/csl
//   cmake --build build/test --target builtin_font_gen
//   F=/tmp/csl/usr/share/consolefonts/Lat15-Fixed16.psf.gz
//   build/test/tools/builtin_font_gen/builtin_font_gen $F src/vudav/font/font_builtin_data.cpp
// and commit the rewritten file. The output depends only on the font file.
//
// The picture is a 128 x 256 BMP of one bit a pixel, palette entry 0 =
// (255, 0, 255), entry 1 = white; its upper 128 rows hold 16 columns by 8
// rows of 8 x 16 cells, the cell of code c at column c % 16, row c / 16.
// A code the console font has no glyph for (the control codes) stays empty.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "writers/base64_text.h"
#include "writers/font_data_writer.h"
#include "writers/lz_encoder.h"

namespace {

constexpr int kCellWidth = 8, kCellHeight = 16, kColumns = 16, kCodes = 128;
constexpr int kPictureWidth = 128, kPictureHeight = 256;

const char* const kPackage = "console-setup-linux";
const char* const kFontFile = "/usr/share/consolefonts/Lat15-Fixed16.psf.gz";
// The licence as the generated file's header gives it, one comment line each.
const char* const kLicence[] = {"public domain; the package's copyright file states",
                                "\"All console fonts are public domain by nature.\""};

bool ReadWhole(const char* path, std::vector<std::uint8_t>* out) {
    gzFile f = gzopen(path, "rb");  // reads plain files as they are
    if (f == nullptr) return false;
    std::uint8_t buffer[4096];
    int n = 0;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out->insert(out->end(), buffer, buffer + n);
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

// The 16 rows of each code point's glyph in a PSF1 font with a Unicode
// table (the first glyph wins when two carry the same code point).
bool ParsePsf1(const std::vector<std::uint8_t>& psf, std::map<std::uint32_t, const std::uint8_t*>* glyphs,
               std::string* error) {
    if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04) {
        *error = "not a PSF1 font";
        return false;
    }
    const int mode = psf[2], height = psf[3];
    if (height != kCellHeight) {
        *error = "glyphs are not 16 rows high";
        return false;
    }
    if ((mode & 0x06) == 0) {
        *error = "the font has no Unicode table";
        return false;
    }
    const std::size_t count = (mode & 0x01) ? 512 : 256;
    std::size_t at = 4 + count * kCellHeight;
    if (at > psf.size()) {
        *error = "glyphs cut short";
        return false;
    }
    for (std::size_t g = 0; g < count; ++g) {
        bool sequence = false;
        for (;;) {
            if (at + 2 > psf.size()) {
                *error = "Unicode table cut short";
                return false;
            }
            const std::uint32_t u = psf[at] | psf[at + 1] << 8;
            at += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) sequence = true;  // combining sequences are not single characters
            if (!sequence) glyphs->emplace(u, &psf[4 + g * kCellHeight]);
        }
    }
    return true;
}

void Put16(std::vector<std::uint8_t>* v, std::size_t at, std::uint32_t x) {
    (*v)[at] = static_cast<std::uint8_t>(x);
    (*v)[at + 1] = static_cast<std::uint8_t>(x >> 8);
}
void Put32(std::vector<std::uint8_t>* v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) (*v)[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

std::vector<std::uint8_t> MakePicture(const std::map<std::uint32_t, const std::uint8_t*>& glyphs) {
    constexpr int pitch = kPictureWidth / 8;
    constexpr std::size_t bitsAt = 14 + 40 + 8;
    std::vector<std::uint8_t> bmp(bitsAt + static_cast<std::size_t>(pitch) * kPictureHeight);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(&bmp, 2, static_cast<std::uint32_t>(bmp.size()));
    Put32(&bmp, 10, bitsAt);
    Put32(&bmp, 14, 40);
    Put32(&bmp, 18, kPictureWidth);
    Put32(&bmp, 22, kPictureHeight);  // bottom-up rows
    Put16(&bmp, 26, 1);
    Put16(&bmp, 28, 1);
    Put32(&bmp, 34, static_cast<std::uint32_t>(pitch * kPictureHeight));
    Put32(&bmp, 46, 2);
    const std::uint8_t palette[8] = {255, 0, 255, 0, 255, 255, 255, 0};  // blue, green, red, 0
    std::memcpy(&bmp[54], palette, sizeof palette);
    for (int code = 0; code < kCodes; ++code) {
        const auto g = glyphs.find(static_cast<std::uint32_t>(code));
        if (g == glyphs.end()) continue;
        const int x = (code % kColumns) * kCellWidth, y = (code / kColumns) * kCellHeight;
        for (int row = 0; row < kCellHeight; ++row) {
            const int fileRow = kPictureHeight - 1 - (y + row);
            bmp[bitsAt + static_cast<std::size_t>(fileRow) * pitch + x / 8] = g->second[row];
        }
    }
    return bmp;
}

// The font-data image of the built-in font: only the face name, the
// parameter block and the glyph format, no characters.
std::vector<std::uint8_t> MakeFontData() {
    writers::FontDataImage image;
    image.Version = 1;
    image.Face = u"ＭＳ ゴシック";
    image.Params.Thickness = 0;
    image.Params.Size = 16;
    image.Params.Height = 18;
    image.Params.HeightAdjust = 0;
    image.Params.Italic = 0;
    image.Params.CellSize = 40;
    image.Params.CharsetIndex = 1;
    image.Params.CharsetCharCode = 0xFFFF;
    image.Params.Ascent = 15;
    image.GlyphFormat = 0;  // one bit a pixel
    return writers::WriteFontData(image);
}

std::string SourceText(const std::vector<std::uint8_t>& fontData, const std::string& glyphText) {
    std::string s;
    s += "// The built-in bitmap font's data. Generated by tools/builtin_font_gen (its\n";
    s += "// main.cpp tells how to regenerate); do not edit by hand.\n";
    s += "// Glyphs: Debian package " + std::string(kPackage) + ", file\n";
    s += "// " + std::string(kFontFile) + ";\n";
    s += "// licence: " + std::string(kLicence[0]) + "\n";
    s += "// " + std::string(kLicence[1]) + "\n";
    s += "#include \"vudav/font/font_builtin_data.h\"\n\nnamespace VuDav {\n\n";
    s += "const int BuiltinFontDataSize = " + std::to_string(fontData.size()) + ";\n\n";
    s += "const std::uint8_t BuiltinFontDataImage[" + std::to_string(fontData.size()) + "] = {";
    for (std::size_t i = 0; i < fontData.size(); ++i) {
        s += i % 12 == 0 ? "\n    " : " ";
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x,", fontData[i]);
        s += hex;
    }
    s += "\n};\n\n";
    s += "char BuiltinFontGlyphText[] =";
    for (std::size_t i = 0; i < glyphText.size(); i += 72) s += "\n    \"" + glyphText.substr(i, 72) + "\"";
    s += ";\n\nconst std::size_t BuiltinFontGlyphTextSize = sizeof BuiltinFontGlyphText;\nint BuiltinFontGlyphTextDecoded = 0;\n\n}  // namespace VuDav\n";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FONT.psf[.gz] OUT.cpp\n  FONT: %s of the package %s\n", argv[0], kFontFile,
                     kPackage);
        return 2;
    }
    std::vector<std::uint8_t> psf;
    if (!ReadWhole(argv[1], &psf)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::map<std::uint32_t, const std::uint8_t*> glyphs;
    std::string error;
    if (!ParsePsf1(psf, &glyphs, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> picture = MakePicture(glyphs);
    const std::vector<std::uint8_t> packed = writers::EncodeLz(picture.data(), picture.size(), 9);
    const std::string text = writers::EncodeBase64Text(packed.data(), static_cast<std::uint32_t>(packed.size()));
    const std::string source = SourceText(MakeFontData(), text);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(source.data(), 1, source.size(), out) != source.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(stderr, "font data %zu bytes, glyph picture %zu bytes packed to %zu, %zu Base64 characters\n",
                 MakeFontData().size(), picture.size(), packed.size(), text.size());
    return 0;
}
