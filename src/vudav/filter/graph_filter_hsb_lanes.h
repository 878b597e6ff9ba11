// The body of HSB's vector rows, included inside a structure of lane
// operations (no include guard: it is meant to be included once per width).
// The structure gives I and F (integer and float vectors), kPixels (pixels a
// block: two integer vectors of them), Zero, Load, Store, And, Or, Xor and
// AndNot, HueOf (the hue of the channels' order, as SetHueCases describes),
// and defines HSB_FN (an inlined member), HSB_ROW_FN (the row) and
// HSB_OP(name) (the intrinsic of that name at its width).
//
// Every step of the per-pixel form is done for all the block's pixels
// whatever their colours, in 16-bit lanes:
// - the brightness step is v + (((255 - v) x step) >> 8) for a brighter
//   picture and (v x (step + 256)) >> 8 for a darker one, one form
//   ((v ^ Flip) x Mul) >> 8 + (v & Keep) with the numbers made per call;
// - the divisions are exact in single precision (numerators below 2^16,
//   divisors below 2^9, quotients at most 256, so a quotient is never within
//   rounding of the next integer) and truncated, as the reciprocal table's
//   division floors; a zero divisor meets only a zero numerator and is taken
//   as 1, giving the 0 the table gives;
// - of the three distances from the maximum the hue needs only the middle
//   channel's: the minimum's is 256 and the maximum's 0;
// - the pure colour of a hue is three clamped ramps of it in place of the
//   sextant table.
// The 256-bit packs and unpacks work within 128-bit halves; the order they
// leave the pixels in is undone by the unpacks that store them.

HSB_FN I Set16(int v) { return HSB_OP(set1_epi16)(static_cast<short>(v)); }
HSB_FN I Select16(I mask, I yes, I no) { return Or(And(mask, yes), AndNot(mask, no)); }
HSB_FN I Clamp255(I v) { return HSB_OP(max_epi16)(HSB_OP(min_epi16)(v, Set16(255)), Zero()); }

// (x * y) >> 8 of 16-bit lanes whose product is below 2^16.
HSB_FN I MulShr8(I x, I y) { return HSB_OP(srli_epi16)(HSB_OP(mullo_epi16)(x, y), 8); }

// floor(num / den) of lanes, num 0..65280 unsigned, den 1..510.
HSB_FN I Divide16(I num, I den) {
    const I z = Zero();
    const F lo = HSB_OP(div_ps)(HSB_OP(cvtepi32_ps)(HSB_OP(unpacklo_epi16)(num, z)),
                                HSB_OP(cvtepi32_ps)(HSB_OP(unpacklo_epi16)(den, z)));
    const F hi = HSB_OP(div_ps)(HSB_OP(cvtepi32_ps)(HSB_OP(unpackhi_epi16)(num, z)),
                                HSB_OP(cvtepi32_ps)(HSB_OP(unpackhi_epi16)(den, z)));
    return HSB_OP(packs_epi32)(HSB_OP(cvttps_epi32)(lo), HSB_OP(cvttps_epi32)(hi));
}

// One block of unpremultiplied pixels from s to d (d may be s).
template <bool kAbsolute>
HSB_FN void Block(const std::uint8_t* s, std::uint8_t* d, const HsbSettings& c) {
    const I p0 = Load(s);
    const I p1 = Load(s + sizeof(I));
    const I byte = HSB_OP(set1_epi32)(0xFF);
    auto channel = [&](int shift) {
        return HSB_OP(packs_epi32)(And(HSB_OP(srli_epi32)(p0, shift), byte), And(HSB_OP(srli_epi32)(p1, shift), byte));
    };
    const I flip = Set16(c.Flip), mul = Set16(c.Mul), keepBits = Set16(c.Keep);
    auto bright = [&](I v) { return HSB_OP(add_epi16)(MulShr8(Xor(v, flip), mul), And(v, keepBits)); };
    const I b = bright(channel(0)), g = bright(channel(8)), r = bright(channel(16));
    const I a = HSB_OP(packs_epi32)(HSB_OP(srli_epi32)(p0, 24), HSB_OP(srli_epi32)(p1, 24));
    const I one = Set16(1);
    const I D = HSB_OP(max_epi16)(HSB_OP(max_epi16)(b, g), r);
    const I E = HSB_OP(min_epi16)(HSB_OP(min_epi16)(b, g), r);
    const I sum = HSB_OP(add_epi16)(D, E);
    const I L = HSB_OP(srli_epi16)(sum, 1);
    const I low = HSB_OP(cmpgt_epi16)(Set16(129), L);
    const I spread = HSB_OP(sub_epi16)(D, E);
    const I S = Divide16(HSB_OP(slli_epi16)(spread, 8),
                         HSB_OP(max_epi16)(Select16(low, sum, HSB_OP(sub_epi16)(Set16(512), sum)), one));
    // (S x SatFactor) >> 8 as the high half of (S << 7) x (SatFactor << 1),
    // held at 256.
    const I k = HSB_OP(min_epi16)(HSB_OP(mulhi_epu16)(HSB_OP(slli_epi16)(S, 7), Set16(c.SatFactor << 1)), Set16(256));
    I pb = Set16(c.PureB), pg = Set16(c.PureG), pr = Set16(c.PureR);
    if constexpr (!kAbsolute) {
        const I mid = HSB_OP(sub_epi16)(HSB_OP(sub_epi16)(HSB_OP(add_epi16)(HSB_OP(add_epi16)(b, g), r), D), E);
        const I q = Divide16(HSB_OP(slli_epi16)(HSB_OP(sub_epi16)(D, mid), 8), HSB_OP(max_epi16)(spread, one));
        const I h = HueOf(b, g, r, D, spread, q, c);
        pb = Clamp255(HSB_OP(min_epi16)(HSB_OP(sub_epi16)(h, Set16(512)), HSB_OP(sub_epi16)(Set16(1535), h)));
        pg = Clamp255(HSB_OP(min_epi16)(h, HSB_OP(sub_epi16)(Set16(1023), h)));
        pr = Clamp255(HSB_OP(max_epi16)(HSB_OP(sub_epi16)(Set16(511), h), HSB_OP(sub_epi16)(h, Set16(1024))));
    }
    // Desaturated, x + ((128 - x)(256 - k)) >> 8 is (x k + 128 (256 - k)) >> 8;
    // at lightness L the darker form (y n) >> 8 with n = 2L and the lighter
    // y + ((255 - y) n) >> 8 with n = 2L - 256, which is
    // (y (256 - n) + 255 n) >> 8, are both (y F + G) >> 8 with F and G made
    // once a pixel. Every sum stays below 2^16.
    const I C = HSB_OP(slli_epi16)(HSB_OP(sub_epi16)(Set16(256), k), 7);
    const I L2 = HSB_OP(slli_epi16)(L, 1);
    const I F = Select16(low, L2, HSB_OP(sub_epi16)(Set16(512), L2));
    const I G = AndNot(low, HSB_OP(mullo_epi16)(HSB_OP(sub_epi16)(L2, Set16(256)), Set16(255)));
    auto finish = [&](I x) {
        const I y = HSB_OP(srli_epi16)(HSB_OP(add_epi16)(HSB_OP(mullo_epi16)(x, k), C), 8);
        return HSB_OP(srli_epi16)(HSB_OP(add_epi16)(HSB_OP(mullo_epi16)(y, F), G), 8);
    };
    const I bg = Or(finish(pb), HSB_OP(slli_epi16)(finish(pg), 8));
    const I ra = Or(finish(pr), HSB_OP(slli_epi16)(a, 8));
    Store(d, HSB_OP(unpacklo_epi16)(bg, ra));
    Store(d + sizeof(I), HSB_OP(unpackhi_epi16)(bg, ra));
}

// A row of unpremultiplied pixels; the last few through a padded block.
template <bool kAbsolute>
HSB_ROW_FN void Row(const std::uint8_t* s, std::uint8_t* d, int w, const HsbSettings& c) {
    int x = 0;
    for (; x + kPixels <= w; x += kPixels) Block<kAbsolute>(s + 4 * x, d + 4 * x, c);
    if (x < w) {
        std::uint8_t block[kPixels * 4] = {};
        std::memcpy(block, s + 4 * x, static_cast<std::size_t>(w - x) * 4);
        Block<kAbsolute>(block, block, c);
        std::memcpy(d + 4 * x, block, static_cast<std::size_t>(w - x) * 4);
    }
}
