#include "platform/path.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/text.h"

namespace kv {

namespace {

// Whether the folder part holds a ".." of its own.
bool HasDotDot(std::string_view folder) {
    std::size_t start = 0;
    while (start <= folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string_view::npos) end = folder.size();
        if (folder.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// The folder with its "." names left out and runs of slashes made one: the
// system reads "a/./b" and "a//b" as "a/b", whatever a and b are.
std::string WithoutDots(std::string_view folder) {
    std::string out;
    out.reserve(folder.size());
    std::size_t start = 0;
    while (start <= folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string_view::npos) end = folder.size();
        const std::string_view name = folder.substr(start, end - start);
        if (!name.empty() && name != ".") {
            out += '/';
            out += name;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

std::wstring ResolvedPath(const std::wstring& path) {
    if (path.empty()) return path;
    std::string text = WideToUtf8(path);
    if (text.front() != '/') {
        std::error_code ec;
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec) return path;
        text = cwd.string() + '/' + text;
    }
    const std::size_t slash = text.rfind('/');
    const std::string name = text.substr(slash + 1);
    // A path that ends in a folder's name (or a slash) is no file's path.
    if (name.empty() || name == "." || name == "..") return Utf8ToWide(text);
    const std::string_view folder(text.data(), slash);
    if (!HasDotDot(folder)) return Utf8ToWide(WithoutDots(folder) + '/' + name);
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(std::string(folder), ec);
    if (ec) return Utf8ToWide(text);
    std::string out = real.string();
    if (out.back() != '/') out += '/';
    return Utf8ToWide(out + name);
}

}  // namespace kv
