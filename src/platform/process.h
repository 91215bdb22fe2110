#pragma once
// What the program sets for its whole process as it starts, before it opens
// or writes any file.

namespace kv {

// A write past the file size limit (ulimit -f) fails with EFBIG, which the
// save reports like any other failed write, instead of the kernel's SIGXFSZ
// ending the program and every unsaved edit with it.
void SetUpProcess();

}  // namespace kv
