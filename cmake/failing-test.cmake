# cmake -DREASON=... -P failing-test.cmake: a test that always fails and says
# why, in the place of tests that could not be built.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
message(FATAL_ERROR "${REASON}")
