// Decoding over the file set of the active stream table: a loose file and
// members of an archive read as a folder, packed and stored.
#include <gtest/gtest.h>

#include "sound_test_util.h"
#include "test_support/settings_guards.h"
#include "test_support/temp_dir.h"
#include "vudav/file/archive_fs.h"
#include "vudav/file/stream.h"
#include "vudav/sound/sound_convert.h"
#include "writers/archive_writer.h"
#include "writers/wave_writer.h"

namespace {

using namespace VuDav;
using sound_test::Bytes;

// The fixture's dir_ receives every file the test writes, and the test opens them by bare relative
// names such as u"loose.ogg" and u"stored\\A.WAV".
class SoundFromFiles : public test_support::CurrentDirTest {
protected:
    SoundFromFiles() : CurrentDirTest("vdsndfile") {}

    // Opens `path` through the active table and decodes it whole.
    Bytes DecodeFile(const char16_t* path, int* kind, std::int64_t* loopStart = nullptr) {
        // A zero handle means the open failed; the helper then returns empty bytes so the caller's
        // comparison fails visibly instead of decoding nothing.
        const STREAM_HANDLE h = OpenStreamFile(path, 0, 1, 0);
        EXPECT_NE(h, 0u);
        if (h == 0) return {};
        SOUND_CONVERT_DATA c;
        Bytes out;
        // The decoder reads through the file stream callbacks with the stream handle as its data;
        // on a nonzero result `out` stays empty and `kind` is left untouched, but the file is
        // still closed below.
        if (OpenSoundDecoder(&c, GetFileStreamCallbacks(), static_cast<STREAM_DATA>(h), 0, 2, 0) == 0) {
            *kind = c.DecoderKind;
            // Only the loop start is asked for; the end is passed as nullptr.
            if (loopStart) GetSoundDecoderLoopArea(&c, loopStart, nullptr);
            host::WAVEFORMATEX f;
            void* block = nullptr;
            std::int64_t count = 0;
            // DecodeSoundWhole allocates `block` holding `count` bytes of PCM; it is copied into
            // `out` and then released with VD_FREE.
            EXPECT_EQ(DecodeSoundWhole(&c, &f, &block, &count), 0);
            const auto* p = static_cast<const std::uint8_t*>(block);
            out.assign(p, p + count);
            VD_FREE(block);
            // The decoder is closed before its file stream, which it only borrows.
            CloseSoundDecoder(&c);
        }
        // The decoder never closes its source: the file is still open here.
        EXPECT_EQ(CloseFileStream(static_cast<STREAM_DATA>(h)), 0);
        return out;
    }
};

TEST_F(SoundFromFiles, LooseFilesAndArchiveMembers) {
    test_support::ArchiveSettingsGuard settings;
    // The archive settings are set here and restored by the guard at scope end. Archives are read
    // as folders with the extension "vda", so "stored\\A.WAV" resolves to member a.wav of
    // stored.vda, and no key string is used.
    SetArchiveStreamFunctionSet(GetArchiveDirFunctions());
    SetStreamFunctionsWide(nullptr);
    SetUseArchive(1);
    SetArchiveDirExtension(u"vda");
    SetArchiveKeyString(nullptr);
    Bytes pcm(4000);
    // This fills 4000 bytes (1000 stereo 16-bit frames) with a pattern that does not repeat, so
    // any misplaced byte changes the result.
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 7 + (i >> 5));
    writers::WaveFileLayout layout;
    // The smpl chunk carries loop values 12 and 34; the test expects a loop start of 12.
    layout.Chunks = {writers::MakeWaveChunk("fmt ", writers::WavePcmFormat(2, 22050, 16)),
                     writers::MakeWaveChunk("data", pcm), writers::MakeWaveChunk("smpl", writers::WaveSmplBody(12, 34))};
    const Bytes wave = writers::WriteWaveFile(layout);
    const Bytes ogg = sound_test::ReadFixture("vorbis_stereo_loop.ogg");
    dir_.Put("loose.wav", wave);
    dir_.Put("loose.ogg", ogg);
    // Stored members are read in place, packed ones decoded whole at open.
    struct Archive {
        const char* file;
        const char16_t* wave;
        const char16_t* ogg;
        writers::ArchivePacking packing;
    };
    // The members are added in lower case, while the paths use other cases for the member and the
    // folder, so each lookup must match regardless of case.
    for (const Archive& a : {Archive{"stored.vda", u"stored\\A.WAV", u"stored\\b.ogg", writers::ArchivePacking::None},
                             Archive{"packed.vda", u"packed\\a.wav", u"PACKED\\B.OGG", writers::ArchivePacking::Smallest}}) {
        SCOPED_TRACE(a.file);
        writers::ArchiveWriter writer;
        ASSERT_TRUE(writer.AddFile("a.wav", wave.data(), wave.size(), a.packing));
        ASSERT_TRUE(writer.AddFile("b.ogg", ogg.data(), ogg.size(), a.packing));
        dir_.Put(a.file, writer.Build());

        int kind = -1;
        std::int64_t loop = -1;
        // The WAVE member must decode to exactly the bytes of its data chunk.
        EXPECT_EQ(DecodeFile(a.wave, &kind, &loop), pcm);
        EXPECT_EQ(kind, SOUND_DECODER_WAVE);
        EXPECT_EQ(loop, 12);
        const Bytes member = DecodeFile(a.ogg, &kind);
        EXPECT_EQ(kind, SOUND_DECODER_OGG_VORBIS);
        // The Vorbis member, stored or packed, must decode byte for byte like the loose copy; the
        // next check rules out both being empty.
        EXPECT_EQ(member, DecodeFile(u"loose.ogg", &kind));
        EXPECT_FALSE(member.empty());
    }
    int kind = -1;
    // The loose file was written as "loose.wav", so this lookup also ignores case.
    EXPECT_EQ(DecodeFile(u"LOOSE.wav", &kind), pcm);
    // The archive system is shut down before the settings guard restores the old settings.
    TerminateArchiveSystem();
}

}  // namespace
