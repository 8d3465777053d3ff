"""The example notebook: stored without outputs, and run whole by a kernel (the inline backend,
which draws with Agg; nothing fetched from a network) that starts where Jupyter starts it, in
the notebook's folder of a clone, with no usable path to the module: it finds the module the
clone built. Where no clone has built one, its first cell says what to do."""
import os
import tempfile

import nbformat
import pytest
from nbclient import NotebookClient
from nbclient.exceptions import CellExecutionError

from conftest import BUILD

NOTEBOOK = os.path.join(os.path.dirname(__file__), "..", "..", "examples",
                        "learn-tic-tac-toe.ipynb")


def test_the_stored_notebook_has_no_outputs():
    nb = nbformat.read(NOTEBOOK, as_version=4)
    nbformat.validate(nb)
    code = [c for c in nb.cells if c.cell_type == "code"]
    assert code
    for cell in code:
        assert cell.outputs == [] and cell.execution_count is None, cell.source[:60]


def run(nb, folder, home):
    """Runs `nb` in a kernel started in `folder`, with PYTHONPATH as a relative path that does
    not lead there (PYTHONPATH=build/python, given in the clone's root), and the kernel's and
    matplotlib's files in `home`."""
    env = {"JUPYTER_RUNTIME_DIR": os.path.join(home, "runtime"),
           "IPYTHONDIR": os.path.join(home, "ipython"),
           "MPLCONFIGDIR": os.path.join(home, "matplotlib"), "HOME": home,
           "PYTHONPATH": os.path.join("build", "python"),
           # The kernel's debugger would warn on standard error of the frozen modules.
           "PYDEVD_DISABLE_FILE_VALIDATION": "1"}
    saved = {k: os.environ.get(k) for k in env}
    os.environ.update(env)
    try:
        NotebookClient(nb, timeout=300, kernel_name="python3",
                       resources={"metadata": {"path": folder}}).execute()
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v


def test_the_notebook_runs_through_from_its_folder_in_a_clone_and_draws_its_figures():
    nb = nbformat.read(NOTEBOOK, as_version=4)
    with tempfile.TemporaryDirectory() as home:
        # A clone: its examples/ folder, and the module it built in build/python.
        clone = os.path.join(home, "clone")
        os.makedirs(os.path.join(clone, "examples"))
        os.makedirs(os.path.join(clone, "build"))
        os.symlink(os.path.abspath(os.path.join(BUILD, "python")),
                   os.path.join(clone, "build", "python"))
        run(nb, os.path.join(clone, "examples"), home)
    outputs = [o for c in nb.cells if c.cell_type == "code" for o in c.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    figures = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(figures) == 2
    text = "".join(o.get("text", "") for o in outputs if o.output_type == "stream")
    assert "q    : 20000 games" in text and "sarsa: 20000 games" in text
    assert "the same table" in text and "unbeatable: True" in text
    assert "minimax  against the agent: 0 won" in text


def test_where_no_clone_built_the_module_the_first_cell_says_what_to_do():
    nb = nbformat.read(NOTEBOOK, as_version=4)
    first = next(i for i, c in enumerate(nb.cells) if c.cell_type == "code")
    nb.cells = nb.cells[:first + 1]
    with tempfile.TemporaryDirectory() as home:
        elsewhere = os.path.join(home, "elsewhere")
        os.makedirs(elsewhere)
        with pytest.raises(CellExecutionError) as caught:
            run(nb, elsewhere, home)
    said = str(caught.value)
    assert "ImportError: trisolo is not installed, and no clone above %s" % elsewhere in said
    assert "`make notebook`" in said and "`pip install .`" in said
