// Decoders of the library's own data forms (LZ, byte-wise Huffman, Base64
// text with a size prefix) and the CRC-32 shared with the archive key.
//
// The plain forms (DecodeLz, DecodeHuffman, DecodeBase64Text) take data the
// program built itself and trust its sizes. Anything read from a file goes
// through the bounded forms, which check every size and reference against
// the buffers they are given and refuse damaged data with -1.
#pragma once
#include <cstddef>
#include <cstdint>

namespace VuDav {

std::uint32_t HashCrc32(const void* data, std::size_t length);

// A most-significant-bit-first reader. Size bounds the data: bits past it
// read as 0 and set Overrun, so a short buffer is never read past.
struct BIT_READER {
    const std::uint8_t* Data = nullptr;
    std::uint64_t Size = 0;
    std::uint64_t BytePos = 0;
    int BitPos = 0;  // 0..7, 0 = bit 7 of the byte at BytePos
    bool Overrun = false;
};
// The next `count` bits (up to 64), most significant first; 0 for count 0.
std::uint64_t ReadBits(BIT_READER* reader, int count);

// The three plain forms TRUST THEIR INPUT: they read and write as far as the
// data's own size fields say, with no bound of their own. Use them only on
// data built into the program; nothing read from a file, an archive, a save
// or the network may reach them (the bounded forms below serve that).
//
// LZ: returns the unpacked size from the header; decodes into `dest` (which
// must hold that many bytes) unless it is null.
std::uint32_t DecodeLz(const void* src, void* dest);
// Huffman: returns the decoded size (low 32 bits); decodes unless dest is null.
// Reads no byte past the last code byte it uses; the block's packed-size
// field plays no part.
std::uint32_t DecodeHuffman(const void* src, void* dest);
// Base64 with its six-character size prefix; decodes unless dest is null.
// Decoding stops at the text's terminator (missing characters count as 0).
std::uint32_t DecodeBase64Text(const char* text, void* dest);

// Bounded forms.
// The LZ header's unpacked size, or -1 when the header does not fit in
// srcSize, its packed size is below 9 or beyond srcSize, or the unpacked size
// is more than the packed codes could ever produce.
std::int64_t GetLzUnpackedSize(const void* src, std::size_t srcSize);
// Decodes exactly destSize bytes: 0, or -1 when the codes are damaged (a
// reference before the output start, output beyond destSize or short of it,
// a distance field of size 3, codes running past the packed size).
int DecodeLzBounded(const void* src, std::size_t srcSize, void* dest, std::size_t destSize);

// The Huffman header's decoded size, or -1 when the header does not fit or
// the size is more than the code bits that follow could ever produce.
std::int64_t GetHuffmanDecodedSize(const void* src, std::size_t srcSize);
// Decodes exactly destSize bytes (which must equal the header's size): 0, or
// -1 when the header is damaged or the codes run past srcSize.
int DecodeHuffmanBounded(const void* src, std::size_t srcSize, void* dest, std::size_t destSize);
// A Huffman block whose decoded bytes are an LZ block of lzSize bytes (a
// member packed both ways): both decoded together, a cache-sized piece at a
// time, with no buffer for the whole LZ block. 0, or -1 exactly when
// DecodeHuffmanBounded into lzSize bytes followed by DecodeLzBounded would
// refuse.
int DecodeHuffmanLzBounded(const void* src, std::size_t srcSize, std::size_t lzSize, void* dest,
                           std::size_t destSize);

// The Base64 text's decoded size from its prefix, or -1 when the prefix is
// cut or the size is more than the characters that follow (up to
// textLength or a terminator) can give.
std::int64_t GetBase64TextDecodedSize(const char* text, std::size_t textLength);
// Decodes exactly destSize bytes (which must equal that size): 0, or -1.
// Reads nothing past textLength.
int DecodeBase64TextBounded(const char* text, std::size_t textLength, void* dest, std::size_t destSize);

// The Huffman form's tree, rebuilt from the 256 symbol counts: the two
// parentless nodes of least weight are joined until one root remains, the
// lower index winning ties and the lightest becoming child 0. Inner node k
// (256..510, the root last) has its children at child[k - 256].
inline constexpr int HUFFMAN_LEAF_COUNT = 256;
void BuildHuffmanTree(const std::uint16_t* counts, std::uint16_t (*child)[2]);

}  // namespace VuDav
