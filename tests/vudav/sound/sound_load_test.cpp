// Loading sound handles: refusals and their log lines, the loop text file,
// the 180-second rule, the load modes, sources and voices, the volume curves
// and the position conversions, asynchronous loads, and a looping stream
// captured through SDL's disk driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sound_handle_fixture.h"
#include "test_support/settings_guards.h"
#include "vudav/base/async_load.h"
#include "vudav/sound/sound_play.h"

namespace {

using namespace VuDav;
using sound_test::Samples;
using sound_test::Tone;
using sound_test::Wave;



// Reads the live-handle count that the sound handle type keeps in the handle table. A refused load
// must not leave a handle counted there.
int LiveSoundHandles() { return GetHandleTypeTable(HANDLE_TYPE_SOUND)->Num; }

using SoundLoad = sound_test::SoundHandleTest;

// The damaged image has its form type changed away from WAVE and is cut to 40 bytes, and the
// missing path names a file that is never written. Each load runs while the cases array is built,
// and a braced list is evaluated in order, so the log lines come out in case order.
TEST_F(SoundLoad, DamagedAndMissingFilesAreRefusedWithTheirLogLines) {
    std::vector<std::uint8_t> damaged = Wave(Tone(100, 1));
    // Offset 8 is where a RIFF file names its form type, so the header is no longer a WAVE header.
    std::memcpy(damaged.data() + 8, "WAVX", 4);
    damaged.resize(40);
    const std::u16string bad = Put("bad.wav", damaged);
    const std::u16string missing = host::Utf8ToUtf16(dir_.Path() + "/none.wav");
    const std::string badName = dir_.Path() + "/bad.wav", missingName = dir_.Path() + "/none.wav";
    struct Case {
        const char* what;
        int handle;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"memory, whole", LoadMemory(damaged, 0), {"音声ファイルのＰＣＭへの変換に失敗しました"}},
        {"memory, stream",
         LoadMemory(damaged, 2),
         {"音声データのオープンに失敗しました", "ＷＡＶファイルのストリームイメージのセットアップに失敗しました"}},
        {"file, whole", LoadFile(bad, 0), {"音声ファイルのＰＣＭへの変換に失敗しました", "Sound File Setup Error : " + badName}},
        {"file, missing", LoadFile(missing, 0), {"File Open Error : " + missingName, "Sound File Load Error : " + missingName}},
        {"file stream", LoadFile(bad, 3), {"音声データのオープンに失敗しました", "Sound File Setup Error : " + badName}},
        {"file stream, missing", LoadFile(missing, 3), {"Sound File Open Error : " + missingName}},
        {"memory stream of a file", LoadFile(bad, 2), {"音声データのオープンに失敗しました", "Sound File Setup Error : " + badName}},
    };
    // Every one of the seven loads, whatever its mode or source, is refused with -1.
    for (const Case& c : cases) EXPECT_EQ(c.handle, -1) << c.what;
    // Every handle a failed load made is gone.
    EXPECT_EQ(LiveSoundHandles(), 0);
    // Log closes the log file before reading it, so every line written so far is in the text.
    const std::string log = Log();
    // The search start moves to each match, so the lines must appear in the log in the order the
    // cases and their lines list them.
    std::size_t at = 0;
    for (const Case& c : cases)
        for (const std::string& line : c.lines) {
            const std::size_t found = log.find(line, at);
            ASSERT_NE(found, std::string::npos) << c.what << ": " << line << "\n" << log;
            at = found;
        }
}

// The loop text in each of its encodings; the text after 480 bytes is not read.
TEST(SoundLoopText, EncodingsAndContents) {
    // Builds the loop text's bytes. Encodings 0 and 1 start with the UTF-16 little- and big-endian
    // byte order marks, 2 starts with the UTF-8 mark, and 3 has no mark but a code page 932 word
    // ahead of the keys. The texts are ASCII, so each character becomes one code unit.
    auto encode = [](const std::string& text, int encoding) {
        std::vector<std::uint8_t> out;
        switch (encoding) {
            case 0: out = {0xFF, 0xFE}; break;
            case 1: out = {0xFE, 0xFF}; break;
            case 2: out = {0xEF, 0xBB, 0xBF}; break;
            default: {
                // Code page 932: "ループ" before the keys.
                const std::uint8_t sjis[] = {0x83, 0x8B, 0x81, 0x5B, 0x83, 0x76, ' '};
                out.assign(std::begin(sjis), std::end(sjis));
            }
        }
        for (char ch : text) {
            const auto c = static_cast<std::uint8_t>(ch);
            // An ASCII character's UTF-16 code unit is the character and a zero byte, low byte
            // first in little-endian order, e.g. 'L' gives 0x4C 0x00.
            if (encoding == 0) out.insert(out.end(), {c, 0});
            else if (encoding == 1) out.insert(out.end(), {0, c});
            else out.push_back(c);
        }
        return out;
    };
    struct Case {
        std::string text;
        std::int64_t start, end;  // -1: refused
    };
    // Five hundred spaces push the second key past the 480-byte limit in every encoding: 500 bytes
    // as single-byte text and 1,000 as UTF-16.
    const std::string pad(500, ' ');
    // LOOPLENGTH gives the end as start plus length, 1000 + 500 = 1500. An end at or before the
    // start, a text without LOOPEND or LOOPLENGTH, or an empty or non-numeric value is refused. In
    // the saturating rows 99999999999 becomes 2147483647, so a start that large passes its end of
    // 5 and is refused, and 2147483000 + 1000 stops at 2147483647.
    const Case cases[] = {
        {"LOOPSTART=1000\r\nLOOPLENGTH=500\r\n", 1000, 1500},
        {"LOOPSTART=1000 LOOPEND=44100", 1000, 44100},
        {"LOOPSTART = 7 ; LOOPEND = 9", 7, 9},
        {"LOOPSTART=2000\nLOOPEND=1000", -1, -1},
        {"LOOPSTART=1000\nLOOPEND=1000", -1, -1},
        {"LOOPSTART=1000", -1, -1},
        {"LOOPSTART=1000 LOOPEND=", -1, -1},
        {"LOOPSTART=abc LOOPEND=9", -1, -1},
        {"Loop: LOOPSTART=1 LOOPEND=9", -1, -1},
        {"LOOPSTART=1 LOOPSIZE=9", -1, -1},
        {"", -1, -1},
        // Numbers saturate at the 32-bit limit instead of wrapping.
        {"LOOPSTART=99999999999 LOOPEND=5", -1, -1},
        {"LOOPSTART=5 LOOPLENGTH=99999999999", 5, 2147483647},
        {"LOOPSTART=2147483000 LOOPLENGTH=1000", 2147483000, 2147483647},
        {"LOOPSTART=1 " + pad + "LOOPEND=9", -1, -1},
    };
    // Every case runs in all four encodings, so the parse must give the same answer whatever the
    // byte layout.
    for (int encoding = 0; encoding < 4; ++encoding)
        for (const Case& c : cases) {
            const std::vector<std::uint8_t> bytes = encode(c.text, encoding);
            // -2 is neither a position nor the refusal value, so an output left unwritten on
            // success shows up as a mismatch.
            std::int64_t start = -2, end = -2;
            const int result = ParseSoundLoopText(bytes.data(), static_cast<std::int64_t>(bytes.size()), &start, &end);
            // For refused cases only the result is checked; the outputs may be left as they are.
            if (c.start < 0) {
                EXPECT_EQ(result, -1) << encoding << " " << c.text;
            } else {
                ASSERT_EQ(result, 0) << encoding << " " << c.text;
                EXPECT_EQ(start, c.start) << encoding << " " << c.text;
                EXPECT_EQ(end, c.end) << encoding << " " << c.text;
            }
        }
}

// The loop text sits next to the sound, named after it with the part after the last dot replaced
// by "_loop.txt". "a.b/c" and "a.b/c.wav" both find c_loop.txt, "a.b/c.d.ogg" finds c.d_loop.txt,
// and the dot in the folder "a.b" is never taken as the cut.
TEST(SoundLoopText, TheNameIsCutAtTheLastDotOfTheFileNameOnly) {
    test_support::TempDir dir("vdsoundlooptxt");
    dir.Put("a.b/c_loop.txt", std::string("LOOPSTART=1 LOOPEND=2"));
    dir.Put("a.b/c.d_loop.txt", std::string("LOOPSTART=3 LOOPEND=4"));
    struct Case {
        const char* sound;
        std::int64_t start;
    };
    const Case cases[] = {{"a.b/c", 1}, {"a.b/c.wav", 1}, {"a.b/c.d.ogg", 3}, {"a.b/x", -1}};
    for (const Case& c : cases) {
        const std::u16string path = host::Utf8ToUtf16(dir.Path() + "/" + c.sound);
        std::int64_t start = -1, end = -1;
        const int result = ReadSoundLoopTextFile(path.c_str(), &start, &end);
        // A failed read shows as -1, so one expected column covers both the starts read and
        // "a.b/x", which has no loop text.
        EXPECT_EQ(result == 0 ? start : -1, c.start) << c.sound;
    }
}

// 8-bit mono at 1,000 Hz: whole seconds of PCM are compared with 180.
TEST_F(SoundLoad, SoundsOverOneHundredEightySecondsStream) {
    // One byte is one sample and one millisecond here. So 180999 bytes is 180.999 s, which is 180
    // whole seconds, and is loaded whole, while 181000 bytes is 181 s and becomes a stream. Total
    // samples and total time both equal the byte count.
    for (int bytes : {180999, 181000}) {
        const std::vector<std::uint8_t> file = writers::WritePcmWave(1, 1000, 8, std::vector<std::uint8_t>(bytes, 100));
        const int h = LoadMemory(file, 0);
        ASSERT_GE(h, 0);
        EXPECT_EQ(GetSoundHandleData(h)->StreamFlag, bytes > 180999 ? 1 : 0) << bytes;
        EXPECT_EQ(GetSoundTotalSamples(h), bytes);
        EXPECT_EQ(GetSoundTotalTime(h), bytes);
    }
}

TEST_F(SoundLoad, LoadModesAndTheStreamingLoadByName) {
    struct ModeCase {
        int mode, result, stored;
    };
    // Modes 0 to 3 are accepted, with 1 stored as 0. Modes 4 and -1 are refused with -1 and leave
    // the last stored mode, 3, in place.
    for (const ModeCase& c : {ModeCase{0, 0, 0}, {1, 0, 0}, {2, 0, 2}, {3, 0, 3}, {4, -1, 3}, {-1, -1, 3}}) {
        EXPECT_EQ(SetSoundLoadMode(c.mode), c.result) << c.mode;
        EXPECT_EQ(SoundSystemState().Settings.CreateMode, c.stored) << c.mode;
    }
    // Back to mode 0, so the check below shows that the streaming load by name leaves the stored
    // mode as it found it.
    SetSoundLoadMode(0);
    const std::vector<std::uint8_t> file = Wave(Tone(2000, 2));
    struct NameCase {
        const char* name;
        int fileSource;
    };
    // Every file holds the same WAVE bytes, so only the name differs. A ".wav" ending in any
    // letter case gives a file source, while ".ogg" and a name with no dot do not; all of them
    // stream.
    for (const NameCase& c : {NameCase{"a.wav", 1}, {"b.WAV", 1}, {"c.Wav", 1}, {"d.ogg", 0}, {"wa", 0}}) {
        const std::string full = dir_.Put(c.name, file);
        const int h = LoadStreamingSound(full.c_str());
        ASSERT_GE(h, 0) << c.name;
        EXPECT_EQ(GetSoundHandleData(h)->StreamFlag, 1) << c.name;
        EXPECT_EQ(GetSoundHandleData(h)->HasFileSource, c.fileSource) << c.name;
        EXPECT_EQ(SoundSystemState().Settings.CreateMode, 0);
    }
}

TEST_F(SoundLoad, SourcesAreLimitedToThreeOfOneFormat) {
    // other runs at 44100 Hz, so its format differs from the 48,000 Hz of a and of the handle made
    // from it.
    const std::vector<std::uint8_t> a = Wave(Tone(1000, 3)), other = Wave(Tone(1000, 4), 44100);
    const int h = LoadMemory(a, 2);
    SOUND_LOAD_SETTINGS s;
    FillSoundLoadSettings(&s);
    const auto size = static_cast<std::int64_t>(a.size());
    // A source of another format is refused, and the count stays at the one source the load made.
    EXPECT_EQ(AddStreamSourceFromMemImage(&s, other.data(), static_cast<std::int64_t>(other.size()), 0, h, 2, -1, 0), -1);
    EXPECT_EQ(GetSoundHandleData(h)->SourceCount, 1);
    // Two more sources of the same format are taken, one in mode 2 and one in mode 0, bringing the
    // count to three.
    EXPECT_EQ(AddStreamSourceFromMemImage(&s, a.data(), size, 0, h, 2, -1, 0), 0);
    EXPECT_EQ(AddStreamSourceFromMemImage(&s, a.data(), size, 0, h, 0, -1, 0), 0);
    // A fourth source is refused, since three is the limit.
    EXPECT_EQ(AddStreamSourceFromMemImage(&s, a.data(), size, 0, h, 2, -1, 0), -1);
    EXPECT_EQ(GetSoundHandleData(h)->SourceCount, 3);
    // Each of the three sources adds its 1000 frames, giving 3000.
    EXPECT_EQ(GetSoundTotalSamples(h), 3000);
    // Loop points need a sound of one source.
    EXPECT_EQ(SetSoundLoopPointSample(10, h), -1);
    EXPECT_EQ(SetSoundLoopStartSample(10, h), -1);
    // A memory sound takes no source, and keeps its own format.
    const int memory = LoadMemory(a, 0);
    // A handle loaded whole in mode 0 refuses a source, and its format and sample count stay those
    // of its own load.
    EXPECT_EQ(AddStreamSourceFromMemImage(&s, other.data(), static_cast<std::int64_t>(other.size()), 0, memory, 2, -1, 0), -1);
    EXPECT_EQ(GetSoundHandleData(memory)->Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(GetSoundHandleData(memory)->HasFileSource, 0);
    EXPECT_EQ(GetSoundTotalSamples(memory), 1000);
    const std::string log = Log();
    std::size_t at = 0;
    // One line for each refused call above, in call order.
    for (const char* line : {"フォーマットの違う音声データは同時に使うことは出来ません",
                             "ストリーム風サウンドの制御データ領域がいっぱいです",
                             "二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません",
                             "二つ以上の音声ファイルから作成されたサウンドハンドルにループ開始位置を指定する事は出来ません",
                             "ストリーム風サウンドバッファの作成に失敗しました"}) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
}

// A file load asked for 11 voices cuts the count to 10, while a memory load refuses 11 outright
// and accepts 10.
TEST_F(SoundLoad, ElevenVoicesAreCutByTheFileLoadAndRefusedFromMemory) {
    const std::vector<std::uint8_t> file = Wave(Tone(500, 5));
    const int h = LoadFile(Put("v.wav", file), 0, 11);
    ASSERT_GE(h, 0);
    EXPECT_EQ(GetSoundHandleData(h)->VoiceCount, 10);
    EXPECT_EQ(LoadMemory(file, 0, 11), -1);
    EXPECT_GE(LoadMemory(file, 0, 10), 0);
}

TEST_F(SoundLoad, DuplicatesShareThePcmUntilTheLastGoes) {
    const std::vector<std::uint8_t> file = Wave(Tone(500, 6));
    const int h = LoadMemory(file, 0, 2);
    SetSoundHandleVolume(128, h);
    // The copy asks for 12 voices and gets 10, the same cap a file load applies.
    const int copy = DuplicateSoundHandle(h, 12);
    ASSERT_GE(copy, 0);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(copy);
    EXPECT_EQ(d->VoiceCount, 10);
    // The copy points at the original's PCM block, and the shared count goes to 2.
    EXPECT_EQ(d->Pcm, GetSoundHandleData(h)->Pcm);
    EXPECT_EQ(*d->PcmRefCount, 2);
    // The copy does not take the original's volume of 128 or its pan: its per-channel volumes and
    // its pan are 0.
    for (int v : d->Volume) EXPECT_EQ(v, 0);
    EXPECT_EQ(d->Pan, 0);
    // Deleting the original drops the count to 1 and leaves the block in place. Its 500 stereo
    // 16-bit frames, 2000 bytes, still match the file's samples, which start at byte 44.
    DeleteHandle(h);
    EXPECT_EQ(*d->PcmRefCount, 1);
    EXPECT_EQ(std::memcmp(d->Pcm, file.data() + 44, 2000), 0);
    const int stream = LoadMemory(file, 2);
    // A streaming handle cannot be duplicated.
    EXPECT_EQ(DuplicateSoundHandle(stream, 1), -1);
}

TEST(SoundVolume, CurvesAndScales) {
    struct Case {
        int volume, flag, db;
    };
    // The flag-0 rows fit 5000 × log10(volume / 255) truncated toward zero: 128 gives −1496.7 →
    // −1496, and 300 gives +352.9 → 352. The flag-1 rows fit 1000 × log10(volume / 255): 128 gives
    // −299. Volumes of 0 and below sit at −10000, and so does 1 under flag 0, which would be about
    // −12032.
    const Case cases[] = {
        {255, 0, 0},      {128, 0, -1496}, {25, 0, -5043},  {1, 0, -10000}, {0, 0, -10000},
        {-5, 0, -10000},  {300, 0, 352},   {128, 1, -299},  {25, 1, -1008}, {0, 1, -10000},
    };
    for (const Case& c : cases) EXPECT_EQ(SoundVolumeToDb(c.volume, c.flag), c.db) << c.volume << " " << c.flag;
}

TEST_F(SoundLoad, VolumePanAndFrequencyReachEveryVoice) {
    const int h = LoadMemory(Wave(Tone(500, 7)), 0, 3);
    SOUND_HANDLE_DATA* d = GetSoundHandleData(h);
    // Volume 0 reaches every voice's per-channel volumes and the handle's own, each at -10000.
    ASSERT_EQ(SetSoundHandleVolume(0, h), 0);
    for (int i = 0; i < 3; ++i)
        for (int v : d->Voices[i].Volume) EXPECT_EQ(v, -10000);
    for (int v : d->Volume) EXPECT_EQ(v, -10000);
    // Channels 0 to 7 can be read, and 8 is refused with -1. A positive dB scale is kept as given,
    // while a negative one becomes 0.
    EXPECT_EQ(GetSoundHandleVolumeDbScale(7, h), 0);
    EXPECT_EQ(GetSoundHandleVolumeDbScale(8, h), -1);
    SetSoundHandleVolumeDbScale(12000, h);
    EXPECT_EQ(GetSoundHandleVolumeDbScale(0, h), 12000);
    SetSoundHandleVolumeDbScale(-5, h);
    EXPECT_EQ(GetSoundHandleVolumeDbScale(0, h), 0);
    // A pan of -20000 is clamped to -10000 and reaches the third voice too.
    SetSoundHandlePan(-20000, h);
    EXPECT_EQ(GetSoundHandlePan(h), -10000);
    EXPECT_EQ(d->Voices[2].Pan, -10000);
    SetSoundHandleFrequency(22050, h);
    EXPECT_EQ(GetSoundHandleFrequency(h), 22050);
    // A frequency of -1 reads back as the file's own rate, 48,000 Hz.
    SetSoundHandleFrequency(-1, h);
    EXPECT_EQ(GetSoundHandleFrequency(h), 48000);
    // An invalid handle, whether -1 or one never made, gives -1.
    EXPECT_EQ(SetSoundHandlePan(0, -1), -1);
    EXPECT_EQ(CheckSoundPlaying(h + 12345), -1);
}

TEST(SoundPosition, ConversionsThroughOneHundredTwentyEightBits) {
    // The products would overflow 64 bits. 4410000000000000000 samples × 1000 / 44100 gives
    // exactly 1e17, and INT64_MAX × 1000 / 48000 truncates 192153584101141162.6. Milliseconds that
    // would pass INT64_MAX samples saturate there, while 9223372036854775 ms at 768000 Hz gives
    // 768 × that, 7083549724304467200, still below the limit. Both directions truncate: 44099
    // samples are 999.98 ms and give 999, and 999 ms are 44055.9 samples and give 44055.
    EXPECT_EQ(SamplesToMilliseconds(44100, 4410000000000000000), 100000000000000000);
    EXPECT_EQ(SamplesToMilliseconds(48000, INT64_MAX), 192153584101141162);
    EXPECT_EQ(MillisecondsToSamples(44100, 1000000000000000), 44100000000000000);
    EXPECT_EQ(MillisecondsToSamples(48000, INT64_MAX), INT64_MAX);
    EXPECT_EQ(MillisecondsToSamples(768000, 9223372036854775), 7083549724304467200);
    EXPECT_EQ(SamplesToMilliseconds(44100, 44099), 999);
    EXPECT_EQ(MillisecondsToSamples(44100, 999), 44055);
}

// Asynchronous loads give what direct ones give; an operation on a handle
// whose job has not run yet makes it finish first.
TEST_F(SoundLoad, AsyncLoadsGiveTheSameHandles) {
    // Each mode is loaded four ways: from memory and from the file, both directly and queued. The
    // queued handles must match the direct ones field by field. The loop text beside bgm.wav gives
    // the file loads loop points, so the sources' restart and end positions are compared too.
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    ASSERT_EQ(CreateASyncLoadThreads(4), 0);
    const Samples tone = Tone(30000, 8);
    const std::vector<std::uint8_t> file = Wave(tone);
    dir_.Put("bgm_loop.txt", std::string("LOOPSTART=100 LOOPEND=20000"));
    const std::u16string path = Put("bgm.wav", file);
    // PCM bytes are compared when there are any, and for streams the first voice's ring data as
    // well.
    auto compare = [](int direct, int queued) {
        SOUND_HANDLE_DATA* a = GetSoundHandleData(direct);
        SOUND_HANDLE_DATA* b = GetSoundHandleData(queued);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->StreamFlag, b->StreamFlag);
        EXPECT_EQ(std::memcmp(&a->Format, &b->Format, sizeof a->Format), 0);
        EXPECT_EQ(a->VoiceCount, b->VoiceCount);
        EXPECT_EQ(a->PcmSize, b->PcmSize);
        if (a->PcmSize) {
            EXPECT_EQ(std::memcmp(a->Pcm, b->Pcm, a->PcmSize), 0);
        }
        EXPECT_EQ(a->RingSize, b->RingSize);
        EXPECT_EQ(a->WritePosition, b->WritePosition);
        EXPECT_EQ(a->TotalSamples, b->TotalSamples);
        EXPECT_EQ(a->SourceCount, b->SourceCount);
        EXPECT_EQ(a->Sources[0].RestartPosition, b->Sources[0].RestartPosition);
        EXPECT_EQ(a->Sources[0].LoopEnd, b->Sources[0].LoopEnd);
        if (a->StreamFlag) {
            EXPECT_EQ(std::memcmp(a->Voices[0].Wave->Data, b->Voices[0].Wave->Data, a->RingSize), 0);
        }
    };
    for (int mode : {0, 2, 3}) {
        const int directMemory = LoadMemory(file, mode, 2);
        const int directFile = LoadFile(path, mode, 2);
        int queuedMemory, queuedFile;
        {
            // Inside this block the two loads are queued rather than run, and their handles are
            // returned before the jobs finish.
            const test_support::AsyncLoadFlagGuard async(1);
            queuedMemory = LoadMemory(file, mode, 2);
            SetSoundLoadMode(mode);
            SOUND_LOAD_SETTINGS s;
            FillSoundLoadSettings(&s);
            queuedFile = LoadSoundFromFile(&s, path.c_str(), 2, -1, 1, 0);
        }
        ASSERT_GE(queuedMemory, 0);
        ASSERT_GE(queuedFile, 0);
        // The question waits for the job.
        EXPECT_EQ(CheckSoundPlaying(queuedFile), 0);
        EXPECT_EQ(IsHandleASyncLoading(queuedFile), 0);
        WaitHandleASyncLoad(queuedMemory);
        EXPECT_EQ(GetHandleEntry(queuedMemory)->ASyncLoadResult, 0);
        compare(directMemory, queuedMemory);
        compare(directFile, queuedFile);
    }
    // A job that fails drops its handle.
    std::vector<std::uint8_t> damaged(file.begin(), file.begin() + 30);
    int failed;
    {
        const test_support::AsyncLoadFlagGuard async(1);
        failed = LoadMemory(damaged, 0);
    }
    ASSERT_GE(failed, 0);
    WaitHandleASyncLoad(failed);
    EXPECT_EQ(GetSoundHandleData(failed), nullptr);
    // Handles go before the loader threads, and the threads before the asynchronous load state,
    // the reverse of the start-up order.
    DeleteAllSoundHandles();
    EndASyncLoadThreads();
    EndASyncLoad();
}

// Set by the hook on a loader thread and read by the test thread, hence atomic.
std::atomic<int> g_jobEntered{0};
std::atomic<int> g_jobReleased{0};

// Runs inside the load job. It reports that the job has started, then holds the job until the test
// releases it.
void HoldJob() {
    g_jobEntered = 1;
    while (!g_jobReleased) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A stream operation finds the handle's load job running; the job needs the
// "Sound" type lock to prepare its stream, so the operation must not hold it
// while it waits.
// Run under ThreadSanitizer by scripts/test-tsan (suites ending in Stress).
using SoundLoadStress = SoundLoad;

// Each of three rounds queues a streaming load, holds its job in the hook and runs a different
// stream operation on the handle: a stop, the current position, then a loop point. A result of 0
// with the handle prepared means the operation returned only after the held job finished preparing
// the stream.
TEST_F(SoundLoadStress, AStreamOperationWaitsForAHeldLoadJob) {
    ASSERT_EQ(StartASyncLoad(GetCurrentLibraryThreadId()), 0);
    ASSERT_EQ(CreateASyncLoadThreads(2), 0);
    const std::u16string path = Put("held.ogg", Wave(Tone(20000, 9)));
    for (int round = 0; round < 3; ++round) {
        g_jobEntered = 0;
        g_jobReleased = 0;
        SetSoundLoadJobHook(&HoldJob);
        int h;
        {
            const test_support::AsyncLoadFlagGuard async(1);
            h = LoadStreamingSoundW(path.c_str());
        }
        ASSERT_GE(h, 0);
        while (!g_jobEntered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The release comes 20 ms later from another thread, while the operation below is already
        // waiting on the job.
        std::thread releaser([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            g_jobReleased = 1;
        });
        // Round 1's position is 0, since the sound never played.
        const int result = round == 0 ? StopSoundHandle(h, 0)
                           : round == 1 ? static_cast<int>(GetSoundCurrentPosition(h))
                                        : SetSoundLoopPointSample(100, h);
        releaser.join();
        EXPECT_EQ(result, 0) << round;
        ASSERT_NE(GetSoundHandleData(h), nullptr);
        EXPECT_EQ(GetSoundHandleData(h)->Prepared, 1);
        DeleteHandle(h);
    }
    // The hook is cleared so that later loads in the process run without being held.
    SetSoundLoadJobHook(nullptr);
    EndASyncLoadThreads();
    EndASyncLoad();
}

// SDL's disk driver writes what the device plays: a looping file stream
// loaded by name repeats its loop area sample for sample. In a process of
// its own, since SDL's audio driver is chosen once; started afresh, since
// earlier tests may leave threads (the async loader's reserved thread stays
// for the process's life) that a forked child cannot have.
TEST(SoundStreamDisk, ALoopingStreamRepeatsItsLoopArea) {
    // The threadsafe style runs the child by re-executing the test binary rather than by forking
    // the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_support::DeathTestTempDir dir("vdsoundstreamdisk");
    const std::string capture = dir.Path() + "/capture.raw";
    const Samples tone = Tone(48000, 10);
    const std::string wave = dir.Put("bgm.wav", Wave(tone));
    // The loop runs from frame 12000 to frame 36000 of the 48000-frame tone.
    dir.Put("bgm_loop.txt", std::string("LOOPSTART=12000\r\nLOOPEND=36000\r\n"));
    // The child exits with its own code for each failed step, 3 to 5, and with 0 only when it
    // reaches the end. std::_Exit skips destructors and exit handlers.
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
            host::SetAudioFormatOverride("s16:2:48000");
            SetSoundLogicalProcessorCount(1);
            if (SetupSoundSystem() != 0 || SoundOutputState().OutputDevice != SOUND_OUTPUT_WASAPI) std::_Exit(3);
            const int h = LoadStreamingSound(wave.c_str());
            if (h < 0 || GetSoundHandleData(h)->HasFileSource != 1) std::_Exit(4);
            if (PlaySoundHandle(h, SOUND_PLAYTYPE_LOOP) != 0) std::_Exit(5);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
            while (std::chrono::steady_clock::now() < until) {
                // The child drives the stream's refill and the per-pass processing itself, every 5
                // ms for 2.5 s.
                RefillStreamSounds();
                ProcessPlayingSounds();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            StopSoundHandle(h, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            ShutdownSoundSystem();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The capture is raw 16-bit stereo at 48,000 Hz, the format the child forced.
    std::ifstream in(capture, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Samples frames(raw.size() / 2);
    std::memcpy(frames.data(), raw.data(), frames.size() * 2);
    // A late top-up of the device queue puts silent frames in the middle;
    // the tone has none of its own, so the played frames are the others.
    Samples played;
    // A frame is dropped only when both of its samples are zero.
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2)
        if (frames[i] != 0 || frames[i + 1] != 0) played.insert(played.end(), {frames[i], frames[i + 1]});
    // At least the way in, one round and the second jump (fewer frames are
    // played than the time allows on a busy machine).
    ASSERT_GT(played.size(), static_cast<std::size_t>(36000 + 24000 + 1000) * 2);
    // Expected output is frames 0 to 36000, then the loop area repeated, cut to the played length.
    // For example, played frame 36000 must equal tone frame 12000.
    Samples expected(tone.begin(), tone.begin() + 36000 * 2);
    while (expected.size() < played.size())
        expected.insert(expected.end(), tone.begin() + 12000 * 2, tone.begin() + 36000 * 2);
    expected.resize(played.size());
    std::size_t same = 0;
    while (same < played.size() && played[same] == expected[same]) ++same;
    // same counts the matching samples from the start, and halving it gives the frame of the first
    // difference.
    EXPECT_EQ(same, played.size()) << "first difference at frame " << same / 2;
}

}  // namespace
