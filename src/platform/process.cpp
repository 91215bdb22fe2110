#include "platform/process.h"

#include <signal.h>

namespace kv {

namespace {
// Caught rather than ignored: a write past the limit then fails with EFBIG
// all the same, and a program this one starts (the help viewer) gets the
// system's default again, as an ignored signal would not.
void FileSizeLimitReached(int) {}
}  // namespace

void SetUpProcess() {
    struct sigaction action {};
    action.sa_handler = FileSizeLimitReached;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace kv
