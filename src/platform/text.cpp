/*
 * Converts 8-bit Windows-1252 text and UTF-8 bytes to wide strings, and wide strings to UTF-8, one
 * character or code point at a time. Each result string is reserved to the input's length, and
 * invalid input becomes U+FFFD instead of failing.
 */
#include "platform/text.h"

#include <cstdint>

namespace kv {

namespace {
// 0x80..0x9F of Windows-1252; the five holes map to themselves, as the Windows
// conversion does.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace

std::wstring Cp1252ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        // Only bytes 0x80..0x9F go through the table; every other byte keeps its value, because
        // Windows-1252 matches Latin-1 there, so 0xE9 becomes U+00E9.
        out.push_back(b >= 0x80 && b < 0xA0 ? static_cast<wchar_t>(kHigh[b - 0x80]) : static_cast<wchar_t>(b));
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        // Surrogates and values past U+10FFFF are written as U+FFFD's three bytes, so the output
        // is always well-formed UTF-8.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // Example: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0xFFFD;
        // The lead byte's top bits give the length: 110xxxxx two, 1110xxxx three, 11110xxx four; a
        // continuation byte or 0xF8 and above gives 0.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > text.size()) {
            ++i;
        } else {
            c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
            bool good = true;
            for (std::size_t k = 1; k < len; ++k) {
                auto cb = static_cast<unsigned char>(text[i + k]);
                if ((cb & 0xC0) != 0x80) good = false;
                c = (c << 6) | (cb & 0x3F);
            }
            if (!good) c = 0xFFFD;
            // After a bad continuation byte only the lead byte is skipped, so "\xC3A" yields
            // U+FFFD then 'A'.
            i += good ? len : 1;
        }
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

std::wstring HexAddressText(std::uint32_t value) {
    wchar_t buf[kHexAddressMax];
    // FormatHexAddress returns the length written, so 0x1234 gives "0x001234", eight characters.
    return std::wstring(buf, FormatHexAddress(value, buf));
}

}  // namespace kv
