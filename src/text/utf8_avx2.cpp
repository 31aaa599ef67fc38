#include "text/utf8_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#endif

namespace velk {

#if defined(__x86_64__)

namespace {

// Each byte is judged with the one before it by three table lookups, on that byte's high nibble
// and low nibble and on this byte's high nibble; a bit set in all three names one way the pair
// is wrong. Bit 7 marks two continuation bytes in a row, which is wrong only where the byte is
// not the third or fourth of a sequence.
constexpr uint8_t kTooShort = 1 << 0;     // a lead byte not followed by a continuation byte
constexpr uint8_t kTooLong = 1 << 1;      // a continuation byte after an ASCII byte
constexpr uint8_t kOverlong3 = 1 << 2;    // E0 followed by 80..9F
constexpr uint8_t kTooLarge = 1 << 3;     // F4 followed by 90..BF, or F5..FF followed by 90..BF
constexpr uint8_t kSurrogate = 1 << 4;    // ED followed by A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;    // C0 or C1 followed by a continuation byte
constexpr uint8_t kFourByteLow = 1 << 6;  // F0 followed by 80..8F, or F5..FF followed by 80..8F
constexpr uint8_t kTwoContinuations = 1 << 7;
constexpr uint8_t kAnyLow = kTooShort | kTooLong | kTwoContinuations;

__attribute__((target("avx2"))) inline __m256i table(uint8_t t0, uint8_t t1, uint8_t t2, uint8_t t3,
                                                     uint8_t t4, uint8_t t5, uint8_t t6, uint8_t t7,
                                                     uint8_t t8, uint8_t t9, uint8_t t10, uint8_t t11,
                                                     uint8_t t12, uint8_t t13, uint8_t t14, uint8_t t15) {
    const auto c = [](uint8_t v) { return static_cast<char>(v); };
    return _mm256_setr_epi8(c(t0), c(t1), c(t2), c(t3), c(t4), c(t5), c(t6), c(t7), c(t8), c(t9), c(t10),
                            c(t11), c(t12), c(t13), c(t14), c(t15), c(t0), c(t1), c(t2), c(t3), c(t4), c(t5),
                            c(t6), c(t7), c(t8), c(t9), c(t10), c(t11), c(t12), c(t13), c(t14), c(t15));
}

__attribute__((target("avx2"))) inline __m256i high_nibbles(__m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The bytes of `input` moved `N` places later, the last `N` bytes of `previous` coming in first.
template <int N>
__attribute__((target("avx2"))) inline __m256i earlier(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

struct Tables {
    __m256i first_high, first_low, second_high;
};

__attribute__((target("avx2"))) inline Tables make_tables() {
    constexpr uint8_t lead_c = kTooShort | kOverlong2;
    constexpr uint8_t lead_e = kTooShort | kOverlong3 | kSurrogate;
    constexpr uint8_t lead_f = kTooShort | kTooLarge | kFourByteLow;
    constexpr uint8_t cont_8 = kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kFourByteLow;
    constexpr uint8_t cont_9 = kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge;
    constexpr uint8_t cont_ab = kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge;
    constexpr uint8_t large = kAnyLow | kTooLarge | kFourByteLow;
    return Tables{
        table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
              kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations, lead_c, kTooShort,
              lead_e, lead_f),
        table(kAnyLow | kOverlong3 | kOverlong2 | kFourByteLow, kAnyLow | kOverlong2, kAnyLow, kAnyLow,
              kAnyLow | kTooLarge, large, large, large, large, large, large, large, large, large | kSurrogate,
              large, large),
        table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, cont_8,
              cont_9, cont_ab, cont_ab, kTooShort, kTooShort, kTooShort, kTooShort),
    };
}

// The error bits of one block given the block before it.
__attribute__((target("avx2"))) inline __m256i block_errors(const Tables& t, __m256i input,
                                                            __m256i previous) {
    const __m256i prev1 = earlier<1>(input, previous);
    const __m256i pairs = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(t.first_high, high_nibbles(prev1)),
                         _mm256_shuffle_epi8(t.first_low, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
        _mm256_shuffle_epi8(t.second_high, high_nibbles(input)));
    // Third and fourth bytes: two after a lead of three or four bytes, three after one of four.
    const __m256i third = _mm256_subs_epu8(earlier<2>(input, previous), _mm256_set1_epi8(0xE0 - 0x80));
    const __m256i fourth = _mm256_subs_epu8(earlier<3>(input, previous), _mm256_set1_epi8(0xF0 - 0x80));
    const __m256i must_continue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(must_continue, pairs);
}

struct Validation {
    __m256i previous;
    __m256i errors;
    // Set where the block before ends inside a sequence, which an ASCII block cannot finish.
    __m256i unfinished;
};

__attribute__((target("avx2"))) inline void validate_block(const Tables& t, Validation& v, __m256i input) {
    // A block whose last three bytes are at least these starts a sequence that runs on.
    const __m256i finished_below =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                         static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    if (_mm256_movemask_epi8(input) == 0) {
        v.errors = _mm256_or_si256(v.errors, v.unfinished);
    } else {
        v.errors = _mm256_or_si256(v.errors, block_errors(t, input, v.previous));
        v.unfinished = _mm256_subs_epu8(input, finished_below);
    }
    v.previous = input;
}

__attribute__((target("avx2"))) bool valid_utf8_avx2(std::string_view bytes) {
    const Tables t = make_tables();
    Validation v{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    const char* p = bytes.data();
    size_t left = bytes.size();
    for (; left >= 32; left -= 32, p += 32)
        validate_block(t, v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    // The rest, padded with zero bytes: a sequence still open at the end meets them and is too
    // short, and a block of them after a full last block finds any sequence that block left open.
    char last[32] = {};
    if (left > 0) std::memcpy(last, p, left);
    validate_block(t, v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last)));
    return _mm256_testz_si256(v.errors, v.errors) != 0;
}

}  // namespace

Utf8Check avx2_utf8_check() {
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs ? valid_utf8_avx2 : nullptr;
}

#else

Utf8Check avx2_utf8_check() { return nullptr; }

#endif

}  // namespace velk
