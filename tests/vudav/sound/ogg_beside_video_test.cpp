// A Vorbis track that shares its Ogg file with a movie's pictures, opened as
// a sound: it decodes, and seeks, exactly as the same track on its own.
#include <gtest/gtest.h>

#include <cstring>

#include "sound_test_util.h"
#include "vudav/sound/sound_convert.h"
#include "writers/ogg_theora_writer.h"

namespace {

using sound_test::Bytes;
using sound_test::OpenSound;

// The serial number of the stream whose beginning page holds a Vorbis
// identification header.
std::uint32_t VorbisSerial(const Bytes& file) {
    for (const std::size_t at : writers::OggPageOffsets(file)) {
        const std::uint8_t* page = file.data() + at;
        if (!(page[5] & 0x02)) continue;
        const std::size_t body = at + 27 + page[26];
        if (body + 7 <= file.size() && file[body] == 1 && std::memcmp(&file[body + 1], "vorbis", 6) == 0) {
            std::uint32_t serial = 0;
            std::memcpy(&serial, page + 14, 4);
            return serial;
        }
    }
    return 0;
}

TEST(VorbisBesideVideo, ATrackSharingItsFileWithPicturesDecodesAndSeeksAsOnItsOwn) {
    struct Case {
        const char* Name;
        int Vorbis;
        bool Interleave;
    };
    for (const Case c : {Case{"sound first, interleaved", 1, true}, Case{"sound second, interleaved", 2, true},
                         Case{"sound pages after the pictures'", 2, false}}) {
        SCOPED_TRACE(c.Name);
        writers::OggTheoraOptions o;
        o.Frames = 75;  // three seconds at 25 fps: three clicks
        o.Vorbis = c.Vorbis;
        o.Interleave = c.Interleave;
        const Bytes movie = writers::WriteOggTheora(o);
        ASSERT_FALSE(movie.empty());
        const std::uint32_t serial = VorbisSerial(movie);
        ASSERT_NE(serial, 0u);
        const Bytes alone = writers::FilterOggPages(movie, serial, true);

        OpenSound reference(alone);
        ASSERT_EQ(reference.result, 0);
        const Bytes want = reference.Pump();
        ASSERT_GT(want.size(), 2u * 2u * 22050u);  // more than two seconds of the writer's 22,050 Hz mono

        OpenSound shared(movie);
        ASSERT_EQ(shared.result, 0);
        EXPECT_EQ(shared.context.DecoderKind, VuDav::SOUND_DECODER_OGG_VORBIS);
        EXPECT_EQ(VuDav::GetSoundDecoderOutputSize(&shared.context), VuDav::GetSoundDecoderOutputSize(&reference.context));
        const host::WAVEFORMATEX f = shared.Format();
        EXPECT_EQ(f.nChannels, reference.Format().nChannels);
        EXPECT_EQ(f.nSamplesPerSec, reference.Format().nSamplesPerSec);
        EXPECT_EQ(shared.Pump(), want);
        // A seek lands where it lands in the track alone, back and forth.
        for (const std::int64_t sample : {std::int64_t{f.nSamplesPerSec} * 2, std::int64_t{1000}}) {
            SCOPED_TRACE(sample);
            ASSERT_EQ(VuDav::SeekSoundDecoder(&shared.context, sample), 0);
            const Bytes rest = shared.Pump();
            const std::size_t from = static_cast<std::size_t>(sample) * f.nBlockAlign;
            ASSERT_LT(from, want.size());
            EXPECT_TRUE(rest == Bytes(want.begin() + static_cast<std::ptrdiff_t>(from), want.end()));
        }
    }
}

}  // namespace
