#pragma once
// The wait of a save for another program's lock on the file it is to replace.
// The core asks through a handler the application installs (the Qt half shows
// a small window that keeps the program alive and offers Cancel); with none
// installed, the save waits without a word for a limited time.

#include <chrono>
#include <functional>
#include <string>

namespace kv {

// Called when a save finds the file locked by another program. `text` says
// what the save waits for; the handler calls `tryAgain` until it answers true
// (the save has the lock, or needs it no longer) and then returns true, or
// returns false when the user gives up waiting.
using LockWaitHandler = std::function<bool(const std::wstring& text, const std::function<bool()>& tryAgain)>;
// Installs a handler and returns the one it replaces.
LockWaitHandler SetLockWaitHandler(LockWaitHandler handler);

// How long a save waits when no handler is installed.
constexpr auto kLockPatience = std::chrono::seconds(30);

enum class LockWaitEnd { Settled, TimedOut, Cancelled };
// Waits as the installed handler does, or else by trying again every few
// milliseconds for at most kLockPatience.
LockWaitEnd WaitForLock(const std::wstring& text, const std::function<bool()>& tryAgain);

}  // namespace kv
