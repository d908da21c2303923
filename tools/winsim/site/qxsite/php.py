"""php.exe: version texts, and the demo product's scripts.

  php.exe --version | -v
  php.exe SCRIPT [ARG...]

In the mode "real" with Debian's php installed, everything goes to it. The
simulated interpreter cannot run PHP: it recognises the demo product's backup
script by its "winsim: backup" marker and does what that script does (saves a
database dump and the product's files below <product>/backup/<yyyymm>/ and
prints the two success lines). Faults: "backup_db_fails", "backup_files_fails",
"backup_noise" (value: megabytes of output printed first), "backup_listing"
(value: megabytes of archive listing printed between the two success lines).
"""
import datetime
import os
import re
import shutil
import socket
import subprocess
import sys
import tarfile

from qxsim import state
from . import dbserver

SIM_VERSION = ("PHP 8.2.12 (cli) (built: Oct 24 2023 21:15:15) (ZTS Visual C++ 2019 x64)\n"
               "Copyright (c) The PHP Group\n"
               "Zend Engine v4.2.12, Copyright (c) Zend Technologies\n")


def _real(argv):
    prog = shutil.which("php")
    if state.mode() != "real" or not prog:
        return None
    return subprocess.call([prog] + list(argv[1:]))


def _config_value(text, name):
    """The value of "$config->db-><name> = '...';" (PHP single-quoted)."""
    for line in text.splitlines():
        s = line.strip()
        if s.startswith(("//", "#", "/*", "*")):
            continue
        m = re.search(r"\$config->db->%s\s*=\s*'((?:[^'\\]|\\.)*)'\s*;" % name, line)
        if m:
            return re.sub(r"\\([\\'])", r"\1", m.group(1))
        m = re.search(r"\$config->db->%s\s*=\s*\"(\w*)\"\s*;" % name, line)
        if m:
            return m.group(1)
    return None


def _backup_database(product, folder, stamp):
    if state.fault("backup_db_fails") is not None:
        return "Backuping database failed: staged fault"
    try:
        with open(os.path.join(product, "config", "my.php"), encoding="utf-8",
                  errors="surrogateescape") as f:
            conf = f.read()
    except OSError as e:
        return "Backuping database failed: %s" % e
    port = int(_config_value(conf, "port") or 3306)
    password = _config_value(conf, "password") or ""
    user = _config_value(conf, "user") or "root"
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
    except OSError:
        return "Backuping database failed: Can't connect to MySQL server on '127.0.0.1:%d'" % port
    db = dbserver.load()
    if db["users"].get(user + "@localhost") != password:
        return "Backuping database failed: Access denied for user '%s'@'localhost'" % user
    dump = os.path.join(folder, "database_%s.sql" % stamp)
    with open(dump, "w", encoding="utf-8") as f:
        f.write("-- simulated dump of %s\n" % (_config_value(conf, "name") or "quorix"))
        for account in sorted(db["users"]):
            f.write("-- account %s\n" % account)
    return "Backuping database, successfully saved to %s" % dump


def _backup_files(product, folder, stamp):
    if state.fault("backup_files_fails") is not None:
        return "Backuping files failed: staged fault"
    archive = os.path.join(folder, "files_%s.tar.gz" % stamp)
    with tarfile.open(archive, "w:gz") as tar:
        for sub in ("www", "config"):
            p = os.path.join(product, sub)
            if os.path.exists(p):
                tar.add(p, arcname=sub)
    return "Backuping files, successfully saved to %s" % archive


def _simulated_backup(script):
    product = os.path.dirname(os.path.dirname(os.path.abspath(script)))
    now = datetime.datetime.now()
    folder = os.path.join(product, "backup", now.strftime("%Y%m"))
    os.makedirs(folder, exist_ok=True)
    noise = state.fault("backup_noise")
    if noise is not None:
        line = ("noise " * 16).strip() + "\n"
        count = int(float(noise or "1") * 1024 * 1024) // len(line)
        sys.stdout.write(line * count)
    stamp = now.strftime("%Y%m%d%H%M%S")
    print("Backup of %s to %s" % (os.path.basename(product), folder))
    print(_backup_database(product, folder, stamp))
    listing = state.fault("backup_listing")
    if listing is not None:
        # As an archiver lists what it packs: many short lines, some not ASCII.
        line = "a www/static/\u56fe\u7247/photo.jpg\n".encode("utf-8")
        count = int(float(listing or "1") * 1024 * 1024) // len(line)
        sys.stdout.flush()
        sys.stdout.buffer.write(line * count)
        sys.stdout.buffer.flush()
    print(_backup_files(product, folder, stamp))
    sys.stdout.flush()
    return 0


def main(argv):
    state.log_invocation(argv)
    real = _real(argv)
    if real is not None:
        return real
    args = argv[1:]
    if not args:
        sys.stderr.write("php.exe: the simulated interpreter needs a script\n")
        return 1
    if args[0] in ("--version", "-v"):
        text = state.read_text("php_version")
        sys.stdout.write(text + "\n" if text else SIM_VERSION)
        return 0
    script = args[0]
    try:
        with open(script, encoding="utf-8", errors="surrogateescape") as f:
            source = f.read()
    except OSError:
        sys.stdout.write("Could not open input file: %s\n" % script)
        return 1
    if "winsim: backup" in source:
        return _simulated_backup(script)
    sys.stdout.write("PHP Warning:  the simulated php.exe runs only the demo product's backup "
                     "script, not %s\n" % script)
    return 1
