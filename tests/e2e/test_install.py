#!/usr/bin/env python3
"""End-to-end test of the installation: what `cmake --install` puts under a prefix runs on its
own, away from the build tree; its manual pages render and their examples run; the completion
completes; the README and the pages it links to are there, every link among them leading to an
installed file; the Python module, when the build has it, imports from where Debian's python3
looks under the prefix; `make uninstall` takes it all away; and the build's own lines stay off
standard output.

Usage: test_install.py PATH_TO_CMAKE BUILD_DIR VERSION
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

CMAKE = BUILD = VERSION = None
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TIMEOUT = 120
DOC = os.path.join("share", "doc", "trisolo")
# The documents, as the source tree holds them: the README, every file of docs/ (the pages and
# their pictures) and the benchmarks' page.
DOCUMENTS = ["README.md", os.path.join("bench", "README.md")] + \
    [os.path.join("docs", name) for name in sorted(os.listdir(os.path.join(SOURCE, "docs")))]
INSTALLED = {
    "bin/trisolo",
    "bin/trisolo-tools",
    "share/man/man1/trisolo.1",
    "share/man/man1/trisolo-tools.1",
    "share/bash-completion/completions/trisolo-tools",
} | {os.path.join(DOC, name) for name in DOCUMENTS}
TOOL_COMMANDS = [b"show", b"export", b"check", b"eval", b"curve"]
# The interpreter the module is built for.
PYTHON = "/usr/bin/python3"
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def module_files():
    """The Python module's files as the build made them, none when it was built without it."""
    package = os.path.join(BUILD, "python", "trisolo")
    if not os.path.isdir(package):
        return []
    return sorted(name for name in os.listdir(package) if name != "__pycache__")


def site_packages(prefix):
    """Where Debian's python3 looks for packages under `prefix`, as the install puts them."""
    if os.path.normpath(prefix) == "/usr":
        return os.path.join("lib", "python3", "dist-packages")
    p = run([PYTHON, "-c", "import sys; print('%d.%d' % sys.version_info[:2])"])
    return os.path.join("lib", "python" + p.stdout.decode().strip(), "dist-packages")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(args, timeout=TIMEOUT, **kwargs):
    return subprocess.run(args, capture_output=True, timeout=timeout, **kwargs)


def install(prefix, destdir=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir is not None:
        env["DESTDIR"] = destdir
    return run([CMAKE, "--install", BUILD, "--prefix", prefix], env=env)


def render(page):
    """`man -l` as a person reads a page, with no pager."""
    env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    env.pop("MANOPT", None)
    return run(["man", "-l", page], env=env)


def section(page_text, heading):
    """The lines of a rendered page from its heading (a section, or an indented subsection) to
    the next heading of either kind, the indent of the body removed."""
    lines = page_text.split("\n")
    start = next(i for i, line in enumerate(lines) if line.strip() == heading and
                 len(line) - len(line.lstrip()) < 7) + 1
    end = next((i for i in range(start, len(lines)) if lines[i] and
                len(lines[i]) - len(lines[i].lstrip()) < 7), len(lines))
    return [line[7:] for line in lines[start:end]]


CODE = re.compile(r"^```.*?^```|`[^`\n]*`", re.M | re.S)
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(([^()\s]+)(?:\s+\"[^\"]*\")?\)")


def links(markdown):
    """The targets of a Markdown page's inline links and pictures, code left out."""
    return LINK.findall(CODE.sub("", markdown))


def anchors(markdown):
    """The anchors of a Markdown page's headings, as a Markdown viewer makes them: lower case,
    punctuation dropped, spaces made hyphens, a repeated one numbered."""
    found = set()
    for line in re.sub(r"^```.*?^```", "", markdown, flags=re.M | re.S).split("\n"):
        heading = re.match(r"#{1,6} +(.*?) *#*$", line)
        if heading:
            slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
            n = 0
            while (slug if n == 0 else "%s-%d" % (slug, n)) in found:
                n += 1
            found.add(slug if n == 0 else "%s-%d" % (slug, n))
    return found


def tool_commands(tools):
    """The commands `trisolo-tools help` lists."""
    p = run([tools, "help"])
    return set(re.findall(rb"^  ([a-z]+)\b", p.stdout, re.M))


def tool_options(tools, command):
    """The options `trisolo-tools help COMMAND` lists, each in the first column of its line
    (the help's prose names options of other commands too)."""
    p = run([tools, "help", command.decode()])
    listed = [line.split()[0] for line in p.stdout.splitlines() if line.startswith(b"  -")]
    return {name for first in listed for name in re.findall(rb"--[a-z][a-z-]*[a-z]", first)}


def complete(script_setup, cases, cwd, env=None):
    """What bash completes for each case, a list of words after `trisolo-tools` (the last one
    the word being completed), once the completion is set up by `script_setup`: a list of sets."""
    lines = [script_setup,
             'registered=($(complete -p trisolo-tools)) || exit 3',
             'for ((i = 0; i < ${#registered[@]}; i++)); do',
             '  [[ ${registered[i]} == -F ]] && fn=${registered[i + 1]}',
             'done']
    for words in cases:
        words = ["trisolo-tools"] + words
        line = " ".join(shlex.quote(w) for w in words)
        lines.append("COMP_WORDS=(%s); COMP_CWORD=%d; COMP_LINE=%s; COMP_POINT=${#COMP_LINE}"
                     % (line, len(words) - 1, shlex.quote(" ".join(words))))
        lines.append('COMPREPLY=(); "$fn" trisolo-tools %s %s; printf "%%s\\n" "${COMPREPLY[@]}"'
                     % (shlex.quote(words[-1]), shlex.quote(words[-2])))
        lines.append("echo '#'")
    p = run(["bash", "--norc", "--noprofile", "-c", "\n".join(lines)], cwd=cwd, env=env)
    assert p.returncode == 0, p.stderr
    out = p.stdout.decode().split("#\n")[:-1]
    return [set(filter(None, chunk.split("\n"))) for chunk in out]


class Install(unittest.TestCase):
    def install(self, tmp, prefix, destdir):
        p = install(prefix, None if destdir is None else os.path.join(tmp, destdir))
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)

    def uninstall(self, tmp, prefix, destdir):
        args = ["make", "-C", SOURCE, "uninstall", "BUILD=" + BUILD, "PREFIX=" + prefix,
                "DESTDIR=" + ("" if destdir is None else os.path.join(tmp, destdir))]
        env = dict(os.environ)
        env.pop("DESTDIR", None)
        env.pop("MAKEFLAGS", None)
        return run(args, env=env)

    def test_installed_programs_and_documents_work_from_the_prefix_and_uninstall(self):
        cases = [
            # prefix given to cmake (None: under the temporary folder), DESTDIR, where it lands
            (None, None, "usr"),
            ("/opt/trisolo", "stage", "stage/opt/trisolo"),
            ("/usr", "stage", "stage/usr"),
        ]
        for prefix, destdir, lands in cases:
            with self.subTest(prefix=prefix, destdir=destdir), \
                    tempfile.TemporaryDirectory() as tmp:
                self.install(tmp, prefix or os.path.join(tmp, "usr"), destdir)
                root = os.path.join(tmp, lands)
                site = site_packages(prefix or os.path.join(tmp, "usr"))
                module = {os.path.join(site, "trisolo", name) for name in module_files()}
                self.assertEqual(files_under(tmp),
                                 {os.path.join(lands, f) for f in INSTALLED | module})
                if module:
                    self.check_module(os.path.join(root, site), tmp,
                                      os.path.join(root, "bin", "trisolo-tools"))
                env = dict(os.environ, TRISOLO_SEED="3")
                trisolo = os.path.join(root, "bin", "trisolo")
                tools = os.path.join(root, "bin", "trisolo-tools")
                p = subprocess.run([trisolo, "--version"], capture_output=True,
                                   timeout=TIMEOUT, env=env, cwd=tmp)
                self.assertEqual((p.returncode, p.stdout, p.stderr),
                                 (0, b"trisolo %s\n" % VERSION.encode(), b""))
                p = subprocess.run([trisolo, "5", "t.dat", "3"], capture_output=True,
                                   timeout=TIMEOUT, env=env, cwd=tmp)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertTrue(p.stdout.endswith(b"Programma concluso correttamente\n"))
                p = subprocess.run([tools, "help"], capture_output=True, timeout=TIMEOUT,
                                   env=env, cwd=tmp)
                self.assertEqual(p.returncode, 0, p.stderr)
                for command in TOOL_COMMANDS:
                    self.assertIn(command, p.stdout)
                p = subprocess.run([tools, "check", "t.dat"], capture_output=True,
                                   timeout=TIMEOUT, env=env, cwd=tmp)
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                doc = os.path.join(root, DOC)
                for name in DOCUMENTS:
                    self.assertEqual(read(os.path.join(doc, name)),
                                     read(os.path.join(SOURCE, name)), name)

                prefix = prefix or os.path.join(tmp, "usr")
                os.remove(os.path.join(tmp, "t.dat"))
                os.remove(os.path.join(tmp, "t.dat.lock"))
                # Another prefix than the install's is refused, and nothing is removed.
                p = self.uninstall(tmp, prefix + "-other", destdir)
                self.assertNotEqual(p.returncode, 0)
                self.assertIn(b"uninstall: ", p.stderr)
                self.assertEqual(len([f for f in files_under(tmp) if "__pycache__" not in f]),
                                 len(INSTALLED | module))
                p = self.uninstall(tmp, prefix, destdir)
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                self.assertEqual(files_under(tmp), set())
                self.assertFalse(os.path.exists(doc))


    def check_module(self, site, cwd, tools):
        """The installed module imports from `site`, away from the build tree, and works: it
        trains a table that the installed tools certify. Importing it leaves byte code beside
        its files, which uninstall removes too."""
        script = ("import sys, trisolo; t = trisolo.Table(); r = trisolo.train(t, seed=1); "
                  "t.save('py.dat'); print(trisolo.__file__); print(r.certified)")
        env = dict(os.environ, PYTHONPATH=site)
        env.pop("PYTHONDONTWRITEBYTECODE", None)
        p = subprocess.run([PYTHON, "-c", script], capture_output=True, timeout=TIMEOUT,
                           env=env, cwd=cwd)
        self.assertEqual(p.returncode, 0, p.stderr)
        where, certified = p.stdout.decode().split()
        self.assertEqual((os.path.dirname(where), certified),
                         (os.path.join(site, "trisolo"), "True"))
        self.assertTrue(os.path.isdir(os.path.join(site, "trisolo", "__pycache__")))
        p = run([tools, "eval", "py.dat", "--exit-code"], cwd=cwd)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        os.remove(os.path.join(cwd, "py.dat"))
        os.remove(os.path.join(cwd, "py.dat.lock"))


class Installed(unittest.TestCase):
    """The manual pages and the completion as an install leaves them under a prefix."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.tmp.name, "usr")
        p = install(cls.prefix)
        assert p.returncode == 0, p.stdout + p.stderr
        cls.bin = os.path.join(cls.prefix, "bin")
        cls.tools = os.path.join(cls.bin, "trisolo-tools")
        cls.man = os.path.join(cls.prefix, "share", "man", "man1")
        cls.completion = os.path.join(cls.prefix, "share", "bash-completion", "completions",
                                      "trisolo-tools")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def page(self, name):
        p = render(os.path.join(self.man, name))
        self.assertEqual((p.returncode, p.stderr), (0, b""), name)
        return p.stdout.decode()

    def test_every_link_of_the_installed_documents_leads_to_an_installed_file(self):
        doc = os.path.join(self.prefix, DOC)
        pages = sorted(p for p in files_under(doc) if p.endswith(".md"))
        self.assertIn(os.path.join("docs", "serve.md"), pages)
        readme = read(os.path.join(doc, "README.md")).decode()
        # The README shows the page and links every reference page.
        for name in ["docs/serve.png", "bench/README.md"] + \
                ["docs/" + p for p in os.listdir(os.path.join(doc, "docs")) if p.endswith(".md")]:
            self.assertIn(name, links(readme))
        checked = 0
        for page in pages:
            text = read(os.path.join(doc, page)).decode()
            for target in links(text):
                with self.subTest(page=page, link=target):
                    if re.match(r"[a-z]+:", target):
                        continue  # a link off the machine
                    path, _, fragment = target.partition("#")
                    path = os.path.normpath(os.path.join(os.path.dirname(page), path)) \
                        if path else page
                    self.assertFalse(path.startswith(".."), "outside the installed documents")
                    self.assertTrue(os.path.isfile(os.path.join(doc, path)), "no such file")
                    if fragment:
                        self.assertIn(fragment, anchors(read(os.path.join(doc, path)).decode()))
                    checked += 1
        self.assertGreater(checked, 10)

    def test_manual_pages_render_without_a_warning(self):
        for name in ["trisolo.1", "trisolo-tools.1"]:
            with self.subTest(name=name):
                text = self.page(name)
                for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT",
                                "FILES", "EXAMPLES"]:
                    self.assertIn("\n%s\n" % heading, text)
                # troff's own warnings, all of them, which man does not ask for.
                p = run(["groff", "-man", "-ww", "-z", os.path.join(self.man, name)])
                self.assertEqual((p.returncode, p.stderr), (0, b""))

    def test_program_page_carries_the_usage_text_line_for_line(self):
        p = run([os.path.join(self.bin, "trisolo"), "--help"])
        usage = p.stdout.decode("latin-1").rstrip("\n").split("\n")
        shown = section(self.page("trisolo.1"), "The usage text")
        while shown and shown[-1] == "":
            shown.pop()
        self.assertEqual(shown, usage)
        for mode in "123456":
            self.assertRegex(self.page("trisolo.1"), r"\n       trisolo %s\b" % mode)

    def test_tools_page_names_every_command_and_option(self):
        text = self.page("trisolo-tools.1")
        listed = {line.split(" ")[0] for line in section(text, "COMMANDS") if line[:1].isalpha()}
        commands = tool_commands(self.tools) - {b"help"}
        self.assertEqual({c.encode() for c in listed}, commands)
        for command in commands:
            for option in tool_options(self.tools, command):
                self.assertIn(option.decode(), text, command)

    def test_examples_of_the_pages_run_on_the_installed_programs(self):
        for name in ["trisolo.1", "trisolo-tools.1"]:
            with self.subTest(name=name), tempfile.TemporaryDirectory() as d:
                commands = [line[2:] for line in section(self.page(name), "EXAMPLES")
                            if line.startswith("$ ")]
                self.assertGreater(len(commands), 2)
                env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
                           TRISOLO_SEED="1")
                # Whole sessions, each run under a sanitizer too: more time than one command.
                p = run(["bash", "--norc", "--noprofile", "-e", "-c", "\n".join(commands)],
                        timeout=5 * TIMEOUT, cwd=d, env=env, stdin=subprocess.DEVNULL)
                self.assertEqual(p.returncode, 0, p.stderr[-2000:])

    def completions(self, cases, loaded_by_bash_completion):
        if loaded_by_bash_completion:
            self.assertTrue(os.path.exists(BASH_COMPLETION),
                            "bash-completion is missing: scripts/install-deps test")
            # Where bash-completion looks for the completion of a command it meets.
            setup = "source %s; __load_completion trisolo-tools || exit 4" % BASH_COMPLETION
            env = dict(os.environ, XDG_DATA_DIRS=os.path.join(self.prefix, "share"))
        else:
            setup = "source %s" % shlex.quote(self.completion)
            env = None
        with tempfile.TemporaryDirectory() as d:
            for name in ["agents.dat", "agents.dat.lock", "agents.dat.damaged",
                         "agents.dat.damaged.1", "agents.dat.changed", "agents.dat.certified",
                         "agents.dat.before", ".trisolo-agents.dat.1234.tmp"]:
                open(os.path.join(d, name), "wb").close()
            return complete(setup, cases, d, env)

    def test_completion_completes_commands_options_values_and_files(self):
        cases = [
            # the words after trisolo-tools, what bash completes the last of them to
            (["e"], {"eval", "export"}),
            (["help", "t"], {"train"}),
            (["play", "--opponent", ""], {"q", "sarsa", "minimax", "random"}),
            (["play", "--first", "a"], {"agent"}),
            (["train", "--learner", ""], {"q", "sarsa"}),
            (["train", "--opponent", "n"], {"noisy:"}),
            (["eval", "--e"], {"--exit-code"}),
            (["check", "ag"], {"agents.dat"}),
            # Beside a table, what runs keep of it is no table; a log or a chart may be any.
            (["eval", "agents.dat."], set()),
            (["curve", "agents.dat.l"], {"agents.dat.lock"}),
            (["curve", "--svg", "agents.dat.c"], {"agents.dat.changed", "agents.dat.certified"}),
            (["train", "--seed", ""], set()),
        ]
        for loaded in [False, True]:
            got = self.completions([words for words, _ in cases], loaded)
            for (words, expected), completed in zip(cases, got):
                with self.subTest(words=words, loaded_by_bash_completion=loaded):
                    self.assertEqual(completed, expected)
        options = self.completions([["train", "--"]], True)[0]
        self.assertIn("--max-games", options)

    def test_completion_knows_what_the_help_lists(self):
        commands = tool_commands(self.tools)
        cases = [[""]] + [[c.decode(), "--"] for c in sorted(commands - {b"help"})]
        got = self.completions(cases, False)
        self.assertEqual(got[0] - {"--help", "--version"}, {c.decode() for c in commands})
        for words, completed in zip(cases[1:], got[1:]):
            with self.subTest(command=words[0]):
                self.assertEqual({o.encode() for o in completed},
                                 tool_options(self.tools, words[0].encode()))


class BuildLines(unittest.TestCase):
    """scripts/build says what it does, and what the compiler said, on standard error alone, so
    that `make run ARGS=... > train.log` logs only the program."""

    def test_build_lines_go_to_standard_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            src, out = os.path.join(tmp, "src"), os.path.join(tmp, "out")
            os.mkdir(src)
            with open(os.path.join(src, "CMakeLists.txt"), "w") as f:
                f.write("cmake_minimum_required(VERSION 3.22)\nproject(lines NONE)\n"
                        "add_custom_target(good COMMAND echo 'a.cpp:1:1: warning: noted')\n"
                        "add_custom_target(bad COMMAND echo 'a.cpp:2:1: error: failed' "
                        "COMMAND false)\n")
            p = run([CMAKE, "-S", src, "-B", out])
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            script = os.path.join(SOURCE, "scripts", "build")
            for target, status, said in [("good", 0, b"warning: noted"),
                                         ("bad", 1, b"error: failed")]:
                with self.subTest(target=target):
                    p = run([script, out, "--target", target])
                    self.assertEqual((p.returncode != 0, p.stdout), (status != 0, b""))
                    self.assertIn(b"Building trisolo in %s/ ..." % out.encode(), p.stderr)
                    self.assertIn(said, p.stderr)


if __name__ == "__main__":
    CMAKE = sys.argv[1]
    BUILD = os.path.abspath(sys.argv[2])
    VERSION = sys.argv[3]
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:])
