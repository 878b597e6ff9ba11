#include "shader_pack.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>

#include "writers/archive_writer.h"
#include "writers/base64_text.h"
#include "writers/lz_encoder.h"

namespace shader_pack {
namespace {

namespace gl = host::gl;

bool Fail(std::string* error, int line, const std::string& why) {
    if (error) *error = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + why;
    return false;
}

bool ToInt(const std::string& s, int low, int high, int* out) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const int v = std::stoi(s);
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

bool ParseSignature(std::istringstream& in, gl::ShaderSignatureEntry* e) {
    std::string location, components, type, semantic, index, name, extra;
    if (!(in >> location >> components >> type >> semantic >> index >> name) || (in >> extra)) return false;
    int l = 0, c = 0, i = 0;
    if (!ToInt(location, 0, 15, &l) || !ToInt(components, 1, 4, &c) || !ToInt(index, 0, 255, &i)) return false;
    if (type == "float") e->type = gl::ShaderValueType::Float;
    else if (type == "int") e->type = gl::ShaderValueType::Int;
    else if (type == "uint") e->type = gl::ShaderValueType::UInt;
    else return false;
    e->location = static_cast<std::uint8_t>(l);
    e->components = static_cast<std::uint8_t>(c);
    e->semanticIndex = static_cast<std::uint8_t>(i);
    e->semantic = semantic;
    e->name = name;
    return true;
}

bool IsIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (const char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// The rest of a line's words as NAME=VALUE defines; false for any other word.
bool ReadDefines(std::istringstream& in, std::string* out) {
    std::string word;
    while (in >> word) {
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos) return false;
        const std::string name = word.substr(0, eq), value = word.substr(eq + 1);
        if (!IsIdentifier(name) || value.empty() || value.find_first_not_of(
                "0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_") != std::string::npos)
            return false;
        *out += "#define " + name + " " + value + "\n";
    }
    return true;
}

using Defines = std::map<std::string, std::string>;

// The NAME=VALUE lines of a define block back as a map.
Defines DefineMap(const std::string& block) {
    Defines m;
    std::istringstream lines(block);
    std::string hash, name, value;
    while (lines >> hash >> name >> value) m[name] = value;
    return m;
}

// NAME=V1,V2,...: true when the entry defines NAME as one of the values;
// false for a malformed condition too (`ok` cleared).
bool Holds(const std::string& condition, const Defines& defines, bool* ok) {
    const std::size_t eq = condition.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == condition.size()) {
        *ok = false;
        return false;
    }
    const auto it = defines.find(condition.substr(0, eq));
    std::istringstream values(condition.substr(eq + 1));
    std::string value;
    bool holds = false;
    while (std::getline(values, value, ','))
        if (value.empty()) *ok = false;
        else if (it != defines.end() && it->second == value) holds = true;
    return holds && *ok;
}

bool ParseSourceWith(const std::string& text, const Defines& defines, gl::ShaderDescriptor* out, std::string* error) {
    gl::ShaderDescriptor d, skipped;
    std::istringstream lines(text);
    std::string line, body;
    int number = 0;
    bool inHeader = true, haveName = false, haveStage = false;
    while (std::getline(lines, line)) {
        ++number;
        if (inHeader && line.rfind("// @", 0) == 0) {
            std::istringstream in(line.substr(4));
            std::string key;
            in >> key;
            std::string a, b, c, extra;
            bool ok = true;
            // "@if NAME=V1,V2 KEY ...": the header counts only for those values
            // (it is still checked for the others).
            bool applies = true;
            if (key == "if") {
                ok = static_cast<bool>(in >> a >> key);
                applies = ok && Holds(a, defines, &ok);
                if (!ok) return Fail(error, number, "bad \"if\" header");
            }
            gl::ShaderDescriptor& t = applies ? d : skipped;
            if (key == "name") {
                ok = static_cast<bool>(in >> t.name) && !(in >> extra);
                if (applies) haveName = ok;
            } else if (key == "stage") {
                ok = static_cast<bool>(in >> a) && !(in >> extra) && (a == "vertex" || a == "pixel");
                t.stage = a == "pixel" ? gl::ShaderStage::Pixel : gl::ShaderStage::Vertex;
                if (applies) haveStage = ok;
            } else if (key == "in" || key == "out") {
                gl::ShaderSignatureEntry e;
                ok = ParseSignature(in, &e);
                (key == "in" ? t.inputs : t.outputs).push_back(e);
            } else if (key == "cbuffer" || key == "registers" || key == "texture") {
                gl::ShaderResource r;
                int slot = 0, count = 1;
                if (key == "cbuffer") {
                    r.kind = gl::ShaderResourceKind::ConstantBuffer;
                    ok = static_cast<bool>(in >> a >> r.name) && !(in >> extra) && ToInt(a, 0, 13, &slot);
                } else {
                    r.kind = key == "texture" ? gl::ShaderResourceKind::Texture : gl::ShaderResourceKind::RegisterRange;
                    ok = static_cast<bool>(in >> a >> b >> r.name) && !(in >> extra) &&
                         ToInt(a, 0, key == "texture" ? 15 : 13, &slot) &&
                         ToInt(b, 1, key == "texture" ? 16 : 4096, &count);
                }
                r.slot = static_cast<std::uint8_t>(slot);
                r.count = static_cast<std::uint16_t>(count);
                t.resources.push_back(r);
            } else {
                return Fail(error, number, "unknown header \"" + key + "\"");
            }
            if (!ok) return Fail(error, number, "bad \"" + key + "\" header");
            continue;
        }
        inHeader = false;
        if (line.rfind("#version", 0) == 0) return Fail(error, number, "the body has its own #version");
        body += line + "\n";
    }
    if (!haveName) return Fail(error, 0, "no @name header");
    if (!haveStage) return Fail(error, 0, "no @stage header");
    d.body = body;
    // The descriptor's own checks (identifiers, ranges, sizes) decide the rest.
    const auto bytes = gl::SerializeShaderDescriptor(d);
    std::string why;
    if (bytes.empty() || !gl::ParseShaderDescriptor(bytes.data(), bytes.size(), out, &why))
        return Fail(error, 0, "not a valid descriptor: " + (bytes.empty() ? std::string("too large") : why));
    return true;
}

}  // namespace

bool ParseSource(const std::string& text, gl::ShaderDescriptor* out, std::string* error) {
    return ParseSourceWith(text, Defines{}, out, error);
}

bool ExpandIncludes(const std::string& text, const std::string& path, const ReadFile& read, std::string* out,
                    std::string* error) {
    constexpr int kMaxDepth = 8;
    std::vector<std::string> open;  // the files being expanded, outermost first
    auto expand = [&](auto&& self, const std::string& source, const std::string& where, std::string* into) -> bool {
        if (static_cast<int>(open.size()) > kMaxDepth) return Fail(error, 0, where + ": includes nested too deep");
        for (const auto& o : open)
            if (o == where) return Fail(error, 0, where + " includes itself");
        open.push_back(where);
        std::istringstream lines(source);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            if (line.rfind("// @include", 0) != 0) {
                *into += line + "\n";
                continue;
            }
            std::istringstream in(line.substr(11));
            std::string name, extra;
            if (!(in >> name) || (in >> extra)) return Fail(error, 0, where + ": line " + std::to_string(number) + ": bad include");
            const std::string included =
                (std::filesystem::path(where).parent_path() / name).lexically_normal().generic_string();
            std::string inner;
            if (!read(included, &inner))
                return Fail(error, 0, where + ": line " + std::to_string(number) + ": cannot read " + included);
            if (!self(self, inner, included, into)) return false;
        }
        open.pop_back();
        return true;
    };
    std::string result;
    if (!expand(expand, text, path, &result)) return false;
    *out = std::move(result);
    return true;
}

bool ParseSourceWithDefines(const std::string& text, const std::string& defines, gl::ShaderDescriptor* out,
                            std::string* error) {
    gl::ShaderDescriptor d;
    if (!ParseSourceWith(text, DefineMap(defines), &d, error)) return false;
    if (defines.empty()) {
        *out = std::move(d);
        return true;
    }
    d.body = defines + d.body;
    const auto bytes = gl::SerializeShaderDescriptor(d);
    std::string why;
    if (bytes.empty() || !gl::ParseShaderDescriptor(bytes.data(), bytes.size(), out, &why))
        return Fail(error, 0, "not a valid descriptor with its defines: " + (bytes.empty() ? std::string("too large") : why));
    return true;
}

std::string CompactSource(const std::string& text) {
    std::istringstream lines(text);
    std::string line, out;
    bool inHeader = true;
    while (std::getline(lines, line)) {
        if (inHeader && line.rfind("// @", 0) == 0) {
            out += line + "\n";
            continue;
        }
        inHeader = false;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
        out += line.substr(first) + "\n";
    }
    return out;
}

bool ParseManifest(const std::string& text, Pack* out, std::string* error) {
    Pack p;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool kind = false, empty = false;
    std::vector<bool> seen;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream in(line);
        std::string key, a, b, extra;
        if (!(in >> key) || key[0] == '#') continue;
        if (key == "table" || key == "archive") {
            if (kind) return Fail(error, number, "a second pack kind");
            kind = true;
            p.archive = key == "archive";
            if (!p.archive && !(in >> a && ToInt(a, 1, 32767, &p.tableSize)))
                return Fail(error, number, "table needs its entry count");
            if (p.archive && in >> a) {
                if (a != "empty") return Fail(error, number, "extra words");
                empty = true;
            }
            if (in >> extra) return Fail(error, number, "extra words");
            p.names.assign(p.archive ? 0 : static_cast<std::size_t>(p.tableSize), std::string());
            p.sources.assign(p.names.size(), std::string());
            p.defines.assign(p.names.size(), std::string());
            seen.assign(p.names.size(), false);
            continue;
        }
        if (!kind) return Fail(error, number, "the pack kind comes first");
        if (key == "compact") {
            if (in >> extra) return Fail(error, number, "extra words");
            p.compact = true;
            continue;
        }
        if (key == "entry" || key == "absent") {
            int index = 0;
            if (p.archive) return Fail(error, number, "entries belong to table packs");
            if (!(in >> a) || !ToInt(a, 0, 1 << 30, &index)) return Fail(error, number, "bad index");
            if (index >= p.tableSize)
                return Fail(error, number,
                            "index " + a + " beyond the table's " + std::to_string(p.tableSize) + " entries");
            if (seen[static_cast<std::size_t>(index)]) return Fail(error, number, "index " + a + " given twice");
            seen[static_cast<std::size_t>(index)] = true;
            if (key == "entry" && !(in >> b)) return Fail(error, number, "entry needs its source");
            std::string defines;
            if (key == "absent" && in >> extra) return Fail(error, number, "extra words");
            if (key == "entry" && !ReadDefines(in, &defines)) return Fail(error, number, "bad NAME=VALUE define");
            p.sources[static_cast<std::size_t>(index)] = key == "entry" ? b : std::string();
            p.defines[static_cast<std::size_t>(index)] = defines;
        } else if (key == "member") {
            if (!p.archive) return Fail(error, number, "members belong to archive packs");
            if (empty) return Fail(error, number, "members in an empty archive");
            if (!(in >> a >> b)) return Fail(error, number, "member needs a name and a source");
            std::string defines;
            if (!ReadDefines(in, &defines)) return Fail(error, number, "bad NAME=VALUE define");
            for (const auto& n : p.names)
                if (n == a) return Fail(error, number, "member " + a + " given twice");
            p.names.push_back(a);
            p.sources.push_back(b);
            p.defines.push_back(defines);
        } else {
            return Fail(error, number, "unknown line \"" + key + "\"");
        }
    }
    if (!kind) return Fail(error, 0, "no pack kind");
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (!seen[i])
            return Fail(error, 0, "the table has " + std::to_string(p.tableSize) + " entries but index " +
                                      std::to_string(i) + " is not given");
    if (p.archive && p.names.empty() && !empty) return Fail(error, 0, "an archive without members");
    *out = std::move(p);
    return true;
}

std::vector<std::uint8_t> BuildPack(const Pack& pack, const std::vector<std::vector<std::uint8_t>>& descriptors,
                                    std::string* error) {
    if (descriptors.size() != pack.sources.size()) {
        Fail(error, 0, "descriptor count differs from the manifest");
        return {};
    }
    if (pack.archive) {
        writers::ArchiveWriterOptions options;
        options.Keyed = false;
        options.PackHeader = false;
        writers::ArchiveWriter w(options);
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            // Stored as they are: the back end makes shaders straight from
            // the member's bytes inside the unpacked archive.
            if (!w.AddFile(pack.names[i], descriptors[i].data(), descriptors[i].size(), writers::ArchivePacking::None)) {
                Fail(error, 0, "member " + pack.names[i] + " cannot be added");
                return {};
            }
        }
        return w.Build();
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pack.tableSize) * 2, 0);
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        const std::size_t size = descriptors[i].size();
        if (size > 0xFFFF) {
            Fail(error, 0, "entry " + std::to_string(i) + " is " + std::to_string(size) + " bytes, beyond a table's 65535");
            return {};
        }
        out[i * 2] = static_cast<std::uint8_t>(size);
        out[i * 2 + 1] = static_cast<std::uint8_t>(size >> 8);
        out.insert(out.end(), descriptors[i].begin(), descriptors[i].end());
    }
    return out;
}

std::string GenerateCpp(const std::vector<std::uint8_t>& pack, const std::string& symbol, const std::string& ns,
                        const std::string& manifestName, const std::string& header) {
    const auto lz = writers::EncodeLz(pack.data(), pack.size(), 9);
    const std::string text = writers::EncodeBase64Text(lz.data(), static_cast<std::uint32_t>(lz.size()));
    std::ostringstream o;
    o << "// A shader pack. Generated at build time by tools/shader_pack from " << manifestName
      << "; do not edit.\n";
    if (!header.empty()) o << "#include \"" << header << "\"\n";
    o << "\nnamespace " << ns << " {\n\n";
    o << "// " << pack.size() << " bytes unpacked, " << lz.size() << " packed.\n";
    o << "char " << symbol << "[] =\n";
    for (std::size_t at = 0; at < text.size(); at += 72) o << "    \"" << text.substr(at, 72) << "\"\n";
    if (text.empty()) o << "    \"\"\n";
    o << "    ;\n\n}  // namespace " << ns << "\n";
    return o.str();
}

}  // namespace shader_pack
