#include "writers/archive_writer.h"

#include <algorithm>
#include <cstring>

#include "vudav/base/charcode.h"
#include "vudav/file/archive.h"
#include "writers/byte_writer.h"
#include "writers/huffman_encoder.h"
#include "writers/lz_encoder.h"

namespace writers {

namespace {

// Written in a size field when a member has no LZ or Huffman stage, for directories, and as the
// root directory's parent offset.
constexpr std::uint64_t kNotPacked = ~std::uint64_t{0};

// Calls fn(code, at, length) for each character of `text` in the code page.
// A byte the decoder cannot read counts as one unit of the code page, and no
// character runs past the end.
template <typename Fn>
void ForEachChar(std::string_view text, std::uint32_t codePage, Fn fn) {
    // The copy gets four zero bytes after the text so the decoder can read past the last character
    // without leaving the buffer, while `text.size()` still bounds the loop.
    std::string padded(text);
    padded.append(4, '\0');  // terminator for the character decoder in any code page
    std::size_t at = 0;
    while (at < text.size()) {
        int length = 0;
        const std::uint32_t code = VuDav::GetCharCodeAt(padded.data() + at, static_cast<int>(codePage), &length);
        // A zero or negative length from the decoder would stall the loop, so the walk advances by
        // at least one code-page unit instead.
        if (length <= 0) length = std::max(1, VuDav::GetCharcodeUnitSize(static_cast<int>(codePage)));
        // Clamped so a character whose bytes run past the end covers only the bytes that exist,
        // e.g. a two-byte unit with one byte left yields length 1.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), text.size() - at);
        fn(code, at, n);
        at += n;
    }
}

// The name with ASCII letters upper-cased, character by character in the
// code page (so trail bytes of double-byte characters stay as they are).
std::string SearchForm(const std::string& name, std::uint32_t codePage) {
    std::string out;
    ForEachChar(name, codePage, [&](std::uint32_t code, std::size_t at, std::size_t length) {
        // Only the 26 ASCII lower-case codes change; a trail byte is decoded as part of its
        // character, never on its own, so it is not upper-cased.
        if (code >= 'a' && code <= 'z') {
            char buffer[8] = {};
            // Re-encodes the upper-case code in the code page; `n` is the number of bytes
            // PutCharCode wrote into the zeroed buffer.
            const int n = VuDav::PutCharCode(code - ('a' - 'A'), static_cast<int>(codePage), buffer);
            out.append(buffer, static_cast<std::size_t>(n));
        } else {
            // Unchanged characters are copied as their original bytes rather than re-encoded.
            out.append(name, at, length);
        }
    });
    return out;
}

// Splits a path into its names, separator-aware in the code page.
std::vector<std::string> SplitPath(std::string_view path, std::uint32_t codePage) {
    // Starts with one empty name so characters before the first separator have a name to join.
    std::vector<std::string> parts(1);
    ForEachChar(path, codePage, [&](std::uint32_t code, std::size_t at, std::size_t length) {
        if (code == '\\' || code == '/') {
            // Each separator opens a new name, e.g. "a//b/" gives "a", "", "b", "" before the
            // empty ones are removed below.
            parts.emplace_back();
        } else {
            parts.back().append(path.substr(at, length));
        }
    });
    // Leading, trailing and doubled separators make no names.
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    return parts;
}

}  // namespace

// One entry of the tree; the root has no name and no parent, directories own their children, and
// files hold their unpacked bytes and the packing Build applies later.
struct ArchiveWriter::Node {
    std::string Name;
    std::string Search;  // the search form, for finding a name again
    bool Directory = false;
    std::vector<std::uint8_t> Data;
    ArchivePacking Packing = ArchivePacking::None;
    ArchiveEntryTimes Times;
    std::uint64_t Attributes = 0;
    // Non-owning back pointer, used by Build for directory indices and to chain search forms into
    // a member key.
    Node* Parent = nullptr;
    // Kept in insertion order, which is the order Build lists them in.
    std::vector<std::unique_ptr<Node>> Children;
};

// The root is an empty-named directory; Build writes it as the first file entry and the first
// directory.
ArchiveWriter::ArchiveWriter(ArchiveWriterOptions options) : options_(std::move(options)), root_(new Node) {
    root_->Directory = true;
    root_->Attributes = VuDav::kArchiveAttributeDirectory;
}

ArchiveWriter::~ArchiveWriter() = default;

ArchiveWriter::Node* ArchiveWriter::Find(Node* dir, std::string_view name) const {
    // The looked-up name is converted to search form so the match ignores ASCII case; a linear
    // scan returns the first match.
    const std::string key = SearchForm(std::string(name), options_.CodePage);
    for (auto& child : dir->Children) {
        if (child->Search == key) return child.get();
    }
    return nullptr;
}

// Returns the directory that should hold the last name and stores that name in `leaf`; every
// earlier name is found or made as a directory. Null when the path has no names or an earlier name
// is an existing file; directories made before that point stay in the tree.
ArchiveWriter::Node* ArchiveWriter::MakeDirectories(std::string_view path, std::string* leaf) {
    const std::vector<std::string> parts = SplitPath(path, options_.CodePage);
    if (parts.empty()) return nullptr;
    Node* dir = root_.get();
    // `i + 1 < parts.size()` stops before the last name, which is the leaf.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        Node* next = Find(dir, parts[i]);
        if (next == nullptr) {
            auto made = std::make_unique<Node>();
            made->Name = parts[i];
            made->Search = SearchForm(made->Name, options_.CodePage);
            made->Directory = true;
            made->Attributes = VuDav::kArchiveAttributeDirectory;
            made->Parent = dir;
            next = made.get();
            dir->Children.push_back(std::move(made));
        } else if (!next->Directory) {
            // A file in the middle of a path blocks it, e.g. "a/b" fails when "a" is a file.
            return nullptr;
        }
        dir = next;
    }
    *leaf = parts.back();
    return dir;
}

bool ArchiveWriter::AddFile(std::string_view path, const void* data, std::size_t size, ArchivePacking packing,
                            ArchiveEntryTimes times, std::uint64_t attributes) {
    std::string leaf;
    Node* dir = MakeDirectories(path, &leaf);
    if (dir == nullptr) return false;
    // An existing file with the same search form is reused, so "A.TXT" after "a.txt" replaces the
    // data but keeps the first spelling as its Name.
    Node* node = Find(dir, leaf);
    if (node != nullptr && node->Directory) return false;
    if (node == nullptr) {
        auto made = std::make_unique<Node>();
        made->Name = leaf;
        made->Search = SearchForm(leaf, options_.CodePage);
        made->Parent = dir;
        node = made.get();
        dir->Children.push_back(std::move(made));
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The bytes are copied here, so the caller's buffer need not outlive the call.
    node->Data.assign(p, p + size);
    node->Packing = packing;
    node->Times = times;
    // The directory bit is cleared so a file entry never carries it.
    node->Attributes = attributes & ~VuDav::kArchiveAttributeDirectory;
    return true;
}

bool ArchiveWriter::AddDirectory(std::string_view path, ArchiveEntryTimes times) {
    std::string leaf;
    Node* dir = MakeDirectories(path, &leaf);
    if (dir == nullptr) return false;
    Node* node = Find(dir, leaf);
    // Adding an existing directory again only updates its times and still succeeds.
    if (node != nullptr) {
        if (!node->Directory) return false;
        node->Times = times;
        return true;
    }
    auto made = std::make_unique<Node>();
    made->Name = leaf;
    made->Search = SearchForm(leaf, options_.CodePage);
    made->Directory = true;
    made->Attributes = VuDav::kArchiveAttributeDirectory;
    made->Times = times;
    made->Parent = dir;
    dir->Children.push_back(std::move(made));
    return true;
}

// Static, so stored forms can be computed without a writer. Smallest tries Lz, Huffman and
// LzHuffman by recursive calls and keeps the shortest, starting from the unpacked copy.
ArchiveWriter::StoredMember ArchiveWriter::PackMember(const void* data, std::size_t size, ArchivePacking packing,
                                                      std::uint8_t span, int lzLevel) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (packing == ArchivePacking::Smallest) {
        StoredMember best{std::vector<std::uint8_t>(p, p + size), kNotPacked, kNotPacked};
        for (ArchivePacking candidate : {ArchivePacking::Lz, ArchivePacking::Huffman, ArchivePacking::LzHuffman}) {
            StoredMember m = PackMember(data, size, candidate, span, lzLevel);
            // Strict less-than: a candidate no shorter than the current best loses, so the
            // unpacked bytes are kept when no stage saves anything.
            if (m.Bytes.size() < best.Bytes.size()) best = std::move(m);
        }
        return best;
    }
    StoredMember m{{}, kNotPacked, kNotPacked};
    // An empty member has nothing to pack, and its stored bytes are empty.
    if (size == 0 || packing == ArchivePacking::None) {
        m.Bytes.assign(p, p + size);
        return m;
    }
    std::vector<std::uint8_t> stage;
    // LzHuffman feeds the LZ output to the Huffman stage; Huffman alone feeds the raw bytes.
    if (packing == ArchivePacking::Lz || packing == ArchivePacking::LzHuffman) {
        stage = EncodeLz(p, size, lzLevel);
        // Recorded even when Huffman follows, so the file table gets both stage sizes.
        m.LzPackedSize = stage.size();
        if (packing == ArchivePacking::Lz) {
            m.Bytes = std::move(stage);
            return m;
        }
    } else {
        stage.assign(p, p + size);
    }
    const std::size_t n = stage.size();
    // The span in bytes, e.g. span 4 gives s = 4096.
    const std::size_t s = static_cast<std::size_t>(span) * 1024;
    // One whole block when the span means whole or the stage fits in head plus tail; with s =
    // 4096, an 8192-byte stage is one block while 8193 bytes are split.
    if (span == VuDav::kArchiveSpanWhole || n <= 2 * s) {
        m.Bytes = EncodeHuffman(stage.data(), n);
        m.HuffmanPackedSize = m.Bytes.size();
    } else {
        // Head and tail in one block, the middle after it unpacked.
        std::vector<std::uint8_t> ends(stage.begin(), stage.begin() + static_cast<std::ptrdiff_t>(s));
        ends.insert(ends.end(), stage.end() - static_cast<std::ptrdiff_t>(s), stage.end());
        m.Bytes = EncodeHuffman(ends.data(), ends.size());
        // Counts only the encoded head-and-tail block; e.g. 10000 bytes with s = 4096 encode 8192
        // bytes, then 1808 raw middle bytes follow.
        m.HuffmanPackedSize = m.Bytes.size();
        m.Bytes.insert(m.Bytes.end(), stage.begin() + static_cast<std::ptrdiff_t>(s),
                       stage.end() - static_cast<std::ptrdiff_t>(s));
    }
    return m;
}

// Only reads the tree and options, so it may be called again. Returns an empty vector when a
// file's data is larger than 0xFFFFFFFF bytes.
std::vector<std::uint8_t> ArchiveWriter::Build() const {
    const std::uint32_t codePage = options_.CodePage;
    std::string keyString = options_.KeyString ? *options_.KeyString : VuDav::GetDefaultArchiveKeyString();
    if (keyString.size() > VuDav::kArchiveKeyStringMax) keyString.resize(VuDav::kArchiveKeyStringMax);

    // Breadth first: the root's own entry, then each directory's children
    // together, directories numbered in the same order.
    std::vector<const Node*> fileOrder{root_.get()};
    std::vector<const Node*> dirOrder{root_.get()};
    // dirOrder grows while this loop runs, which makes it a breadth-first walk without a separate
    // queue.
    for (std::size_t d = 0; d < dirOrder.size(); ++d) {
        for (const auto& child : dirOrder[d]->Children) {
            fileOrder.push_back(child.get());
            if (child->Directory) dirOrder.push_back(child.get());
        }
    }
    // Position in fileOrder; the tables refer to entries by position times the record size.
    auto fileIndex = [&](const Node* n) {
        return static_cast<std::uint64_t>(std::find(fileOrder.begin(), fileOrder.end(), n) - fileOrder.begin());
    };
    auto dirIndex = [&](const Node* n) {
        return static_cast<std::uint64_t>(std::find(dirOrder.begin(), dirOrder.end(), n) - dirOrder.begin());
    };

    // Name table.
    ByteWriter names;
    std::vector<std::uint64_t> nameOffset(fileOrder.size());
    for (std::size_t i = 0; i < fileOrder.size(); ++i) {
        const std::string& name = fileOrder[i]->Name;
        const std::string& search = fileOrder[i]->Search;
        // Four-byte units enough for the longer form plus at least one zero byte, e.g. a 4-byte
        // name takes (4 + 4) / 4 = 2 units, 8 bytes with 4 zeros.
        const std::size_t units = (std::max(name.size(), search.size()) + 4) / 4;
        std::string searchPadded = search;
        searchPadded.resize(units * 4, '\0');
        std::string writtenPadded = name;
        writtenPadded.resize(units * 4, '\0');
        // Byte sum of the padded search form, cut to 16 bits when written.
        unsigned parity = 0;
        for (unsigned char c : searchPadded) parity += c;
        nameOffset[i] = names.Size();
        // Each record is the unit count, the sum, then both padded forms, so it takes 4 + 8 ×
        // units bytes.
        names.U16(static_cast<std::uint16_t>(units));
        names.U16(static_cast<std::uint16_t>(parity));
        names.Text(searchPadded);
        names.Text(writtenPadded);
    }

    // Member data, keyed per member.
    std::uint8_t archiveKey[VuDav::kArchiveKeySize];
    // Made from the whole key string and used only for the header block; each member gets its own
    // key below.
    VuDav::MakeArchiveKey(keyString.data(), keyString.size(), archiveKey);
    ByteWriter data;
    struct Placed {
        std::uint64_t Offset = 0, LzSize = kNotPacked, HuffmanSize = kNotPacked;
    };
    std::vector<Placed> placed(fileOrder.size());
    for (std::size_t i = 0; i < fileOrder.size(); ++i) {
        const Node* n = fileOrder[i];
        // Directories have no data, so their placed entry keeps its defaults and is not read.
        if (n->Directory) continue;
        if (n->Data.size() > 0xFFFFFFFFu) return {};
        StoredMember m = PackMember(n->Data.data(), n->Data.size(), n->Packing, options_.HuffmanSpanKiB,
                                    options_.LzLevel);
        if (options_.Keyed && !m.Bytes.empty()) {
            std::string memberKey = keyString;
            // The member key is the key string followed by the search forms of the member and each
            // ancestor below the root, leaf first; e.g. "dir/a.txt" appends "A.TXT" then "DIR".
            for (const Node* up = n; up != nullptr && up->Parent != nullptr; up = up->Parent) {
                memberKey += up->Search;
            }
            if (memberKey.size() > VuDav::kArchiveMemberKeyStringMax) memberKey.resize(VuDav::kArchiveMemberKeyStringMax);
            std::uint8_t key[VuDav::kArchiveKeySize];
            VuDav::MakeArchiveKey(memberKey.data(), memberKey.size(), key);
            // The unpacked size is passed along with the stored length.
            VuDav::ApplyArchiveKey(m.Bytes.data(), m.Bytes.size(), n->Data.size(), key);
        }
        // Offsets are relative to the data area, which is written right after the fixed header.
        placed[i] = {data.Size(), m.LzPackedSize, m.HuffmanPackedSize};
        data.Bytes(m.Bytes.data(), m.Bytes.size());
    }

    // File and directory tables.
    ByteWriter files;
    // Each file record is nine 64-bit values, 72 bytes, matching the fileIndex × 72 offsets in the
    // directory table.
    for (std::size_t i = 0; i < fileOrder.size(); ++i) {
        const Node* n = fileOrder[i];
        files.U64(nameOffset[i]);
        files.U64(n->Attributes);
        files.U64(n->Times.Creation);
        files.U64(n->Times.LastAccess);
        files.U64(n->Times.LastWrite);
        if (n->Directory) {
            // A directory's record points at its directory-table record: index times 32, the size
            // of four 64-bit values.
            files.U64(dirIndex(n) * 32);
            files.U64(0);
            files.U64(kNotPacked);
            files.U64(kNotPacked);
        } else {
            files.U64(placed[i].Offset);
            files.U64(n->Data.size());
            files.U64(placed[i].LzSize);
            files.U64(placed[i].HuffmanSize);
        }
    }
    ByteWriter dirs;
    for (const Node* d : dirOrder) {
        // Its own file record, its parent's directory record, its child count and its first
        // child's file record; children are consecutive in fileOrder because the breadth-first
        // walk pushes them together.
        dirs.U64(fileIndex(d) * 72);
        dirs.U64(d->Parent != nullptr ? dirIndex(d->Parent) * 32 : kNotPacked);
        dirs.U64(d->Children.size());
        dirs.U64(d->Children.empty() ? 0 : fileIndex(d->Children.front().get()) * 72);
    }

    ByteWriter block;
    block.Bytes(names.Data().data(), names.Size());
    block.Bytes(files.Data().data(), files.Size());
    block.Bytes(dirs.Data().data(), dirs.Size());
    std::vector<std::uint8_t> storedBlock;
    if (options_.PackHeader) {
        // The whole header block is LZ-packed and then Huffman-packed as one piece, whatever
        // packing the members use.
        const std::vector<std::uint8_t> lz = EncodeLz(block.Data().data(), block.Size(), options_.LzLevel);
        storedBlock = EncodeHuffman(lz.data(), lz.size());
    } else {
        storedBlock = block.Data();
    }
    if (options_.Keyed) VuDav::ApplyArchiveKey(storedBlock.data(), storedBlock.size(), 0, archiveKey);

    ByteWriter out;
    out.U16(VuDav::kArchiveMagic);
    out.U16(VuDav::kArchiveVersion);
    // The unpacked block size, so a reader knows how many bytes unpacking yields.
    out.U32(static_cast<std::uint32_t>(block.Size()));
    // The data area starts right after the fixed header, and the header block follows the data.
    out.U64(VuDav::kArchiveHeaderSize);
    out.U64(VuDav::kArchiveHeaderSize + data.Size());
    // The file table's offset within the block; the directory table's follows.
    out.U64(names.Size());
    out.U64(names.Size() + files.Size());
    out.U32(codePage);
    // Low bits mark an unkeyed archive or an unpacked header block; the high 16 bits carry
    // GenerationWord.
    out.U32((options_.Keyed ? 0 : VuDav::kArchiveFlagNotKeyed) |
            (options_.PackHeader ? 0 : VuDav::kArchiveFlagHeaderUnpacked) |
            static_cast<std::uint32_t>(options_.GenerationWord) << 16);
    out.U8(options_.HuffmanSpanKiB);
    // The fields above take 49 bytes, so 15 zeros fill the fixed header to 64.
    out.Zeros(15);
    out.Bytes(data.Data().data(), data.Size());
    out.Bytes(storedBlock.data(), storedBlock.size());
    return out.Take();
}

}  // namespace writers
