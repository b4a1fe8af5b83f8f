// The compiler-specific parts of the failure report, in one place. A report
// names the failing check by the address to which the check would have
// returned, so that address must belong to that check alone. So the check is
// kept out of line, and the instruction after each call is the check's own.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#pragma once

// Never inlined, and never cloned into a copy with its own return path
// (gcc's noclone; clang makes no such clones and has no such attribute).
#if defined(__clang__)
#define CHECK_FUNCTION __attribute__((noinline))
#else
#define CHECK_FUNCTION __attribute__((noinline, noclone))
#endif

// The address the function that uses it will return to.
#define RETURN_ADDRESS() __builtin_return_address(0)

// The instruction after the call is made part of the check's own line, so
// that the address leads straight to it, and the check can never be a tail
// call whose return address lies in some other function. IoCheck is
// tool/Report.h's, which a file that uses the macro includes itself.
#define IO_CHECK(operation)            \
    do {                               \
        IoCheck(operation);            \
        __asm__ volatile("nop");       \
    } while (0)
