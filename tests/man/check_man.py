#!/usr/bin/env python3
"""Checks of the generated manual page.

    check_man.py lint MANPAGE          groff (and mandoc, where installed) report nothing
    check_man.py table MANPAGE VELK    the page's options, commands, values and exit statuses
                                       match what the built velk's help and contract say

Exit status 77 (skipped) when groff is not installed for the lint.
"""
import json
import re
import shutil
import subprocess
import sys


def lint(page):
    if not shutil.which("groff"):
        print("groff is not installed")
        return 77
    problems = []
    run = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        problems.append("groff -man -ww -z:\n" + run.stderr)
    if shutil.which("mandoc"):
        run = subprocess.run(["mandoc", "-T", "lint", "-W", "warning", page], capture_output=True, text=True)
        if run.returncode != 0 or run.stdout or run.stderr:
            problems.append("mandoc -T lint:\n" + run.stdout + run.stderr)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


def sections(page_text):
    """The page's lines grouped by section heading, with roff escapes for hyphens undone."""
    result, current = {}, None
    for line in page_text.replace("\\-", "-").splitlines():
        if line.startswith(".SH "):
            current = line[4:].strip('"')
            result[current] = []
        elif current:
            result[current].append(line)
    return result


def entry_heads(lines):
    """The line after each .TP: the head of each tagged paragraph."""
    return [lines[i + 1] for i, line in enumerate(lines[:-1]) if line == ".TP"]


def plain(text):
    return re.sub(r"\\f[BIRP]", "", text)


def help_entries(help_text, heading):
    """The entry lines of one section of `velk --help` (those indented by 2 to 6 spaces)."""
    lines = []
    for line in help_text.split(heading + ":\n", 1)[1].splitlines():
        if line and not line.startswith(" "):
            break
        if re.match(r"^ {2,6}\S", line):
            lines.append(line.strip())
    return lines


def table(page, velk):
    text = open(page, encoding="utf-8").read()
    parts = sections(text)
    failures = []

    def expect(what, page_items, velk_items):
        if page_items != velk_items:
            failures.append(f"{what}: the page has {page_items}, velk says {velk_items}")

    long_help = subprocess.run([velk, "--help"], capture_output=True, text=True, check=True).stdout

    # Options: the same forms in the same order, each with its value name.
    page_options = [plain(head) for head in entry_heads(parts["OPTIONS"])]
    help_options = [re.sub(r"<(\w+)>", r"\1", line) for line in help_entries(long_help, "Options")]
    expect("options", page_options, help_options)

    # Values, default and alias of every option, as the short help lists them.
    short_help = subprocess.run([velk, "-h"], capture_output=True, text=True, check=True).stdout
    for line in short_help.splitlines():
        match = re.match(r"^\s+(?:-\w, )?--([\w-]+)", line)
        if not match:
            continue
        name = match.group(1)
        body = plain(" ".join(parts["OPTIONS"]))
        if f"--{name}" not in body:
            continue  # reported with the option list
        entry = body.split(f"--{name}", 1)[1].split(".TP", 1)[0]
        for label, page_label in (("possible values", "Values"), ("default", "Default"), ("aliases", "Alias")):
            listed = re.search(r"\[" + label + r": ([^\]]*)\]", line)
            if listed:
                want = f"{page_label}: {listed.group(1)}"
                got = re.sub(r" \([^)]*\)", "", entry)
                if want not in got:
                    failures.append(f"--{name}: the page does not say '{want}'")

    # Commands: the help's command names, in order.
    page_commands = [plain(head).split()[0] for head in entry_heads(parts["COMMANDS"])]
    help_commands = [line.split()[0] for line in help_entries(long_help, "Commands")]
    expect("commands", page_commands, help_commands)

    # Exit statuses: the contract's kinds with their exit codes, in order, after 0.
    contract = json.loads(subprocess.run([velk, "schema"], capture_output=True, text=True, check=True).stdout)
    page_statuses = [plain(head) for head in entry_heads(parts["EXIT STATUS"])]
    contract_statuses = ["0"] + [f"{e['exit_code']} {e['kind']}" for e in contract["errors"]]
    expect("exit statuses", page_statuses, contract_statuses)

    # The version in the page's title line.
    version = subprocess.run([velk, "--version"], capture_output=True, text=True, check=True).stdout.strip()
    title = next(line for line in text.splitlines() if line.startswith(".TH "))
    if f'"{version}"' not in title:
        failures.append(f"title line {title!r} does not name {version!r}")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "lint":
        return lint(sys.argv[2])
    if len(sys.argv) >= 4 and sys.argv[1] == "table":
        return table(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
