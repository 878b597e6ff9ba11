/*
 * Reads and writes a little-endian binary shader descriptor: a fixed header (magic, version,
 * stage, a zero reserved field, total length), then the shader name, input and output signatures,
 * a resource map and the shader body. Reader is a bounds-checked cursor whose failure flag sticks,
 * so the parsers read several fields and then check once. ParseShaderDescriptor accepts a buffer
 * only when every field is in range and the bytes end exactly where the descriptor does.
 * SerializeShaderDescriptor writes the same layout, patches the total length in last, and returns
 * an empty vector when a field cannot be encoded.
 */
#include "host/gl/shader_descriptor.h"

#include <cstring>

namespace host::gl {
namespace {

// Once a read would pass the end, ok stays false and every later read returns 0 or empty, so
// callers read a group of fields and then test ok once.
struct Reader {
    const std::uint8_t* p;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;

    bool Need(std::size_t n) {
        // Written as n > size - at, which cannot overflow because at never exceeds size.
        if (!ok || n > size - at) ok = false;
        return ok;
    }
    std::uint8_t U8() {
        if (!Need(1)) return 0;
        return p[at++];
    }
    std::uint16_t U16() {
        if (!Need(2)) return 0;
        // Little-endian: the bytes 0x34 0x12 give 0x1234.
        const std::uint16_t v = static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
        at += 2;
        return v;
    }
    std::uint32_t U32() {
        if (!Need(4)) return 0;
        const std::uint32_t v = static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
                                static_cast<std::uint32_t>(p[at + 2]) << 16 |
                                static_cast<std::uint32_t>(p[at + 3]) << 24;
        at += 4;
        return v;
    }
    std::string Bytes(std::size_t n) {
        if (!Need(n)) return {};
        std::string s(reinterpret_cast<const char*>(p + at), n);
        at += n;
        return s;
    }
};

// Names go into GL lookups and the log: plain identifiers only.
bool IsIdentifier(const std::string& s) {
    // At most 255 characters, the most a one-byte length prefix can carry; the first character
    // must be a letter or underscore, and digits are allowed after it.
    if (s.empty() || s.size() > 255) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!alpha && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

bool ReadSignature(Reader& r, std::vector<ShaderSignatureEntry>* out, std::string* error) {
    // A signature is a one-byte count, then entries of location, components, type and semantic
    // index, followed by a length-prefixed semantic and name.
    const int count = r.U8();
    if (!r.ok) return Fail(error, "truncated signature");
    if (count > kMaxShaderSignature) return Fail(error, "too many signature entries");
    for (int i = 0; i < count; ++i) {
        ShaderSignatureEntry e;
        e.location = r.U8();
        e.components = r.U8();
        const std::uint8_t type = r.U8();
        e.semanticIndex = r.U8();
        e.semantic = r.Bytes(r.U8());
        e.name = r.Bytes(r.U8());
        // All fields are read before a single truncation check, relying on the sticky ok flag.
        if (!r.ok) return Fail(error, "truncated signature entry");
        if (e.location >= kMaxShaderSignature) return Fail(error, "signature location out of range");
        if (e.components < 1 || e.components > 4) return Fail(error, "signature component count out of range");
        if (type > static_cast<std::uint8_t>(ShaderValueType::UInt)) return Fail(error, "unknown signature type");
        e.type = static_cast<ShaderValueType>(type);
        // The name must be an identifier, while the semantic may be empty.
        if (!IsIdentifier(e.name) || (!e.semantic.empty() && !IsIdentifier(e.semantic)))
            return Fail(error, "signature name is not an identifier");
        // Locations must be unique within one list; each entry is checked against those already
        // accepted.
        for (const auto& other : *out)
            if (other.location == e.location) return Fail(error, "two signature entries share a location");
        out->push_back(std::move(e));
    }
    return true;
}

// Writers store the low byte first, matching Reader, and PutU8 keeps only the low 8 bits of v.
void PutU8(std::vector<std::uint8_t>& b, std::size_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
void PutU16(std::vector<std::uint8_t>& b, std::size_t v) {
    PutU8(b, v & 0xFF);
    PutU8(b, (v >> 8) & 0xFF);
}
void PutU32(std::vector<std::uint8_t>& b, std::size_t v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, (v >> 16) & 0xFFFF);
}
// The length prefix is one byte, so a longer string makes serialization fail.
bool PutShort(std::vector<std::uint8_t>& b, const std::string& s) {
    if (s.size() > 255) return false;
    PutU8(b, s.size());
    b.insert(b.end(), s.begin(), s.end());
    return true;
}

}  // namespace

bool ParseShaderDescriptor(const void* data, std::size_t size, ShaderDescriptor* out, std::string* error) {
    // The fixed header length is checked first, so the magic comparison and the header reads stay
    // in bounds.
    if (!data || size < kShaderHeaderSize) return Fail(error, "truncated header");
    Reader r{static_cast<const std::uint8_t*>(data), size};
    if (std::memcmp(r.p, kShaderMagic, 4) != 0) return Fail(error, "not a shader descriptor");
    // Header layout: magic at bytes 0-3, version at 4, stage at 5, the zero reserved field at 6-7
    // and the total length at 8-11.
    r.at = 4;
    if (r.U8() != kShaderVersion) return Fail(error, "unknown descriptor version");
    const std::uint8_t stage = r.U8();
    if (stage > static_cast<std::uint8_t>(ShaderStage::Pixel)) return Fail(error, "unknown stage");
    if (r.U16() != 0) return Fail(error, "reserved field is not zero");
    const std::uint32_t total = r.U32();
    // The stored total must equal the buffer size exactly.
    if (total > size) return Fail(error, "descriptor longer than its bytes");
    if (total < size) return Fail(error, "bytes after the descriptor");

    ShaderDescriptor d;
    d.stage = static_cast<ShaderStage>(stage);
    d.name = r.Bytes(r.U8());
    if (!r.ok) return Fail(error, "truncated name");
    if (!IsIdentifier(d.name)) return Fail(error, "name is not an identifier");
    // Inputs are read before outputs, and an error string set by ReadSignature is passed through.
    if (!ReadSignature(r, &d.inputs, error) || !ReadSignature(r, &d.outputs, error)) return false;
    const int resources = r.U8();
    if (!r.ok) return Fail(error, "truncated resource map");
    if (resources > kMaxShaderResources) return Fail(error, "too many resources");
    for (int i = 0; i < resources; ++i) {
        ShaderResource res;
        const std::uint8_t kind = r.U8();
        res.slot = r.U8();
        res.count = r.U16();
        res.name = r.Bytes(r.U8());
        if (!r.ok) return Fail(error, "truncated resource");
        if (kind > static_cast<std::uint8_t>(ShaderResourceKind::Texture)) return Fail(error, "unknown resource kind");
        res.kind = static_cast<ShaderResourceKind>(kind);
        if (!IsIdentifier(res.name)) return Fail(error, "resource name is not an identifier");
        // Blocks bind at one of 14 constant slots (a register range holds up
        // to 4,096 registers); textures take `count` of 16 texture slots.
        const bool ok = res.kind == ShaderResourceKind::Texture ? res.count >= 1 && res.slot + res.count <= 16
                        : res.kind == ShaderResourceKind::ConstantBuffer ? res.slot < 14 && res.count == 1
                                                                          : res.slot < 14 && res.count >= 1 &&
                                                                                res.count <= 4096;
        if (!ok) return Fail(error, "resource slots out of range");
        d.resources.push_back(std::move(res));
    }
    const std::uint32_t bodySize = r.U32();
    if (!r.ok) return Fail(error, "truncated body length");
    // An empty body is refused, as is one larger than kMaxShaderBody.
    if (bodySize == 0 || bodySize > kMaxShaderBody) return Fail(error, "body size out of range");
    d.body = r.Bytes(bodySize);
    if (!r.ok) return Fail(error, "truncated body");
    // The body may not contain a zero byte, and it must end exactly at the end of the buffer.
    if (d.body.find('\0') != std::string::npos) return Fail(error, "body holds a zero byte");
    if (r.at != size) return Fail(error, "bytes after the body");
    // out may be null to validate only; d is moved into it only on success.
    if (out) *out = std::move(d);
    return true;
}

std::vector<std::uint8_t> SerializeShaderDescriptor(const ShaderDescriptor& d) {
    std::vector<std::uint8_t> b(kShaderMagic, kShaderMagic + 4);
    PutU8(b, kShaderVersion);
    PutU8(b, static_cast<std::uint8_t>(d.stage));
    PutU16(b, 0);
    PutU32(b, 0);  // size, filled below
    // Any field that cannot be encoded makes the result an empty vector.
    if (!PutShort(b, d.name)) return {};
    for (const auto* list : {&d.inputs, &d.outputs}) {
        if (list->size() > static_cast<std::size_t>(kMaxShaderSignature)) return {};
        PutU8(b, list->size());
        for (const auto& e : *list) {
            PutU8(b, e.location);
            PutU8(b, e.components);
            PutU8(b, static_cast<std::uint8_t>(e.type));
            PutU8(b, e.semanticIndex);
            if (!PutShort(b, e.semantic) || !PutShort(b, e.name)) return {};
        }
    }
    if (d.resources.size() > static_cast<std::size_t>(kMaxShaderResources)) return {};
    PutU8(b, d.resources.size());
    for (const auto& res : d.resources) {
        PutU8(b, static_cast<std::uint8_t>(res.kind));
        PutU8(b, res.slot);
        PutU16(b, res.count);
        if (!PutShort(b, res.name)) return {};
    }
    if (d.body.size() > kMaxShaderBody) return {};
    PutU32(b, d.body.size());
    b.insert(b.end(), d.body.begin(), d.body.end());
    const std::size_t total = b.size();
    // Patches the final size into the total-length field at bytes 8-11, low byte first.
    for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<std::uint8_t>(total >> (8 * i));
    return b;
}

}  // namespace host::gl
