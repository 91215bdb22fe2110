#pragma once
// Runs part of a test in a child process set up as the program sets up its
// own when it starts (kv::SetUpProcess): for checks that need what the program
// sets for its whole process, such as a write past the file size limit that
// fails instead of ending the process.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/process.h"

namespace kvtest {

// Runs `body` in the child. A check that fails there is printed there and
// fails the test here, as does a child that a signal ends.
inline void InProgramProcess(const std::function<void()>& body) {
    auto failures = [] {
        const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int n = 0;
        for (int k = 0; k < result->total_part_count(); ++k) n += result->GetTestPartResult(k).failed() ? 1 : 0;
        return n;
    };
    const int before = failures();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kv::SetUpProcess();
        body();
        std::fflush(nullptr);
        ::_exit(failures() > before ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status))
        ADD_FAILURE() << "the program's process was ended by a signal: " << ::strsignal(WTERMSIG(status));
    else
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a check failed in the program's process";
}

}  // namespace kvtest
