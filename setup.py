# SPDX-License-Identifier: MIT
"""Builds the extension dawson._dawson with the project's own CMake, so that the module's
objects get the same sources and floating-point flags as the program; the version is the one
CMakeLists.txt gives."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(dawson VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_COMPILER=g++",
                        "-DDAWSON_BUILD_TESTS=OFF", "-DDAWSON_PYTHON=ON",
                        "-DPython3_EXECUTABLE=" + sys.executable], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_dawson"], check=True)
        built = next(build.glob("_dawson*" + (".pyd" if os.name == "nt" else ".so")))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(version=project_version(),
      ext_modules=[Extension("dawson._dawson", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
