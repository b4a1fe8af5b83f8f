// The one rule for system calls that are retried: a call that fails with an
// error meaning "not now" is made again, but never more than MaxAttempts
// times in a row. The kernel never interrupts or refuses a call that often
// when no signal handler is installed, but a seccomp filter or a tracer can,
// and a tool that loops forever there never tells anybody it failed.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>

constexpr int MaxAttempts = 1000;

// Makes `call` until it succeeds (returns anything but -1) or fails with an
// error for which `again(errno)` says no, or MaxAttempts times in all. The
// last result comes back with its errno, so that a call that gave up fails
// with its own error.
template <typename Call, typename Again>
auto Retried(Call call, Again again)
{
    for (int attempt = 1;; attempt++) {
        auto result = call();
        if (result != -1 || attempt == MaxAttempts || !again(errno)) return result;
    }
}

inline bool Interrupted(int error)
{
    return error == EINTR;
}

template <typename Call>
auto RetriedWhileInterrupted(Call call)
{
    return Retried(call, Interrupted);
}
