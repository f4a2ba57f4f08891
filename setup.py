# SPDX-License-Identifier: MIT
"""Builds the extension dawson._dawson with the project's own CMake, so that the module's
objects get the same sources and floating-point flags as the program; the version is the one
CMakeLists.txt gives. As in pybind11's CMake example, the build follows the usual variables:
CMAKE_ARGS (extra cache entries, e.g. -DDAWSON_SOFT_EXTENDED=ON), CMAKE_GENERATOR (else Ninja
where it is found), CXX (else g++ where it is found: GCC's x87 code is the faster), DEBUG=1 or
build_ext --debug for a debug build, and build_ext -j or CMAKE_BUILD_PARALLEL_LEVEL for jobs."""
import os
import re
import shlex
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


def ninja_program():
    """Ninja from the PATH or from the ninja package on PyPI, or None."""
    found = shutil.which("ninja")
    if found:
        return found
    try:
        import ninja
    except ImportError:
        return None
    return str(Path(ninja.BIN_DIR) / "ninja")


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        debug = int(os.environ.get("DEBUG", 0)) if self.debug is None else self.debug
        config = "Debug" if debug else "Release"
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        args = ["-DCMAKE_BUILD_TYPE=" + config, "-DDAWSON_BUILD_TESTS=OFF",
                "-DDAWSON_PYTHON=ON", "-DPython3_EXECUTABLE=" + sys.executable]
        if not os.environ.get("CMAKE_GENERATOR") and ninja_program():
            args += ["-G", "Ninja", "-DCMAKE_MAKE_PROGRAM=" + ninja_program()]
        if not os.environ.get("CXX") and shutil.which("g++"):
            args.append("-DCMAKE_CXX_COMPILER=g++")
        args += shlex.split(os.environ.get("CMAKE_ARGS", ""))
        jobs = []
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ and getattr(self, "parallel", None):
            jobs = ["-j", str(self.parallel)]
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *args], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_dawson", "--config", config,
                        *jobs], check=True)
        suffix = ".pyd" if os.name == "nt" else ".so"
        built = next(p for p in build.rglob("_dawson*" + suffix) if p.is_file())
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(version=project_version(),
      ext_modules=[Extension("dawson._dawson", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
