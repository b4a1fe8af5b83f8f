// filtered_random ERRNO PROGRAM [ARGUMENT...]: runs PROGRAM under a seccomp
// filter that answers every getrandom(2) with ERRNO (a number) and allows
// every other call, as a sandbox or an old container profile does for a call
// it does not know.
//
// SPDX-FileCopyrightText: 2026 the randfile authors
// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: filtered_random ERRNO PROGRAM [ARGUMENT...]\n");
        return 127;
    }
    unsigned error = unsigned(std::atoi(argv[1])) & SECCOMP_RET_DATA;
    // Only the program's own architecture is run under it, so the call's
    // number alone picks it out.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{sizeof filter / sizeof filter[0], filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("filtered_random: seccomp");
        return 127;
    }
    execv(argv[2], argv + 2);
    std::perror("filtered_random: exec");
    return 127;
}
