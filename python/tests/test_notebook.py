"""The example notebook: stored without outputs, and run whole by a kernel on the build tree's
module (the inline backend, which draws with Agg; nothing fetched from a network), drawing its
figures."""
import os
import tempfile

import nbformat
from nbclient import NotebookClient

NOTEBOOK = os.path.join(os.path.dirname(__file__), "..", "..", "examples",
                        "learn-tic-tac-toe.ipynb")


def test_the_stored_notebook_has_no_outputs():
    nb = nbformat.read(NOTEBOOK, as_version=4)
    nbformat.validate(nb)
    code = [c for c in nb.cells if c.cell_type == "code"]
    assert code
    for cell in code:
        assert cell.outputs == [] and cell.execution_count is None, cell.source[:60]


def test_the_notebook_runs_through_and_draws_its_figures():
    nb = nbformat.read(NOTEBOOK, as_version=4)
    with tempfile.TemporaryDirectory() as home:
        # The kernel's and matplotlib's files go to a folder of the test's own.
        env = {"JUPYTER_RUNTIME_DIR": os.path.join(home, "runtime"),
               "IPYTHONDIR": os.path.join(home, "ipython"),
               "MPLCONFIGDIR": os.path.join(home, "matplotlib"), "HOME": home,
               # The kernel's debugger would warn on standard error of the frozen modules.
               "PYDEVD_DISABLE_FILE_VALIDATION": "1"}
        saved = {k: os.environ.get(k) for k in env}
        os.environ.update(env)
        try:
            NotebookClient(nb, timeout=300, kernel_name="python3",
                           resources={"metadata": {"path": home}}).execute()
        finally:
            for k, v in saved.items():
                if v is None:
                    os.environ.pop(k, None)
                else:
                    os.environ[k] = v
    outputs = [o for c in nb.cells if c.cell_type == "code" for o in c.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    figures = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(figures) == 2
    text = "".join(o.get("text", "") for o in outputs if o.output_type == "stream")
    assert "q    : 20000 games" in text and "sarsa: 20000 games" in text
    assert "the same table" in text and "unbeatable: True" in text
    assert "minimax  against the agent: 0 won" in text
