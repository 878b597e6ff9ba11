// Writes the fuzz targets' starting inputs into a folder, one subfolder per
// target, made by the project's own writers: fuzz_seeds OUTPUT_DIR.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/gl/shader_descriptor.h"
#include "runtime/core/archive_generation.h"
#include "runtime/core/globals.h"
#include "runtime/data/game_basic.h"
#include "runtime/data/save_cursor.h"
#include "runtime/interpreter/save_state_parts.h"
#include "runtime/shell/game_ini.h"
#include "runtime/map/character_save.h"
#include "runtime/map/map_save.h"
#include "runtime/map/map_state.h"
#include "runtime/data/text_code_markers.h"
#include "runtime/presentation/picture_save.h"
#include "runtime/presentation/text_codes.h"
#include "runtime/state/save_manager.h"
#include "runtime/state/screen_state.h"
#include "runtime/state/variable_store.h"
#include "test_support/heif_encoder.h"
#include "test_support/image_fixtures.h"
#include "writers/archive_writer.h"
#include "writers/base64_text.h"
#include "writers/game_data_writer.h"
#include "writers/font_data_writer.h"
#include "writers/huffman_encoder.h"
#include "writers/lz_encoder.h"
#include "writers/media_clip_writer.h"
#include "writers/midi_writer.h"
#include "writers/ogg_theora_writer.h"
#include "writers/png_file_writer.h"
#include "writers/truetype_writer.h"
#include "writers/wave_writer.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

fs::path g_root;

void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = g_root / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Sample(std::size_t size, std::uint32_t seed) {
    Bytes b(size);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<std::uint8_t>((i % 7 == 0) ? (x >> 16) : 'a' + i % 5);
    }
    return b;
}

Bytes Archive(std::uint32_t codePage, bool keyed, bool packHeader, const std::string& key = "") {
    writers::ArchiveWriterOptions options;
    options.CodePage = codePage;
    options.Keyed = keyed;
    options.PackHeader = packHeader;
    if (!key.empty()) options.KeyString = key;
    writers::ArchiveWriter w(options);
    const Bytes data = Sample(700, codePage);
    auto name = [&](const std::string& ascii) {
        // ASCII names in the code page's units (little- or big-endian as it needs).
        std::string out;
        const int unit = codePage == 1200 || codePage == 1201 ? 2 : codePage == 32766 || codePage == 32767 ? 4 : 1;
        const bool big = codePage == 1201 || codePage == 32767;
        for (char c : ascii) {
            std::string u(static_cast<std::size_t>(unit), '\0');
            u[big ? static_cast<std::size_t>(unit - 1) : 0] = c;
            out += u;
        }
        return out;
    };
    w.AddFile(name("a\\b.txt"), data.data(), 100, writers::ArchivePacking::None);
    w.AddFile(name("a\\lz.bin"), data.data(), data.size(), writers::ArchivePacking::Lz);
    w.AddFile(name("huff.bin"), data.data(), data.size(), writers::ArchivePacking::Huffman);
    w.AddFile(name("both.bin"), data.data(), data.size(), writers::ArchivePacking::LzHuffman);
    w.AddDirectory(name("empty"));
    return w.Build();
}

Bytes Le(std::uint32_t v, int bytes) {
    Bytes b;
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}

// A compressed WAVE: a "fmt " body of the tag's fields, then data.
Bytes CompressedWave(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t align,
                     std::uint16_t bits, const Bytes& extra, std::size_t dataBytes) {
    Bytes fmt = Cat(Cat(Cat(Le(tag, 2), Le(channels, 2)), Cat(Le(rate, 4), Le(rate * align, 4))),
                    Cat(Cat(Le(align, 2), Le(bits, 2)), Cat(Le(static_cast<std::uint32_t>(extra.size()), 2), extra)));
    const Bytes data = Sample(dataBytes, tag);
    Bytes body = Cat(Cat(Text("WAVEfmt "), Le(static_cast<std::uint32_t>(fmt.size()), 4)), fmt);
    body = Cat(Cat(body, Text("data")), Cat(Le(static_cast<std::uint32_t>(data.size()), 4), data));
    return Cat(Cat(Text("RIFF"), Le(static_cast<std::uint32_t>(body.size()), 4)), body);
}

// MPEG-1 Layer III frames of 128 kbit/s at 44,100 Hz (417 bytes), after an
// ID3v2 tag when asked.
Bytes Mp3Frames(int count, bool tag) {
    Bytes out = tag ? Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20} : Bytes{};
    if (tag) out.resize(30, 0);
    for (int i = 0; i < count; ++i) {
        Bytes frame = Sample(417, static_cast<std::uint32_t>(i));
        frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90, frame[3] = 0x64;
        out = Cat(out, frame);
    }
    return out;
}

// A BMP with a 40-byte header, its colour table or masks, then the pixels.
Bytes Bmp(int bits, std::uint32_t compression, int width, int height, const Bytes& table, const Bytes& data) {
    const auto offset = static_cast<std::uint32_t>(54 + table.size());
    Bytes f = Cat(Cat(Text("BM"), Le(offset + static_cast<std::uint32_t>(data.size()), 4)), Cat(Le(0, 4), Le(offset, 4)));
    f = Cat(Cat(f, Le(40, 4)), Cat(Le(static_cast<std::uint32_t>(width), 4), Le(static_cast<std::uint32_t>(height), 4)));
    f = Cat(Cat(f, Cat(Le(1, 2), Le(static_cast<std::uint32_t>(bits), 2))), Cat(Le(compression, 4), Bytes(20, 0)));
    return Cat(Cat(f, table), data);
}

// A TGA of the given type and depth, bottom-up, without a colour map.
Bytes Tga(int type, int depth, int width, int height, const Bytes& data) {
    Bytes f{0, 0, static_cast<std::uint8_t>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    f = Cat(Cat(f, Le(static_cast<std::uint32_t>(width), 2)), Le(static_cast<std::uint32_t>(height), 2));
    return Cat(Cat(f, Bytes{static_cast<std::uint8_t>(depth), 0}), data);
}

// A PNG of samples that change from pixel to pixel.
Bytes Png(int colorType, int depth, bool interlaced, bool trns) {
    writers::PngSpec spec;
    spec.Width = 9, spec.Height = 5, spec.ColorType = colorType, spec.Depth = depth, spec.Interlaced = interlaced;
    const int samples = writers::PngSamplesPerPixel(colorType);
    const std::uint32_t top = colorType == 3 ? 7u : (1u << depth) - 1;
    for (int i = 0; i < spec.Width * spec.Height * samples; ++i)
        spec.Samples.push_back(static_cast<std::uint16_t>((static_cast<std::uint32_t>(i) * 37u) % (top + 1)));
    if (colorType == 3) spec.Palette = Sample(24, 3);
    if (trns) spec.Trns = colorType == 3 ? std::vector<std::uint16_t>{0, 128, 255} : colorType == 0
                                                ? std::vector<std::uint16_t>{1}
                                                : std::vector<std::uint16_t>{1, 2, 3};
    return writers::WritePngBytes(spec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTPUT_DIR\n");
        return 2;
    }
    g_root = argv[1];

    // Shader descriptors: a vertex stage with inputs and a constant buffer,
    // a pixel stage with a texture and an output.
    {
        host::gl::ShaderDescriptor vs;
        vs.name = "seed_vs";
        vs.inputs = {{0, 2, host::gl::ShaderValueType::Float, 0, "POSITION", "position"},
                     {1, 4, host::gl::ShaderValueType::Float, 0, "COLOR", "color"}};
        vs.resources = {{host::gl::ShaderResourceKind::ConstantBuffer, 0, 1, "Frame"},
                        {host::gl::ShaderResourceKind::RegisterRange, 4, 32, "Registers"}};
        vs.body = "in vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
        Put("shader_descriptor", "vertex", host::gl::SerializeShaderDescriptor(vs));
        host::gl::ShaderDescriptor ps;
        ps.name = "seed_ps";
        ps.stage = host::gl::ShaderStage::Pixel;
        ps.outputs = {{0, 4, host::gl::ShaderValueType::Float, 0, "SV_Target", "color"}};
        ps.resources = {{host::gl::ShaderResourceKind::Texture, 0, 2, "images"}};
        ps.body = "uniform sampler2D images[2];\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
        Put("shader_descriptor", "pixel", host::gl::SerializeShaderDescriptor(ps));
    }

    int n = 0;
    for (std::uint32_t codePage : {932u, 65001u, 1200u, 32767u}) {
        for (int form = 0; form < 4; ++form) {
            const bool keyed = form & 1, packHeader = form & 2;
            const Bytes archive = Archive(codePage, keyed, packHeader);
            const std::string name = "cp" + std::to_string(codePage) + "_" + std::to_string(form);
            Put("archive_memory", name, Cat(Bytes{static_cast<std::uint8_t>(form)}, archive));
            Put("archive_file", name, Cat(Bytes{static_cast<std::uint8_t>(form & 1)}, archive));
            ++n;
        }
    }
    Put("archive_memory", "keyed_own_key", Cat(Bytes{4}, Archive(932, true, true, "fuzzkey")));

    // Game.ini as the player writes it, and the archive probe's generations.
    runtime::Proxy = "proxy.example";
    runtime::ProxyPort = "8080";
    for (int start = 0; start < 2; ++start) {
        const std::string ini = runtime::FormatGameIni(start, 2);
        Put("game_ini", "written" + std::to_string(start), Bytes(ini.begin(), ini.end()));
    }
    for (std::uint16_t word : {0, 300, 314, 315}) {
        writers::ArchiveWriterOptions options;
        options.GenerationWord = word;
        options.KeyString = runtime::ArchiveGenerationKeyText(runtime::ArchiveGenerationOfWord(word));
        writers::ArchiveWriter writer(options);
        const char text[] = "probe";
        writer.AddFile("BasicData\\a.txt", text, sizeof text);
        Put("archive_probe", "generation" + std::to_string(word), writer.Build());
    }

    for (std::size_t size : {0u, 1u, 100u, 3000u}) {
        const Bytes data = Sample(size, static_cast<std::uint32_t>(size));
        Put("decode_lz", "lz" + std::to_string(size), writers::EncodeLz(data.data(), data.size()));
        Put("decode_huffman", "huff" + std::to_string(size), writers::EncodeHuffman(data.data(), data.size()));
        const Bytes lz = writers::EncodeLz(data.data(), data.size());
        Bytes both = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8), 0, 0};
        const Bytes huffLz = writers::EncodeHuffman(lz.data(), lz.size());
        both.insert(both.end(), huffLz.begin(), huffLz.end());
        Put("decode_huffman_lz", "huff_lz" + std::to_string(size), both);
        Put("decode_base64", "b64_" + std::to_string(size),
            Text(writers::EncodeBase64Text(data.data(), static_cast<std::uint32_t>(size))));
    }

    // Long members whose code lengths change from stretch to stretch (one
    // value repeated, text, noise): long enough for the decoder's
    // side-by-side readers, which must fall into step inside each stretch.
    {
        Bytes mixed;
        std::uint32_t x = 7;
        for (int stretch = 0; mixed.size() < 40000; ++stretch) {
            for (int i = 0; i < 3000; ++i) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                const int kind = stretch % 3;
                mixed.push_back(static_cast<std::uint8_t>(kind == 0 ? 'a' : kind == 1 ? 'a' + x % 7 : x));
            }
        }
        Put("decode_huffman", "huff_mixed", writers::EncodeHuffman(mixed.data(), mixed.size()));
        const Bytes lz = writers::EncodeLz(mixed.data(), mixed.size());
        Bytes both = {static_cast<std::uint8_t>(mixed.size()), static_cast<std::uint8_t>(mixed.size() >> 8), 0, 0};
        const Bytes huffLz = writers::EncodeHuffman(lz.data(), lz.size());
        both.insert(both.end(), huffLz.begin(), huffLz.end());
        Put("decode_huffman_lz", "huff_lz_mixed", both);
    }

    // Shader packs: a table pack of three entries (one absent) and an
    // archive pack, each LZ-packed and as Base64 text after the selector
    // bytes.
    {
        const Bytes table = {4, 0, 0, 0, 3, 0, 'a', 'b', 'c', 'd', 'x', 'y', 'z'};
        const Bytes lz = writers::EncodeLz(table.data(), table.size());
        Put("shader_pack", "table3", Cat(Bytes{0, 3, 0}, Text(writers::EncodeBase64Text(lz.data(), static_cast<std::uint32_t>(lz.size())))));
        writers::ArchiveWriterOptions options;
        options.Keyed = false;
        options.PackHeader = false;
        writers::ArchiveWriter writer(options);
        const char gauss[] = "gauss body", mono[] = "mono body";
        writer.AddFile("gauss.ps", gauss, sizeof gauss, writers::ArchivePacking::None);
        writer.AddFile("mono.ps", mono, sizeof mono, writers::ArchivePacking::None);
        const Bytes archive = writer.Build();
        const Bytes packed = writers::EncodeLz(archive.data(), archive.size());
        Put("shader_pack", "archive", Cat(Bytes{1, 0, 0}, Text(writers::EncodeBase64Text(packed.data(), static_cast<std::uint32_t>(packed.size())))));
    }

    // Formatter: mode byte, buffer size (4 bytes), then the format.
    const char* formats[] = {"%d %i %f %s %S %lld %c %e %u %p %g %f",
                             "[%-10d][%+5.2f][%08.3e][%10s][%-5S][%x][%X][%o]",
                             "%%%5c%*d%.*s%#x%hhd%hd%ld%zu",
                             "%1$d %2$s",
                             "plain text without conversions"};
    int k = 0;
    for (const char* f : formats)
        for (std::uint8_t mode : {0, 1, 4, 9})
            Put("format", "f" + std::to_string(k++), Cat(Bytes{mode, 200, 0, 0, 0}, Text(f)));

    // Scanner: mode byte, input, a zero byte, the format.
    const char* scans[][2] = {{"12 -34 5.5e3 2.5 word wide 7 8 x 9", "%d %lld %lf %f %15s %7S %hhu %hd %c %d"},
                              {"abc123", "%[a-z]%d"},
                              {"0x1F 077", "%i %i"},
                              {"  nan inf", "%lf %lf"}};
    k = 0;
    for (const auto& s : scans)
        for (std::uint8_t mode : {0, 1, 4})
            Put("scan", "s" + std::to_string(k++), Cat(Cat(Cat(Bytes{mode}, Text(s[0])), Bytes{0}), Text(s[1])));

    // Char codes: from, to, the destination size (4 bytes), then the text.
    const Bytes japanese = {0x82, 0xA0, 0x82, 0xA2, 0x41, 0x83, 0x41};
    const Bytes utf8 = Text("A\xE3\x81\x82\xF0\x9F\x98\x80z");
    for (std::uint8_t from = 0; from < 12; ++from)
        for (std::uint8_t to : {0, 7, 11})
            Put("charcode", "c" + std::to_string(from) + "_" + std::to_string(to),
                Cat(Bytes{from, to, 64, 0, 0, 0}, from == 0 ? japanese : utf8));

    // Live2D strings: narrow char code, split, then the texts (short, long,
    // UTF-8, broken UTF-8).
    const Bytes longText(200, 'L');
    Put("live2d_string", "short", Cat(Bytes{0, 2}, Text("abcd")));
    Put("live2d_string", "long", Cat(Bytes{5, 100}, longText));
    Put("live2d_string", "utf8", Cat(Bytes{0, 3}, utf8));
    Put("live2d_string", "broken", Cat(Bytes{5, 1}, Bytes{0xE3, 0x81, 0xFF, 0x80, 0xC0}));

    // Host code pages: page, the two sizes (4 bytes each), then bytes.
    for (std::uint8_t page = 0; page < 8; ++page)
        Put("host_codepage", "p" + std::to_string(page), Cat(Bytes{page, 100, 0, 0, 0, 100, 0, 0, 0}, Cat(japanese, utf8)));

    const char* names[] = {"Data\\Map\\Map001.mps", "BasicData/Game.dat", "..\\secret", "a/../../b", "/etc/passwd",
                           "C:\\Windows", "\\\\server\\share", "./Data/./x", "Data\\\\x", "\xE7\x94\xBB\xE5\x83\x8F.png"};
    k = 0;
    for (const char* name : names) Put("game_path", "g" + std::to_string(k++), Text(name));
    // The download's URLs and output paths.
    const char* downloads[] = {"http://example.test/dir/", "http://example.test/a/b.txt?x=/../y", "Game.ini",
                               "./GAME.ini", "sub/../Game.ini", "Download/", "Download\\news.txt",
                               "http://example.test/a\\..\\b", "http://example.test/C:x", "sub//x.txt"};
    for (const char* name : downloads) Put("game_path", "g" + std::to_string(k++), Text(name));

    // DXT: kind, width and height (4 bytes each), cube and mip bytes, blocks.
    for (std::uint8_t kind = 0; kind < 5; ++kind)
        Put("dxt", "d" + std::to_string(kind), Cat(Bytes{kind, 8, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0}, Sample(256, kind)));

    // Blits: parameters, then pixel bytes.
    for (std::uint8_t a = 0; a < 12; ++a) {
        Put("convert_blt", "b" + std::to_string(a),
            Cat(Bytes{a, static_cast<std::uint8_t>((a + 3) % 12), 0, 8, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0,
                      64, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0},
                Sample(300, a)));
        Put("memimg_blit", "m" + std::to_string(a),
            Cat(Bytes{static_cast<std::uint8_t>(a % 2), static_cast<std::uint8_t>(a % 4), 16, 0, 0, 0, 16, 0, 0, 0, 8,
                      0, 0, 0, 8, 0, 0, 0},
                Sample(600, a)));
    }
    // MIDI images: two tracks with a tempo map, wrapped in RMID, one track without its end.
    {
        writers::MidiFileLayout song;
        song.Tracks.resize(2);
        song.Tracks[0].Events = {writers::MidiTempo(0, 500000), writers::MidiTempo(960, 250000)};
        song.Tracks[1].Events = {writers::MidiProgram(0, 0, 115), writers::MidiNoteOn(0, 0, 60, 100),
                                 writers::MidiNoteOff(120, 0, 60), writers::MidiNoteOn(0, 9, 38, 90),
                                 writers::MidiNoteOn(360, 0, 64, 100), writers::MidiNoteOn(120, 0, 64, 0),
                                 writers::MidiMeta(0, 0x58, {4, 2, 24, 8}),
                                 {10, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}};
        const Bytes smf = writers::WriteMidiFile(song);
        Put("midi_file", "format1", smf);
        Put("midi_file", "rmid", writers::WrapRmid(smf));
        song.Format = 0;
        song.Tracks.resize(1);
        song.Tracks[0].EndDelta.reset();
        Put("midi_file", "format0_no_end", writers::WriteMidiFile(song));
    }
    // Compressed WAVE and MP3 for the platform decoders and the frame scanner.
    // Sound names and loop tags: name texts of one to five lines, and file
    // images with tags in their head, at the 1000-byte edge and cut by the end.
    Put("sound_names", "one_line", Text("step.wav"));
    Put("sound_names", "four_lines", Text("music.ogg\r\n80\r\n-120\r\n+1500\r\nmore"));
    Put("sound_names", "short_first_line", Text("a\n80"));
    {
        const Bytes wave = writers::WritePcmWave(1, 22050, 16, Bytes(400, 0));
        Put("sound_names", "wave_tags", Cat(Text("LOOPSTART=44100 LOOPLENGTH=88200 "), wave));
        Bytes edge = Cat(wave, Bytes(1000 - wave.size() - 4, ' '));
        Put("sound_names", "edge_tag", Cat(edge, Text("LOOPSTART=123456789012")));
        Put("sound_names", "cut_tag", Cat(wave, Text("LOOPLENG")));
    }
    Put("sound_loop_text", "length", Text("LOOPSTART=1000\r\nLOOPLENGTH=500\r\n"));
    Put("sound_loop_text", "end_utf16", Bytes{0xFF, 0xFE, 'L', 0, 'O', 0, 'O', 0, 'P', 0, 'S', 0, 'T', 0, 'A', 0, 'R', 0,
                                              'T', 0, '=', 0, '5', 0, ' ', 0, 'L', 0, 'O', 0, 'O', 0, 'P', 0, 'E', 0,
                                              'N', 0, 'D', 0, '=', 0, '9', 0});
    {
        const Bytes pcm = Sample(8000, 11);
        Put("sound_stream_load", "plain", writers::WritePcmWave(2, 22050, 16, pcm));
        writers::WaveFileLayout layout;
        layout.Chunks.push_back(writers::MakeWaveChunk("fmt ", writers::WavePcmFormat(1, 8000, 8)));
        layout.Chunks.push_back(writers::MakeWaveChunk("smpl", writers::WaveSmplBody(100, 3000)));
        layout.Chunks.push_back(writers::MakeWaveChunk("data", pcm));
        Put("sound_stream_load", "smpl", writers::WriteWaveFile(layout));
    }
    Put("sound_platform", "ima", CompressedWave(0x11, 1, 8000, 256, 4, Bytes{0xF9, 0x01}, 1024));
    Put("sound_platform", "ima_stereo", CompressedWave(0x11, 2, 22050, 512, 4, Bytes{0xF9, 0x01}, 1024));
    Bytes coefficients = Cat(Le(500, 2), Le(7, 2));
    for (int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
        coefficients = Cat(coefficients, Le(static_cast<std::uint32_t>(c), 2));
    Put("sound_platform", "ms_adpcm", CompressedWave(0x2, 1, 8000, 256, 4, coefficients, 1024));
    Put("sound_platform", "alaw", CompressedWave(0x6, 2, 8000, 2, 8, Bytes{}, 300));
    Put("sound_platform", "mulaw", CompressedWave(0x7, 1, 8000, 1, 8, Bytes{}, 300));
    Put("sound_platform", "mp3", Mp3Frames(4, true));
    // Media clips: small containers of each kind the media framework reads.
    {
        const std::string scratch = (std::filesystem::temp_directory_path() / "vudav_media_seed").string();
        const struct {
            const char* Name;
            const char* Container;
            const char* Video;
            const char* Audio;
        } clips[] = {{"mp4", "mp4", "mpeg4", "aac"}, {"m4a", "ipod", "", "aac"}, {"flac", "flac", "", "flac"},
                     {"wmv", "asf", "wmv2", "wmav2"}, {"avi", "avi", "mjpeg", ""}};
        for (const auto& c : clips) {
            writers::MediaClipOptions o;
            o.Container = c.Container;
            o.VideoCodec = c.Video;
            o.AudioCodec = c.Audio;
            o.Width = 32;
            o.Height = 24;
            o.Frames = 4;
            o.AudioSeconds = 0.1;
            if (!writers::WriteMediaClip(scratch, o)) continue;
            std::ifstream in(scratch, std::ios::binary);
            Put("media_reader", c.Name, Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
            std::filesystem::remove(scratch);
        }
    }
    {
        // MP3 for the decoding graph: one rate, and two rates end to end.
        const std::string scratch = (std::filesystem::temp_directory_path() / "vudav_mp3_seed").string();
        Bytes joined;
        for (const int rate : {44100, 32000}) {
            writers::MediaClipOptions o;
            o.Container = "mp3";
            o.VideoCodec = "";
            o.AudioCodec = "libmp3lame";
            o.SampleRate = rate;
            o.AudioSeconds = 0.1;
            if (!writers::WriteMediaClip(scratch, o)) continue;
            std::ifstream in(scratch, std::ios::binary);
            const Bytes part((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (joined.empty()) Put("sound_graph_mp3", "mp3", part);
            joined.insert(joined.end(), part.begin(), part.end());
            std::filesystem::remove(scratch);
        }
        Put("sound_graph_mp3", "rate_change", joined);
        Put("sound_graph_mp3", "frames", Mp3Frames(4, true));
    }
    Put("mp3_scanner", "mp3", Mp3Frames(4, true));
    Put("mp3_scanner", "mp3_tagless", Mp3Frames(3, false));

    // Graph filters: every filter type on a 16 x 16 rectangle into another
    // graph with small integer arguments (the fuzzer finds the kinds and
    // values that refuse; a gradient map's first argument 0 names the
    // source as its map); a few of them in place and into the back screen.
    auto filterSeed = [&](std::uint8_t mode, std::uint8_t type) {
        Bytes head{mode, type, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 20, 20, 24, 24, 8};
        for (std::uint8_t a = 0; a < 8; ++a) {
            const bool map = a == 0 && (type == 9 || type == 27);
            head = Cat(head, Bytes{0, static_cast<std::uint8_t>(map ? 0 : 2 + a * 30), 0, 0, 0});
        }
        return Cat(head, Sample(200, type));
    };
    for (std::uint8_t type = 0; type <= 28; ++type) Put("graph_filter", "t" + std::to_string(type), filterSeed(0, type));
    for (std::uint8_t type : {1, 2, 3, 6, 9}) {
        Put("graph_filter", "in_place_t" + std::to_string(type), filterSeed(2, type));
        Put("graph_filter", "back_screen_t" + std::to_string(type), filterSeed(4, type));
    }
    // YUV conversions whose UV graph (first argument 2: 3 x 1) misses the
    // layouts, and ones with a half-both UV graph (10 x 10) of the 21 x 21
    // source;
    // blend passes of every type at ratio 255 (mode bits 3-7 at 31), their
    // selectors the small integers above.
    for (std::uint8_t type : {14, 16}) {
        Put("graph_filter", "yuv_t" + std::to_string(type), filterSeed(0, type));
        Bytes fitting = filterSeed(0, type);
        fitting[32] = 9;
        fitting[33] = 9;
        Put("graph_filter", "yuv_half_both_t" + std::to_string(type), fitting);
    }
    for (std::uint8_t type = 0; type <= 33; ++type)
        Put("graph_filter", "blend_t" + std::to_string(type), filterSeed(0xF9, type));
    // Fonts: a small TrueType font with kerning and a variation sequence.
    {
        writers::TrueTypeFont font;
        font.Family = u"Seed Sans";
        font.Glyphs = {{0, 500, {{50, 0, 450, 700}}}, {u'A', 500, {{100, 0, 400, 700}}}, {u'V', 600, {{100, 0, 500, 700}}},
                       {0x845B, 1000, {{100, -100, 900, 800}}}, {0, 1000, {{300, 0, 700, 500}}}, {u' ', 250, {}}};
        font.Variations = {{0x845B, 0xE0100, 4}};
        font.Kerning = {{1, 2, -120}};
        Put("font_file", "sans", writers::WriteTrueTypeFont(font));
        font.Kerning.clear();
        font.Variations.clear();
        Put("font_file", "plain", writers::WriteTrueTypeFont(font));
    }
    // Font-data images: each version and glyph format, plain and packed
    // glyphs, a large code and kerning pairs; the first byte the edge size
    // (bit 3: rebuilt as after a device loss).
    for (int version : {0, 1})
        for (int format : {0, 1, 2})
            for (bool packed : {false, true}) {
                writers::FontDataImage image;
                image.Version = version;
                image.Face = u"Seed Gothic";
                image.GlyphFormat = static_cast<std::uint8_t>(format);
                for (std::uint32_t code : {0x41u, 0x20u, 0x20000u}) {
                    writers::FontDataGlyph g;
                    g.Code = code;
                    g.Packed = packed;
                    g.XOrigin = 1;
                    g.YOrigin = 2;
                    g.Advance = 8;
                    g.Width = code == 0x20 ? 0 : 6;
                    g.Height = code == 0x20 ? 0 : 5;
                    g.Pitch = format == 0 ? 1 : format == 1 ? 3 : 6;
                    g.Bits = Sample(static_cast<std::size_t>(g.Pitch) * g.Height, code);
                    image.Glyphs.push_back(g);
                }
                image.Kerning = {{0x41, 0x41, -1}, {0x41, 0x20, 1}};
                const std::string name = "v" + std::to_string(version) + "_f" + std::to_string(format) +
                                         (packed ? "_packed" : "_plain");
                const auto bytes = writers::WriteFontData(image);
                Put("font_data", name, Cat(Bytes{static_cast<std::uint8_t>(format + (packed ? 8 : 0))}, bytes));
            }
    // Texts drawn with a font-data font: the draw's parameters (flags, x, y,
    // clip, spacing, line spacing, the text), then the image; one-bit and
    // anti-aliased glyphs, with and without an edge, horizontal and
    // vertical, across the clip's edges.
    for (int format : {0, 1})
        for (int flags : {0x20, 0x29, 0x11, 0x1A, 0x61, 0xC8, 0x00}) {
            writers::FontDataImage image;
            image.Face = u"Seed Text";
            image.Params.Height = 14;
            image.Params.HeightAdjust = 2;
            image.Params.CellSize = 16;
            image.GlyphFormat = static_cast<std::uint8_t>(format);
            for (std::uint32_t code : {0x41u, 0x42u, 0x20u, 0x3000u, 0x20000u}) {
                writers::FontDataGlyph g;
                g.Code = code;
                g.XOrigin = static_cast<std::int16_t>(code == 0x42 ? -2 : 1);
                g.YOrigin = 2;
                g.Advance = 7;
                const bool space = code == 0x20 || code == 0x3000;
                g.Width = space ? 0 : 6;
                g.Height = space ? 0 : 5;
                g.Pitch = format == 0 ? 1 : 3;
                g.Bits = Sample(static_cast<std::size_t>(g.Pitch) * g.Height, code);
                image.Glyphs.push_back(g);
            }
            image.Kerning = {{0x41, 0x42, -2}, {0x42, 0x20000, 3}};
            const std::u16string text = u"AB \u3000\U00020000\nBA\nA";
            Bytes head = {static_cast<std::uint8_t>(flags)};
            const std::int32_t xy[2] = {flags & 8 ? 20 : -3, 4};
            for (std::int32_t v : xy)
                for (int k = 0; k < 4; ++k) head.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
            for (std::int16_t v : {std::int16_t{2}, std::int16_t{0}, std::int16_t{38}, std::int16_t{25}})
                for (int k = 0; k < 2; ++k) head.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> (8 * k)));
            head.insert(head.end(), {1, 0, static_cast<std::uint8_t>(flags & 1 ? 16 : 0)});
            head.push_back(static_cast<std::uint8_t>(text.size()));
            for (char16_t u : text) head.insert(head.end(), {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)});
            Put("string_draw", "f" + std::to_string(format) + "_" + std::to_string(flags),
                Cat(head, writers::WriteFontData(image)));
        }
    // Images: PNGs of each colour type through the writer, BMPs and TGAs
    // of the common variants built byte by byte.
    const struct {
        const char* Name;
        int ColorType, Depth;
        bool Interlaced, Trns;
    } pngs[] = {{"palette4_trns", 3, 4, false, true}, {"rgba8", 6, 8, false, false}, {"grey16_interlaced", 0, 16, true, true},
                {"rgb8_trns", 2, 8, false, true}, {"grey_alpha8_interlaced", 4, 8, true, false}, {"grey1", 0, 1, false, false}};
    for (const auto& p : pngs) {
        const Bytes png = Png(p.ColorType, p.Depth, p.Interlaced, p.Trns);
        for (const char* target : {"image_png_own", "image_png_lib", "image_chain"}) Put(target, p.Name, png);
        // Mask images: from memory stamped at the top left with AND, and
        // from a file stamped over the bottom right edge by copy.
        Put("mask_image", std::string(p.Name) + "_mem", Cat(Bytes{0, 0, 0, 0}, png));
        Put("mask_image", std::string(p.Name) + "_file", Cat(Bytes{1, 62, 46, 2}, png));
    }
    const Bytes palette = Sample(1024, 5);
    const Bytes bmps[] = {Bmp(8, 0, 5, 3, palette, Sample(24, 6)), Bmp(4, 0, 7, -2, Bytes(palette.begin(), palette.begin() + 64), Sample(8, 7)),
                          Bmp(24, 0, 3, 3, {}, Sample(36, 8)), Bmp(8, 1, 6, 3, palette, Bytes{3, 7, 0, 2, 1, 1, 0, 0, 0, 4, 1, 2, 3, 4, 0, 0, 0, 1}),
                          Bmp(4, 2, 6, 2, Bytes(palette.begin(), palette.begin() + 64), Bytes{4, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 1}),
                          Bmp(16, 3, 2, 2, Cat(Le(0x0F00, 4), Cat(Le(0x00F0, 4), Le(0x000F, 4))), Sample(8, 9)),
                          Bmp(32, 3, 2, 2, Cat(Le(0xFF, 4), Cat(Le(0xFF00, 4), Le(0xFF0000, 4))), Sample(16, 10))};
    for (std::size_t i = 0; i < std::size(bmps); ++i) {
        Put("image_bmp", "bmp" + std::to_string(i), bmps[i]);
        Put("image_chain", "bmp" + std::to_string(i), bmps[i]);
        Put("mask_image", "bmp" + std::to_string(i), Cat(Bytes{0, 0xFE, 0xFE, 1}, bmps[i]));
    }
    Put("image_tga", "raw24", Tga(2, 24, 3, 2, Sample(18, 11)));
    Put("image_tga", "rle32", Tga(10, 32, 4, 2, Cat(Cat(Bytes{0x83}, Sample(4, 12)), Cat(Bytes{0x03}, Sample(16, 13)))));
    Put("image_tga", "grey_rle", Tga(11, 8, 5, 1, Bytes{0x84, 0x40}));
    // The platform loader's formats, made by the libraries' encoders.
    {
        test_support::GifSpec g;
        g.Width = 9, g.Height = 6, g.Transparent = 1, g.Interlace = true;
        g.Palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
        for (int i = 0; i < 54; ++i) g.Indices.push_back(std::uint8_t(i % 3));
        Put("image_platform", "gif_interlaced", test_support::GifBytes(g));
        g.Interlace = false, g.Frames = 2, g.Left = 1, g.ScreenWidth = 12, g.ScreenHeight = 8;
        Put("image_platform", "gif_animated", test_support::GifBytes(g));
        Bytes bgra;
        for (int i = 0; i < 5 * 4; ++i) bgra.insert(bgra.end(), {std::uint8_t(i * 9), std::uint8_t(i), 40, std::uint8_t(i * 13 | 1)});
        Put("image_platform", "webp_alpha", test_support::WebpLosslessBytes(bgra, 5, 4, true));
        Bytes bgr(3 * 3 * 2, 0x5A);
        Put("image_platform", "webp_opaque", test_support::WebpLosslessBytes(bgr, 3, 2, false));
        test_support::IconImage big{6, 5, 32, Bytes(120, 0x80), {}, {}, {}, {}};
        test_support::IconImage small{3, 3, 4, {}, {0x000000, 0xFFFFFF}, Bytes(9, 1), {0, 1, 0, 1, 0, 1, 0, 1, 0}, {}};
        Put("image_platform", "ico_two", test_support::IconFile({small, big}));
        Put("image_platform", "cur_one", test_support::IconFile({small}, 2));
        Bytes rgba;
        for (int i = 0; i < 5 * 3; ++i) rgba.insert(rgba.end(), {std::uint8_t(i * 17), 90, std::uint8_t(i), std::uint8_t(i * 13 | 1)});
        Bytes rgb(4 * 3 * 3, 0x70);
        Put("image_platform", "heif_alpha", test_support::HeifBytes(rgba, 5, 3, true, false));
        Put("image_platform", "heif_opaque", test_support::HeifBytes(rgb, 4, 3, false, false));
        Put("image_platform", "avif_alpha", test_support::HeifBytes(rgba, 5, 3, true, true));
        Put("image_platform", "avif_opaque", test_support::HeifBytes(rgb, 4, 3, false, true));
    }
    // Sounds: the Ogg Vorbis and Opus files the decoder tests keep, made
    // by Debian's encoders.
    for (const char* target : {"sound_vorbis", "sound_opus"}) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::path(VUDAV_SOUND_FIXTURES), ec)) {
            const std::string ext = entry.path().extension().string();
            if ((ext == ".ogg") != (std::string(target) == "sound_vorbis") || (ext != ".ogg" && ext != ".opus")) continue;
            fs::create_directories(g_root / target);
            fs::copy_file(entry.path(), g_root / target / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
        }
    }
    {
        // Movies: plain, at a picture offset, 4:2:2 and 4:4:4, with sound
        // before and after the video, duplicates and packed pages.
        writers::OggTheoraOptions o;
        o.PictureWidth = 32;
        o.PictureHeight = 16;
        o.Frames = 6;
        o.KeyFrameInterval = 2;
        o.Quality = 10;
        Put("movie_theora", "plain", writers::WriteOggTheora(o));
        writers::OggTheoraOptions offset = o;
        offset.PictureWidth = 20;
        offset.PictureHeight = 10;
        offset.FrameWidth = 32;
        offset.FrameHeight = 16;
        offset.OffsetX = 6;
        offset.OffsetY = 4;
        Put("movie_theora", "offset", writers::WriteOggTheora(offset));
        for (const int chroma : {422, 444}) {
            writers::OggTheoraOptions c = o;
            c.Chroma = chroma;
            Put("movie_theora", "chroma" + std::to_string(chroma), writers::WriteOggTheora(c));
        }
        writers::OggTheoraOptions sound = o;
        sound.Vorbis = 1;
        sound.DuplicateEvery = 3;
        Put("movie_theora", "vorbis_first", writers::WriteOggTheora(sound));
        // The same files opened as sounds: a Vorbis track beside pictures.
        Put("sound_vorbis", "beside_video_first", writers::WriteOggTheora(sound));
        sound.Vorbis = 2;
        sound.Interleave = false;
        sound.PacketsPerPage = 2;
        Put("movie_theora", "vorbis_after", writers::WriteOggTheora(sound));
        Put("sound_vorbis", "beside_video_after", writers::WriteOggTheora(sound));
    }
    {
        // Platform movie players: a media type and frame for each renderer
        // format (a bottom-up and a top-down one among them), and decoded
        // buffers of the plane layouts' sizes.
        for (std::uint8_t subtype = 0; subtype < 12; ++subtype) {
            Bytes b = {0, subtype, static_cast<std::uint8_t>(subtype % 2), 16, 0, 0, 0, 8, 0, 0, 0};
            if (subtype == 3) b[7] = 0xF8, b[8] = b[9] = b[10] = 0xFF;  // height -8
            for (int i = 0; i < 1024 + 16 * 8 * 4; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
            Put("movie_platform", "render" + std::to_string(subtype), b);
        }
        for (const int size : {115200, 122880, 600}) {
            Bytes b = {1, 64, 1, 240, 0};
            if (size == 600) b[1] = 20, b[3] = 16;
            if (size != 600) b[1] = 0x40, b[2] = 0x01;  // 320 wide
            for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(i * 13));
            Put("movie_platform", "layout" + std::to_string(size), b);
        }
    }
    {
        // Graphs from a small picture: whole, mirrored with the key steps, and
        // cut into a 3 x 2 grid of 4 x 3 cells.
        writers::PngSpec png;
        png.Width = 12;
        png.Height = 6;
        png.ColorType = 2;
        for (int i = 0; i < 12 * 6 * 3; ++i) png.Samples.push_back(static_cast<std::uint16_t>(i * 37 % 256));
        const Bytes picture = writers::WritePngBytes(png);
        Put("graph_create", "whole", Cat(Bytes{0, 0, 0, 0}, picture));
        Put("graph_create", "keyed_mirrored", Cat(Bytes{7, 0, 0, 0}, picture));
        Put("graph_create", "cells", Cat(Bytes{0x10, 2, 1, 0x34}, picture));
    }
    {
        // Texts drawn and measured: each operation once with a line break,
        // vertical, blended and masked in turn; a byte text of UTF-8 and the
        // same units as UTF-16.
        const Bytes utf8 = Text("AB\n\xE3\x81\x82" "A\xF0\xA0\x80\x80" "B");
        const Bytes utf16 = {0x41, 0, 0x42, 0, 0x0A, 0, 0x42, 0x30, 0x40, 0xD8, 0x00, 0xDC, 0x41, 0};
        for (std::uint8_t op = 0; op < 9; ++op) {
            const bool wide = op == 1 || op == 2 || op == 4 || op == 6 || op == 8;
            const std::uint8_t choice = static_cast<std::uint8_t>((op % 4) | (op & 1) << 2 | (op & 2) << 2 | (op & 4) << 2);
            const Bytes head = {op, choice, 160, 10, 0, 20, 0, 24, 20, 8, 0xFF, 0xFF, 0xFF, 0xFF};
            Put("string_front", "op" + std::to_string(op), Cat(head, wide ? utf16 : utf8));
        }
    }
    {
        // The variable store's record as the save writer makes it, read as
        // the current version with UTF-8 texts and with code-page texts.
        runtime::Game_VariableStore store;
        store.selfVariables.resize(2);
        store.selfVariables[1].push_back({1, 2, 3});
        store.variableSets.assign(10, std::vector<std::int32_t>(3, 7));
        store.stringVariables = {"abc", "", std::string("\x01\x02\x01x", 4)};
        store.commonSelfValues.assign(2, std::vector<std::int32_t>(100, 5));
        store.commonSelfStrings.assign(2, std::vector<std::string>(5, "t"));
        runtime::SaveDataCursor& cursor = runtime::gSaveDataCursor;
        cursor.BeginPass(false);
        store.WriteRecord();
        Put("variable_store", "written", Cat(Bytes{0, 0}, cursor.image));
        Put("variable_store", "code_page", Cat(Bytes{0, 1}, cursor.image));
    }
    {
        // The screen state's record as the save writer makes it, with texts,
        // line-up, overrides and font faces, read at the current version, at
        // the oldest and at versions between, and with code-page texts.
        runtime::Game_ScreenState state;
        state.storedLineUp = {"a.png", "b"};
        state.textSlotA = "slot";
        state.bgmFileName = "BGM/x.ogg";
        state.panoramaImage = "\x01pan";
        state.spareTexts[1] = "spare";
        state.filterOn = 1;
        state.filterStages[0].blurTarget = 20;
        state.fontFaces = {"Face", "", "", "", "", "Six"};
        runtime::SaveDataCursor& cursor = runtime::gSaveDataCursor;
        cursor.BeginPass(false);
        runtime::WriteScreenStateSave(state);
        // The first byte picks version 140 - byte % 51.
        const struct {
            const char* name;
            std::uint8_t pick;
        } versions[] = {{"v140", 0}, {"v137", 3}, {"v119", 21}, {"v108", 32}, {"v100", 40}, {"v96", 44}};
        for (const auto& v : versions) Put("screen_state", v.name, Cat(Bytes{v.pick, 0}, cursor.image));
        Put("screen_state", "code_page", Cat(Bytes{0, 1}, cursor.image));
    }
    {
        // The map part with its layers and without, two events, and the
        // player with a party, trail and history, at the current version and
        // across the gates.
        runtime::SaveDataCursor& cursor = runtime::gSaveDataCursor;
        runtime::Game_Player player;
        player.trail = {2, 4};
        player.pixelHistoryX = {1};
        player.pixelHistoryY = {2};
        runtime::SetOverlayGraphic(player, "wing.png", 2);
        player.route.commands.push_back({1, {2, 3}, "t"});
        const struct {
            const char* name;
            std::uint8_t pick;
            bool layers;
        } versions[] = {{"v140", 0, true},   {"v140_no_layers", 0, false}, {"v138", 2, true},
                        {"v137", 3, true},   {"v114", 26, true},           {"v105", 35, false},
                        {"v104", 36, true},  {"v99", 41, true}};
        for (const auto& v : versions) {
            const std::int32_t version = 140 - v.pick;
            auto write = [&] {
                cursor.WriteInt(0);       // map number
                cursor.WriteInt(16);      // display position
                cursor.WriteInt(-4);
                if (version >= 105) {
                    cursor.WriteInt(2);   // width and height
                    cursor.WriteInt(2);
                    if (v.layers) {
                        for (int i = 0; i < 3 * 2 * 2; ++i) cursor.WriteInt(i == 0 ? 5 : 100000);
                    } else {
                        cursor.WriteInt(-1);
                    }
                }
                cursor.WriteText("chips.png");
                const int names = version < 115 ? 7 : version < 138 ? 15 : 31;
                for (int k = 0; k < names; ++k) cursor.WriteText(k == 1 ? "auto.png" : "");
                cursor.WriteInt(20);
                for (int f = 0; f < 20; ++f) {
                    if (version <= 99) cursor.WriteByte(static_cast<std::uint8_t>(f));
                    else cursor.WriteInt(f);
                }
                cursor.WriteInt(2);
                runtime::Game_Character event;
                event.id = 3;
                runtime::WriteCharacterSave(event, version);
                runtime::WriteCharacterSave(player, version);
                if (version >= 114) {
                    for (int z = 0; z < 11; ++z) cursor.WriteInt(100);
                }
                cursor.WriteInt(1);
                cursor.WriteInt(9);
                runtime::WritePlayerSave(player, version);
            };
            cursor.BeginPass(true);
            write();
            cursor.BeginPass(false);
            write();
            Put("map_save", v.name, Cat(Bytes{v.pick, 0}, cursor.image));
            if (v.pick == 0 && v.layers) Put("map_save", "code_page", Cat(Bytes{0, 1}, cursor.image));
        }
    }
    {
        // Whole saves as the save writer makes them (empty title, as the
        // target's game has): a fresh snapshot with plain keys, and one with
        // a map, events, variables, a party and a database type, scrambled.
        runtime::InitGameBasicData();
        runtime::InstallSaveStateParts();
        runtime::SaveFileSeams seams;
        seams.forceKeys = true;
        runtime::SetSaveFileSeams(seams);
        runtime::Game_SaveState fresh;
        Put("save_file", "fresh_plain", runtime::BuildSaveImage(fresh));
        runtime::Game_SaveState full;
        runtime::Game_MapState* map = runtime::SnapshotMapState(full);
        map->mapId = 1;
        map->map.info.width = 2;
        map->map.info.height = 2;
        runtime::ResetMapLayers(map->map);
        map->events.resize(2);
        map->tileFlags = {1, 2};
        runtime::SnapshotPlayer(full)->party.resize(2);
        full.variables.variableSets[0].assign(20, 3);
        full.variables.stringVariables = {"a", "b"};
        runtime::Data_DBType type = runtime::InitDBType();
        type.itemCodes = {1000, 2000};
        type.records.assign(2, runtime::Data_DBData{{5}, {"t"}});
        full.database.types.push_back(type);
        seams.keys[0] = 0x21;
        seams.keys[1] = 0x43;
        seams.keys[2] = 0x65;
        runtime::SetSaveFileSeams(seams);
        Put("save_file", "full_scrambled", runtime::BuildSaveImage(full));
        // The same game in the oldest layouts the reader accepts, and with
        // a replay record (a run, a seed and a seed check).
        full.replay.codes = {250, 3, 251};
        full.replay.values = {1234, 0x05, 5678};
        Put("save_file", "full_replay", runtime::BuildSaveImage(full));
        for (std::int16_t version : {96, 100}) {
            seams.writeVersion = version;
            runtime::SetSaveFileSeams(seams);
            Put("save_file", version == 96 ? "version_96" : "version_100", runtime::BuildSaveImage(full));
        }
        runtime::SetSaveFileSeams(runtime::SaveFileSeams());
    }
    // Map files with events whose pages use every trigger, condition
    // operators and operands at their extremes, half-tile shifts and the
    // route options; for the map reader and for the events run on the map.
    {
        struct MapSeed {
            const char* name;
            std::int32_t w, h;
            std::int32_t left, right;
            std::uint8_t op, options, tail;
        } maps[] = {
            {"plain", 8, 6, 3, 4, 0x21, 3, 0},
            {"extremes", 4, 4, INT32_MIN, INT32_MAX, 0x61, 0xFF, 0xC5},
            {"self_and_properties", 16, 12, 1100000, 9190003, 0x51, 0x48, 0x0E},
            {"looping_wide", 64, 2, -7, 1000053, 0x01, 0x20, 0x4D},
        };
        for (const MapSeed& m : maps) {
            writers::MapFile file;
            file.width = m.w;
            file.height = m.h;
            file.cells.assign(static_cast<std::size_t>(3 * m.w * m.h), 100000);
            for (std::int32_t i = 0; i < m.w * m.h; ++i) file.cells[static_cast<std::size_t>(i)] = i % 5 == 0 ? 1 : 0;
            for (std::int32_t id = 0; id < 5; ++id) {
                writers::MapEvent event;
                event.id = id;
                event.x = id % m.w;
                event.y = (id * 3) % m.h;
                for (std::uint8_t trigger = 0; trigger < 5; ++trigger) {
                    writers::EventPage page;
                    page.graphicName = id % 2 ? "npc.png" : "";
                    page.startTrigger = trigger;
                    for (int k = 0; k < 4; ++k) {
                        page.conditionOperators[k] = static_cast<std::uint8_t>(m.op + 16 * k * trigger);
                        page.conditionLeft[k] = m.left + k;
                        page.conditionRight[k] = m.right - k * id;
                    }
                    page.route.settings[0] = static_cast<std::uint8_t>(trigger % 4);
                    page.route.settings[3] = 0;
                    page.route.settings[4] = m.options;
                    page.commands.assign(2, writers::EventCommand());
                    page.optionBytes = {0, static_cast<std::uint8_t>(id), 2};
                    event.pages.push_back(page);
                }
                file.events.push_back(event);
            }
            const Bytes bytes = Cat(writers::BuildMapFile(file), Bytes{m.tail});
            Put("map_file", m.name, bytes);
            Put("map_events", m.name, bytes);
        }
    }
    {
        // One frame of the tilemap: a 6 x 5 map with basic chips, autotiles of
        // every shape digit and empty cells, flag words for the three passes;
        // looping and zoomed, in map-image mode, and with a negative value.
        struct Form {
            const char* name;
            std::uint8_t options, zoom;
            bool negative;
        } forms[] = {{"tiles", 0, 25, false},       {"looping_scaled", 0x16, 25, false}, {"zoomed_smooth", 0x08, 50, false},
                     {"map_images", 0x01, 25, false}, {"map_images_zoomed", 0x07, 12, false}, {"negative", 0, 25, true}};
        for (const Form& f : forms) {
            Bytes b = {f.options, 5, 4, f.zoom, 3, 0xFD, 0xF8, 8, 3, 4};
            auto putInt = [&b](std::int32_t v) {
                for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
            };
            for (std::int32_t flag : {0, 0x10, 0x100, 0x40}) putInt(flag);
            for (int i = 0; i < 16; ++i) b.push_back(static_cast<std::uint8_t>(i % 4 + 1));
            for (int layer = 0; layer < 3; ++layer)
                for (int x = 0; x < 6; ++x)
                    for (int y = 0; y < 5; ++y) {
                        const int k = layer * 30 + x * 5 + y;
                        putInt(f.negative && k == 37 ? -3 : k % 5 == 0 ? 100000 : k % 5 == 1 ? k % 16 : k % 5 == 2 ? 201234 + k % 3 * 1111 : k % 5 == 3 ? 400000 + k % 5 * 1000 : 300007);
                    }
            Put("tilemap", f.name, b);
        }
    }
    std::printf("fuzz_seeds: wrote seeds for %d archive forms and the other targets\n", n);
    {
        // Text codes: every written form, with its clamps, missing brackets,
        // nested and database codes; the same layout texts expanded into
        // markers, and markers in the older save layout. The first byte is
        // the mode: bit 0 values only, 1 wrap, 2 first line, 3 test play.
        const std::string forms[] = {
            "\\\\v[1]\\n\\x\\5\\ end\\",
            "\\v[\\v[2]]\\v1[0]\\v9[8]\\v0[5]\\s[0]\\s[1]\\self[3]\\cself[1]\\cself[6]\\sys[0]\\sysS[26]\\pic[3]",
            "\\udb[0]\\udb[0:1]\\udb[0:1:0]\\cdb[0:0:1]\\sdb[1:2:3] later:colon]\\udb[0:1",
            "\\c[2]\\c[10000]\\c[-5]\\f[1]\\f[1000]\\m[0]\\m[9999]\\E\\N\\-[50]\\-[-101]\\r[a,b]",
            "\\>\\<\\.\\!\\^\\sp[0]\\sp[70000]\\font[2]\\font[-14]\\font[-13]\\space[-1000]<L><C><R>",
            "\\i[5]\\img[a.png]\\mx[-6000]\\my[1]\\A+\\A-\\ax[2]\\ay[3]\\iS[4]\\cE[-1]\\imgS[b]\\wE[9]\\cS[2]",
            "\\isize[1000]\\bx[5]\\f+[-4]\\sh+\\sh-\r\n\\v[99999999999]\\c[5\\v[2",
            "@12\nHello \\v[2]",
            "@1234567890\nx",
        };
        int k = 0;
        for (const std::string& form : forms) {
            const std::string name = "form" + std::to_string(k++);
            Put("text_codes", name, Cat(Bytes{0}, Text(form)));
            Put("text_codes", name + "_values", Cat(Bytes{1}, Text(form)));
            Put("text_codes", name + "_wrapped", Cat(Bytes{0x0E}, Text(form)));
        }
        std::string system;
        for (int n = -5; n < 220; ++n) system += "\\sys[" + std::to_string(n) + "]";
        for (int n = -5; n < 100; ++n) system += "\\sysS[" + std::to_string(n) + "]";
        Put("text_codes", "system_values", Cat(Bytes{1}, Text(system)));
        const std::string layout = runtime::ExpandTextCodes(0, 0, 0, false, false, nullptr, nullptr, false,
                                                            std::string(forms[3]) + forms[4] + forms[5] + forms[6]);
        Put("text_codes", "markers", Cat(Bytes{0}, Text(layout + "\\v[2]")));
        Put("text_codes", "unexpanded", Cat(Bytes{0}, Text(runtime::UnexpandTextCodes(layout))));
        Put("text_codes", "old_layout", Cat(Bytes{0}, Text(std::string("\x01\x02\x0e\x0e\x10\x01" "a\x01\x01\x01\x11\x0f\x01", 13))));
        Put("text_codes", "stray", Cat(Bytes{0}, Text(std::string("\x01\x80\\v[1]\x01\x7f\x01\xff\x01\x00\\c[2]\x01", 17))));
        Put("icon_list", "lines", Text("icon0012.png\r\nicon5.png\n\nicon12345.png\nicon\nicon-12.png"));
        Put("icon_list", "no_feed", Text("icon0001.png"));
    }

    // Interpreter lists (the target's own byte form: version, frame factor,
    // then lines of code index, indent, parameters, texts, targets): a
    // counted loop adding to a variable, then a wait; and an endless loop.
    Put("interpreter", "counted_loop", Bytes{1, 0, 4, 15, 0, 1, 4, 0, 0, 6, 1, 4, 14, 1, 0, 170, 1, 0, 0, 0,
                                             29, 0, 0, 0, 0, 16, 0, 1, 3, 0, 0, 0});
    Put("interpreter", "endless_loop", Bytes{0, 1, 3, 8, 0, 0, 0, 0, 6, 1, 4, 14, 1, 0, 170, 1, 0, 0, 0,
                                             29, 0, 0, 0, 0, 0});
    // The database commands (code bytes 250-252 stand for themselves): a
    // write that is prepared, an export and an import of a file, an insert,
    // a copy and a count read.
    {
        const std::uint8_t op = 250, csv = 251, records = 252;
        Put("interpreter", "database", Bytes{1, 0, 6,
                                             op, 0, 5, 0, 1, 0, 200, 0, 0, 0, 0x10, 5, 0, 0,
                                             csv, 0, 5, 0, 0, 0, 200, 0, 0, 0x10, 0, 4, 1, 0, 0,
                                             csv, 0, 5, 0, 0, 0, 0, 4, 1, 0, 0,
                                             records, 0, 5, 0, 1, 0, 0, 3, 0, 0,
                                             records, 0, 5, 0, 1, 0, 200, 0, 0, 0x20, 0, 1, 0, 0,
                                             op, 0, 5, 0, 2, 0, 200, 0, 0, 0x10, 0, 14, 0, 0,
                                             0, 0});
    }
    {
        // Pictures: an image with divisions, filters and a cut, a string
        // picture with a marker, a shape, a window frame, an erased one and
        // a capture. The first byte picks version 140 - byte % 37; bit 1 of
        // the second reads into the live game.
        runtime::Picture_List list;
        runtime::Picture_State image;
        image.Number = -3;
        image.SourceName = "p.png";
        image.DivisionsX = 2;
        image.DivisionsY = 2;
        image.TargetPattern = 3;
        image.FilterRecords = {{0, 40, 10, 10, 0}, {2}};
        image.CutOn = 1;
        image.CutWidth = 4;
        image.CutHeight = 3;
        list.Pictures.push_back(image);
        runtime::Picture_State text;
        text.Number = 1;
        text.IsStringPicture = 1;
        text.Text.SourceText = std::string("Hi\x01\x02\x01there\n2", 12);
        list.Pictures.push_back(text);
        runtime::Picture_State shape;
        shape.Number = 2;
        shape.IsFigure = 1;
        shape.SourceName = "<SQUARE>";
        shape.DivisionsX = 20;
        shape.DivisionsY = 10;
        list.Pictures.push_back(shape);
        runtime::Picture_State frame = shape;
        frame.Number = 3;
        frame.SourceName = "q.png";
        list.Pictures.push_back(frame);
        runtime::Picture_State erased = image;
        erased.Number = 4;
        erased.Erased = 1;
        list.Pictures.push_back(erased);
        runtime::Picture_State capture = image;
        capture.Number = 5;
        capture.SourceName = "<SCREENSHOT>";
        capture.ScreenshotSource = 2;
        list.Pictures.push_back(capture);
        runtime::SaveDataCursor& cursor = runtime::gSaveDataCursor;
        cursor.BeginPass(false);
        runtime::WritePictureSection(list);
        const Bytes section(cursor.image.begin(), cursor.image.begin() + cursor.position);
        const struct {
            const char* name;
            std::uint8_t pick, flags;
        } versions[] = {{"v140", 0, 0}, {"v140_reload", 0, 2}, {"v137_reload", 3, 2},
                        {"v125", 15, 0}, {"v115_reload", 25, 2}, {"v104", 36, 1}};
        for (const auto& v : versions) Put("picture_save", v.name, Cat(Bytes{v.pick, v.flags}, section));
        Put("picture_save", "empty", Bytes{0, 2, 0, 0});
    }
    // The string operation (code byte 77): a text set, written to a file in
    // a folder, loaded back, the game folder listed, a query, the file in
    // Base64, a write outside the game folder refused, a text input.
    Put("interpreter", "strings", Bytes{1, 0, 8,
                                        77, 0, 3, 16, 0, 0, 1, 0, 0,
                                        77, 0, 3, 16, 200, 0, 0, 6, 0, 0, 1, 5, 0,
                                        77, 0, 3, 16, 200, 0, 0, 5, 0, 0, 1, 5, 0,
                                        77, 0, 3, 16, 200, 0, 0, 7, 0, 0, 1, 128, 0, 0, 0,
                                        77, 0, 3, 16, 200, 0, 0, 5, 0, 0, 1, 6, 0,
                                        77, 0, 3, 16, 200, 0, 0, 14, 0, 0, 1, 5, 0,
                                        77, 0, 3, 16, 200, 0, 0, 6, 0, 0, 1, 7, 0,
                                        77, 0, 3, 16, 4, 5, 0, 0,
                                        0, 0});
    // A title: a dim tone at once, a plain fade chosen and run, a message
    // with a two-row choice, a watch comment; the windows close between
    // frames with row 1 chosen. Then a flash and a tone from variables at
    // both int limits, a capture and a frozen map while a window and a
    // transition stay open.
    Put("interpreter", "title", Bytes{1, 0, 6, 59, 0, 2, 200, 0, 0x28, 0x28, 0x28, 2, 0, 0,
                                      60, 0, 2, 2, 200, 0, 1, 0, 0x14, 0, 0,
                                      62, 0, 0, 0, 0,
                                      57, 0, 0, 1, 2, 0,
                                      58, 0, 1, 200, 0, 0, 0, 0x72, 2, 0, 1, 0,
                                      38, 0, 0, 1, 252, 0,
                                      0, 2, 3, 3, 3, 3, 3, 3});
    // The input commands and variable operation+ (code bytes 67-70: 123-126):
    // a wait for decide, memory and a map tile at both int limits, a key
    // forced from INT_MIN, every key switched off, and a wait for a touch.
    Put("interpreter", "input", Bytes{1, 0, 6,
                                      67, 0, 3, 200, 0, 0x1E, 0x84, 0x80, 200, 0, 0, 0, 0x90, 0, 0, 0,
                                      68, 0, 4, 200, 0, 0x1E, 0x84, 0x81, 200, 0, 0, 0x30, 0x00, 200, 0, 0, 0, 22, 0, 0, 0,
                                      68, 0, 4, 200, 0, 0x1E, 0x84, 0x81, 200, 0, 0x05, 0x20, 0x21, 20, 21, 0, 0,
                                      69, 0, 2, 200, 0x10, 0, 0, 0, 20, 0, 0,
                                      70, 0, 2, 200, 0x10, 0, 0x01, 0x00, 2, 0, 0,
                                      67, 0, 4, 200, 0, 0x1E, 0x84, 0x80, 200, 0, 0, 0x06, 0x81, 21, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0});
    // Tiles changed (an auto-tile block), a scroll by a distance at the int
    // limit with the wait, a zoom and the mask over characters from the int
    // limits, a party insert at a bad position and a picture range over the
    // whole int range with the debug window open.
    {
        const std::uint8_t tiles = 73, party = 74, scroll = 75, effect = 76;
        Put("interpreter", "map_effects", Bytes{1, 0, 6,
                                                tiles, 0, 6, 1, 3, 4, 5, 4, 4, 0, 0,
                                                scroll, 0, 3, 200, 0, 0, 1, 0x10, 20, 3, 0, 0,
                                                effect, 0, 8, 200, 0, 0, 0, 2, 6, 0, 0, 20, 21, 20, 0, 0,
                                                effect, 0, 5, 200, 0, 0, 0, 0x73, 0, 20, 200, 0, 0x0F, 0x42, 0x3F, 0, 0,
                                                party, 0, 2, 1, 2, 1, 0, 0,
                                                effect, 0, 5, 0, 0, 20, 200, 0, 0x0F, 0x42, 0x3F, 0, 0,
                                                0, 3, 0, 0, 0, 0, 0, 0});
    }
    Put("interpreter", "colour_limits", Bytes{0, 0, 4, 59, 0, 5, 200, 0x01, 0xC8, 0x64, 0x00, 21, 21, 20, 1, 0, 0,
                                              59, 0, 5, 0, 20, 21, 20, 21, 0, 0,
                                              61, 0, 0, 0, 0,
                                              63, 0, 0, 0, 0,
                                              0, 200, 24, 24, 0, 0});
    // Transfers and sounds (code bytes 71 and 72): the player with a fade
    // out and in, a registered place that waits on it, this event at the
    // int limit in half-tile cells with one fade; a sound effect named by a
    // text code, the BGM stopped by its number field, and an unload of a
    // kind that has no table.
    Put("interpreter", "transfer_sound", Bytes{1, 0, 6,
                                               71, 0, 5, 2, 3, 4, 2, 200, 0, 0, 0, 0x20, 0, 0,
                                               71, 0, 2, 200, 0xFF, 0xFF, 0xD8, 0xEF, 0, 0, 0,
                                               71, 0, 5, 200, 0xFF, 0xFF, 0xFF, 0xFE, 21, 21, 0, 200, 0, 0, 0, 0x11, 0, 0,
                                               72, 0, 8, 200, 0x02, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0,
                                               72, 0, 2, 200, 0x00, 0xFF, 0xFF, 0x00, 0, 0, 0,
                                               72, 0, 2, 200, 0x01, 0, 0, 0x52, 2, 0, 0,
                                               0, 0, 8, 0, 0, 0, 0, 0});
    // ".common" files, as command 300 inserts them (UTF-8 and code-page
    // texts; a call with arguments, a label loop, a move route), and a
    // CommonEvent.dat of the same records.
    {
        writers::CommonEvent called;
        called.name = "seed";
        called.returnedSelfVariable = 10;
        writers::EventCommand mul, call, label, jump, loop, end, route;
        mul.arguments = {121, 1600010, 1600000, 1600001, 0x2000};
        call.arguments = {210, 600100, 0x01001012, 6, 0, 1600011};
        call.texts = {"", "\\cself[5]"};
        label.arguments = {212};
        label.texts = {"in"};
        jump.arguments = {213};
        jump.texts = {"in"};
        loop.arguments = {170};
        end.arguments = {498};
        route.arguments = {201, -1};
        route.hasRoute = true;
        route.route.commands = {writers::MoveCommand{22, {}, ""}, writers::MoveCommand{21, {0, 0}, ""}};
        called.commands = {mul, jump, loop, label, route, end, call, writers::EventCommand()};
        writers::CommonEvent plain;
        plain.name = "plain";
        plain.sections = 0;
        Put("common_event", "common_utf8", writers::BuildCommonFile({called, plain}, true));
        Put("common_event", "common_codepage", writers::BuildCommonFile({plain, called}, false));
        writers::CommonEventFile dat;
        dat.spec.kindLetter = 'C';
        dat.events = {called, plain};
        Put("common_event", "dat", writers::BuildCommonEventFile(dat));
    }
    // Pictures (code byte 78: 150) with the debug window open and picture 3
    // watched: a show with its zoom and angle at the int limits, a string
    // picture, a move by corners, an erase with a delay and a delay reset
    // over the whole int range (given either way round), a window picture
    // named by a variable, and an erase at once.
    Put("interpreter", "pictures", Bytes{1, 0, 8,
                                         38, 0, 0, 1, 252, 0,
                                         78, 0, 11, 0, 4, 6, 1, 1, 1, 9, 6, 5, 21, 20, 1, 0, 0,
                                         78, 0, 2, 200, 0, 0, 0, 0x20, 3, 1, 2, 0,
                                         78, 0, 3, 200, 0x04, 0, 0, 0x01, 4, 6, 0, 0,
                                         78, 0, 6, 200, 0x01, 0, 0, 0x02, 20, 6, 5, 0, 21, 0, 0,
                                         78, 0, 3, 200, 0x01, 0, 0, 0x03, 21, 20, 0, 0,
                                         78, 0, 2, 200, 0, 0, 0, 0x40, 4, 0, 0,
                                         78, 0, 2, 3, 4, 0, 0,
                                         0, 2, 0, 0, 0, 0, 0, 0});
    // The save commands (code bytes 79-81: 220-222): a save in slot 3, a
    // value written into slot 2 and read back, a write to a save named by an
    // empty string variable (refused), a load of slot 3 into the game, and
    // slots at both int limits.
    Put("interpreter", "saves", Bytes{1, 0, 7,
                                      79, 0, 2, 0, 4, 0, 0,
                                      81, 0, 3, 1, 3, 15, 0, 0,
                                      80, 0, 3, 15, 3, 15, 0, 0,
                                      81, 0, 3, 1, 17, 15, 0, 0,
                                      79, 0, 2, 1, 4, 0, 0,
                                      79, 0, 2, 0, 20, 0, 0,
                                      81, 0, 3, 1, 21, 15, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0});
    // Model descriptions: two frames, a shaped mesh with a rigid list and a
    // mesh with a four-bone and a free-bone list, one shape; run on each
    // device, without shaders, and with a failing buffer step.
    const Bytes model = {0, 0, 0, 0, 1, 1,
                         0, 8, 8, 4, 0, 1, 8, 8, 4, 0,
                         1, 0, 4,
                         2, 0, 0, 2, 6, 1, 1, 1, 1, 5, 0,
                         3,
                         0, 0, 6, 6, 0, 1, 2, 3, 4, 5, 3, 0, 1, 2, 0, 1, 0, 0, 0, 0, 0,
                         1, 1, 5, 3, 0, 1, 2, 0, 2, 0, 1, 1, 0, 0, 0, 1, 0,
                         1, 3, 4, 3, 1, 2, 3, 0, 0, 1, 2, 0, 0, 0, 0,
                         1, 0, 2, 0, 1, 5, 0, 2, 7};
    for (const std::uint8_t run : {0, 1, 3, 0x20, 0x31}) {
        Bytes b = model;
        b[0] = run;
        Put("model_records", "run" + std::to_string(run), b);
    }
    return 0;
}
