"""mysql.exe: the database client, talking to the simulated server (or, in
the mode "real", handing over to Debian's client).

  mysql.exe [--defaults-file=FILE] [--user=U|-u U] [--password=P|-pP]
            [--port=N|-P N] [--host=H|-h H] [--batch|-B] [--skip-column-names|-N]
            [--force|-f] [-e STATEMENTS|--execute=STATEMENTS]

Statements come from -e or standard input. The login is checked against the
server's accounts; the server must be reachable on 127.0.0.1 at the port
(something must listen there, as the simulated server behind mysqlqx does),
unless the fault "mysql_unreachable" is staged. Errors have the real client's
shape: "ERROR 1045 (28000): Access denied for user 'root'@'localhost' (using
password: YES)", with " at line N" for a statement read from input.
"""
import os
import shutil
import socket
import subprocess
import sys

from qxsim import state
from . import dbserver


def _err(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


def _unescape_option(value):
    value = value.strip()
    if len(value) > 1 and value[0] in "\"'" and value[-1] == value[0]:
        value = value[1:-1]
    out, i = [], 0
    esc = {"n": "\n", "t": "\t", "r": "\r", "b": "\b", "s": " ", '"': '"', "'": "'", "\\": "\\"}
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            n = value[i + 1]
            out.append(esc[n] if n in esc else "\\" + n)
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _strip_comment(line):
    quote, escape = None, False
    for i, c in enumerate(line):
        if c in "\"'" and not escape:
            if quote is None:
                quote = c
            elif quote == c:
                quote = None
        if quote is None and c == "#":
            return line[:i]
        escape = quote is not None and c == "\\" and not escape
    return line


def read_option_file(path):
    """The [client] and [mysql] options of an option file, as the client reads them."""
    if os.name == "posix" and os.stat(path).st_mode & 0o002:
        _err("mysql: [Warning] World-writable config file '%s' is ignored." % path)
        return {}
    opts, section = {}, None
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "surrogateescape")
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line[0] in "#;":
            continue
        if line.startswith("["):
            section = line[1:line.find("]")].strip().lower()
            continue
        if section not in ("client", "mysql"):
            continue
        line = _strip_comment(line).strip()
        key, sep, value = line.partition("=")
        key = key.strip().lower().replace("_", "-")
        opts[key] = _unescape_option(value) if sep else ""
    return opts


def _real(argv):
    prog = shutil.which("mariadb") or shutil.which("mysql")
    if state.mode() != "real" or not prog:
        return None
    args = list(argv[1:])
    # The defaults file (or --no-defaults) must stay first; the local server
    # listens on TCP unless the command names its own way in (a repair step's
    # server has networking off).
    first = args[0] if args else ""
    head = [args.pop(0)] if first.startswith(("--defaults-file=", "--defaults-extra-file=")) \
        or first == "--no-defaults" else []
    tcp = [] if any(a.startswith("--protocol=") for a in args) else ["--protocol=TCP",
                                                                     "--host=127.0.0.1"]
    return subprocess.call([prog] + head + tcp + args)


def _reachable(port):
    if state.fault("mysql_unreachable") is not None:
        return False
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2):
            return True
    except OSError:
        return False


def main(argv):
    state.log_invocation(argv)
    real = _real(argv)
    if real is not None:
        return real
    args = argv[1:]
    opts = {}
    if args and (args[0].startswith("--defaults-file=") or
                 args[0].startswith("--defaults-extra-file=")):
        path = args[0].split("=", 1)[1]
        if not os.path.isfile(path):
            _err("mysql: [ERROR] Could not open required defaults file: %s" % path)
            _err("mysql: [ERROR] Fatal error in defaults handling. Program aborted!")
            return 1
        opts.update(read_option_file(path))
        args = args[1:]
    execute, batch_names, force = None, True, False
    i = 0
    while i < len(args):
        a = args[i]
        nxt = args[i + 1] if i + 1 < len(args) else None
        if a.startswith("--defaults-file=") or a.startswith("--defaults-extra-file="):
            _err("mysql: [ERROR] unknown variable '%s'." % a[2:])
            return 7
        if a.startswith("--") and "=" in a:
            k, v = a[2:].split("=", 1)
            k = k.replace("_", "-")
            if k == "execute":
                execute = v
            else:
                opts[k] = v
        elif a in ("-e", "--execute"):
            execute, i = nxt, i + 1
        elif a in ("-u", "-P", "-h"):
            opts[{"-u": "user", "-P": "port", "-h": "host"}[a]] = nxt
            i += 1
        elif a.startswith("-p") and len(a) > 2:
            opts["password"] = a[2:]
        elif a in ("-N", "--skip-column-names"):
            batch_names = False
        elif a in ("-f", "--force"):
            force = True
        elif a in ("-B", "--batch", "-s", "--silent", "-p", "--password"):
            pass
        else:
            _err("mysql: [ERROR] unknown option '%s'." % a)
            return 7
        i += 1
    if any(a.startswith("--password=") or (a.startswith("-p") and len(a) > 2) for a in args):
        _err("mysql: [Warning] Using a password on the command line interface can be insecure.")

    user = opts.get("user", "ODBC")
    password = opts.get("password")
    try:
        port = int(opts.get("port", "3306"))
    except ValueError:
        port = 3306
    if not _reachable(port):
        _err("ERROR 2003 (HY000): Can't connect to MySQL server on 'localhost:%d' (10061)" % port)
        return 1
    db = dbserver.load()
    account = user + "@localhost"
    if account not in db["users"] or db["users"][account] != (password or ""):
        _err("ERROR 1045 (28000): Access denied for user '%s'@'localhost' (using password: %s)"
             % (user, "YES" if password else "NO"))
        return 1

    from_input = execute is None
    text = sys.stdin.buffer.read().decode("utf-8", "surrogateescape") if from_input else execute
    if from_input and dbserver.import_dump(db, text):
        if state.fault("import_fails") is not None:
            _err("ERROR 1064 (42000) at line 12: You have an error in your SQL syntax")
            return 1
        dbserver.save(db)
        return 0
    rc = 0
    session = {}
    for line, stmt in dbserver.split_statements(text):
        try:
            rows = dbserver.answer_tagged(db, stmt, session)
            if rows is not None:
                rows = [tuple("" for _ in rows[0])] + rows if rows else None
            else:
                rows = dbserver.execute(db, stmt, account)
        except dbserver.SqlError as e:
            where = " at line %d" % line if from_input else ""
            _err("ERROR %d (%s)%s: %s" % (e.code, e.sqlstate, where, e.message))
            rc = 1
            if not force:
                break
            continue
        finally:
            dbserver.save(db)
        if rows:
            for n, row in enumerate(rows):
                if n == 0 and not batch_names:
                    continue
                sys.stdout.write("\t".join(v.replace("\\", "\\\\").replace("\t", "\\t")
                                           .replace("\n", "\\n").replace("\0", "\\0")
                                           for v in row) + "\n")
    sys.stdout.flush()
    return rc
