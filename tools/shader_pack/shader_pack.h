// Shader packs: GLSL sources with their descriptor headers become the packs
// the device back ends carry as text (LZ-packed, then Base64):
//   a table pack: N uint16 little-endian sizes, then the descriptors of the
//     present entries back to back in table order (size 0: absent);
//   an archive pack: an unkeyed archive of the library's format whose
//     members, stored as they are, are descriptors looked up by name.
//
// A source starts with header lines, then its GLSL 3.30 body (no #version):
//   // @name NAME                       identifier, for logs
//   // @stage vertex|pixel
//   // @in LOCATION COMPONENTS float|int|uint SEMANTIC INDEX NAME
//   // @out LOCATION COMPONENTS float|int|uint SEMANTIC INDEX NAME
//   // @cbuffer SLOT BLOCK_NAME
//   // @registers SLOT COUNT BLOCK_NAME      a block of COUNT vec4 registers
//   // @texture SLOT COUNT SAMPLER_NAME
//   // @if NAME=V1,V2 KEY ...            the header KEY ... for an entry whose
//                                         defines give NAME one of the values
// Anywhere in a source, "// @include PATH" (relative to the including file)
// stands for that file's lines, so families of sources share their common
// part; ExpandIncludes makes the whole text before parsing.
// A manifest lists a pack's entries, paths relative to the manifest:
//   table N                  then one line per index 0..N-1:
//   entry INDEX SOURCE [DEFINES]   or   absent INDEX
//   archive [empty]          then:  member NAME SOURCE [DEFINES]
//   compact                  (after the kind, optional) the bodies lose
//                            their comment lines, blank lines and
//                            indentation: for packs of many entries from
//                            one source, whose unpacked block is otherwise
//                            mostly the source's comments again and again
// DEFINES are NAME=VALUE words; each becomes a "#define NAME VALUE" line
// ahead of the body, so one source serves a family of programs. An archive
// has members unless its line says "empty" (a pack kept for later use).
// Lines starting with # are comments.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/gl/shader_descriptor.h"

namespace shader_pack {

// False with a reason (prefixed by the line number) for a bad header.
bool ParseSource(const std::string& text, host::gl::ShaderDescriptor* out, std::string* error);

struct Pack {
    bool archive = false;
    int tableSize = 0;  // table packs: N
    // Table packs: index -> source path (empty: absent). Archive packs: names and paths.
    std::vector<std::string> names;
    std::vector<std::string> sources;
    // Per entry: the #define lines its DEFINES make (empty without).
    std::vector<std::string> defines;
    bool compact = false;
};
// Reads a manifest; a table pack must name every index below N exactly once.
bool ParseManifest(const std::string& text, Pack* out, std::string* error);

// The source at `path` with its includes replaced, read through `read`
// (at most 8 deep; a file that includes itself is refused).
using ReadFile = std::function<bool(const std::string& path, std::string* text)>;
bool ExpandIncludes(const std::string& text, const std::string& path, const ReadFile& read, std::string* out,
                    std::string* error);

// The source with the lines after its header block that are comments or
// blank dropped and the others without their indentation.
std::string CompactSource(const std::string& text);

// The descriptor of a source with an entry's #define lines ahead of its
// body; its @if headers count by those defines.
bool ParseSourceWithDefines(const std::string& text, const std::string& defines, host::gl::ShaderDescriptor* out,
                            std::string* error);

// The unpacked pack from the descriptors (in the manifest's order; empty
// bytes for an absent table entry). Empty with a reason when a descriptor
// is too large for its table or the archive cannot be written.
std::vector<std::uint8_t> BuildPack(const Pack& pack, const std::vector<std::vector<std::uint8_t>>& descriptors,
                                    std::string* error);

// The generated C++: the stored text (Base64 of the LZ-packed pack) as a
// writable char array `symbol` (the back ends decode it in place) in
// namespace `ns`, with a line telling how it was made.
std::string GenerateCpp(const std::vector<std::uint8_t>& pack, const std::string& symbol, const std::string& ns,
                        const std::string& manifestName, const std::string& header);

}  // namespace shader_pack
