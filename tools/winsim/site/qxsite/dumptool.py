"""mariadb-dump.exe / mysqldump.exe: the database dump tool, dumping the
simulated server's databases (or, in the mode "real", handing over to
Debian's mariadb-dump).

  mariadb-dump.exe [--defaults-extra-file=FILE] [--user=U] [--host=H] [--port=N]
                   [--protocol=P] [switches...] --result-file=FILE
                   (--databases [--] NAME... | --system=users)
  mariadb-dump.exe --version

The simulated databases live in the server's state (dbserver.py): each is a
set of tables with an engine and rows. A dump file has the real tool's head
and completion line; between them one comment line per database
("-- qxsim-database NAME JSON") or one with the accounts ("-- qxsim-users
JSON") that the client stand-in reads back on import.

Faults: dump_fails (value: a database name, empty for every run) writes half
a file and exits 2 with the real tool's error; dump_incomplete exits 0 with no
completion line; dump_stall (value: ms) waits that long after writing the
head, before the rest (a slow dump to end half-way).
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import time

from qxsim import state
from . import dbserver, mysqlclient


def _err(prog, text):
    sys.stderr.write("%s: %s\n" % (prog, text))
    sys.stderr.flush()


def _version(prog):
    text = dbserver.version_text()
    if prog.startswith("mariadb-dump"):
        return "%s  Ver 10.19 Distrib 10.11.6-MariaDB, for Win64 (AMD64)" % prog
    if "mariadb" in text.lower():
        v = text.split("Ver", 1)[-1].split()[0]
        return "%s  Ver 10.19 Distrib %s, for Win64 (AMD64)" % (prog, v)
    return "%s  Ver 10.13 Distrib 5.7.44, for Win64 (x86_64)" % prog


def _real(argv):
    prog = shutil.which("mariadb-dump") or shutil.which("mysqldump")
    if state.mode() != "real" or not prog:
        return None
    return subprocess.call([prog] + list(argv[1:]))


def _head(prog, host, database):
    return ("-- MariaDB dump 10.19  Distrib 10.11.6-MariaDB, for Win64 (AMD64)\n"
            "--\n-- Host: %s    Database: %s\n"
            "-- ------------------------------------------------------\n"
            "-- Server version\t%s\n\n"
            "/*!40101 SET NAMES utf8mb4 */;\n" % (host, database,
                                                  dbserver.version_text().split("Ver", 1)[-1].split()[0]))


def main(argv):
    state.log_invocation(argv)
    prog = os.path.basename(argv[0])
    real = _real(argv)
    if real is not None:
        return real
    args = list(argv[1:])
    if args == ["--version"]:
        print(_version(prog))
        return 0
    opts = {}
    if args and args[0].startswith("--defaults-extra-file="):
        path = args.pop(0)[len("--defaults-extra-file="):]
        if not os.path.isfile(path):
            _err(prog, "[ERROR] Could not open required defaults file: %s" % path)
            _err(prog, "[ERROR] Fatal error in defaults handling. Program aborted!")
            return 1
        opts.update(mysqlclient.read_option_file(path))
    databases, system, rest_are_names = [], None, False
    for a in args:
        if rest_are_names:
            databases.append(a)
        elif a == "--":
            rest_are_names = True
        elif a.startswith("--defaults-extra-file=") or a.startswith("--defaults-file="):
            _err(prog, "unknown variable '%s'." % a[2:])
            return 7
        elif a.startswith("--") and "=" in a:
            k, v = a[2:].split("=", 1)
            if k == "system":
                system = v
            else:
                opts[k.replace("_", "-")] = v
        elif a == "--databases" or a == "-B":
            rest_are_names = False
        elif a.startswith("--"):
            pass  # --single-transaction, --routines, ...: nothing to simulate
        else:
            databases.append(a)
    if system is not None and not prog.startswith("mariadb-dump") and \
            "mariadb" not in _version(prog).lower():
        _err(prog, "unknown variable 'system=%s'." % system)
        return 7
    result = opts.get("result-file")
    if not result:
        _err(prog, "the stand-in writes only to --result-file")
        return 1
    try:
        port = int(opts.get("port", "3306"))
    except ValueError:
        port = 3306
    host = opts.get("host", "localhost")
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2):
            pass
    except OSError:
        _err(prog, "Got error: 2003: \"Can't connect to server on '%s' (10061)\" when trying to connect"
             % host)
        return 2
    db = dbserver.load()
    user = opts.get("user", "ODBC")
    account = user + "@localhost"
    if account not in db["users"] or db["users"][account] != opts.get("password", ""):
        _err(prog, "Got error: 1045: \"Access denied for user '%s'@'localhost' (using password: %s)\""
             " when trying to connect" % (user, "YES" if opts.get("password") else "NO"))
        return 2
    known = dbserver.databases(db)
    for name in databases:
        if name not in known and name != "mysql":
            _err(prog, "Got error: 1049: \"Unknown database '%s'\" when selecting the database" % name)
            return 2
    failing = state.fault("dump_fails")
    with open(result, "w", encoding="utf-8", errors="surrogateescape", newline="\n") as out:
        out.write(_head(prog, host, databases[0] if len(databases) == 1 else ""))
        out.flush()
        stall = state.fault("dump_stall")
        if stall:
            time.sleep(int(stall) / 1000.0)
        if failing is not None and (failing == "" or failing in databases):
            out.close()
            _err(prog, "Error 2013: Lost connection to server during query when dumping table "
                 "`t` at row: 0")
            return 2
        for name in databases:
            out.write("\nCREATE DATABASE /*!32312 IF NOT EXISTS*/ `%s`;\nUSE `%s`;\n" % (name, name))
            if name == "mysql":  # the accounts, as the mysql database holds them
                out.write("-- qxsim-users %s\n" % json.dumps(db["table"], ensure_ascii=False))
                continue
            out.write("-- qxsim-database %s %s\n" % (
                json.dumps(name, ensure_ascii=False), json.dumps(known[name], ensure_ascii=False)))
        if system == "users":
            out.write("-- qxsim-users %s\n" % json.dumps(db["table"], ensure_ascii=False))
        if state.fault("dump_incomplete") is None:
            out.write("\n-- Dump completed on %s\n" % time.strftime("%Y-%m-%d %H:%M:%S"))
    return 0
