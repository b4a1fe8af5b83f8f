"""wine_session.py SOURCE_DIR PREFIX: checks the two things that keep every
run under Wine in the test run its own.

The Wine server serving the prefix is the one the session started, the one
that stays while no program runs. A server that the first program starts in
its place quits with the last program. The next program then starts
another, with Wine's session processes as its own children, holding its
standard output and error open long after it has ended.

And wine-run starts every program with the address space laid out the same
way each time. Laid out at random, now and then it leaves no room for the
page Wine maps at a fixed address, and Wine ends before the program has
run.
"""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import os
import subprocess
import sys
import unittest

SOURCE_DIR, PREFIX = sys.argv[1:3]
# The kernel's flag for a process whose address space is not randomised.
ADDR_NO_RANDOMIZE = 0x0040000


def servers_of(prefix):
    """The arguments of the Wine servers serving the prefix: a server works
    in a folder named after the prefix's device and inode."""
    found = os.stat(prefix)
    folder = "server-%x-%x" % (found.st_dev, found.st_ino)
    servers = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.basename(os.readlink("/proc/%s/cwd" % pid)) != folder:
                continue
            if not os.path.basename(os.readlink("/proc/%s/exe" % pid)).startswith("wineserver"):
                continue
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                servers.append(cmdline.read().split(b"\0")[1:-1])
        except OSError:
            continue  # a process that has just ended, or another user's
    return servers


class WineSession(unittest.TestCase):
    def test_the_server_is_the_sessions_own(self):
        servers = servers_of(PREFIX)
        self.assertEqual(len(servers), 1, servers)
        # Of the server's persistence options, the last one holds.
        persistence = [argument for argument in servers[0] if argument.startswith(b"-p")]
        self.assertEqual(persistence[-1:], [b"-p600"], servers[0])

    def test_programs_start_with_a_fixed_address_space(self):
        # Standing in for the Wine launcher, cat shows the personality that
        # wine-run gives the launcher and everything it starts.
        shown = subprocess.run([os.path.join(SOURCE_DIR, "cmake", "wine-run"), PREFIX, "/proc/self/personality"],
                               env=dict(os.environ, WINE="cat"), stdout=subprocess.PIPE, check=True, text=True)
        self.assertTrue(int(shown.stdout, 16) & ADDR_NO_RANDOMIZE, shown.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
