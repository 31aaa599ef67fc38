"""The standard benchmark queries, read from the table of the shared benchmark suite's README
(../shared/bench/README.md from the project root), so that the benchmarks run exactly the
queries the suite defines: each row names a query's velk command and the jq filter that prints
the same slice."""
import os
import re

SUITE_README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "bench", "README.md")


def _row(query, readme):
    try:
        with open(readme, encoding="utf-8") as f:
            for line in f:
                if line.startswith(f"| {query} |"):
                    return line
    except OSError as error:
        raise SystemExit(f"the benchmark suite's README cannot be read: {error}") from None
    raise SystemExit(f"{readme} has no row for query {query}")


def velk_paths(query, readme=SUITE_README):
    """The paths argument of the query's velk form: `velk PATHS FILE`."""
    match = re.search(r"`velk (\S+) \S+`", _row(query, readme))
    if not match:
        raise SystemExit(f"the row of query {query} names no velk command")
    return match.group(1)


def jq_filter(query, readme=SUITE_README):
    """The filter of the query's jq form: `jq -c 'FILTER' FILE`, with the table's escaped bars."""
    match = re.search(r"`jq -c '(.+?)' \S+`", _row(query, readme))
    if not match:
        raise SystemExit(f"the row of query {query} names no jq filter")
    return match.group(1).replace("\\|", "|")
