/*
 * Decodes UTF-8 one sequence at a time. The lead byte fixes how many continuation bytes follow and
 * the smallest code point that length may encode. A truncated, overlong, surrogate or out-of-range
 * sequence becomes a single U+FFFD. Code points above U+FFFF are emitted as a surrogate pair.
 */
#include "xls/Utf16.h"

#include <cstdint>

namespace xls {

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    // The output never has more UTF-16 units than the input has bytes.
    out.reserve(s.size());
    constexpr char16_t kReplacement = 0xFFFD;
    size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<uint8_t>(s[i]);
        uint32_t cp = 0;
        size_t need = 0;
        uint32_t minCp = 0;
        if (b0 < 0x80) {
            out.push_back(static_cast<char16_t>(b0));
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            need = 1;
            minCp = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            need = 2;
            minCp = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            need = 3;
            minCp = 0x10000;
        } else {
            // Stray continuation bytes and lead bytes of 0xF8 and above.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t k = 1;
        for (; k <= need; ++k) {
            if (i + k >= s.size()) break;
            const auto b = static_cast<uint8_t>(s[i + k]);
            if ((b & 0xC0) != 0x80) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        // For example, C0 80 decodes to 0, which is below 0x80, so it is replaced and i moves past
        // both bytes.
        if (k <= need || cp < minCp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            i += k;  // resume at the first byte that did not continue the sequence
            continue;
        }
        i += need + 1;
        // For example, U+1F600 becomes 0xF600 after the subtraction, giving 0xD800 + 0x3D = 0xD83D
        // and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

}  // namespace xls
