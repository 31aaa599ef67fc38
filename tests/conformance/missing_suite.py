"""What a runner does when its suite folder is absent: skip on a developer's machine, fail in CI."""
import os

SKIPPED = 77


def missing_suite(suite, path):
    """Reports that `suite` is not at `path`; returns the runner's exit status. Under CI (the CI
    variable set and not empty) a missing suite is a failure, so that a run that checks nothing
    never passes as skipped."""
    if os.environ.get("CI"):
        print(f"{suite} conformance suite not found at {path}: required when CI is set")
        return 1
    print(f"{suite} conformance suite not found at {path}: skipped")
    return SKIPPED
