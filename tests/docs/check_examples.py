#!/usr/bin/env python3
"""Run the examples of README.md and of every page of docs/ and hold each
command's output to what the page shows.

An example is an indented code block whose first line starts with "$ ".
Each "$ " line of the block is a command; a line ending in a backslash goes
on to the next, and a here-document (<<'EOF' ... EOF) belongs to its command.
The lines after a command, up to the next command or the end of the block,
are its output: what the program writes to standard output and standard
error together, as a terminal shows them. In that output
  - a line "..." stands for any number of lines that are not shown;
  - a block whose output holds "…" is a condensed excerpt: the pieces
    between the "…" marks must come in the output in that order, with
    blanks and line ends left out of the comparison.
A command runs by bash in the project's root, with build/release/bin/
replaced by the bin folder given (and any other build/release/ path by the
build tree that holds it), and that folder first on PATH, so that a bare
mm1sim-cli is the one under test. It must exit with 0, unless the line
before the block says otherwise.

The last line that is not blank before a block may say what to do with it:
  <!-- example: not checked (reason) -->   the block is not run;
  <!-- example: exit status N -->          each command must exit with N.
Such a line before anything but an example is a fault of the page.

Exit status: 0 when every example printed what its page shows, 1 when one
did not or a page's marker is misplaced, 2 for bad arguments.
"""

import argparse
import difflib
import os
import re
import subprocess
import sys
from pathlib import Path

MARKER = re.compile(r"^<!--\s*example:\s*(.*?)\s*-->$")
NOT_CHECKED = re.compile(r"^not checked \((.+)\)$")
EXIT_STATUS = re.compile(r"^exit status (\d+)$")
HEREDOC = re.compile(r"<<-?\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\1")
ELLIPSIS = "..."
CONDENSED = "…"


class PageFault(Exception):
    """A page that the check cannot read as its conventions ask."""


class Example:
    def __init__(self, page, line, command, shown, expect_status, skip_reason):
        self.page = page
        self.line = line
        self.command = command
        self.shown = shown
        self.expect_status = expect_status
        self.skip_reason = skip_reason

    def where(self):
        return f"{self.page}:{self.line}"


def indented_blocks(lines):
    """Yield (index of first line, lines without their indent, marker) for
    each indented code block, the marker being the last non-blank line
    before the block when it is an example marker."""
    i = 0
    previous_blank = True
    in_fence = False
    while i < len(lines):
        line = lines[i]
        if line.lstrip().startswith("```"):
            in_fence = not in_fence
            previous_blank = False
            i += 1
            continue
        if in_fence:
            i += 1
            continue
        starts_block = line.startswith("    ") and line.strip() and previous_blank
        if not starts_block:
            previous_blank = not line.strip() or bool(MARKER.match(line.strip()))
            i += 1
            continue
        first = i
        block = []
        while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
            block.append(lines[i][4:] if lines[i].strip() else "")
            i += 1
        while block and not block[-1]:
            block.pop()
        marker = None
        j = first - 1
        while j >= 0 and not lines[j].strip():
            j -= 1
        if j >= 0:
            match = MARKER.match(lines[j].strip())
            if match:
                marker = (j, match.group(1))
        yield first, block, marker
        previous_blank = True


def commands_of(block, first_line):
    """Split an example block into (line number, command, shown output)."""
    result = []
    k = 0
    while k < len(block):
        line = block[k]
        if not line.startswith("$ "):
            raise PageFault(f"line {first_line + k}: output before any command")
        number = first_line + k
        command_lines = [line[2:]]
        k += 1
        while command_lines[-1].endswith("\\") and k < len(block):
            command_lines.append(block[k])
            k += 1
        heredoc = HEREDOC.search("\n".join(command_lines))
        if heredoc:
            end = heredoc.group(2)
            while k < len(block) and block[k] != end:
                command_lines.append(block[k])
                k += 1
            if k == len(block):
                raise PageFault(f"line {number}: the here-document is not closed by {end}")
            command_lines.append(block[k])
            k += 1
        shown = []
        while k < len(block) and not block[k].startswith("$ "):
            shown.append(block[k])
            k += 1
        # A blank line parts two commands of one block.
        while shown and not shown[-1]:
            shown.pop()
        result.append((number, "\n".join(command_lines), shown))
    return result


def examples_of(path, name):
    lines = path.read_text(encoding="utf-8").split("\n")
    examples = []
    used_markers = set()
    for first, block, marker in indented_blocks(lines):
        if not block or not block[0].startswith("$ "):
            continue
        expect_status = 0
        skip_reason = None
        if marker:
            used_markers.add(marker[0])
            text = marker[1]
            skip = NOT_CHECKED.match(text)
            status = EXIT_STATUS.match(text)
            if skip:
                skip_reason = skip.group(1)
            elif status:
                expect_status = int(status.group(1))
            else:
                raise PageFault(f"{name}:{marker[0] + 1}: unknown example marker '{text}'")
        try:
            found = commands_of(block, first + 1)
        except PageFault as fault:
            raise PageFault(f"{name}: {fault}") from None
        for number, command, shown in found:
            examples.append(Example(name, number, command, shown, expect_status, skip_reason))
    for index, line in enumerate(lines):
        if MARKER.match(line.strip()) and index not in used_markers:
            raise PageFault(f"{name}:{index + 1}: an example marker that stands before no example")
    return examples


def for_this_build(command, bin_dir):
    """The command with the release build's paths turned into the build's
    under test: build/release/bin/ to its bin folder, any other path under
    build/release/ to the tree that holds that folder."""
    def replace(match):
        return str(bin_dir) + "/" if match.group(1) else str(bin_dir.parent) + "/"
    return re.sub(r"(?<![\w./-])build/release/(bin/)?", replace, command)


def run(example, root, bin_dir, timeout):
    environment = dict(os.environ)
    environment["PATH"] = str(bin_dir) + os.pathsep + environment.get("PATH", "")
    environment["PYTHONDONTWRITEBYTECODE"] = "1"
    try:
        finished = subprocess.run(
            ["bash", "-c", for_this_build(example.command, bin_dir)],
            cwd=root, env=environment, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, [f"(no answer within {timeout} seconds)"]
    text = finished.stdout.decode("utf-8", errors="replace")
    if text.endswith("\n"):
        text = text[:-1]
    return finished.returncode, text.split("\n") if text else []


def align(shown, actual):
    """Align the shown lines, whose "..." lines take any number of actual
    lines, with the actual ones at the fewest lines missed or added.
    Return (cost, diff lines)."""
    n, m = len(shown), len(actual)
    infinity = n + m + 1
    cost = [[infinity] * (m + 1) for _ in range(n + 1)]
    cost[n][m] = 0
    for i in range(n, -1, -1):
        for j in range(m, -1, -1):
            if i == n and j == m:
                continue
            best = infinity
            if i < n and shown[i].strip() == ELLIPSIS:
                best = cost[i + 1][j]
                if j < m:
                    best = min(best, cost[i][j + 1])
            else:
                if i < n and j < m and shown[i] == actual[j]:
                    best = cost[i + 1][j + 1]
                if i < n:
                    best = min(best, cost[i + 1][j] + 1)
                if j < m:
                    best = min(best, cost[i][j + 1] + 1)
            cost[i][j] = best
    diff = []
    i = j = 0
    while i < n or j < m:
        here = cost[i][j]
        if i < n and shown[i].strip() == ELLIPSIS:
            if j < m and cost[i][j + 1] == here:
                j += 1
                continue
            diff.append("  " + shown[i])
            i += 1
        elif i < n and j < m and shown[i] == actual[j] and cost[i + 1][j + 1] == here:
            diff.append("  " + shown[i])
            i += 1
            j += 1
        elif i < n and cost[i + 1][j] + 1 == here:
            diff.append("- " + shown[i])
            i += 1
        else:
            diff.append("+ " + actual[j])
            j += 1
    return cost[0][0], diff


def condensed_match(shown, actual):
    """Whether the pieces of a condensed excerpt come in the output in order,
    blanks aside; the diff names the first piece not found."""
    squeeze = lambda text: re.sub(r"\s+", "", text)
    output = squeeze("\n".join(actual))
    position = 0
    for piece in "\n".join(shown).split(CONDENSED):
        piece = squeeze(piece)
        if not piece:
            continue
        found = output.find(piece, position)
        if found < 0:
            # Show the output from where the longest start of the piece is.
            near = position
            for length in range(len(piece) - 1, 0, -1):
                start = output.find(piece[:length], position)
                if start >= 0:
                    near = start
                    break
            return False, [f"- {piece}", f"+ {output[near: near + len(piece)]}"]
        position = found + len(piece)
    return True, []


def check(example, root, bin_dir, timeout):
    """Return None when the example printed what its page shows, else the
    report of the mismatch."""
    status, actual = run(example, root, bin_dir, timeout)
    if any(CONDENSED in line for line in example.shown):
        same, diff = condensed_match(example.shown, actual)
    else:
        cost, diff = align(example.shown, actual)
        same = cost == 0
    faults = []
    if status != example.expect_status:
        faults.append(f"exit status {status}, the page expects {example.expect_status}")
    if not same:
        faults.append("output differs (- shown on the page, + printed):")
    if not faults:
        return None
    report = [f"{example.where()}: {'; '.join(faults)}", "    $ " + example.command.replace("\n", "\n      ")]
    if not same:
        report += ["    " + line for line in diff]
    elif status != example.expect_status:
        report += ["    " + line for line in actual[-20:]]
    return "\n".join(report)


def pages(root):
    found = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    return [(path, path.relative_to(root).as_posix()) for path in found]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, type=Path,
                        help="the bin folder of the build under test (build/<preset>/bin)")
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parents[2],
                        help="the project's root (default: the one holding this script)")
    parser.add_argument("--timeout", type=float, default=600,
                        help="seconds an example may take (default 600)")
    parser.add_argument("--list", action="store_true",
                        help="list the examples and whether they are checked, and run none")
    parser.add_argument("only", nargs="*",
                        help="check only these pages, as README.md or docs/models.md")
    arguments = parser.parse_args()
    root = arguments.root.resolve()
    bin_dir = arguments.bin.resolve()
    if not (bin_dir / "mm1sim-cli").is_file():
        print(f"check_examples: {bin_dir} holds no mm1sim-cli", file=sys.stderr)
        return 2
    chosen = pages(root)
    if arguments.only:
        known = {name for _, name in chosen}
        unknown = [name for name in arguments.only if name not in known]
        if unknown:
            print(f"check_examples: no such page: {', '.join(unknown)}", file=sys.stderr)
            return 2
        chosen = [(path, name) for path, name in chosen if name in arguments.only]

    examples = []
    faults = []
    for path, name in chosen:
        try:
            examples += examples_of(path, name)
        except PageFault as fault:
            faults.append(str(fault))
    if not examples and not faults:
        faults.append("no example found: the pages or this check's reading of them have changed")

    mismatches = 0
    for example in examples:
        first_line = example.command.split("\n")[0]
        if example.skip_reason:
            print(f"not checked  {example.where()}  $ {first_line}  ({example.skip_reason})")
            continue
        if arguments.list:
            print(f"checked      {example.where()}  $ {first_line}")
            continue
        report = check(example, root, bin_dir, arguments.timeout)
        if report:
            mismatches += 1
            print(f"MISMATCH     {example.where()}  $ {first_line}")
            print(report)
        else:
            print(f"ok           {example.where()}  $ {first_line}")
        sys.stdout.flush()
    for fault in faults:
        print(f"FAULT        {fault}")
    if not arguments.list:
        print("some examples differ from their pages" if mismatches
              else "every example checked prints what its page shows")
    return 1 if mismatches or faults else 0


if __name__ == "__main__":
    sys.exit(main())
