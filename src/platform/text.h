#pragma once
// Text conversions: 8-bit model texts are Windows-1252; paths are UTF-8 on disk.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

std::wstring Cp1252ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

// An address field as "%#08x" prints it: zero alone has no prefix, any other
// value "0x" and at least six hexadecimal digits. FormatHexAddress writes it
// into `out`, which has room for kHexAddressMax characters, and returns its
// length; it allocates nothing, for the list that shows thousands of them.
inline constexpr std::size_t kHexAddressMax = 10;
template <typename Char>
std::size_t FormatHexAddress(std::uint32_t value, Char* out);
std::wstring HexAddressText(std::uint32_t value);

// swprintf into a wstring; the formats are the C library's.
template <typename... Args>
std::wstring FormatW(const wchar_t* format, Args... args);

}  // namespace kv

#include <cwchar>
#include <vector>

template <typename Char>
std::size_t kv::FormatHexAddress(std::uint32_t value, Char* out) {
    if (value == 0) {
        for (std::size_t k = 0; k < 8; ++k) out[k] = Char('0');
        return 8;
    }
    std::size_t digits = 0;
    for (std::uint32_t t = value; t; t >>= 4) ++digits;
    if (digits < 6) digits = 6;
    out[0] = Char('0');
    out[1] = Char('x');
    for (std::size_t k = 0; k < digits; ++k) out[1 + digits - k] = Char("0123456789abcdef"[(value >> (4 * k)) & 0xF]);
    return 2 + digits;
}

template <typename... Args>
std::wstring kv::FormatW(const wchar_t* format, Args... args) {
    std::vector<wchar_t> buf(256);
    for (;;) {
        int n = std::swprintf(buf.data(), buf.size(), format, args...);
        if (n >= 0 && static_cast<std::size_t>(n) < buf.size()) return std::wstring(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 4);
    }
}
