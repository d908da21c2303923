"""httpd.exe and mysqld.exe: version texts, service registration and the
server that runs behind a started service (simulated or Debian's real one).

Modules most calls do not need are imported where they are used, as in tools.py:
a stand-in is started thousands of times in a test run."""
import os
import time

from . import confport, state, winargs
from .tools import err, out

SIM_APACHE_VERSION = "Server version: Apache/2.4.58 (Win64)\nServer built:   Oct 16 2023 10:53:44\n"
SIM_MYSQL_VERSION = "%s  Ver 5.7.44 for Win64 on x86_64 (MySQL Community Server (GPL))\n"


def _real_program(*names):
    import shutil

    for n in names:
        found = shutil.which(n) or (n if os.path.isabs(n) and os.access(n, os.X_OK) else None)
        if found:
            return found
        for d in ("/usr/sbin", "/usr/bin", "/sbin"):
            p = os.path.join(d, n)
            if os.access(p, os.X_OK):
                return p
    return None


def _apache2():
    return _real_program("apache2", "httpd")


def _mariadbd():
    return _real_program("mariadbd", "mysqld")


# ---- the simulated server --------------------------------------------------


def _mysql_greeting(connection_id):
    """The first packet a MySQL 5.7 server sends a new connection: protocol
    version 10, its version text, the connection id and a scramble."""
    scramble = os.urandom(20).replace(b"\0", b"x")
    payload = (b"\x0a" + b"5.7.44-qxsim\0" + connection_id.to_bytes(4, "little")
               + scramble[:8] + b"\0"
               + (0xf7ff).to_bytes(2, "little")  # capabilities, lower half
               + b"\x21"                         # utf8_general_ci
               + (0x0002).to_bytes(2, "little")  # autocommit
               + (0x81ff).to_bytes(2, "little")  # capabilities, upper half
               + bytes([21]) + b"\0" * 10 + scramble[8:] + b"\0"
               + b"mysql_native_password\0")
    return len(payload).to_bytes(3, "little") + b"\0" + payload


def _silent_until(svc):
    """When the silent fault ends (a monotonic time), None without it, or
    float("inf") for a server that never answers."""
    value = state.fault("silent", svc)
    if value is None:
        return None
    if value.isdigit():
        return time.monotonic() + int(value) / 1000.0
    return float("inf")


def serve_sim(kind, port, svc, on_term=None):
    """Listens on 127.0.0.1:port until SIGTERM and answers as the real server
    would begin: the web server a status line to any request, the database
    server its protocol greeting. With the silent fault it accepts and says
    nothing, for ever or for the fault's milliseconds. on_term: called once on
    SIGTERM before the process ends (the database server's shutdown line)."""
    import signal
    import socket

    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        sock.bind(("127.0.0.1", port))
        sock.listen(64)
    except OSError as e:
        print("%s: could not bind to address 127.0.0.1:%d: %s" % (kind, port, e.strerror),
              flush=True)
        return 1
    def _term(*_):
        if on_term is not None:
            try:
                on_term()
            except OSError:
                pass
        os._exit(0)

    signal.signal(signal.SIGTERM, _term)
    print("%s: simulated server listening on 127.0.0.1:%d" % (kind, port), flush=True)
    silent_until = _silent_until(svc)
    with open(state.path("servers", svc.lower() + ".ready"), "w") as f:
        f.write("%d\n" % os.getpid())
    exit_after = os.environ.get("QX_WINSIM_EXIT_AFTER_MS", "")
    deadline = time.monotonic() + int(exit_after) / 1000.0 if exit_after.isdigit() else None
    # A test that dies without its teardown must not leave servers behind:
    # the fixture names itself, and the server follows it.
    owner = os.environ.get("QX_WINSIM_OWNER_PID", "")
    owner = int(owner) if owner.isdigit() else None
    body = b"<html><body>simulated web server</body></html>\n"
    held = []  # connections a silent server keeps open without a word
    connections = 0
    while True:
        wait = 0.5
        if deadline is not None:
            left = deadline - time.monotonic()
            if left <= 0:
                return 0
            wait = min(wait, left)
        sock.settimeout(wait)
        try:
            conn, _ = sock.accept()
        except socket.timeout:
            if owner is not None and state.proc_starttime(owner) is None:
                return 0
            continue
        connections += 1
        if silent_until is not None and time.monotonic() < silent_until:
            held.append(conn)
            if len(held) > 64:
                held.pop(0).close()
            continue
        with conn:
            conn.settimeout(1.0)
            try:
                if kind == "httpd":
                    conn.recv(65536)
                    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                 + str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n"
                                 + body)
                else:
                    conn.sendall(_mysql_greeting(connections))
            except OSError:
                pass


# ---- httpd.exe ---------------------------------------------------------------


def _default_conf(exe):
    return os.path.normpath(os.path.join(os.path.dirname(exe), "..", "conf", "httpd.conf"))


def _bad_conf(svc=None):
    """The invalid command the bad_httpd_conf fault puts in the configuration,
    or None. httpd.exe -t names no service, so it sees the fault staged for any."""
    if svc:
        value = state.fault("bad_httpd_conf", svc)
    else:
        value = state.fault("bad_httpd_conf")
        faults = os.path.join(state.state_dir(), "faults")
        names = sorted(os.listdir(faults)) if os.path.isdir(faults) else []
        for n in names:
            if value is None and n.startswith("bad_httpd_conf."):
                value = state.fault(n)
    if value is None:
        return None
    return value or "QxBroken"


def _syntax_error(conf, command):
    """Apache's report of an unknown directive, placed on the file's last line."""
    with open(conf, "rb") as f:
        lines = len(f.read().splitlines()) or 1
    return ("AH00526: Syntax error on line %d of %s:\nInvalid command '%s', perhaps misspelled or "
            "defined by a module not included in the server configuration\n" % (lines, conf, command))


def httpd_main(argv):
    state.log_invocation(argv)
    exe = os.path.abspath(argv[0])
    args = argv[1:]
    opts = {}
    i = 0
    flags = set()
    while i < len(args):
        a = args[i]
        if a in ("-k", "-n", "-f", "-d") and i + 1 < len(args):
            opts[a] = args[i + 1]
            i += 2
            continue
        flags.add(a)
        i += 1
    conf = opts.get("-f", _default_conf(exe))
    action = opts.get("-k", "")
    name = opts.get("-n", "Apache2.4")
    real = state.mode() == "real"

    if "-v" in flags or "-V" in flags:
        if real and _apache2():
            import subprocess

            return subprocess.call([_apache2(), "-v"])
        out(state.read_text("httpd_version", "") + "\n" if state.read_text("httpd_version")
            else SIM_APACHE_VERSION)
        return 0
    if "-t" in flags:
        return _apache_test(conf, real)
    if action == "install":
        return _install(name, '"%s" -k runservice' % exe, "httpd", conf, real)
    if action == "uninstall":
        if state.load_service(name) is None:
            out("Removing the '%s' service\n" % name)
            err("(OS 1060)The specified service does not exist as an installed service.  : "
                "AH00373: Failed to open the '%s' service\n" % name)
            return 1
        state.delete_service(name)
        out("Removing the '%s' service\nThe '%s' service has been removed successfully.\n"
            % (name, name))
        return 0
    if action == "runservice":
        svc = os.environ.get("QX_WINSIM_RUNSERVICE", name)
        if not os.path.isfile(conf):
            print("httpd.exe: Could not open configuration file %s: No such file or directory"
                  % conf, flush=True)
            return 1
        bad = _bad_conf(svc)
        if bad is not None:
            print(_syntax_error(conf, bad), end="", flush=True)
            return 1
        if real:
            prog = _apache2()
            if not prog:
                print("real mode: apache2 is not installed", flush=True)
                return 1
            extra = ["-DQX_AS_ROOT"] if os.geteuid() == 0 else []
            os.execv(prog, [prog, "-f", conf, "-DFOREGROUND"] + extra)
        return serve_sim("httpd", confport.apache_port(conf), svc)
    err("Usage: httpd.exe [-D name] [-d directory] [-f file] [-n service_name]\n"
        "                 [-k install|config|uninstall|runservice] [-v] [-t]\n")
    return 1


def _apache_test(conf, real):
    import subprocess

    bad = _bad_conf()
    if bad is not None and os.path.isfile(conf):
        err(_syntax_error(conf, bad))
        return 1
    if real and _apache2():
        extra = ["-DQX_AS_ROOT"] if os.geteuid() == 0 else []
        return subprocess.call([_apache2(), "-t", "-f", conf] + extra)
    if not os.path.isfile(conf):
        err("httpd.exe: Could not open configuration file %s: No such file or directory\n" % conf)
        return 1
    err("Syntax OK\n")
    return 0


def _install(name, binary, kind, config, real):
    """The registration both install switches share, with the staged faults."""
    exe = winargs.split(binary)[0]
    if state.fault("sxstrace", name) is not None:
        err("The application has failed to start because its side-by-side configuration is "
            "incorrect. Please see the application event log or use the command-line "
            "sxstrace.exe tool for more detail.\n")
        return 14001
    if kind == "httpd":
        out("Installing the '%s' service\n" % name)
    if state.fault("install_fails", name) is not None:
        err("[SC] OpenSCManager FAILED 5:\n\nAccess is denied.\n\n")
        return 5
    existing = state.load_service(name)
    if existing is not None:
        if kind == "httpd":
            err("(OS 1073)The specified service already exists.  : AH00369: Failed to create the "
                "'%s' service\n" % name)
        else:
            out("The service already exists!\nThe current server installed: %s\n"
                % existing.get("binary", ""))
        return 1
    foreign = state.fault("foreign", name)
    if foreign is not None:
        # Registered from another copy of the stack somewhere else on disk.
        other = foreign or "/opt/other_stack/"
        binary = binary.replace(os.path.dirname(os.path.dirname(os.path.dirname(exe))) + "/",
                                other.rstrip("/") + "/", 1)
    state.register_service(name, binary)
    if kind == "httpd":
        out("The '%s' service is successfully installed.\nTesting %s....\n" % (name, config))
        # Like Apache, report the configuration check but keep the registration.
        if real or _bad_conf(name) is not None:
            _apache_test(config, real)
        else:
            err("Errors reported here must be corrected before the service can be started.\n")
        return 0
    if real:
        _init_datadir(config)
    out("Service successfully installed.\n")
    return 0


# ---- mysqld.exe --------------------------------------------------------------


def _defaults_file(args):
    for a in args:
        if a.startswith("--defaults-file="):
            return a[len("--defaults-file="):]
    return None


def _init_datadir(ini):
    """A real server needs its system tables: create them once per data folder."""
    import subprocess

    if not ini or not os.path.isfile(ini):
        return
    datadir = confport.mysql_value(ini, "datadir")
    if not datadir or (os.path.isdir(datadir) and os.listdir(datadir)):
        return
    tool = _real_program("mariadb-install-db", "mysql_install_db")
    if not tool:
        return
    cmd = [tool, "--defaults-file=" + ini, "--auth-root-authentication-method=normal",
           "--skip-test-db"]
    if os.geteuid() == 0:
        cmd.append("--user=root")
    with open(state.path("servers", "install-db.log"), "ab") as logf:
        subprocess.call(cmd, stdin=subprocess.DEVNULL, stdout=logf, stderr=logf)


def _error_log(ini):
    """The error log the server writes: log-error of [mysqld], relative to the
    data folder, ".err" added to a name without extension; by default
    <datadir>/<host name>.err."""
    import socket

    datadir = confport.mysql_value(ini, "datadir") or os.path.join(os.path.dirname(ini), "data")
    name = confport.mysql_value(ini, "log-error") or socket.gethostname()
    if "." not in os.path.basename(name):
        name += ".err"
    return os.path.join(datadir, name)


def _fail_with_logged_error(ini, variable):
    """What MariaDB does with an option it does not know: says so in its error
    log, below what earlier starts wrote there, and ends."""
    log = _error_log(ini)
    os.makedirs(os.path.dirname(log), exist_ok=True)
    stamp = time.strftime("%Y-%m-%d %H:%M:%S")
    with open(log, "a", encoding="utf-8") as f:
        f.write("%s 0 [Note] Starting MariaDB 10.11.6-MariaDB source revision as process %d\n"
                "%s 0 [ERROR] mysqld: unknown variable '%s'\n"
                "%s 0 [ERROR] Aborting\n" % (stamp, os.getpid(), stamp, variable, stamp))
    return 1


def _log_stuck_start(ini):
    """What a server that runs but cannot serve yet writes: another process
    holds its tablespace."""
    log = _error_log(ini)
    os.makedirs(os.path.dirname(log), exist_ok=True)
    stamp = time.strftime("%Y-%m-%d %H:%M:%S")
    with open(log, "a", encoding="utf-8") as f:
        f.write("%s 0 [Note] Starting MariaDB 10.11.6-MariaDB source revision as process %d\n"
                "%s 0 [ERROR] InnoDB: Unable to lock ./ibdata1 error: 11\n"
                % (stamp, os.getpid(), stamp))


def _stamp():
    return time.strftime("%Y-%m-%d %H:%M:%S")


def _last_run_unclean(log):
    """Whether the log's last run (from its last start line) has no shutdown
    line as its last line: the server was killed, and recovers now."""
    try:
        with open(log, "rb") as f:
            f.seek(0, os.SEEK_END)
            size = f.tell()
            f.seek(max(0, size - 65536))
            lines = f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return False
    starts = [i for i, l in enumerate(lines) if "[Note] Starting MariaDB " in l]
    if not starts:
        return False
    run = [l for l in lines[starts[-1]:] if l.strip()]
    return not run[-1].endswith("[Note] mysqld: Shutdown complete")


def _log_sim_start(ini, svc):
    """What MariaDB writes as it starts: its start line; after a run that had
    no shutdown line, Aria's recovery; the tables the fault db_crashed_tables
    names (comma-separated db.table) marked crashed. Returns what to call on
    SIGTERM: the shutdown line."""
    log = _error_log(ini)
    os.makedirs(os.path.dirname(log), exist_ok=True)
    recover = _last_run_unclean(log)
    crashed = [t.strip() for t in (state.fault("db_crashed_tables", svc) or "").split(",")
               if t.strip()]
    stamp = _stamp()
    lines = ["%s 0 [Note] Starting MariaDB 10.11.6-MariaDB source revision as process %d"
             % (stamp, os.getpid())]
    if recover:
        lines += ["%s 0 [Note] mysqld: Aria engine: starting recovery" % stamp,
                  "recovered pages: 0% 100% (0.0 seconds); tables to flush: 1 0",
                  "%s 0 [Note] mysqld: Aria engine: recovery done" % stamp]
    lines += ["%s 0 [Note] mysqld: ready for connections." % stamp,
              "Version: '10.11.6-MariaDB'  socket: ''  port: %d  simulated"
              % confport.mysql_port(ini)]
    for table in crashed:
        db, _, name = table.partition(".")
        lines += ["%s 4 [ERROR] mysqld: Table './%s/%s' is marked as crashed and should be "
                  "repaired" % (stamp, db, name),
                  "%s 4 [Warning] Checking table:   './%s/%s'" % (stamp, db, name)]
    with open(log, "a", encoding="utf-8") as f:
        f.write("".join(l + "\n" for l in lines))

    def shutdown():
        with open(log, "a", encoding="utf-8") as f:
            f.write("%s 0 [Note] mysqld: Shutdown complete\n" % _stamp())
    return shutdown


def _starts_with(path, word):
    try:
        with open(path, "rb") as f:
            return f.read(len(word)) == word.encode()
    except OSError:
        return False


def _switch_value(args, name):
    for a in args:
        if a.startswith(name + "="):
            return a[len(name) + 1:]
    return None


def _run_direct_sim(ini, args):
    """The server started directly (a repair step), simulated: what the data
    folder's files say decides how the start goes (tools/winsim/README.md,
    "A server started directly"). Writes its error log as MariaDB does and,
    once up, waits for SIGTERM without listening on any port."""
    import glob
    import signal

    datadir = confport.mysql_value(ini, "datadir") or os.path.join(os.path.dirname(ini), "data")
    log = _error_log(ini)
    os.makedirs(os.path.dirname(log), exist_ok=True)

    def write(level, text):
        with open(log, "a", encoding="utf-8") as f:
            f.write("%s 0 [%s] %s\n" % (time.strftime("%Y-%m-%d %H:%M:%S"), level, text))

    def abort(*errors):
        for e in errors:
            write("ERROR", e)
        write("ERROR", "Aborting")
        return 1

    write("Note", "Starting MariaDB 10.11.6-MariaDB source revision as process %d" % os.getpid())
    control = os.path.join(datadir, "aria_log_control")
    if _starts_with(control, "damaged"):
        return abort("mysqld: Got error 'Size of control file is smaller than expected' when "
                     "trying to use aria control file '%s'" % control,
                     "Plugin 'Aria' registration as a STORAGE ENGINE failed.")
    if any(_starts_with(p, "stuck") for p in glob.glob(os.path.join(datadir, "aria_log.*"))):
        write("Note", "Aria engine: starting recovery")
        while True:
            time.sleep(3600)
    if _starts_with(os.path.join(datadir, "tc.log"), "damaged"):
        return abort("Bad magic header in tc log",
                     "Crash recovery failed. Either correct the problem (if it's, for example, "
                     "out of disk space) and restart, or delete tc log and start server with "
                     "--tc-heuristic-recover={commit|rollback}",
                     "Can't init tc log")
    if _switch_value(args, "--tc-heuristic-recover") is not None:
        write("Note", "Heuristic crash recovery mode")
        return abort("Please restart mysqld without --tc-heuristic-recover")
    level = int(_switch_value(args, "--innodb-force-recovery") or "0")
    try:
        with open(os.path.join(datadir, "ibdata1"), "rb") as f:
            needed = f.read(64).decode("ascii", "replace")
    except OSError:
        needed = ""
    if needed.startswith("damaged"):
        parts = needed.split()
        want = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 7
        if level < want:
            return abort("InnoDB: Page [page id: space=0, page number=5] log sequence number "
                         "999999 is in the future! Current system log sequence number 4242.",
                         "InnoDB: Plugin initialization aborted with error Data structure "
                         "corruption")
        write("Note", "InnoDB: !!! innodb_force_recovery is set to %d !!!" % level)
        # What MariaDB writes about the page it now leaves alone: the page itself.
        write("ERROR", "InnoDB: Failed to read page 3 from file './mysql/innodb_table_stats.ibd': "
                       "Page read from tablespace is corrupted.")
        write("Note", "InnoDB: Page dump (16384 bytes):")
        for _ in range(1024):
            write("Note", "InnoDB: " + "0" * 64)
        write("Note", "InnoDB: End of page dump")
    if "--skip-grant-tables" not in args:
        for mai in sorted(glob.glob(os.path.join(datadir, "mysql", "*.MAI"))):
            if _starts_with(mai, "crashed"):
                table = os.path.basename(mai)[:-4]
                why = ("Got error '145 \"Table was marked as crashed and should be repaired\"' "
                       "for './mysql/%s'" % table)
                return abort("mysqld: " + why,
                             "Fatal error: Can't open and lock privilege tables: " + why)
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    write("Note", "mysqld: ready for connections.")
    owner = os.environ.get("QX_WINSIM_OWNER_PID", "")
    owner = int(owner) if owner.isdigit() else None
    while not stopping:
        time.sleep(0.05)
        if owner is not None and state.proc_starttime(owner) is None:
            break
    write("Note", "mysqld: Shutdown complete")
    return 0


def _run_direct(ini, args, real):
    """mysqld.exe --defaults-file=INI [switches], not as a service."""
    if not os.path.isfile(ini):
        print("mysqld: Could not open required defaults file: %s" % ini, flush=True)
        return 1
    if real:
        prog = _mariadbd()
        if not prog:
            print("real mode: mariadbd is not installed", flush=True)
            return 1
        extra = ["--user=root"] if os.geteuid() == 0 else []
        os.execv(prog, [prog, "--defaults-file=" + ini] + extra
                 + [a for a in args if not a.startswith("--defaults-file=")])
    return _run_direct_sim(ini, args)


def aria_chk_main(argv):
    """aria_chk.exe: Debian's aria_chk in real mode; simulated, a table whose
    index file exists is "recovered" (an index that begins with "crashed" is
    rewritten as repaired) and one that does not is an error."""
    state.log_invocation(argv)
    args = argv[1:]
    if state.mode() == "real":
        prog = _real_program("aria_chk")
        if not prog:
            print("real mode: aria_chk is not installed", flush=True)
            return 1
        os.execv(prog, [prog] + args)
    tables = [a for a in args if not a.startswith("-")]
    if not tables:
        err("Usage: aria_chk [OPTIONS] tables[.MAI]\n")
        return 1
    code = 0
    for t in tables:
        index = t if t.upper().endswith(".MAI") else t + ".MAI"
        if not os.path.isfile(index):
            err("aria_chk: error: 2 when opening Aria-table '%s'\n" % index)
            code = 1
            continue
        out("- recovering (with sort) Aria-table '%s'\nData records: 0\n" % index)
        if _starts_with(index, "crashed"):
            with open(index, "w") as f:
                f.write("repaired\n")
    return code


def mysqld_main(argv):
    state.log_invocation(argv)
    exe = os.path.abspath(argv[0])
    args = argv[1:]
    real = state.mode() == "real"
    ini = _defaults_file(args)
    if "--version" in args or "-V" in args:
        if real and _mariadbd():
            import subprocess

            return subprocess.call([_mariadbd(), "--version"])
        text = state.read_text("mysqld_version")
        out(text + "\n" if text else SIM_MYSQL_VERSION % exe)
        return 0
    for switch in ("--install", "--install-manual"):
        if switch in args:
            rest = args[args.index(switch) + 1:]
            names = [a for a in rest if not a.startswith("--")]
            name = names[0] if names else "MySQL"
            options = [a for a in args if a.startswith("--") and a != switch]
            opt_text = "".join(
                ' --defaults-file="%s"' % o[len("--defaults-file="):]
                if o.startswith("--defaults-file=") else " " + winargs.quote(o)
                for o in options)
            return _install(name, '"%s"' % exe + opt_text + " " + name, "mysqld", ini, real)
    if "--remove" in args:
        rest = args[args.index("--remove") + 1:]
        name = rest[0] if rest else "MySQL"
        if state.load_service(name) is None:
            out("The service doesn't exist!\n")
            return 1
        state.delete_service(name)
        out("Service successfully removed.\n")
        return 0
    svc = os.environ.get("QX_WINSIM_RUNSERVICE")
    if svc:
        if not ini or not os.path.isfile(ini):
            print("mysqld: Could not open required defaults file: %s" % ini, flush=True)
            return 1
        variable = state.fault("db_log_error", svc)
        if variable is not None:
            return _fail_with_logged_error(ini, variable or "qx_broken=1")
        if real:
            prog = _mariadbd()
            if not prog:
                print("real mode: mariadbd is not installed", flush=True)
                return 1
            _init_datadir(ini)
            extra = ["--user=root"] if os.geteuid() == 0 else []
            os.execv(prog, [prog, "--defaults-file=" + ini] + extra)
        on_term = None
        if state.fault("silent", svc) is not None:
            _log_stuck_start(ini)
        else:
            on_term = _log_sim_start(ini, svc)
        return serve_sim("mysqld", confport.mysql_port(ini), svc, on_term)
    if ini:
        return _run_direct(ini, args, real)
    err("%s  Ver 5.7.44 for Win64 on x86_64\nUsage: mysqld.exe [OPTIONS]\n"
        "  --install [name] [--defaults-file=file]   install the service\n"
        "  --remove [name]                           remove the service\n" % exe)
    return 1
