# SPDX-License-Identifier: MIT
"""setuptools' build backend, asking for CMake and Ninja from PyPI only where the machine has
none of its own (a distribution's cmake and ninja-build are not Python packages, so a static
requirement would fail an offline build that has them)."""
import os
import re
import shutil
import subprocess

from setuptools import build_meta as _setuptools
from setuptools.build_meta import *  # noqa: F401,F403  (the hooks not changed here)

CMAKE_MINIMUM = (3, 25)


def _cmake_found():
    cmake = shutil.which("cmake")
    if not cmake:
        return False
    try:
        text = subprocess.run([cmake, "--version"], capture_output=True, text=True).stdout
    except OSError:
        return False
    found = re.search(r"version (\d+)\.(\d+)", text)
    return bool(found) and tuple(map(int, found.groups())) >= CMAKE_MINIMUM


def _build_tools():
    tools = [] if _cmake_found() else ["cmake>=%d.%d" % CMAKE_MINIMUM]
    if not os.environ.get("CMAKE_GENERATOR") and not shutil.which("ninja"):
        tools.append("ninja")
    return tools


def get_requires_for_build_wheel(config_settings=None):
    return _setuptools.get_requires_for_build_wheel(config_settings) + _build_tools()


def get_requires_for_build_editable(config_settings=None):
    return _setuptools.get_requires_for_build_editable(config_settings) + _build_tools()
