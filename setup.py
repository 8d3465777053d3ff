"""The Python module trisolo for the interpreter that runs this (pip, or build): its C++ core
built by the project's own CMake, with only the floors it stands on (TRISOLO_PROGRAMS=OFF: no
program, no tool, none of their libraries) and pybind11 from the system's CMake files, and its
pure-Python part beside it. The metadata is here rather than in pyproject.toml's [project],
which the setuptools of older interpreters' venvs (58, bundled with Python 3.9) do not read.

`make python` stays the developers' build, for Debian's /usr/bin/python3 (docs/building.md)."""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
# pip's own folders and CMake's, beside make's build/ rather than in it.
BUILD = os.path.join(HERE, "build-pip")
os.makedirs(BUILD, exist_ok=True)


def version():
    with open(os.path.join(HERE, "CMakeLists.txt")) as cmake:
        return re.search(r"project\(trisolo VERSION ([0-9.]+)", cmake.read()).group(1)


class CMakeBuild(build_ext):
    """Builds the core with CMake, in a folder of this interpreter's own (a venv shares its base
    interpreter's), so that a build again compiles only what changed."""

    def build_extension(self, ext):
        interpreter = os.path.realpath(sys.executable)
        tag = "%s-%s" % (sysconfig.get_config_var("SOABI") or sys.implementation.cache_tag,
                         hashlib.sha256(interpreter.encode()).hexdigest()[:8])
        folder = os.path.join(BUILD, "cmake-" + tag)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
        subprocess.check_call([
            "cmake", "-S", HERE, "-B", folder, "-DCMAKE_BUILD_TYPE=Release",
            "-DTRISOLO_PYTHON=ON", "-DTRISOLO_PROGRAMS=OFF", "-DTRISOLO_TESTS=OFF",
            "-DTRISOLO_BENCH=OFF", "-DPython_EXECUTABLE=" + sys.executable])
        subprocess.check_call(["cmake", "--build", folder, "--target", "trisolo_python",
                               "--parallel", jobs])
        built = os.path.join(folder, "python", "trisolo")
        core = [name for name in os.listdir(built) if name.startswith("_core.")
                and not name.endswith(".pyi")]
        if len(core) != 1:
            raise RuntimeError("the build made %s in %s, not one core" % (core, built))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(built, core[0]), target)
        # What an import under another interpreter says: the one this build is for.
        shutil.copyfile(os.path.join(built, "_build.py"),
                        os.path.join(os.path.dirname(target), "_build.py"))


setup(
    name="trisolo",
    version=version(),
    description="3x3 tic-tac-toe learned by Q-learning and SARSA, at C++ speed: positions, "
                "tables, training, an exact judge, policies and Gymnasium- and PettingZoo-shaped "
                "environments",
    python_requires=">=3.9",
    packages=["trisolo"],
    package_dir={"trisolo": "python/trisolo"},
    package_data={"trisolo": ["py.typed", "_core.pyi"]},
    # numpy only for what makes arrays: the environments, Position.cells, Table.to_numpy.
    extras_require={"envs": ["numpy"]},
    ext_modules=[Extension("trisolo._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": os.path.join(BUILD, "setuptools")},
             "egg_info": {"egg_base": BUILD}},
    zip_safe=False,
)
