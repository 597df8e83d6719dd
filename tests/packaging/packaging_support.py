"""Where the build put the installed pieces, and the programs."""

import os
import shutil

BUILD = os.environ.get("KV_PACKAGING_BUILD", "")
SOURCE = os.environ.get("KV_SOURCE", "")
if not BUILD or not SOURCE:
    raise RuntimeError("KV_PACKAGING_BUILD and KV_SOURCE are not set (CMake sets them for these tests)")


def korvalen_bin():
    path = os.environ.get("KORVALEN_BIN", "")
    if not path:
        raise RuntimeError("KORVALEN_BIN is not set (CMake sets it for these tests)")
    return path


def require(test, tool, package):
    """Fails TEST, naming the package to install, when TOOL is missing."""
    if shutil.which(tool) is None:
        test.fail(f"{tool} is missing: install the package {package} (scripts/install-deps.sh)")
