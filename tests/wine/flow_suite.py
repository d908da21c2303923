#!/usr/bin/env python3
"""qxctl.exe's whole flows on Wine's real service manager, with the Windows
stand-in world (tools/winsim-win/).

    flow_suite.py --build BUILD_WINDOWS --wine WINE64 [--keep]

Lays out an installation in C:\\qxflow\\ of a Wine prefix of its own
(BUILD/wine-flows, made fresh each run), then drives qxctl.exe and checks the
panel lines, the exit codes, the service manager's state (sc query, sc qc
through the shim beside qxctl.exe) and the listening ports. Every Wine call has
a time limit; the prefix's wineserver is killed at the end. Exit 0 when every
check passed.
"""
import argparse
import hashlib
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_prefix  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
ROOT_NAME = "qxflow"
WIN_ROOT = "C:\\" + ROOT_NAME + "\\"
OTHER_ROOT = "C:\\other_stack\\"
CALL_LIMIT = 240  # seconds for one Wine call; a start with its waits takes ~15


class Suite:
    def __init__(self, build, wine):
        self.build = os.path.abspath(build)
        self.wine = wine
        self.prefix = os.path.join(self.build, "wine-flows")
        self.root = os.path.join(self.prefix, "drive_c", ROOT_NAME)
        self.state = os.path.join(self.root, "winsim", "state")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.failures = []
        self.checks = 0
        self.lang = self._language("zh_cn")
        self.held = []
        self.keeper = None

    # ---- plumbing --------------------------------------------------------

    def _language(self, code):
        """The [message] texts of a language file, by key."""
        texts, section = {}, ""
        path = os.path.join(SOURCE, "runner", "languages", code + ".ini")
        with open(path, encoding="utf-8-sig") as f:
            for line in f:
                line = line.strip()
                if line.startswith("["):
                    section = line[1:line.find("]")].lower()
                    continue
                key, sep, value = line.partition("=")
                if sep and section == "message" and not line.startswith(";"):
                    texts[key.strip()] = value.strip()
        return texts

    def text(self, key, *args):
        t = self.lang[key]
        for a in args:
            t = t.replace("%s", str(a), 1)
        return t

    def wine_run(self, args, stdin=None, limit=CALL_LIMIT, cwd=None):
        # Output goes to files, not pipes: a process the call makes Wine start
        # for itself (services.exe and its kind) inherits them and would keep
        # a pipe open long after the program has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            try:
                p = subprocess.run([self.wine] + args, input=stdin, stdout=out, stderr=err,
                                   stdin=None if stdin is not None else subprocess.DEVNULL,
                                   env=self.env, timeout=limit, cwd=cwd or self.root)
            except subprocess.TimeoutExpired:
                self.fail("time limit of %d s passed: %s" % (limit, " ".join(args)))
                return 124, "", ""
            out.seek(0)
            err.seek(0)
            return (p.returncode, out.read().decode("utf-8", "replace"),
                    err.read().decode("utf-8", "replace"))

    def qxctl(self, *args, stdin=None):
        t0 = time.monotonic()
        code, out, err = self.wine_run([WIN_ROOT + "qxctl.exe"] + list(args), stdin=stdin)
        print("   qxctl %s: exit %d (%.1f s)" % (" ".join(args), code, time.monotonic() - t0))
        return code, out, err

    def sc(self, *args):
        return self.wine_run([WIN_ROOT + "sc.exe"] + list(args), limit=60)

    def check(self, ok, what, detail=""):
        self.checks += 1
        if not ok:
            self.fail(what + (("\n      " + detail.replace("\n", "\n      ")) if detail else ""))
        return ok

    def fail(self, what):
        self.failures.append(what)
        print("   FAIL: " + what)

    def expect_in(self, needle, haystack, what):
        return self.check(needle in haystack, what, "wanted %r in:\n%s" % (needle, haystack))

    # ---- the world -------------------------------------------------------

    def make_prefix(self):
        wine_prefix.fresh_prefix(self.wine, self.prefix)
        code, _, err = self.wine_run(["cmd", "/c", "echo", "ready"], limit=180, cwd=self.build)
        if code != 0:
            raise SystemExit("flow suite: the Wine prefix could not be made: " + err)
        self.keep_session()

    def keep_session(self):
        """Wine ends its services with the last ordinary program of the prefix
        (Windows keeps them until they are stopped), and its whole session a
        moment later: a program that waits for a line on its input keeps the
        session, and the services, alive."""
        self.keeper = subprocess.Popen([self.wine, "cmd", "/c", "set /p x="],
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, env=self.env, cwd=self.build)

    def lay_out(self, web, db):
        b = self.build
        tools = os.path.join(b, "tools", "winsim-win")
        runner_src = os.path.join(SOURCE, "runner")
        put = lambda src, *dst: (os.makedirs(os.path.dirname(os.path.join(self.root, *dst)),
                                             exist_ok=True),
                                 shutil.copyfile(src, os.path.join(self.root, *dst)))
        put(os.path.join(b, "qxctl.exe"), "qxctl.exe")
        put(os.path.join(tools, "sc.exe"), "sc.exe")
        put(os.path.join(tools, "explorer.exe"), "explorer.exe")
        for entry in os.listdir(runner_src):
            s = os.path.join(runner_src, entry)
            if os.path.isdir(s):
                shutil.copytree(s, os.path.join(self.root, "runner", entry),
                                ignore=shutil.ignore_patterns("linux"))
            elif entry != "config.user.json":
                put(s, "runner", entry)
        for bat in os.listdir(os.path.join(SOURCE, "tools", "winsim-win", "runner")):
            put(os.path.join(SOURCE, "tools", "winsim-win", "runner", bat), "runner", bat)
        for arch in ("x86", "x64"):
            put(os.path.join(tools, "vc_redist.exe"), "runner", "vc_redist.%s.exe" % arch)
        put(os.path.join(tools, "httpd.exe"), "apache", "bin", "httpd.exe")
        put(os.path.join(tools, "htpasswd.exe"), "apache", "bin", "htpasswd.exe")
        put(os.path.join(tools, "mysqld.exe"), "mysql", "bin", "mysqld.exe")
        put(os.path.join(tools, "mysql.exe"), "mysql", "bin", "mysql.exe")
        put(os.path.join(tools, "php.exe"), "php", "php.exe")
        # The same server programs in another installation's folder.
        other = os.path.join(self.prefix, "drive_c", "other_stack")
        for sub, exe in (("apache", "httpd.exe"), ("mysql", "mysqld.exe")):
            os.makedirs(os.path.join(other, sub, "bin"), exist_ok=True)
            shutil.copyfile(os.path.join(tools, exe), os.path.join(other, sub, "bin", exe))
        for sub in ("apache/conf", "apache/logs", "apache/auth", "mysql/data", "mysql/logs",
                    "php/logs", "adminer", "htdocs"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        with open(os.path.join(self.root, "adminer", "index.php"), "w") as f:
            f.write("<?php echo 'adminer';\n")
        demo = os.path.join(SOURCE, "tools", "winsim", "site", "demo-product", "quorix")
        shutil.copytree(demo, os.path.join(self.root, "quorix"),
                        ignore=shutil.ignore_patterns("init.bat"))
        os.makedirs(self.state, exist_ok=True)
        # The database's accounts, with the product's (empty) password.
        with open(os.path.join(self.state, "accounts.txt"), "w", newline="") as f:
            f.write("root@localhost\t\r\nroot@127.0.0.1\t\r\nquorix@localhost\t\r\n")
        self.user_config({"apache": {"port": web}, "mysql": {"port": db}})
        # A second name keeps the seeded file itself, so the suite can tell a
        # replacement from a rewrite in place.
        self.seed_link = os.path.join(self.state, "seeded_config.user.json")
        os.link(os.path.join(self.root, "runner", "config.user.json"), self.seed_link)
        with open(self.seed_link, "rb") as f:
            self.seed_bytes = f.read()
        # Kept with the prefix: another suite may run from the same build at once.
        self.acl_dump = os.path.join(self.prefix, "acl_dump.exe")
        shutil.copyfile(os.path.join(tools, "acl_dump.exe"), self.acl_dump)

    def user_config(self, doc):
        path = os.path.join(self.root, "runner", "config.user.json")
        current = {}
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                current = json.load(f)
        current.update(doc)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(current, f)

    def read(self, *parts):
        with open(os.path.join(self.root, *parts), encoding="utf-8", errors="replace") as f:
            return f.read()

    def commands_log(self):
        try:
            with open(os.path.join(self.state, "commands.log"), encoding="utf-8",
                      errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def snapshot(self):
        """Every file of the installation with its digest, the logs aside."""
        out = {}
        for dirpath, _, files in os.walk(self.root):
            for fn in files:
                p = os.path.join(dirpath, fn)
                if os.path.dirname(p) == self.state and fn.endswith(".log"):
                    continue
                with open(p, "rb") as f:
                    out[os.path.relpath(p, self.root)] = hashlib.sha256(f.read()).hexdigest()
        return out

    def state_of(self, name):
        code, out, _ = self.sc("query", name)
        for word in ("RUNNING", "STOPPED", "1060", "PENDING"):
            if word in out:
                return word
        return "?(exit %d) %s" % (code, out.strip())

    def binary_of(self, name):
        _, out, _ = self.sc("qc", name)
        for line in out.splitlines():
            if "BINARY_PATH_NAME" in line:
                return line.split(":", 1)[1].strip()
        return ""

    @staticmethod
    def listening(port):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=2).close()
            return True
        except OSError:
            return False

    def hold(self, port):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind(("127.0.0.1", port))
        s.listen(8)
        self.held.append(s)
        return s

    def release(self):
        for s in self.held:
            s.close()
        self.held = []

    def wait_port(self, port, open_, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.listening(port) == open_:
                return True
            time.sleep(0.2)
        return False

    # ---- the cases -------------------------------------------------------

    def services_running(self, web, db, what):
        for name in ("apacheqx", "mysqlqx"):
            state = self.state_of(name)
            self.check(state == "RUNNING", "%s: %s is running" % (what, name), state)
        self.check(self.wait_port(web, True), "%s: the web server listens on %d" % (what, web))
        self.check(self.wait_port(db, True), "%s: the database listens on %d" % (what, db))

    def case_first_start(self, web, db):
        print("-- first start")
        code, out, err = self.qxctl("start")
        self.check(code == 0, "first start: exit 0", out + err)
        self.expect_in(self.text("startedService", web), out, "first start: web started")
        self.expect_in(self.text("startedService", db), out, "first start: database started")
        self.expect_in(self.text("installSuccess"), out, "first start: installed")
        self.services_running(web, db, "first start")
        for name, exe in (("apacheqx", "apache\\bin\\httpd.exe"),
                          ("mysqlqx", "mysql\\bin\\mysqld.exe")):
            self.expect_in(WIN_ROOT + exe, self.binary_of(name),
                           "first start: %s registered from the installation" % name)
        conf = self.read("apache", "conf", "httpd.conf")
        self.expect_in("Listen %d" % web, conf, "first start: httpd.conf has the web port")
        self.check("%APP_LOCATION%" not in conf and "%APACHE_PORT%" not in conf,
                   "first start: httpd.conf made from its template")
        myini = self.read("mysql", "my.ini")
        self.expect_in("port=%d" % db, myini.replace(" ", ""), "first start: my.ini has the port")
        self.check("%MYSQL_PORT%" not in myini, "first start: my.ini made from its template")
        self.expect_in("--defaults-file=\"" + WIN_ROOT + "mysql\\my.ini\"",
                       self.binary_of("mysqlqx"), "first start: mysqld registered with my.ini")

    def case_status(self, web, db):
        print("-- status changes nothing")
        before = self.snapshot()
        states = (self.state_of("apacheqx"), self.state_of("mysqlqx"))
        code, out, err = self.qxctl("status")
        self.check(code == 0, "status: exit 0", out + err)
        self.expect_in("apacheqx: 运行中 (端口 %d)" % web, out, "status: web line")
        self.expect_in("mysqlqx: 运行中 (端口 %d)" % db, out, "status: database line")
        after = self.snapshot()
        changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
        self.check(not changed, "status: no file changed", "\n".join(changed))
        self.check((self.state_of("apacheqx"), self.state_of("mysqlqx")) == states,
                   "status: the services are as they were")

    def case_start_again(self, web, db):
        print("-- start again restarts both")
        code, out, err = self.qxctl("start")
        self.check(code == 0, "start again: exit 0", out + err)
        for name in ("apacheqx", "mysqlqx"):
            self.expect_in(self.text("stoppingService", name) + self.text("serviceStopped"), out,
                           "start again: %s stopped first" % name)
        self.expect_in(self.text("startedService", web), out, "start again: web started")
        self.services_running(web, db, "start again")

    def watch_output(self, path):
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().replace("\r\n", "\n")

    def wait_output(self, path, text, seconds):
        """Seconds until the watch's output holds text, or None past the limit."""
        t0 = time.monotonic()
        while time.monotonic() - t0 < seconds:
            if text in self.watch_output(path):
                return time.monotonic() - t0
            time.sleep(0.05)
        return None

    def case_watch(self, web, db):
        print("-- watch sees a service stopped from outside")
        # The watch reads the service manager itself; a net stop from another
        # program must show within 5 s. Output goes to a file, as wine_run's.
        path = os.path.join(self.prefix, "watch_output.txt")
        changed = self.text("serviceStateChanged", "apacheqx", "%s")
        with open(path, "wb") as out:
            watch = subprocess.Popen(
                [self.wine, WIN_ROOT + "qxctl.exe", "watch", "--seconds", "40"],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, env=self.env,
                cwd=self.root)
        try:
            started = self.wait_output(path, "mysqlqx: 运行中 (端口 %d)" % db, 60)
            self.check(started is not None, "watch: the first lines state both services",
                       self.watch_output(path))
            self.expect_in("apacheqx: 运行中 (端口 %d)" % web, self.watch_output(path),
                           "watch: the web server's first line")
            log_before = len(self.commands_log())
            code, out, err = self.wine_run(["net", "stop", "apacheqx"], limit=60)
            self.check(code == 0, "watch: net stop apacheqx", out + err)
            took = self.wait_output(path, changed.replace("%s", "已停止"), 5)
            print("   watch: the stop showed after %s" %
                  ("%.1f s" % took if took is not None else "more than 5 s"))
            self.check(took is not None, "watch: the stop shows within 5 s",
                       self.watch_output(path))
            code, out, err = self.wine_run(["net", "start", "apacheqx"], limit=60)
            self.check(code == 0, "watch: net start apacheqx", out + err)
            took = self.wait_output(path, changed.replace("%s", "运行中"), 5)
            self.check(took is not None, "watch: the start shows within 5 s",
                       self.watch_output(path))
            # Asked directly: not one sc (or any other stand-in) ran for the watch.
            log = self.commands_log()[log_before:]
            scs = [line for line in log.splitlines()
                   if line.lower().startswith("sc ") or "sc.exe" in line.lower()]
            self.check(not scs, "watch: the service manager was asked without sc", log)
            try:
                code = watch.wait(timeout=90)
            except subprocess.TimeoutExpired:
                code = None
            self.check(code == 0, "watch: ends with 0 when its seconds have passed", repr(code))
        finally:
            if watch.poll() is None:
                watch.kill()
                watch.wait()
        self.services_running(web, db, "after watch")

    def case_db_password(self):
        print("-- db-password, the password never on a command line")
        password = "Neu_Pässwort_密码_7x"
        log_before = len(self.commands_log())
        code, out, err = self.qxctl("db-password", stdin=(password + "\r\n").encode("utf-8"))
        self.check(code == 0, "db-password: exit 0", out + err)
        accounts = {}
        with open(os.path.join(self.state, "accounts.txt"), encoding="utf-8") as f:
            for line in f.read().splitlines():
                account, _, hexpw = line.partition("\t")
                accounts[account] = bytes.fromhex(hexpw).decode("utf-8", "replace")
        self.check(accounts.get("root@localhost") == password,
                   "db-password: the server's root password is the UTF-8 text typed",
                   repr(accounts))
        self.expect_in("'%s'" % password, self.read("quorix", "config", "my.php"),
                       "db-password: my.php carries the new password")
        log = self.commands_log()[log_before:]
        self.expect_in("mysql.exe", log, "db-password: the client ran")
        self.check(password not in log, "db-password: no password on any command line", log)
        leftovers = [f for f in os.listdir(os.path.join(self.root, "runner"))
                     if f.endswith(".cnf")]
        self.check(not leftovers, "db-password: no option file left", repr(leftovers))
        return password

    def case_backup(self, password):
        print("-- backup")
        log_before = len(self.commands_log())
        # Yes to "open the folder?": explorer runs, the one beside qxctl.exe.
        code, out, err = self.qxctl("--yes", "backup")
        self.check(code == 0, "backup: exit 0", out + err)
        self.expect_in("Database " + self.text("bakupSuccess"), out, "backup: database saved")
        self.expect_in("Files " + self.text("bakupSuccess"), out, "backup: files saved")
        month = time.strftime("%Y%m")
        folder = os.path.join(self.root, "quorix", "backup", month)
        dumps = [f for f in os.listdir(folder)] if os.path.isdir(folder) else []
        self.check(any(f.startswith("database_") for f in dumps), "backup: a dump exists",
                   repr(dumps))
        log = self.commands_log()[log_before:]
        self.expect_in("php.exe", log, "backup: php ran")
        self.check(password not in log, "backup: no password on any command line", log)
        # explorer is launched, not waited for: its record comes in its own time.
        explorer = os.path.join(self.state, "explorer.log")
        want = WIN_ROOT + "quorix\\backup\\" + month
        opened = ""
        deadline = time.time() + 10
        while want not in opened and time.time() < deadline:
            if os.path.exists(explorer):
                with open(explorer, encoding="utf-8", errors="replace") as f:
                    opened = f.read()
            if want not in opened:
                time.sleep(0.1)
        self.expect_in(WIN_ROOT + "quorix\\backup\\" + month, opened,
                       "backup: explorer asked to open the backup folder")

    def case_busy_port_fixed(self, web, db):
        print("-- busy web port, automatic change off")
        self.user_config({"AutoChangePort": False})
        self.qxctl("stop")
        self.check(self.wait_port(web, False), "busy port: the web port is free after the stop")
        self.hold(web)
        code, out, err = self.qxctl("start")
        self.release()
        self.check(code == 1, "busy port, fixed: exit 1", out + err)
        self.expect_in(self.text("startingServiceAgain", "apacheqx", web), out,
                       "busy port, fixed: a second try")
        self.check(out.count(self.text("failed")) >= 2, "busy port, fixed: both tries failed", out)
        self.expect_in(self.text("portBusy", web), out, "busy port, fixed: the port is taken")
        self.check(self.state_of("apacheqx") == "STOPPED", "busy port, fixed: web stays stopped")

    def case_busy_port_moves(self, db):
        print("-- busy web port, automatic change on")
        # The search starts at 80: 80 is held and the server moves to 81, which
        # only a user who may listen below 1024 can do.
        if not (self._bindable(80) and self._bindable(81)):
            print("   skipped: ports 80 and 81 cannot be listened on here (busy, or no root)")
            return
        self.user_config({"AutoChangePort": True, "apache": {"port": 80}})
        try:
            self.hold(80)
        except OSError as e:
            self.fail("busy port, moving: cannot hold port 80 (%s)" % e)
            return
        code, out, err = self.qxctl("start")
        self.release()
        self.check(code == 0, "busy port, moving: exit 0", out + err)
        self.expect_in(self.lang.get("portChanged", "更换端口..."), out,
                       "busy port, moving: the port changed")
        self.expect_in(self.text("startedService", 81), out, "busy port, moving: started on 81")
        self.expect_in("Listen 81", self.read("apache", "conf", "httpd.conf"),
                       "busy port, moving: httpd.conf says 81")
        self.check(self.wait_port(81, True), "busy port, moving: the web server listens on 81")
        with open(os.path.join(self.root, "runner", "config.user.json"), encoding="utf-8") as f:
            saved = json.load(f)
        self.check(saved.get("apache", {}).get("port") == 81,
                   "busy port, moving: config.user.json keeps 81", repr(saved))

    def case_stop(self, ports):
        print("-- stop")
        code, out, err = self.qxctl("stop")
        self.check(code == 0, "stop: exit 0", out + err)
        for name in ("apacheqx", "mysqlqx"):
            self.check(self.state_of(name) == "STOPPED", "stop: %s stopped" % name)
        for port in ports:
            self.check(self.wait_port(port, False), "stop: port %d closed" % port)

    def case_foreign(self, web, db):
        print("-- a service registered from another folder")
        self.user_config({"AutoChangePort": False, "apache": {"port": web}})
        self.sc("delete", "apacheqx")
        code, out, err = self.sc("create", "apacheqx", "binPath=",
                                 OTHER_ROOT + "apache\\bin\\httpd.exe -k runservice")
        self.check(code == 0, "foreign: sc create", out + err)
        code, out, err = self.qxctl("start")
        self.check(code == 1, "foreign, No: exit 1", out + err)
        self.expect_in(self.text("wrongServiceTip") + " -> No", out, "foreign, No: the question")
        self.expect_in(OTHER_ROOT, self.binary_of("apacheqx"), "foreign, No: the service stays")
        self.check(self.state_of("apacheqx") == "STOPPED", "foreign, No: not started")
        code, out, err = self.qxctl("--yes", "start")
        self.check(code == 0, "foreign, Yes: exit 0", out + err)
        self.expect_in(WIN_ROOT + "apache\\bin\\httpd.exe", self.binary_of("apacheqx"),
                       "foreign, Yes: reinstalled from this folder")
        self.check(self.state_of("apacheqx") == "RUNNING", "foreign, Yes: running")

    def case_uninstall(self, ports):
        print("-- uninstall")
        code, out, err = self.qxctl("uninstall")
        self.check(code == 0, "uninstall: exit 0", out + err)
        for name in ("apacheqx", "mysqlqx"):
            state = self.state_of(name)
            self.check(state == "1060", "uninstall: %s is gone" % name, state)
        for port in ports:
            self.check(self.wait_port(port, False), "uninstall: port %d closed" % port)

    def case_settings_file(self):
        print("-- config.user.json through the Windows file code")
        runner = os.path.join(self.root, "runner")
        path = os.path.join(runner, "config.user.json")
        with open(path, encoding="utf-8") as f:
            try:
                json.load(f)
                whole = True
            except ValueError:
                whole = False
        self.check(whole, "settings: config.user.json is whole JSON")
        # Replaced, not rewritten in place: the seeded file is intact under its
        # second name, and the settings' name belongs to another file.
        with open(self.seed_link, "rb") as f:
            intact = f.read() == self.seed_bytes
        self.check(os.stat(path).st_ino != os.stat(self.seed_link).st_ino and intact,
                   "settings: the saves replaced the seeded file rather than rewriting it")
        strays = [f for f in os.listdir(runner) if f.startswith("config.user.json") and
                  f != "config.user.json"]
        self.check(not strays, "settings: no temporary file beside it", repr(strays))
        code, out, err = self.wine_run([self.acl_dump,
                                        WIN_ROOT + "runner\\config.user.json"], limit=60)
        self.check(code == 0, "settings: the access list can be read", out + err)
        self.check("ALLOW" in out, "settings: the access list has entries", out)
        for who in ("Everyone", "S-1-1-0", "\\Users", "S-1-5-32-545"):
            self.check(who not in out, "settings: no entry for %s" % who, out)

    # ---- the run ---------------------------------------------------------

    def free_port(self, start):
        port = start
        while self.listening(port) or not self._bindable(port):
            port += 1
        return port

    @staticmethod
    def _bindable(port):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False
        finally:
            s.close()

    def run(self):
        t0 = time.monotonic()
        web = self.free_port(18480)
        db = self.free_port(13406)
        print("flow suite: prefix %s, web port %d, database port %d" % (self.prefix, web, db))
        self.make_prefix()
        self.lay_out(web, db)
        # The VC runtime, as an installation that has run its installer has it.
        self.wine_run([WIN_ROOT + "runner\\vc_redist.x64.exe"], limit=60)
        self.case_first_start(web, db)
        self.case_status(web, db)
        self.case_start_again(web, db)
        self.case_watch(web, db)
        password = self.case_db_password()
        self.case_backup(password)
        self.case_busy_port_fixed(web, db)
        self.case_busy_port_moves(db)
        self.case_stop([web, db, 81])
        self.case_foreign(web, db)
        self.case_uninstall([web, db])
        self.case_settings_file()
        print("flow suite: %d checks, %d failed, %.0f s" % (self.checks, len(self.failures),
                                                            time.monotonic() - t0))
        return 0 if not self.failures else 1

    def shut_down(self):
        self.release()
        if self.keeper is not None:
            try:
                self.keeper.stdin.close()
                self.keeper.wait(timeout=15)
            except (OSError, subprocess.TimeoutExpired):
                self.keeper.kill()
        self.server("-k")
        self.server("-w")

    def server(self, flag):
        """The prefix's wineserver: -k ends it and every program of the prefix
        (it only asks); -w waits until it has gone, so that the next Wine call
        starts a session of its own rather than meeting the one that is
        ending."""
        server = os.path.join(os.path.dirname(self.wine), "wineserver")
        if not os.path.exists(server):
            server = shutil.which("wineserver") or "wineserver"
        try:
            subprocess.run([server, flag], env=self.env, timeout=30, capture_output=True)
        except (OSError, subprocess.TimeoutExpired):
            pass


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--wine", required=True)
    ap.add_argument("--keep", action="store_true", help="leave the prefix for a look afterwards")
    ns = ap.parse_args()
    suite = Suite(ns.build, ns.wine)
    return run_to_end(suite, suite.run, ns.keep)


def run_to_end(suite, run, keep, after=None):
    """Runs a suite, ends its prefix's programs whatever happened (then
    `after`, if given), removes the prefix of a run that passed unless it is
    kept, and lists the failures; returns the exit code."""
    try:
        code = run()
    finally:
        suite.shut_down()
        if after is not None:
            after()
    if code == 0 and not keep:
        shutil.rmtree(suite.prefix, ignore_errors=True)
    for f in suite.failures:
        print("FAILED: " + f.splitlines()[0])
    return code


if __name__ == "__main__":
    sys.exit(main())
