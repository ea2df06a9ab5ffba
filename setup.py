"""Builds the Python module with the project's own CMake build.

pip (or `python3 -m build`) runs this through setuptools: the extension
zorim._zorim is the CMake target `python`, configured for the interpreter
that runs pip, in a build directory of its own; the package's Python files,
its stub and py.typed come from python/zorim as CMake lays them out.  The
version is the project's, from CMakeLists.txt.
"""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(zorim VERSION (\S+)", f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        os.makedirs(build, exist_ok=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        configure = [
            "cmake", "-S", ROOT, "-B", build,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DZORIM_TESTS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", build, "--target", "python", "-j", jobs], check=True)
        made = os.path.join(build, "python", "zorim")
        if not os.path.isdir(made) or not any(n.startswith("_zorim") for n in os.listdir(made)):
            sys.exit("zorim: CMake made no extension (needs python3-pybind11 and python3-dev)")
        target = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        os.makedirs(target, exist_ok=True)
        for name in os.listdir(made):
            shutil.copy2(os.path.join(made, name), os.path.join(target, name))


# setuptools' own build and metadata directories, beside CMake's.
os.makedirs(os.path.join(ROOT, "build-python"), exist_ok=True)

setup(
    version=version(),
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
    packages=["zorim"],
    package_dir={"": "python"},
    package_data={"zorim": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("zorim._zorim", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
