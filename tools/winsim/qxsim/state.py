"""The state folder: registered services, staged faults, what was run.

Layout of the folder (QX_WINSIM_STATE):
  services/<name>.svc   one service: key=value lines (binary, state, pid, ...)
  faults/<fault>        a fault for every service, or
  faults/<fault>.<svc>  a fault for one service; the file's text is its value
  mode                  "real" or "sim" (QX_WINSIM_MODE wins)
  commands.log          every stand-in invocation, one command line a line
  explorer.log          folders explorer was asked to open
  started.log           what "cmd.exe /c start X" would have opened
  servers/<svc>.log     output of the server behind a service
  servers/<svc>.ready   written by a simulated server once it listens
"""
import os
import time

from . import winargs

_LIB_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def state_dir():
    d = os.environ.get("QX_WINSIM_STATE")
    if not d:
        # Installed as <root>/winsim/lib/qxsim: keep the state beside it.
        parent = os.path.dirname(_LIB_DIR)
        if os.path.basename(_LIB_DIR) == "lib" and os.path.basename(parent) == "winsim":
            d = os.path.join(parent, "state")
        else:
            d = os.path.join("/tmp", "qxwinsim-state-%d" % os.getuid())
    os.makedirs(d, exist_ok=True)
    return d


def path(*parts):
    p = os.path.join(state_dir(), *parts)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    return p


def mode():
    m = os.environ.get("QX_WINSIM_MODE", "").strip()
    if not m:
        try:
            with open(os.path.join(state_dir(), "mode"), encoding="utf-8") as f:
                m = f.read().strip()
        except OSError:
            m = ""
    return "real" if m == "real" else "sim"


def append(name, line):
    with open(path(name), "a", encoding="utf-8", errors="surrogateescape") as f:
        f.write(line + "\n")


def log_invocation(argv):
    append("commands.log", winargs.join([os.path.basename(argv[0])] + list(argv[1:])))


def fault(name, service=None):
    """The staged fault's value ("" when its file is empty), or None."""
    names = []
    if service:
        names.append("%s.%s" % (name, service))
    names.append(name)
    for n in names:
        p = os.path.join(state_dir(), "faults", n)
        if os.path.isfile(p):
            with open(p, encoding="utf-8") as f:
                return f.read().strip()
    return None


def set_fault(name, value):
    with open(path("faults", name), "w", encoding="utf-8") as f:
        f.write(value)


def clear_fault(name, service=None):
    for n in ([("%s.%s" % (name, service))] if service else []) + [name]:
        try:
            os.remove(os.path.join(state_dir(), "faults", n))
        except OSError:
            pass


def read_text(name, default=""):
    try:
        with open(os.path.join(state_dir(), name), encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return default


# ---- services -------------------------------------------------------------


def _svc_path(name):
    return path("services", name.lower() + ".svc")


def load_service(name):
    try:
        with open(_svc_path(name), encoding="utf-8", errors="surrogateescape") as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    rec = {}
    for line in lines:
        k, sep, v = line.partition("=")
        if sep:
            rec[k] = v
    rec.setdefault("name", name)
    rec.setdefault("state", "STOPPED")
    return rec


def save_service(rec):
    p = _svc_path(rec["name"])
    tmp = p + ".tmp"
    with open(tmp, "w", encoding="utf-8", errors="surrogateescape") as f:
        for k in ("name", "binary", "state", "pid", "starttime", "marked"):
            if k in rec:
                f.write("%s=%s\n" % (k, rec[k]))
    os.replace(tmp, p)


def delete_service(name):
    try:
        os.remove(_svc_path(name))
    except OSError:
        pass


def register_service(name, binary):
    save_service({"name": name, "binary": binary, "state": "STOPPED"})


def all_services():
    d = path("services", "x")
    d = os.path.dirname(d)
    out = []
    for fn in sorted(os.listdir(d)):
        if fn.endswith(".svc"):
            rec = load_service(fn[:-4])
            if rec:
                out.append(rec)
    return out


# ---- processes ------------------------------------------------------------


def proc_starttime(pid):
    """Start time of a live process (field 22 of /proc/PID/stat), or None.

    A zombie counts as gone: in a container nobody may ever reap it.
    """
    try:
        with open("/proc/%d/stat" % pid, encoding="ascii", errors="replace") as f:
            stat = f.read()
    except (OSError, ValueError):
        return None
    rest = stat[stat.rfind(")") + 2:].split()
    if not rest or rest[0] in ("Z", "X"):
        return None
    try:
        return rest[19]
    except IndexError:
        return None


def service_alive(rec):
    try:
        pid = int(rec.get("pid", ""))
    except ValueError:
        return False
    st = proc_starttime(pid)
    # The start time guards against a recycled pid: never signal a stranger.
    return st is not None and st == rec.get("starttime")


def stop_process(rec, timeout=15.0):
    """Ends the server behind a service record; True when it is gone."""
    import signal  # only here: most calls never end a server

    if not service_alive(rec):
        return True
    pid = int(rec["pid"])
    try:
        os.kill(pid, signal.SIGTERM)
    except OSError:
        return True
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not service_alive(rec):
            return True
        time.sleep(0.02)
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass
    deadline = time.monotonic() + 2
    while time.monotonic() < deadline:
        if not service_alive(rec):
            return True
        time.sleep(0.02)
    return False


def current_state(rec):
    """The state word of a record, brought in line with its process."""
    state = rec.get("state", "STOPPED")
    if state == "RUNNING" and not service_alive(rec):
        state = "STOPPED"
        rec["state"] = state
        rec.pop("pid", None)
        rec.pop("starttime", None)
        if rec.get("marked") == "1":
            delete_service(rec["name"])
            return None
        save_service(rec)
    return state
