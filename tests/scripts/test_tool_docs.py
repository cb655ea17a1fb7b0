#!/usr/bin/env python3
"""The tool's help, its man page and its manual say the same.

Runs `tarquel help` and `tarquel COMMAND --help` for every command the help
names, and holds cli/tarquel.1 and docs/tool.md against what they print:
- every command has the same usage line in all three (the man page's
  SYNOPSIS, the usage block of docs/tool.md, the command's own help);
- every option a help lists is named in the man page and in the manual;
- every option the man page or the manual names is one the tool's help
  lists (options of other programs in the examples, such as openssl's, do
  not count).
Only the tool's output is read, never its sources.

    python3 tests/scripts/test_tool_docs.py --tarquel build/cli/tarquel [--source DIR]
"""

import argparse
import os
import re
import subprocess
import sys

# An option as written on a command line: --long-name or -x, standing alone.
OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9]*(?:-[a-z0-9]+)*|-[a-zA-Z])(?![\w-])")
# A quoted or backquoted piece of a command line, its first word apart.
QUOTED = re.compile(r"(?<!\w)(['\"`])([^\s'\"`]+)[^'\"`\n]*\1(?!\w)")
# A command word after the program's name.
COMMAND_LINE = re.compile(r"^\s*(?:[Uu]sage:\s*)?tarquel ([a-z][a-z-]*)\b(.*)$")
# Commands of other programs in examples: their options are not the tool's.
OTHER_PROGRAMS = {"openssl", "cmake", "bash", "tar", "cmp", "echo", "chmod", "sudo", "sh", "producer", "pip", "python3"}


def run(tool, *args):
    out = subprocess.run([tool, *args], capture_output=True, text=True, timeout=60)
    return out.returncode, out.stdout + out.stderr


def squeeze(text):
    return " ".join(text.split())


def options_in(text):
    """Options named in `text`, a help, a man page turned into plain text or
    a manual. Quoted pieces that run another program are left out; so is
    each command of a pipeline or list that runs one."""
    found = set()
    text = QUOTED.sub(lambda m: " " if os.path.basename(m.group(2)) in OTHER_PROGRAMS else m.group(0), text)
    for line in text.splitlines():
        for piece in re.split(r"\||&&|;|\$\(", line):
            words = piece.split()
            if words and os.path.basename(words[0]) in OTHER_PROGRAMS:
                continue
            found.update(OPTION.findall(piece))
    return found


def roff_to_text(roff):
    """The man page as the reader sees it: no font changes, no escapes, no
    requests."""
    lines = []
    for line in roff.splitlines():
        if line.startswith(".") and not line.startswith(("..", ".\\\"")):
            request, _, rest = line.partition(" ")
            if request in (".TH", ".SH", ".SS", ".TP", ".IP", ".PP", ".RS", ".RE", ".nf", ".fi", ".BR", ".B", ".I"):
                line = rest
            else:
                continue
        if line.startswith('.\\"'):
            continue
        line = re.sub(r"\\f[BIRP]", "", line)
        line = line.replace("\\-", "-").replace("\\(lq", '"').replace("\\(rq", '"').replace("\\e", "\\")
        lines.append(line)
    return "\n".join(lines)


def usage_lines(text, what):
    """The first line per command that starts with 'tarquel COMMAND': the
    SYNOPSIS or the usage block comes before any example."""
    found = {}
    for line in text.splitlines():
        m = COMMAND_LINE.match(line)
        if m and m.group(1) not in found:
            found[m.group(1)] = squeeze(m.group(2))
    if not found:
        raise AssertionError(f"{what}: no usage line found")
    return found


class Check:
    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)


def commands_of(tool, check):
    """The commands the main help names, each with its usage line and its
    own help. The main help's usage block comes before its examples; a
    command's own help, where it has one, must give the same usage line."""
    status, text = run(tool, "help")
    if status != 0:
        raise AssertionError(f"tarquel help failed ({status}):\n{text}")
    commands = {}
    for word, usage in usage_lines(text, "tarquel help").items():
        status, own = run(tool, word, "--help")
        check.expect(status == 0, f"tarquel {word} --help failed ({status}):\n{own}")
        own_usage = usage_lines(own, f"tarquel {word} --help").get(word) if status == 0 else None
        if own_usage is not None:
            check.expect(own_usage == usage, f"tarquel {word} --help gives the usage\n    tarquel {word} {own_usage}\n"
                                             f"  tarquel help gives\n    tarquel {word} {usage}")
        commands[word] = (usage, own if status == 0 else "")
    return text, commands


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarquel", required=True)
    parser.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    args = parser.parse_args()

    check = Check()
    main_help, commands = commands_of(args.tarquel, check)
    with open(os.path.join(args.source, "cli", "tarquel.1"), encoding="utf-8") as f:
        man = roff_to_text(f.read())
    with open(os.path.join(args.source, "docs", "tool.md"), encoding="utf-8") as f:
        manual = f.read()
    synopsis = man[man.index("SYNOPSIS") : man.index("DESCRIPTION")]
    documents = {"cli/tarquel.1": (man, usage_lines(synopsis, "cli/tarquel.1 SYNOPSIS")),
                 "docs/tool.md": (manual, usage_lines(manual, "docs/tool.md"))}

    check.expect(len(commands) >= 2, f"tarquel help names too few commands: {sorted(commands)}")

    # The same commands, each with the same usage line. A document may add
    # the command's other spellings after it, as "| tarquel --version".
    for name, (_, usages) in documents.items():
        check.expect(set(usages) == set(commands),
                     f"{name}: commands {sorted(usages)}, the tool's help: {sorted(commands)}")
        for command, (usage, _) in sorted(commands.items()):
            written = usages.get(command)
            if written is None:
                continue
            rest = written[len(usage) :].strip()
            check.expect(written.startswith(usage) and (rest == "" or rest[0] in "|("),
                         f"{name}: usage of {command} reads\n    tarquel {command} {written}\n"
                         f"  the tool prints\n    tarquel {command} {usage}")

    # Options: each one the tool lists is documented in both places, and
    # each one documented is the tool's.
    listed = {"main help": options_in(main_help)}
    listed.update({f"{c} --help": options_in(own) for c, (_, own) in commands.items()})
    all_options = set().union(*listed.values())
    for name, (text, _) in documents.items():
        documented = options_in(text)
        for where, options in sorted(listed.items()):
            missing = sorted(options - documented)
            check.expect(not missing, f"{name} does not name {missing} (from tarquel {where})")
        unknown = sorted(documented - all_options)
        check.expect(not unknown, f"{name} names {unknown}, which no help of the tool lists")

    for failure in check.failures:
        print("FAIL:", failure)
    print(f"{len(commands)} commands, {len(all_options)} options; {len(check.failures)} disagreements")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
