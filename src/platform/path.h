#pragma once
// The path by which a document knows its file.

#include <string>

namespace kv {

// The absolute path of the file the system reaches by `path` (a relative one
// from the working folder). The system takes a ".." from wherever the links
// before it lead, not from the name written before it: with x/link a link to
// y/sub, "x/link/../a.dat" is y/a.dat. So a folder written with ".." is
// resolved link by link as the system resolves it; a folder without one
// reaches the same place by its own names, and keeps them, less any "."
// (which never changes where a path leads: "x/link/./a.dat" is
// "x/link/a.dat", the same file under the same name). The last name is
// kept as given, so that a link there stays the link (saving through it
// writes the file it names). A path the system could not follow (a missing
// folder before "..", a file used as a folder, a folder named at the end) is
// returned as given, made absolute, and fails to open as it would anywhere.
std::wstring ResolvedPath(const std::wstring& path);

}  // namespace kv
