"""The known deviations of one conformance suite, read from expected-deviations.tsv."""
import os

FILE_NAME = "expected-deviations.tsv"


def load_deviations(conformance_dir, suite):
    """Maps each listed case of `suite` to its reason."""
    rows = {}
    path = os.path.join(conformance_dir, FILE_NAME)
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for line in lines:
        if not line.strip() or line.startswith("#") or line.startswith("suite\t"):
            continue
        name, case, reason = line.split("\t", 2)
        if name == suite:
            rows[case] = reason
    return rows
