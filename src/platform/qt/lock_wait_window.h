#pragma once
// The window a save shows while another program holds a lock on the file it
// is to replace: it says what the save waits for and offers Cancel, and the
// program's windows stay alive meanwhile.

#include "platform/lock_wait.h"

namespace kv {

// The handler the application object installs for its lifetime. A lock let
// go within half a second (another copy of this program between its last
// check and its rename) passes without a window; the user's input waits
// until the window shows, and then only the window takes it.
LockWaitHandler QtLockWaitHandler();

}  // namespace kv
