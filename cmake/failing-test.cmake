# cmake -DREASON=... -P failing-test.cmake: a test that always fails and says
# why, in the place of tests that could not be built.
message(FATAL_ERROR "${REASON}")
