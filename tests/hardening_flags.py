#!/usr/bin/env python3
"""hardening_flags.py BUILD_DIR: every source of the shipped modules (tool/,
ISAACP/, CryptAPI2/) was compiled with the project's hardening options, as
compile_commands.json records them. They are the stack protector, stack
clash protection, _FORTIFY_SOURCE=2, the format checks and, where the
compiler took it in the build's probe, -fcf-protection. What the options make of the code is the
compiler's business and changes between its versions; whether they were
given is the build's, and is checked here."""
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
import json
import os
import re
import shlex
import sys

build_dir = sys.argv[1]
with open(os.path.join(build_dir, "CMakeCache.txt")) as cache:
    entries = dict(re.findall(r"^(\w+):\w+=(.*)$", cache.read(), re.M))
source_dir = entries["CMAKE_HOME_DIRECTORY"]
wanted = ["-fstack-protector-strong", "-fstack-clash-protection", "-D_FORTIFY_SOURCE=2", "-Wformat",
          "-Werror=format-security"]
if entries.get("RANDFILE_HAS_CF_PROTECTION") == "1":
    wanted.append("-fcf-protection")
with open(os.path.join(build_dir, "compile_commands.json")) as commands:
    compiled = json.load(commands)
shipped = [entry for entry in compiled
           if os.path.relpath(entry["file"], source_dir).split(os.sep)[0] in ("tool", "ISAACP", "CryptAPI2")]
if not shipped:
    sys.exit("compile_commands.json names none of the shipped sources")
for entry in shipped:
    words = entry.get("arguments") or shlex.split(entry["command"])
    missing = [flag for flag in wanted if flag not in words]
    if missing:
        sys.exit("%s was compiled without %s" % (os.path.relpath(entry["file"], source_dir), " ".join(missing)))
print("hardening flags: %d shipped sources compiled with %s" % (len(shipped), " ".join(wanted)))
