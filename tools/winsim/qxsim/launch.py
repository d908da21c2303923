"""The one way a stand-in program starts.

make_install.py writes every stand-in as a stub that puts the installation's
library folder on the module path and calls main() here with the entry that
does the work, e.g. main("qxsim.tools", "sc_main"). Whatever every stand-in
shares happens here: the staged "hang" fault among it.
"""
import importlib
import os
import sys
import time

from . import state, winargs


def _hangs(argv):
    """Whether a staged "hang" fault names this command.

    The fault's text holds one command per line, compared word by word with the
    start of the invocation ("sc query" hangs every sc query, "net start
    apacheqx" only that one); an empty text hangs every stand-in.
    """
    value = state.fault("hang")
    if value is None:
        return False
    words = [os.path.basename(argv[0]).lower()] + [a.lower() for a in argv[1:]]
    specs = [winargs.split(line.lower()) for line in value.splitlines() if line.strip()]
    return not specs or any(words[:len(s)] == s for s in specs)


def _hang():
    """Keeps the command from ever ending, with a child that holds its output
    open too: only ending the whole process tree ends the run. Both pids go to
    hung.log, so a test can tell they were ended."""
    sys.stdout.flush()
    sys.stderr.flush()
    child = os.fork()
    if child == 0:
        while True:
            time.sleep(3600)
    state.append("hung.log", "%d %d" % (os.getpid(), child))
    while True:
        time.sleep(3600)


def _slow_down():
    """A staged "slow" fault (value: milliseconds) makes every stand-in take
    that long before it does its work, as real tools on a loaded machine do."""
    value = state.fault("slow")
    if value:
        try:
            time.sleep(max(0, int(value.strip())) / 1000.0)
        except ValueError:
            pass


def main(module, function, *extra):
    """Runs module.function(sys.argv, *extra) and exits with its result; a
    command a "hang" fault names does its work and its output, then hangs."""
    _slow_down()
    code = getattr(importlib.import_module(module), function)(sys.argv, *extra)
    if _hangs(sys.argv):
        _hang()
    sys.exit(code)
