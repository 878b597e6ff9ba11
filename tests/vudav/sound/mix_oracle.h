// A plain, frame-by-frame mixer written straight from the mixing rules, to
// hold the real mixer's tight loops to: every voice's contribution to one
// output frame, the limiter on that frame, then its conversion.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vudav/base/base_functions.h"

namespace mix_oracle {

// One wave to mix: its raw interleaved bytes and parameters, plus the position state that Mix
// updates from call to call.
struct Voice {
    const std::uint8_t* data;
    // Widths 16 and 24 are read as such; any other value of `bits` is read as unsigned 8-bit.
    int channels, bits, rate;
    // The length in frames; mixPosition runs from 0 to it.
    int length;
    // When nonzero, playback wraps to frame 0 instead of stopping.
    int loop;
    // A positive pan scales only the left gain by 1 - pan and a negative pan only the right by 1 +
    // pan; for example, gain 1 and pan 0.25 give 0.75 on the left and 1 on the right.
    float gain, pan;
    int frequency;  // 0 or less: the wave's own rate
    // State, carried from call to call.
    int mixPosition;
    // The position including its fraction. It is seeded from mixPosition when resampling starts
    // and written back at the end of each call.
    double fracPosition;
    // Once set, this stays set: Mix never clears it.
    int resampling;
    bool playing = true;
};

struct Output {
    bool floatAcc, floatOutput;
    // A validBits of 16 writes 2 bytes per sample; 24 with a container of 24 writes 3; 24 with a
    // container of 32, or 32, writes 4. Any other pair writes nothing.
    int channels, rate, validBits, containerBits;
    // The number of frames over which the limiter's gain climbs back from G to 1.
    int release;
    // Limiter state.
    int active = 0;
    // The gain set at the last clamp; k counts the frames since then.
    float G = 0.0f;
    int k = 0;
    std::uint64_t total = 0;
};

// Returns a value in the 16-bit range. 24-bit data keeps only its two high bytes, and 8-bit data
// maps 0 to -32768, 255 to 32767 and 128 to 128 (128*257 - 32768).
inline int Sample(const Voice& v, int frame, int channel) {
    const int bits = v.bits == 16 || v.bits == 24 ? v.bits : 8;
    const int bytes = bits / 8;
    const std::uint8_t* p = v.data + static_cast<std::size_t>(frame) * v.channels * bytes + channel * bytes;
    if (bits == 16) return static_cast<std::int16_t>(p[0] | (p[1] << 8));
    if (bits == 24) return static_cast<std::int16_t>(p[1] | (p[2] << 8));
    return p[0] * 257 - 32768;
}

// Left and right of a frame: mono feeds both sides.
inline void FrameAt(const Voice& v, int frame, double* l, double* r) {
    *l = Sample(v, frame, 0);
    *r = v.channels == 1 ? *l : Sample(v, frame, 1);
}

// Mixes `frames` frames into `c1`/`c2` with `stride`, voices in list order.
inline void Mix(Output& o, std::vector<Voice*> voices, std::uint8_t* c1, std::uint8_t* c2, int stride,
                std::uint32_t frames) {
    // Values fixed for each voice for the length of one call.
    struct Per {
        float gl, gr;
        double step;
        double f;  // the fraction, carried through the call
    };
    std::vector<Per> per(voices.size());
    for (std::size_t i = 0; i < voices.size(); ++i) {
        Voice& v = *voices[i];
        float gl = v.gain, gr = v.gain;
        if (v.pan > 0) gl = v.gain * (1.0f - v.pan);
        if (v.pan < 0) gr = v.gain * (1.0f + v.pan);
        // With float output the gains carry 1/32768, so a full-scale 16-bit sample comes out near
        // 1.0.
        if (o.floatOutput) {
            gl *= 1.0f / 32768.0f;
            gr *= 1.0f / 32768.0f;
        }
        // This range check runs only at the start of a call: an empty or non-looping voice stops
        // with its position at length, while a looping one restarts at frame 0.
        if (v.length <= 0 || v.mixPosition < 0 || v.mixPosition >= v.length) {
            if (!v.loop || v.length <= 0) {
                v.playing = false;
                v.mixPosition = v.length;
            } else {
                v.mixPosition = 0;
                v.fracPosition = 0;
            }
        }
        // The first call with a rate that differs from the output's switches the voice to
        // resampling from its current whole frame.
        if (!v.resampling && v.rate != o.rate) {
            v.resampling = 1;
            v.fracPosition = v.mixPosition;
        }
        const double ratio = static_cast<double>(v.rate) / o.rate;
        // The step is rate / out rate, or frequency / out rate when a frequency is set; for
        // example, 22050 into 44100 gives 0.5. The fraction is recovered from fracPosition minus
        // mixPosition.
        per[i] = {gl, gr, v.frequency > 0 ? ratio * (static_cast<double>(v.frequency) / v.rate) : ratio,
                  v.fracPosition - v.mixPosition};
    }
    // The clamp bounds are ±1.0 only when both accumulation and output are float; otherwise they
    // are the 16-bit range.
    const float hi = o.floatAcc && o.floatOutput ? 1.0f : 32767.0f;
    const float lo = o.floatAcc && o.floatOutput ? -1.0f : -32768.0f;
    for (std::uint32_t i = 0; i < frames; ++i) {
        float fl = 0, fr = 0;
        std::int64_t il = 0, ir = 0;
        for (std::size_t k = 0; k < voices.size(); ++k) {
            Voice& v = *voices[k];
            if (!v.playing) continue;
            double l, r;
            if (!v.resampling) {
                FrameAt(v, v.mixPosition, &l, &r);
            } else {
                const int n = v.mixPosition;
                const double f = per[k].f;
                double cl, cr, dl = 0, dr = 0;
                FrameAt(v, n, &cl, &cr);
                // This interpolates linearly toward the next frame, which is frame 0 at the end of
                // a looping voice and silence (0) otherwise; for example, 100 and 200 at f = 0.25
                // give 125.
                if (n + 1 < v.length) FrameAt(v, n + 1, &dl, &dr);
                else if (v.loop) FrameAt(v, 0, &dl, &dr);
                l = cl + (dl - cl) * f;
                r = cr + (dr - cr) * f;
            }
            // The integer path truncates each voice's product before summing it; resampled voices
            // multiply in double and plain ones in float, and the two can round differently.
            if (o.floatAcc) {
                fl += static_cast<float>(l) * per[k].gl;
                fr += static_cast<float>(r) * per[k].gr;
            } else if (!v.resampling) {
                il += VuDav::TruncateToInt32(static_cast<float>(l) * per[k].gl);
                ir += VuDav::TruncateToInt32(static_cast<float>(r) * per[k].gr);
            } else {
                il += VuDav::TruncateToInt32(l * static_cast<double>(per[k].gl));
                ir += VuDav::TruncateToInt32(r * static_cast<double>(per[k].gr));
            }
            // Advance.
            if (!v.resampling) {
                // A plain voice moves one frame and then wraps or stops at its length.
                if (++v.mixPosition == v.length) {
                    if (v.loop) v.mixPosition = 0;
                    else v.playing = false;
                }
            } else {
                // This adds the step and carries whole frames into n; for example, f = 0.75 plus a
                // step of 0.5 gives n + 1 and f = 0.25. For a non-looping voice the break leaves n
                // at length, which stops the voice below.
                double f = per[k].f + per[k].step;
                int n = v.mixPosition;
                while (f >= 1.0) {
                    f -= 1.0;
                    if (++n >= v.length) {
                        if (!v.loop) break;
                        n = 0;
                    }
                }
                if (n >= v.length) {
                    v.playing = false;
                    v.mixPosition = v.length;
                    v.fracPosition = v.length;
                } else {
                    v.mixPosition = n;
                    per[k].f = f;
                }
            }
        }
        // The limiter on this frame.
        const auto L32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(il));
        // The integer sums are cut to 32 bits by wrapping through unsigned.
        const auto R32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(ir));
        // While active, the gain ramps linearly back toward 1; for example, G = 0.5, release 4 and
        // k = 2 give 0.75.
        float g = o.active ? o.G + (1.0f - o.G) * static_cast<float>(o.k) / static_cast<float>(o.release) : 1.0f;
        // Returns the bound that gain times the side's sum crosses, or 0 if it stays inside the
        // bounds; the integer path compares the truncated product against the 16-bit range.
        auto beyond = [&](float gain, bool left) -> float {
            if (o.floatAcc) {
                const float x = gain * (left ? fl : fr);
                return x > hi ? hi : x < lo ? lo : 0.0f;
            }
            const std::int32_t x = VuDav::TruncateToInt32(gain * static_cast<float>(left ? L32 : R32));
            return x > 32767 ? hi : x < -32768 ? lo : 0.0f;
        };
        // A clamp sets G so the raw sum lands exactly on the bound and restarts the release count;
        // for example, L32 = 40000 gives G = 32767/40000.
        if (float limit = beyond(g, true); limit != 0) {
            o.G = limit / (o.floatAcc ? fl : static_cast<float>(L32));
            o.active = 1;
            o.k = 0;
            g = o.G;
        }
        // The right side is tested with the gain the left may already have lowered, so both sides
        // share one gain.
        if (float limit = beyond(g, false); limit != 0) {
            o.G = limit / (o.floatAcc ? fr : static_cast<float>(R32));
            o.active = 1;
            o.k = 0;
            g = o.G;
        }
        // While the limiter is inactive, the integer sums pass through unscaled.
        std::int32_t outL = L32, outR = R32;
        if (o.active) {
            if (o.floatAcc) {
                fl *= g;
                fr *= g;
            } else {
                outL = VuDav::TruncateToInt32(static_cast<float>(L32) * g);
                outR = VuDav::TruncateToInt32(static_cast<float>(R32) * g);
            }
            // After `release` frames the limiter switches off and the gain is 1 again.
            if (++o.k >= o.release) {
                o.active = 0;
                o.k = 0;
            }
        }
        // The output.
        auto put = [&](std::uint8_t* p, float fv, std::int32_t iv) {
            // Float output writes the float sum as it is, or the integer sum scaled by 1/32768.
            if (o.floatOutput) {
                const float x = o.floatAcc ? fv : static_cast<float>(iv) * (1.0f / 32768.0f);
                std::memcpy(p, &x, 4);
                return;
            }
            const std::int32_t w = o.floatAcc ? VuDav::TruncateToInt32(fv) : iv;
            // Integer output wraps to 16 bits rather than saturating; the limiter is what keeps
            // the sums in range.
            const std::int16_t s = static_cast<std::int16_t>(static_cast<std::uint16_t>(w));
            if (o.validBits == 16) {
                std::memcpy(p, &s, 2);
            } else if (o.validBits == 24 && o.containerBits == 24) {
                // 24-bit output puts a zero low byte first, then the 16-bit sample little-endian
                // in the upper two bytes.
                p[0] = 0;
                p[1] = static_cast<std::uint8_t>(s & 0xFF);
                p[2] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
            } else if ((o.validBits == 24 && o.containerBits == 32) || o.validBits == 32) {
                // In a 32-bit container the 16-bit sample is shifted into the top half.
                const std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(s)) << 16);
                std::memcpy(p, &x, 4);
            }
        };
        // Both outputs advance by `stride` bytes per frame; mono output writes only `c1`.
        std::uint8_t* p1 = c1 + static_cast<std::size_t>(i) * stride;
        std::uint8_t* p2 = c2 + static_cast<std::size_t>(i) * stride;
        if (o.channels == 1) {
            // Mono averages the two sides: half the float sum, or the floor of the integer mean,
            // so 3 and -4 give -1.
            put(p1, (fl + fr) * 0.5f, static_cast<std::int32_t>(std::floor((static_cast<double>(outL) + outR) / 2)));
        } else {
            put(p1, fl, outL);
            put(p2, fr, outR);
        }
    }
    for (std::size_t k = 0; k < voices.size(); ++k) {
        // Storing position plus fraction lets the next call recover the fraction as fracPosition -
        // mixPosition.
        if (voices[k]->playing && voices[k]->resampling) voices[k]->fracPosition = voices[k]->mixPosition + per[k].f;
    }
    // The total counts every frame requested, whether or not any voice was playing.
    o.total += frames;
}

}  // namespace mix_oracle
