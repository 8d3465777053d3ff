"""The programs of an earlier commit, for the whole-run benchmarks to time side by side.

The commit's files come from `git archive`, so that no worktree is added to the repository;
they are unpacked and built under the build folder of the current programs
(BUILD/baseline-REV/), once: a later run reuses what it finds there.
"""
import os
import subprocess
import sys
import tarfile
import tempfile


def fail(message):
    sys.exit("baseline: " + message)


def git(repo, *args):
    done = subprocess.run(["git", "-C", repo] + list(args), capture_output=True)
    if done.returncode != 0:
        fail("git %s: %s" % (" ".join(args), done.stderr.decode(errors="replace").strip()))
    return done.stdout


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def build(rev, build_dir, programs=("trisolo", "trisolo-tools")):
    """Paths of `programs` built at `rev`, and the commit's short name."""
    repo = git(os.path.dirname(os.path.abspath(__file__)), "rev-parse",
               "--show-toplevel").decode().strip()
    commit = git(repo, "rev-parse", "--verify", rev + "^{commit}").decode().strip()
    short = git(repo, "rev-parse", "--short", commit).decode().strip()
    home = os.path.join(os.path.abspath(build_dir), "baseline-" + short)
    src, out = os.path.join(home, "src"), os.path.join(home, "build")
    paths = [os.path.join(out, p) for p in programs]
    if all(os.access(p, os.X_OK) for p in paths):
        return paths, short
    os.makedirs(src, exist_ok=True)
    with tempfile.TemporaryFile() as archive:
        archive.write(git(repo, "archive", "--format=tar", commit))
        archive.seek(0)
        with tarfile.open(fileobj=archive) as tar:
            tar.extractall(src)
    log = os.path.join(home, "build.log")
    with open(log, "w") as f:
        for step in (["cmake", "-S", src, "-B", out, "-DCMAKE_BUILD_TYPE=Release",
                      "-DTRISOLO_TESTS=OFF", "-DTRISOLO_BENCH=OFF"],
                     ["cmake", "--build", out, "-j", str(cores()), "--target"] + list(programs)):
            if subprocess.call(step, stdout=f, stderr=subprocess.STDOUT) != 0:
                with open(log) as shown:
                    sys.stderr.write(shown.read()[-4000:])
                fail("building %s failed (%s)" % (short, log))
    return paths, short
