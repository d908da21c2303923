#!/usr/bin/env python3
"""Lays out an installation folder of the control panel for Linux.

  make_install.py ROOT [options]

ROOT's own name must consist of letters, digits and "_" (the control panel
refuses any other program folder). The layout:

  ROOT/<program>            copies of --program files (the program reads its
                            folder from /proc/self/exe, so no symlinks)
  ROOT/runner/              config.ini, languages/, res/ from the repository,
                            and the probe scripts and VC installers
  ROOT/apache/bin/httpd.exe, htpasswd.exe    ROOT/apache/{conf,logs,auth}/
  ROOT/mysql/bin/mysqld.exe, mysql.exe       ROOT/mysql/{data,logs}/
  ROOT/php/php.exe                           ROOT/php/logs/
  ROOT/adminer/, ROOT/htdocs/, the product folder(s)
  ROOT/winsim/bin/          sc, net, cmd.exe, explorer, ipconfig: put it first on PATH
  ROOT/winsim/lib/          the library the stand-ins share (qxsim, qxsite); every
                            stand-in is a stub naming this folder and its entry
  ROOT/winsim/state/        the default state folder (QX_WINSIM_STATE overrides)

Prints ROOT/winsim/bin on success.
"""
import argparse
import json
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
SAFE_NAME = re.compile(r"^[A-Za-z0-9_]+$")

PRODUCT_PHP = """<?php
$config->db->host        = '127.0.0.1';
$config->db->port        = '3306';
$config->db->name        = '{name}';
$config->db->user        = 'root';
$config->db->password    = '';
$config->db->prefix      = 'qx_';
"""


# Every stand-in an installation gets: where it goes, and the library entry
# that does its work (module, function, extra arguments after argv).
STAND_INS = [
    ("winsim/bin/sc", "qxsim.tools", "sc_main"),
    ("winsim/bin/net", "qxsim.tools", "net_main"),
    ("winsim/bin/cmd.exe", "qxsim.tools", "cmd_main"),
    ("winsim/bin/explorer", "qxsim.tools", "explorer_main"),
    ("winsim/bin/netsh", "qxsim.tools", "netsh_main"),
    ("winsim/bin/ipconfig", "qxsite.ipconfig", "main"),
    ("apache/bin/httpd.exe", "qxsim.stack", "httpd_main"),
    ("apache/bin/htpasswd.exe", "qxsite.htpasswd", "main"),
    ("mysql/bin/mysqld.exe", "qxsim.stack", "mysqld_main"),
    ("mysql/bin/mysql.exe", "qxsite.mysqlclient", "main"),
    ("mysql/bin/aria_chk.exe", "qxsim.stack", "aria_chk_main"),
    ("mysql/bin/mariadb-dump.exe", "qxsite.dumptool", "main"),
    ("mysql/bin/mysqldump.exe", "qxsite.dumptool", "main"),
    ("php/php.exe", "qxsite.php", "main"),
    ("runner/check_os.bat", "qxsim.probes", "check_os_main"),
    ("runner/vc_detector_x86.bat", "qxsim.probes", "vc_detector_main", "x86"),
    ("runner/vc_detector_x64.bat", "qxsim.probes", "vc_detector_main", "x64"),
    ("runner/vc_redist.x86.exe", "qxsim.probes", "vc_redist_main", "x86"),
    ("runner/vc_redist.x64.exe", "qxsim.probes", "vc_redist_main", "x64"),
]

# A stand-in is this stub: the library folder of its installation, then the
# entry. One mechanism for all of them; qxsim/launch.py does the rest. The
# library needs only the standard library, so the interpreter skips the site
# packages (-S): a tenth of what a call costs. The library's compiled form is
# kept beside it even where PYTHONDONTWRITEBYTECODE says otherwise: compiling
# it again on every call cost a third of the call.
STUB = """#!/usr/bin/env -S python3 -S
# Stand-in for {name}, written by make_install.py; the work is done in the library.
import sys; sys.dont_write_bytecode = False; sys.path.insert(0, {lib!r})
from qxsim import launch; launch.main({entry})
"""


def write_stand_in(root, relative, module, function, *extra):
    entry = ", ".join(repr(a) for a in (module, function) + extra)
    lib = os.path.join(root, "winsim", "lib")
    write(os.path.join(root, relative),
          STUB.format(name=os.path.basename(relative), lib=lib, entry=entry), 0o755)


def copy_exec(src, dst):
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    shutil.copyfile(src, dst)
    os.chmod(dst, 0o755)


def copy_tree(src, dst):
    shutil.copytree(src, dst, dirs_exist_ok=True,
                    ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))


def write(path, text, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    if mode is not None:
        os.chmod(path, mode)


def set_ini(path, section, key, value):
    """Sets section/key in an INI file, keeping everything else as it stands."""
    try:
        with open(path, encoding="utf-8-sig", newline="") as f:
            lines = f.read().splitlines()
    except OSError:
        lines = []
    cur, done = None, False
    out = []
    for line in lines:
        s = line.strip()
        if s.startswith("[") and s.endswith("]"):
            if cur is not None and cur.lower() == section.lower() and not done:
                out.append("%s=%s" % (key, value))
                done = True
            cur = s[1:-1].strip()
        elif (cur is not None and cur.lower() == section.lower() and not done
              and "=" in s and s.split("=", 1)[0].strip().lower() == key.lower()):
            out.append("%s=%s" % (key, value))
            done = True
            continue
        out.append(line)
    if not done:
        if cur is None or cur.lower() != section.lower():
            out.append("[%s]" % section)
        out.append("%s=%s" % (key, value))
    write(path, "\r\n".join(out) + "\r\n")


def lay_product(root, pid, with_system=False, title=None):
    pdir = os.path.join(root, pid)
    write(os.path.join(pdir, "VERSION"), "%s 1.0.0\n" % (title or pid))
    cfg = os.path.join(pdir, "system", "config", "my.php") if with_system else \
        os.path.join(pdir, "config", "my.php")
    write(cfg, PRODUCT_PHP.format(name=pid))
    write(os.path.join(pdir, "www", "index.php"), "<?php echo 'Hello from %s';\n" % pid)
    for sub in ("bin", os.path.join("tmp", "log")):
        os.makedirs(os.path.join(pdir, sub), exist_ok=True)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("root")
    ap.add_argument("--program", action="append", default=[],
                    help="a program file to copy into ROOT (repeatable)")
    ap.add_argument("--source", default=SOURCE, help="the repository (for runner/)")
    ap.add_argument("--all-in-one", action="store_true",
                    help="three products quorix, pomerel and tavoline (product/id=all)")
    ap.add_argument("--linux-templates", action="store_true",
                    help="config.ini points the templates at res\\linux\\ (for the real servers)")
    ap.add_argument("--ini", action="append", default=[], metavar="SECTION/KEY=VALUE",
                    help="set a config.ini value (repeatable)")
    ap.add_argument("--ports", nargs=2, type=int, metavar=("WEB", "DB"),
                    help="seed config.user.json with these ports")
    ap.add_argument("--user-config", metavar="JSON",
                    help="members merged into the seeded config.user.json")
    ap.add_argument("--mode", choices=("sim", "real"), help="server mode stored in the state")
    ap.add_argument("--no-product", action="store_true", help="lay out no product folder")
    ap.add_argument("--no-runner-data", action="store_true",
                    help="do not copy config.ini, languages/ and res/ from the repository")
    ns = ap.parse_args(argv)

    root = os.path.abspath(ns.root)
    if not SAFE_NAME.match(os.path.basename(root)):
        sys.exit("make_install: the folder name %r may hold only letters, digits and _"
                 % os.path.basename(root))
    os.makedirs(root, exist_ok=True)

    for prog in ns.program:
        copy_exec(prog, os.path.join(root, os.path.basename(prog)))

    # The runner folder: the control panel's own data and the probe scripts.
    runner = os.path.join(root, "runner")
    src_runner = os.path.join(ns.source, "runner")
    os.makedirs(runner, exist_ok=True)
    if not ns.no_runner_data and os.path.isdir(src_runner):
        for entry in os.listdir(src_runner):
            if entry == "config.user.json":
                continue
            s = os.path.join(src_runner, entry)
            if os.path.isdir(s):
                copy_tree(s, os.path.join(runner, entry))
            else:
                shutil.copyfile(s, os.path.join(runner, entry))

    # The stack's folders.
    for sub in ("apache/conf", "apache/logs", "apache/auth", "mysql/data", "mysql/logs",
                "php/logs", "adminer", "htdocs"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    if not os.path.exists(os.path.join(root, "adminer", "index.php")):
        write(os.path.join(root, "adminer", "index.php"), "<?php echo 'adminer';\n")
    if not os.path.exists(os.path.join(root, "htdocs", "index.html")):
        write(os.path.join(root, "htdocs", "index.html"),
              "<html><body>Quorix runtime environment</body></html>\n")

    # The library every stand-in runs from, with the site tools' code.
    lib = os.path.join(root, "winsim", "lib")
    copy_tree(os.path.join(HERE, "qxsim"), os.path.join(lib, "qxsim"))
    site = os.path.join(HERE, "site")
    for fn in os.listdir(site):
        src = os.path.join(site, fn)
        if fn.endswith(".py") and os.path.isfile(src):
            shutil.copyfile(src, os.path.join(lib, fn))
        elif os.path.isfile(os.path.join(src, "__init__.py")):
            copy_tree(src, os.path.join(lib, fn))

    # The stand-ins: the Windows tools in winsim/bin (first on PATH), the
    # stack's programs and the runner's probes and installers.
    for stand_in in STAND_INS:
        write_stand_in(root, *stand_in)
    wbin = os.path.join(root, "winsim", "bin")
    state_dir = os.environ.get("QX_WINSIM_STATE") or os.path.join(root, "winsim", "state")
    os.makedirs(state_dir, exist_ok=True)
    if ns.mode:
        write(os.path.join(state_dir, "mode"), ns.mode + "\n")

    # config.ini adjustments.
    ini = os.path.join(runner, "config.ini")
    settings = []
    if ns.linux_templates:
        settings += [("php", "configfile", r"res\linux\php.ini"),
                     ("apache", "configfile", r"res\linux\httpd.conf"),
                     ("mysql", "configfile", r"res\linux\my.ini")]
    if ns.all_in_one:
        settings.append(("product", "id", "all"))
    for item in ns.ini:
        key, sep, value = item.partition("=")
        section, slash, name = key.partition("/")
        if not sep or not slash:
            sys.exit("make_install: --ini wants SECTION/KEY=VALUE, got %r" % item)
        settings.append((section, name, value))
    for section, key, value in settings:
        set_ini(ini, section, key, value)

    # The product(s).
    if not ns.no_product:
        demo = os.path.join(site, "demo-product")
        if ns.all_in_one:
            lay_product(root, "quorix")
            lay_product(root, "pomerel", with_system=True)
            lay_product(root, "tavoline")
            os.makedirs(os.path.join(root, "all"), exist_ok=True)
        elif os.path.isdir(demo):
            copy_tree(demo, root)
            # The product's scripts are run directly: keep them executable.
            for dirpath, _, files in (w for top in os.listdir(demo)
                                      for w in os.walk(os.path.join(root, top))):
                for fn in files:
                    if fn.endswith((".bat", ".sh", ".exe")):
                        os.chmod(os.path.join(dirpath, fn), 0o755)
        else:
            lay_product(root, "quorix")

    # Seeded user settings.
    if ns.ports or ns.user_config:
        doc = {}
        if ns.ports:
            doc["apache"] = {"port": ns.ports[0]}
            doc["mysql"] = {"port": ns.ports[1]}
        if ns.user_config:
            doc.update(json.loads(ns.user_config))
        write(os.path.join(runner, "config.user.json"), json.dumps(doc, indent=2) + "\n", 0o600)

    print(wbin)
    return 0


if __name__ == "__main__":
    sys.exit(main())
