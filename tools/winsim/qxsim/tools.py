"""sc, net, cmd.exe and explorer, with the output shapes of the Windows tools.

The tests run these thousands of times, mostly `sc query`, which needs none of
shutil, socket and subprocess: those are imported where they are used, which
halves what a call costs.
"""
import os
import sys
import time

from . import state, winargs

CRLF = "\r\n"


def out(text):
    sys.stdout.write(text.replace("\n", CRLF))
    sys.stdout.flush()


def err(text):
    sys.stderr.write(text.replace("\n", CRLF))
    sys.stderr.flush()


# ---- sc -------------------------------------------------------------------

_STATE_CODES = {
    "STOPPED": "1  STOPPED",
    "START_PENDING": "2  START_PENDING",
    "STOP_PENDING": "3  STOP_PENDING",
    "RUNNING": "4  RUNNING",
}

_MISSING = "The specified service does not exist as an installed service.\n\n"
_DENIED = "[SC] OpenService FAILED 5:\n\nAccess is denied.\n\n"


def _pending_now(name):
    """A staged pending fault: "" keeps the service pending for ever, N for N more queries."""
    value = state.fault("pending", name)
    if value is None:
        return False
    if value == "":
        return True
    try:
        left = int(value)
    except ValueError:
        return True
    if left <= 0:
        return False
    for fname in ("pending.%s" % name, "pending"):
        p = os.path.join(state.state_dir(), "faults", fname)
        if os.path.isfile(p):
            with open(p, "w", encoding="utf-8") as f:
                f.write(str(left - 1))
            break
    return True


def sc_query(name):
    if state.fault("unreadable", name) is not None:
        out(_DENIED)
        return 5
    rec = state.load_service(name)
    st = state.current_state(rec) if rec else None
    if st is None:
        out("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\n\n" + _MISSING)
        return 1060
    if _pending_now(name):
        st = "START_PENDING"
    stopped = st == "STOPPED"
    out(
        "\nSERVICE_NAME: %s \n" % rec["name"]
        + "        TYPE               : 10  WIN32_OWN_PROCESS  \n"
        + "        STATE              : %s \n" % _STATE_CODES.get(st, st)
        + (
            "                                (NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)\n"
            if stopped or st == "START_PENDING"
            else "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\n"
        )
        + "        WIN32_EXIT_CODE    : 0  (0x0)\n"
        + "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
        + "        CHECKPOINT         : 0x0\n"
        + "        WAIT_HINT          : %s\n" % ("0x7d0" if st == "START_PENDING" else "0x0")
        + ("" if stopped or st == "START_PENDING" else "        PID                : %s\n"
           % rec.get("pid", "0"))
    )
    return 0


def sc_qc(name):
    if state.fault("unreadable", name) is not None:
        out(_DENIED)
        return 5
    rec = state.load_service(name)
    if rec is None:
        out("[SC] OpenService FAILED 1060:\n\n" + _MISSING)
        return 1060
    out(
        "[SC] QueryServiceConfig SUCCESS\n\n"
        + "SERVICE_NAME: %s\n" % rec["name"]
        + "        TYPE               : 10  WIN32_OWN_PROCESS \n"
        + "        START_TYPE         : 2   AUTO_START\n"
        + "        ERROR_CONTROL      : 1   NORMAL\n"
        + "        BINARY_PATH_NAME   : %s\n" % rec.get("binary", "")
        + "        LOAD_ORDER_GROUP   : \n"
        + "        TAG                : 0\n"
        + "        DISPLAY_NAME       : %s\n" % rec["name"]
        + "        DEPENDENCIES       : Tcpip\n"
        + "                           : Afd\n"
        + "        SERVICE_START_NAME : LocalSystem\n"
    )
    return 0


def sc_delete(name):
    rec = state.load_service(name)
    if rec is None or state.current_state(rec) is None:
        out("[SC] OpenService FAILED 1060:\n\n" + _MISSING)
        return 1060
    if state.fault("delete_marked", name) is not None or rec.get("marked") == "1":
        rec["marked"] = "1"
        state.save_service(rec)
        out("[SC] DeleteService FAILED 1072:\n\nThe specified service has been marked for deletion.\n\n")
        return 1072
    if state.service_alive(rec):
        # Windows removes a running service once it stops.
        rec["marked"] = "1"
        state.save_service(rec)
    else:
        state.delete_service(name)
    out("[SC] DeleteService SUCCESS\n")
    return 0


def sc_create(name, args):
    binary = None
    for i, a in enumerate(args):
        if a.lower() == "binpath=" and i + 1 < len(args):
            binary = args[i + 1]
        elif a.lower().startswith("binpath=") and len(a) > 8:
            binary = a[8:]
    if binary is None:
        err("DESCRIPTION:\n        Creates a service entry in the registry and Service Database.\n")
        return 1639
    if state.load_service(name) is not None:
        out("[SC] CreateService FAILED 1073:\n\nThe specified service already exists.\n\n")
        return 1073
    state.register_service(name, binary)
    out("[SC] CreateService SUCCESS\n")
    return 0


def sc_main(argv):
    state.log_invocation(argv)
    args = argv[1:]
    if len(args) >= 2 and args[0].startswith("\\\\"):
        args = args[1:]  # \\server: always this machine here
    if len(args) < 2:
        out("DESCRIPTION:\n        SC is a command line program used for communicating with the\n"
            "        Service Control Manager and services.\nUSAGE:\n"
            "        sc <server> [command] [service name] <option1> <option2>...\n")
        return 0 if not args else 1
    cmd, name = args[0].lower(), args[1]
    if cmd == "query":
        return sc_query(name)
    if cmd == "qc":
        return sc_qc(name)
    if cmd == "delete":
        return sc_delete(name)
    if cmd == "create":
        return sc_create(name, args[2:])
    out("[SC] %s: unknown command here\n" % args[0])
    return 1


# ---- net ------------------------------------------------------------------


def _help(code):
    return "More help is available by typing NET HELPMSG %d.\n\n" % code


def _port_accepts(port):
    import socket

    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def _service_port(argv):
    """The port the server behind a registration will listen on, if known."""
    from . import confport

    exe = argv[0] if argv else ""
    try:
        if exe.lower().endswith("httpd.exe"):
            conf = os.path.join(os.path.dirname(exe), "..", "conf", "httpd.conf")
            if "-f" in argv[1:]:
                conf = argv[argv.index("-f") + 1]
            return confport.apache_port(conf)
        for a in argv[1:]:
            if a.startswith("--defaults-file="):
                return confport.mysql_port(a[len("--defaults-file="):])
    except (OSError, IndexError):
        return None
    return None


def net_start(name):
    import subprocess

    rec = state.load_service(name)
    st = state.current_state(rec) if rec else None
    if st is None:
        err("The service name is invalid.\n\n" + _help(2185))
        return 2
    if st == "RUNNING":
        err("The requested service has already been started.\n\n" + _help(2182))
        return 2
    svc = rec["name"]
    if state.fault("pending", svc) is not None:
        out("The %s service is starting.........\n" % svc)
        err("The service is not responding to the control function.\n\n" + _help(2186))
        return 2
    if state.fault("start_fails", svc) is not None:
        out("The %s service is starting.\n" % svc)
        err("The %s service could not be started.\n\nA system error has occurred.\n\n"
            "System error 1067 has occurred.\n\nThe process terminated unexpectedly.\n\n" % svc)
        return 2
    argv = winargs.split(rec.get("binary", ""))
    if not argv or not os.path.isfile(argv[0]) or not os.access(argv[0], os.X_OK):
        err("System error 2 has occurred.\n\nThe system cannot find the file specified.\n\n")
        return 2

    real = state.mode() == "real"
    ready = state.path("servers", svc.lower() + ".ready")
    try:
        os.remove(ready)
    except OSError:
        pass
    env = dict(os.environ)
    env["QX_WINSIM_STATE"] = state.state_dir()
    env["QX_WINSIM_RUNSERVICE"] = svc
    stops_after = state.fault("start_then_stops", svc)
    if stops_after and stops_after.isdigit():
        env["QX_WINSIM_EXIT_AFTER_MS"] = stops_after
    with open(state.path("servers", svc.lower() + ".log"), "ab") as logf:
        # A session of its own and no inherited pipes: the caller reads our
        # output until it ends and must not wait for the server as well.
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=logf, stderr=logf,
                                env=env, start_new_session=True, close_fds=True,
                                cwd=os.path.dirname(argv[0]))
    rec["pid"] = str(proc.pid)
    rec["starttime"] = state.proc_starttime(proc.pid) or ""
    port = _service_port(argv) if real else None
    deadline = time.monotonic() + (90 if real else 15)
    ok = False
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            break
        if os.path.isfile(ready) or (port is not None and _port_accepts(port)):
            ok = True
            break
        time.sleep(0.01)
    if ok and real:
        time.sleep(0.3)  # a server that lost the port race exits right away
        ok = proc.poll() is None
    if not ok:
        if proc.poll() is None:
            state.stop_process(rec)
        rec["state"] = "STOPPED"
        rec.pop("pid", None)
        rec.pop("starttime", None)
        state.save_service(rec)
        out("The %s service is starting.\n" % svc)
        err("The %s service could not be started.\n\nA system error has occurred.\n\n"
            "System error 1067 has occurred.\n\nThe process terminated unexpectedly.\n\n" % svc)
        return 2
    rec["state"] = "RUNNING"
    state.save_service(rec)
    if stops_after is not None and not stops_after.strip():
        state.stop_process(rec)
        rec["state"] = "STOPPED"
        rec.pop("pid", None)
        rec.pop("starttime", None)
        state.save_service(rec)
    out("The %s service is starting.\nThe %s service was started successfully.\n\n" % (svc, svc))
    return 0


def net_stop(name):
    rec = state.load_service(name)
    st = state.current_state(rec) if rec else None
    if st is None:
        err("The service name is invalid.\n\n" + _help(2185))
        return 2
    svc = rec["name"]
    if st != "RUNNING":
        err("The %s service is not started.\n\n" % svc + _help(3521))
        return 2
    if state.fault("stop_fails", svc) is not None:
        out("The %s service is stopping.\n" % svc)
        err("The %s service could not be stopped.\n\n" % svc + _help(3521))
        return 2
    state.stop_process(rec)
    if rec.get("marked") == "1":
        state.delete_service(svc)
    else:
        rec["state"] = "STOPPED"
        rec.pop("pid", None)
        rec.pop("starttime", None)
        state.save_service(rec)
    out("The %s service is stopping.\nThe %s service was stopped successfully.\n\n" % (svc, svc))
    return 0


def net_main(argv):
    state.log_invocation(argv)
    args = argv[1:]
    if len(args) >= 2 and args[0].lower() in ("start", "stop"):
        name = " ".join(args[1:])
        return net_start(name) if args[0].lower() == "start" else net_stop(name)
    if args and args[0].lower() == "start":
        out("These Windows services are started:\n\n")
        for rec in state.all_services():
            if state.current_state(rec) == "RUNNING":
                out("   %s\n" % rec["name"])
        out("\nThe command completed successfully.\n\n")
        return 0
    err("The syntax of this command is:\n\nNET\n    [ START | STOP ]\n\n")
    return 1


# ---- cmd.exe --------------------------------------------------------------


def _which(prog):
    import shutil

    if "/" in prog:
        return prog if os.path.isfile(prog) else None
    for ext in ("", ".exe", ".bat", ".cmd"):
        found = shutil.which(prog + ext)
        if found:
            return found
    return None


def cmd_main(argv):
    state.log_invocation(argv)
    args = argv[1:]
    while args and args[0].lower() in ("/d", "/q", "/s", "/u", "/a"):
        args = args[1:]
    if not args or args[0].lower() not in ("/c", "/k"):
        out("Microsoft Windows [Version 10.0.19045.0]\n(c) Microsoft Corporation. All rights reserved.\n")
        return 0
    rest = args[1:]
    inner = rest[0] if len(rest) == 1 else winargs.join(rest)
    words = winargs.split(inner.strip())
    if not words:
        return 0
    head = words[0].lower()
    if head == "start":
        # Nothing opens in this world; the request is remembered.
        state.append("started.log", inner.strip()[5:].strip())
        return 0
    if head == "echo":
        out(inner.strip()[5:] + "\n")
        return 0
    prog = _which(words[0])
    if prog is None:
        err("'%s' is not recognized as an internal or external command,\n"
            "operable program or batch file.\n" % words[0])
        return 1
    sys.stdout.flush()
    import subprocess

    try:
        return subprocess.call([prog] + words[1:])
    except OSError as e:
        err("Access is denied.\n" if e.errno == 13 else "%s\n" % e)
        return 1


# ---- explorer -------------------------------------------------------------


def explorer_main(argv):
    state.log_invocation(argv)
    target = " ".join(argv[1:])
    state.append("explorer.log", target)
    desktop = os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")
    if target and desktop and os.environ.get("QX_WINSIM_OPEN_FOLDERS") == "1":
        import shutil
        import subprocess

        opener = shutil.which("xdg-open")
        if opener:
            subprocess.Popen([opener, target], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    return 1  # explorer.exe reports 1 even when it opened the folder


# ---- netsh ----------------------------------------------------------------

_HTTP_QUEUE = """Request queue name: {name}
    Version: 2.0
    State: Active
    Request queue 503 verbosity level: {verbosity}
    Max requests: 1000
    Number of active processes attached: {attached}
{controller}    Process IDs:
{pids}    URL groups:
    URL group ID: {group:016X}
        State: Active
        Request queue name: {name}
        Properties:
            Max bandwidth: inherited
            Max connections: inherited
            Timeouts:
                Timeout values inherited
            Number of registered URLs: {count}
            Registered URLs:
{urls}
"""


def _http_queues():
    """The request queues of the state file http_queues, one a line:
    NAME CONTROLLER PIDS URL..., "-" for an unnamed queue, no controller or
    no process; PIDS comma-separated."""
    queues = []
    for line in state.read_text("http_queues").splitlines():
        fields = line.split()
        if len(fields) < 4:
            continue
        name, controller, pids, urls = fields[0], fields[1], fields[2], fields[3:]
        queues.append({
            "name": "Request queue is unnamed." if name == "-" else name,
            "controller": "" if controller == "-" else controller,
            "pids": [] if pids == "-" else pids.split(","),
            "urls": urls,
        })
    return queues


def netsh_main(argv):
    """netsh http show servicestate view=requestq, in the shape Windows prints
    it: the registrations of the kernel's HTTP service behind port "System"."""
    state.log_invocation(argv)
    args = [a.lower() for a in argv[1:]]
    if args[:3] != ["http", "show", "servicestate"] or "view=requestq" not in args:
        out("The following command was not found: %s.\n" % " ".join(argv[1:]))
        return 1
    text = ("\nSnapshot of HTTP service state (Request Queue View):\n"
            "-----------------------------------------------------\n\n")
    for i, q in enumerate(_http_queues()):
        text += _HTTP_QUEUE.format(
            name=q["name"],
            verbosity="Limited" if q["controller"] else "Basic",
            attached=len(q["pids"]),
            controller=("    Controller process ID: %s\n" % q["controller"]
                        if q["controller"] else ""),
            pids="".join("        %s\n" % p for p in q["pids"]),
            group=0xFF00000140000001 - i,
            count=len(q["urls"]),
            urls="".join("                %s\n" % u for u in q["urls"]))
    out(text)
    return 0
