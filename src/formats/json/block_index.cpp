/*
 * Picks the code that indexes JSON blocks or counts their brackets at a given scan level, and
 * supplies the portable versions of both. The portable loops sort 64 bytes into one bit mask per
 * byte class, then leave strings, escapes and the carry to the shared block functions. The level
 * itself is the best one this processor runs, found once, unless a forced level is stored in an
 * atomic that every query reads first.
 */
#include "formats/json/block_index.h"

#include <atomic>

#include "formats/json/block_index_x86.h"
#include "formats/json/block_masks.h"

namespace velk::json {

namespace {

// One byte at a time, for processors this build has no vector code for (and to check it against).
void index_blocks_portable(const char* bytes, size_t blocks, IndexCarry& carry, BlockIndex* out) {
    // Bit i of each mask stands for byte i of the block. Blocks must be taken in text order,
    // because carry brings the string and escape state of one into the next.
    for (size_t b = 0; b < blocks; ++b, bytes += kBlockBytes) {
        ByteClasses c{};
        for (unsigned i = 0; i < kBlockBytes; ++i) {
            // Without the cast, a byte such as 0xC3 would be negative where char is signed, and
            // would pass the test below for control characters.
            const auto byte = static_cast<unsigned char>(bytes[i]);
            const uint64_t bit = uint64_t{1} << i;
            switch (byte) {
                case '"':
                    c.quote |= bit;
                    // A byte can be in several classes: a quote may delimit a string or be the
                    // escaped character in \", and which one it is depends on the backslashes
                    // before it.
                    c.simple_escape |= bit;
                    break;
                case '\\':
                    c.backslash |= bit;
                    c.simple_escape |= bit;
                    break;
                case ' ':
                    c.white_space |= bit;
                    break;
                case '\t':
                case '\n':
                case '\r':
                    c.white_space |= bit;
                    // Legal between tokens but not raw inside a string, so these three are in both
                    // classes.
                    c.control |= bit;
                    break;
                case '{':
                case '}':
                case '[':
                case ']':
                case ':':
                case ',':
                    c.punctuation |= bit;
                    break;
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    c.simple_escape |= bit;
                    break;
                default:
                    if (byte < 0x20) c.control |= bit;
                    break;
            }
        }
        out[b] = index_block(c, carry, prefix_xor_by_shifts);
    }
}

void count_brackets_portable(const char* bytes, size_t blocks, IndexCarry& carry, BracketCounts& counts) {
    for (size_t b = 0; b < blocks; ++b, bytes += kBlockBytes) {
        BracketClasses c{};
        for (unsigned i = 0; i < kBlockBytes; ++i) {
            const uint64_t bit = uint64_t{1} << i;
            // '[' and '{' differ in one bit, as do ']' and '}'.
            const auto folded = static_cast<unsigned char>(bytes[i] | 0x20);
            c.quote |= bytes[i] == '"' ? bit : 0;
            c.backslash |= bytes[i] == '\\' ? bit : 0;
            c.opens |= folded == '{' ? bit : 0;
            c.closes |= folded == '}' ? bit : 0;
        }
        count_block_brackets(c, carry, counts, prefix_xor_by_shifts);
    }
}

// Lies outside the values of ScanLevel, so one atomic byte tells both whether a level is forced
// and which.
constexpr uint8_t kNotForced = 0xFF;
std::atomic<uint8_t> forced_level{kNotForced};

}  // namespace

IndexBlocks index_blocks_for(ScanLevel level) {
    switch (level) {
        case ScanLevel::Bytewise:
            return nullptr;
        case ScanLevel::Portable:
            return index_blocks_portable;
        case ScanLevel::Sse2:
            return x86_index_blocks_sse2();
        case ScanLevel::Avx2:
            return x86_index_blocks_avx2();
        case ScanLevel::Avx512:
            return x86_index_blocks_avx512();
    }
    // Reached only by a value that is none of the enumerators.
    return nullptr;
}

// Unlike index_blocks_for, never returns null. Avx512 shares the AVX2 count, and Sse2 takes the
// portable one.
CountBrackets count_brackets_for(ScanLevel level) {
    if (level == ScanLevel::Avx2 || level == ScanLevel::Avx512) {
        if (const CountBrackets vector = x86_count_brackets_avx2()) return vector;
    }
    return count_brackets_portable;
}

// Tries the widest level first and relies on index_blocks_for giving null for one that cannot run.
// Portable needs no check, so the search never ends at Bytewise.
ScanLevel best_scan_level() {
    static const ScanLevel best = [] {
        if (index_blocks_for(ScanLevel::Avx512) != nullptr) return ScanLevel::Avx512;
        if (index_blocks_for(ScanLevel::Avx2) != nullptr) return ScanLevel::Avx2;
        if (index_blocks_for(ScanLevel::Sse2) != nullptr) return ScanLevel::Sse2;
        return ScanLevel::Portable;
    }();
    return best;
}

ScanLevel active_scan_level() {
    // Relaxed order is enough: the level is a single value and publishes no other data.
    const uint8_t forced = forced_level.load(std::memory_order_relaxed);
    return forced == kNotForced ? best_scan_level() : static_cast<ScanLevel>(forced);
}

// The level is stored unchecked, so it must be one for which the processor has code;
// active_scan_level returns it as it is.
void force_scan_level(ScanLevel level) {
    forced_level.store(static_cast<uint8_t>(level), std::memory_order_relaxed);
}

void reset_scan_level() { forced_level.store(kNotForced, std::memory_order_relaxed); }

}  // namespace velk::json
