#!/usr/bin/env python3
"""Checks that the number of fields passed to AppError::make is checked when compiling.

    check_field_count.py CXX SOURCE_DIR FILE

Compiles FILE (syntax and constant evaluation only) once per field count: the parse kind's form
takes two fields, so two must compile and every other count must fail with the check's message.
"""
import subprocess
import sys

CHECK = "message_form_has_another_number_of_placeholders"
# (fields passed, whether it compiles)
CASES = [(0, False), (1, False), (2, True), (3, False)]


def main():
    cxx, source_dir, path = sys.argv[1:4]
    failures = []
    for fields, compiles in CASES:
        run = subprocess.run([cxx, "-std=c++20", "-fsyntax-only", "-I", source_dir, f"-DFIELDS={fields}", path],
                             capture_output=True, text=True)
        if compiles and run.returncode != 0:
            failures.append(f"{fields} fields: did not compile:\n{run.stderr}")
        elif not compiles and run.returncode == 0:
            failures.append(f"{fields} fields: compiled, but the form takes 2")
        elif not compiles and CHECK not in run.stderr:
            failures.append(f"{fields} fields: failed without naming {CHECK}:\n{run.stderr}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
