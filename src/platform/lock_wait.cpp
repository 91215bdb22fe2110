/*
 * Keeps one process-wide handler in a function-local static that SetLockWaitHandler swaps and
 * WaitForLock checks on each call; with it empty, WaitForLock polls tryAgain itself until the
 * deadline.
 */
#include "platform/lock_wait.h"

#include <thread>
#include <utility>

namespace kv {

namespace {
LockWaitHandler& Handler() {
    static LockWaitHandler h;
    return h;
}
}  // namespace

LockWaitHandler SetLockWaitHandler(LockWaitHandler handler) { return std::exchange(Handler(), std::move(handler)); }

LockWaitEnd WaitForLock(const std::wstring& text, const std::function<bool()>& tryAgain) {
    if (auto& h = Handler()) return h(text, tryAgain) ? LockWaitEnd::Settled : LockWaitEnd::Cancelled;
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each try comes after a 10 ms sleep, and a try may start just before the deadline, so the
        // last one can finish after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (tryAgain()) return LockWaitEnd::Settled;
    }
    return LockWaitEnd::TimedOut;
}

}  // namespace kv
