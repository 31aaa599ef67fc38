#pragma once
// UTF-8 validation 32 bytes at a time with AVX2, for processors that have it.

#include <string_view>

namespace velk {

using Utf8Check = bool (*)(std::string_view bytes);

// The AVX2 validation, or null where the build or the processor has no AVX2. Its answer is the
// byte-by-byte validation's answer on every input.
Utf8Check avx2_utf8_check();

}  // namespace velk
