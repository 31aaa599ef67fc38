/*
 * Checks, decodes and encodes UTF-8. Validation goes to the AVX2 check where there is one, else to
 * a loop that steps over ASCII in blocks and passes each other sequence to a range check on its
 * lead and second byte. Decoding does no checking, so text must be validated before its code
 * points are read.
 */
#include "text/utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/utf8_avx2.h"

namespace velk {

namespace {

// Validates one multi-byte sequence starting at p (first byte >= 0x80); returns its length or 0.
size_t valid_sequence_length(const unsigned char* p, const unsigned char* end) {
    unsigned char b0 = p[0];
    size_t avail = static_cast<size_t>(end - p);
    // C0 and C1 are left out because two bytes from them could only spell values below 0x80, which
    // fit in one.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        // Length is tested first, so the continuation bytes are not read past the end.
        if (avail < 2 || (p[1] & 0xC0) != 0x80) return 0;
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (avail < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
        if (b0 == 0xE0 && p[1] < 0xA0) return 0;   // overlong
        if (b0 == 0xED && p[1] >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (avail < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
        if (b0 == 0xF0 && p[1] < 0x90) return 0;   // overlong
        if (b0 == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    // Static, so the processor is asked once, on the first call.
    static const Utf8Check avx2 = avx2_utf8_check();
    return avx2 != nullptr ? avx2(bytes) : is_valid_utf8_bytewise(bytes);
}

bool is_valid_utf8_bytewise(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // ASCII fast path: 64 bytes at a time where the processor has 16-byte vectors (every
        // x86-64 has), then eight at a time.
#if defined(__SSE2__)
        while (end - p >= 64) {
            const auto* v = reinterpret_cast<const __m128i*>(p);
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                             _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
            // The mask holds the top bit of each byte, so nonzero means a non-ASCII byte somewhere
            // in the 64; p stays put and the smaller steps find it.
            if (_mm_movemask_epi8(any) != 0) break;
            p += 64;
        }
#endif
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL) break;
            p += 8;
        }
        if (p >= end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        size_t len = valid_sequence_length(p, end);
        if (len == 0) return false;
        p += len;
    }
    return true;
}

char32_t decode_utf8(std::string_view text, size_t& pos) {
    auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
    // Keeps the lead's payload: mask 0x1F, 0x0F or 0x07 for one, two or three further bytes. E2 82
    // AC gives 2, then 0x82, then 0x20AC.
    char32_t cp = b0 & (0x3F >> extra);
    ++pos;
    for (int i = 0; i < extra && pos < text.size(); ++i, ++pos) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos]) & 0x3F);
    }
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC gives 2, 2 and 0x2C here, so E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace velk
