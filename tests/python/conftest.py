"""Shared fixtures: the built `velk` executable the module is compared with, and the examples."""
import os
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def velk_executable():
    path = os.environ.get("VELK_EXECUTABLE")
    if not path:
        pytest.fail("VELK_EXECUTABLE must name the built velk executable")
    return path


@pytest.fixture(scope="session")
def examples():
    return ROOT / "examples"
