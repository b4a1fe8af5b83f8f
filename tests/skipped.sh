# Sourced by the shell tests: skipped WHAT says, and records for
# scripts/test's count in the file RANDFILE_SKIP_LOG names, that a part of a
# test that passes could not run here, so that it never passes for tried.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
skipped() {
    echo "$*"
    [ -z "${RANDFILE_SKIP_LOG:-}" ] || echo "$*" >>"$RANDFILE_SKIP_LOG"
}
