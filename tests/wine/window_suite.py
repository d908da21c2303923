#!/usr/bin/env python3
"""The window program, QuorixRunner.exe, under Wine on a virtual display.

    window_suite.py --build BUILD --release RELEASE --standins BUILD_WINDOWS --wine WINE64
                    [--screenshot PNG] [--keep]

First the GUI tests (BUILD/tests/gui_tests.exe, the same GoogleTest binary and
fixture as on Linux) on Wine's Windows platform; then the release folder laid
into an installation of the Windows stand-ins (the qxctl.exe flow suite's
world) in a Wine prefix of its own, where the window is started, seen, driven
with input events from outside (xdotool) and read through the clipboard, as a
user would: its title in the user's language, Run, both services running in
Wine's service manager, the panel's lines, Stop, and a second start that
raises the first window over the named pipe and ends. Exit 0 when every check
passed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flow_suite  # noqa: E402

WIN_ROOT = flow_suite.WIN_ROOT
TRAY_DESKTOP = (1024, 768)  # the Wine desktop of the notification-area case

# GUI tests that cannot pass under Wine for a reason that is Wine's, each with
# that reason. Everything else must pass.
WINE_SKIPS = {
}


def built_version(build):
    """The version the build gave the programs (its CMake project's), which
    the window's title shows."""
    cache = os.path.join(build, "CMakeCache.txt")
    with open(cache, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.split("=", 1)[1].strip()
    raise SystemExit("window suite: %s names no project version" % cache)


def win_path(path):
    return "Z:" + path.replace("/", "\\")


class WindowSuite(flow_suite.Suite):
    def __init__(self, build, release, standins, wine, display, prefix="wine-window"):
        super().__init__(standins, wine)
        self.window_build = os.path.abspath(build)
        self.release_dir = os.path.abspath(release)
        self.prefix = os.path.join(self.window_build, prefix)
        self.root = os.path.join(self.prefix, "drive_c", flow_suite.ROOT_NAME)
        self.state = os.path.join(self.root, "winsim", "state")
        self.display = display
        self.version = built_version(self.window_build)
        self.env.update(WINEPREFIX=self.prefix, DISPLAY=display)
        self.x_env = dict(os.environ, DISPLAY=display)
        self.windows = []
        self.lang = self._language("en")
        self.lang_zh = self._language("zh_cn")

    @staticmethod
    def _section(code, wanted):
        """The texts of one section of a language file, by key."""
        texts, section = {}, ""
        path = os.path.join(flow_suite.SOURCE, "runner", "languages", code + ".ini")
        with open(path, encoding="utf-8-sig") as f:
            for line in f:
                line = line.strip()
                if line.startswith("["):
                    section = line[1:line.find("]")].lower()
                    continue
                key, sep, value = line.partition("=")
                if sep and section == wanted and not line.startswith(";"):
                    texts[key.strip()] = value.strip()
        return texts

    def title(self, code):
        fmt = self._section(code, "ui")["titleFormat"]
        product = self._section(code, "product").get("quorix", "Quorix")
        return fmt.replace("%s", product, 1).replace("%s", self.version, 1)

    def either(self, key, *args):
        """A panel line in English or, as start-up writes its lines, in Chinese."""
        out = []
        for texts in (self.lang, self.lang_zh):
            t = texts[key]
            for a in args:
                t = t.replace("%s", str(a), 1)
            out.append(t)
        return out

    # ---- X side ------------------------------------------------------------

    def xdotool(self, *args, limit=20):
        p = subprocess.run(["xdotool"] + list(args), env=self.x_env, capture_output=True,
                           text=True, timeout=limit)
        return p.returncode, p.stdout.strip()

    def find_windows(self, title, visible=True):
        args = ["search"] + (["--onlyvisible"] if visible else []) + ["--name", "^" + title + "$"]
        code, out = self.xdotool(*args)
        return out.split() if code == 0 and out else []

    def wait_window(self, title, seconds=60, visible=True):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            found = self.find_windows(title, visible)
            if found:
                return found[0]
            time.sleep(0.3)
        return None

    def wait_other_window(self, wid, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            code, out = self.xdotool("search", "--onlyvisible", "--name", ".")
            others = [w for w in out.split() if w != wid] if code == 0 else []
            if others:
                return others[0]
            time.sleep(0.3)
        return None

    def geometry(self, wid):
        _, out = self.xdotool("getwindowgeometry", "--shell", wid)
        g = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def click(self, wid, fx, fy_px):
        """A click at a fraction of the window's width and a distance from its top."""
        _, _, w, _ = self.geometry(wid)
        self.xdotool("mousemove", "--window", wid, str(int(w * fx)), str(fy_px))
        time.sleep(0.2)
        self.xdotool("click", "1")

    def placed(self, wid):
        """A window's place and size on the screen, its frame included (xwininfo:
        xdotool doubles the offset of a window inside a Wine desktop)."""
        p = subprocess.run(["xwininfo", "-id", wid], env=self.x_env, capture_output=True,
                           text=True, timeout=20)
        g = {}
        for line in p.stdout.splitlines():
            key, _, value = line.strip().partition(":")
            g[key] = value.strip()
        return (int(g.get("Absolute upper-left X", "0")), int(g.get("Absolute upper-left Y", "0")),
                int(g.get("Width", "0")), int(g.get("Height", "0")))

    def click_at(self, x, y):
        # Qt's menus take a click for an entry once the pointer has been on it.
        self.xdotool("mousemove", str(x), str(y))
        time.sleep(0.5)
        self.xdotool("click", "1")

    def tray_menu(self, entry):
        """Opens the notification-area icon's menu (bottom right of the desktop's
        task bar) and chooses an entry by its row; False when no menu opened."""
        rows = {"show": 0.105, "run": 0.336, "stop": 0.5, "visit": 0.664, "exit": 0.888}
        self.xdotool("mousemove", str(TRAY_DESKTOP[0] - 12), str(TRAY_DESKTOP[1] - 10))
        time.sleep(0.3)
        self.xdotool("click", "3")
        menu = None
        end = time.monotonic() + 10
        while menu is None and time.monotonic() < end:
            found = self.find_windows("QuorixRunner")
            menu = found[0] if found else None
            time.sleep(0.3)
        if menu is None:
            return False
        x, y, w, h = self.placed(menu)
        self.click_at(x + w // 3, y + int(h * rows[entry]))
        return True

    def wait_states(self, state, seconds=60):
        end = time.monotonic() + seconds
        while time.monotonic() < end and not all(self.state_of(n) == state
                                                 for n in ("apacheqx", "mysqlqx")):
            time.sleep(1)
        return all(self.state_of(n) == state for n in ("apacheqx", "mysqlqx"))

    def left(self, state, seconds):
        """True once either service is no longer in `state`."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if any(self.state_of(n) != state for n in ("apacheqx", "mysqlqx")):
                return True
            time.sleep(1)
        return False

    def press_until(self, press, state, seconds=150):
        """Presses (a button, a menu entry) until the services leave `state`."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            press()
            if self.left(state, 20):
                return True
        return False

    def panel_until(self, wid, needles, seconds):
        end = time.monotonic() + seconds
        while True:
            text = self.panel_text(wid)
            if any(n in text for n in needles):
                return True, text
            if time.monotonic() >= end:
                return False, text
            time.sleep(2)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.x_env, timeout=30,
                       capture_output=True)

    def clipboard(self):
        p = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.x_env,
                           capture_output=True, timeout=10)
        return p.stdout.decode("utf-8", "replace")

    def panel_text(self, wid):
        """The message panel's text, as a user copies it: click in, select all, copy."""
        # Empty the clipboard from the X side first, so the copy is told from
        # what an earlier one left there.
        # (xclip stays behind to serve it: no pipes to wait on.)
        subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=self.x_env,
                       timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.xdotool("windowactivate", "--sync", wid)
        self.click(wid, 0.5, 200)
        text = ""
        for _ in range(10):
            self.xdotool("key", "--window", wid, "ctrl+a")
            self.xdotool("key", "--window", wid, "ctrl+c")
            time.sleep(0.5)
            text = self.clipboard()
            if text.strip():
                break
        return text

    # ---- the cases ---------------------------------------------------------

    def case_gui_tests(self):
        exe = os.path.join(self.window_build, "tests", "gui_tests.exe")
        # Wine keeps Qt's variables for the host's own Qt programs: the platform
        # is asked for on the command line, and the plugins lie beside the tests.
        # A Chinese code page, as our users' Windows has.
        env = dict(self.env, WINEPATH=win_path(self.release_dir), LANG="zh_CN.UTF-8",
                   LC_ALL="zh_CN.UTF-8")
        report = os.path.join(self.window_build, "gui_tests_wine.xml")
        if os.path.exists(report):
            os.remove(report)
        # In a Wine desktop of its own, drawn by Wine as Windows draws its
        # windows: on the bare display every first show of a window costs about
        # two seconds more. --wake-ms: see tests/gui/gui_main.cpp.
        args = [self.wine, "explorer", "/desktop=qxgui,1280x1024", exe, "-platform", "windows",
                "--wake-ms=20", "--gtest_brief=1", "--gtest_output=xml:" + win_path(report)]
        negative = ":".join(WINE_SKIPS)
        if negative:
            args.append("--gtest_filter=-" + negative)
        for name, why in WINE_SKIPS.items():
            print("   skipped under Wine: %s (%s)" % (name, why))
        t0 = time.monotonic()
        try:
            p = subprocess.run(args, env=env, cwd=self.window_build, capture_output=True,
                               timeout=600)
            out = p.stdout.decode("utf-8", "replace") + p.stderr.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            out = "time limit of 600 s passed"
        # Wine's desktop does not hand on the program's exit code: the verdict
        # is GoogleTest's report, written once every test has run.
        tests = failures = -1
        if os.path.exists(report):
            root = ET.parse(report).getroot()
            tests = int(root.get("tests", "-1"))
            failures = int(root.get("failures", "0")) + int(root.get("errors", "0"))
        tail = [line for line in out.splitlines() if line.startswith("[")][-6:]
        print("   gui_tests.exe: %d tests, %d failed (%.0f s)\n      %s" % (
            tests, failures, time.monotonic() - t0, "\n      ".join(tail)))
        self.check(tests > 0 and failures == 0, "the GUI tests pass under Wine", out[-6000:])

    def window_output(self):
        """A file for a window program's output, with Wine's own errors: read
        when a window does not show."""
        path = os.path.join(self.prefix, "window-%d.log" % len(self.windows))
        return path, open(path, "wb")

    def start_window(self, args=None):
        path, out = self.window_output()
        with out:
            p = subprocess.Popen([self.wine] + (args or [WIN_ROOT + "QuorixRunner.exe"]),
                                 env=dict(self.env, WINEDEBUG="-all,err+all"), cwd=self.root,
                                 stdout=out, stderr=subprocess.STDOUT)
        p.output = path
        self.windows.append(p)
        return p

    def why_no_window(self, p, name):
        """What was on the screen and what the program said, for a window that
        did not show."""
        shot = os.path.join(self.window_build, name + ".png")
        self.screenshot(shot)
        code, out = self.xdotool("search", "--onlyvisible", "--name", ".")
        names = [self.xdotool("getwindowname", w)[1] for w in out.split()] if code == 0 else []
        try:
            said = tail_text(p.output, 3000)
        except OSError as e:
            said = str(e)
        return "program %s; windows on the screen: %r; screenshot %s; its output:\n%s" % (
            "running" if p.poll() is None else "ended with %s" % p.returncode, names, shot, said)

    def case_window(self, web, db, screenshot):
        title = self.title("en")
        window = self.start_window()
        wid = self.wait_window(title, seconds=180)
        if not self.check(wid is not None, "the window shows with its title in English: " + title,
                          self.why_no_window(window, "window-missing") if wid is None else ""):
            return
        # Start-up's lines come as its steps end; how long they take depends
        # on the machine's load: the panel is read until the last one is there.
        t0 = time.monotonic()
        found, text = self.panel_until(wid, self.either("currentLocation", WIN_ROOT), 180)
        self.check(found, "the start-up lines reach the panel",
                   "wanted one of %r in:\n%s" % (self.either("currentLocation", WIN_ROOT), text))
        print("   start-up's lines on the panel after %.0f s" % (time.monotonic() - t0))
        # Run, the first button. The start-up's last steps after that line may
        # still hold the buttons back: pressed again until the start begins,
        # as a user would (a press while the start runs is refused).
        self.check(self.press_until(lambda: self.click(wid, 0.13, 50), "STOPPED"),
                   "window Run: the start begins")
        self.wait_states("RUNNING", 90)
        self.services_running(web, db, "window Run")
        # After a start the window offers a new database password when the
        # current one is weak (the stand-ins' is empty): keep it, as a user
        # who closes the box does.
        box = self.wait_other_window(wid, seconds=60)
        self.check(box is not None, "the weak database password's box shows after the start")
        if box is not None:
            self.xdotool("windowactivate", "--sync", box)
            self.xdotool("key", "--window", box, "Escape")
            time.sleep(1)
        found, text = self.panel_until(wid, self.either("startedService", web), 60)
        self.check(found, "the panel says the web server started",
                   "wanted one of %r in:\n%s" % (self.either("startedService", web), text))
        if screenshot:
            # A click clears the selection the copy made; the window then
            # repaints what the box covered.
            self.click(wid, 0.5, 120)
            time.sleep(2)
            subprocess.run(["import", "-window", wid, screenshot], env=self.x_env, timeout=30,
                           capture_output=True)
        # A second start raises the first window and ends without a word.
        self.xdotool("windowminimize", wid)
        time.sleep(1)
        second = subprocess.run([self.wine, WIN_ROOT + "QuorixRunner.exe"], env=self.env,
                                cwd=self.root, capture_output=True, timeout=60)
        self.check(second.returncode == 0, "a second start ends", "exit %d" % second.returncode)
        self.check(self.wait_window(title, seconds=10) is not None,
                   "the second start brings the first window back")
        self.check(len(self.find_windows(title, visible=False)) == 1,
                   "no second window", str(self.find_windows(title, visible=False)))
        # Stop, the third button.
        self.check(self.press_until(lambda: self.click(wid, 0.62, 50), "RUNNING"),
                   "window Stop: the stop begins")
        self.wait_states("STOPPED", 90)
        for name in ("apacheqx", "mysqlqx"):
            self.check(self.state_of(name) == "STOPPED", "window Stop: %s stopped" % name)
        return self.placed(wid)[2]

    def case_tray(self):
        """The notification area, where Wine has one: in a Wine desktop with its
        shell (the desktop named "shell"), which draws a task bar with the
        icons of the notification area at its right end."""
        # The window of the flows above ends with everything of the prefix;
        # the services stay stopped, as Stop left them. Its X window may
        # outlive it for a moment: a search must not find that one.
        title = self.title("en")
        self.shut_down()
        self.wait_gone(title, 30)
        self.keep_session()
        # Wine's own explorer by its full path: the installation's folder has
        # the stand-in explorer.exe.
        window = self.start_window(["C:\\windows\\explorer.exe",
                                    "/desktop=shell,%dx%d" % TRAY_DESKTOP,
                                    WIN_ROOT + "QuorixRunner.exe"])
        wid = self.wait_window(title, seconds=180)
        if not self.check(wid is not None, "tray: the window shows in the Wine desktop",
                          self.why_no_window(window, "tray-window-missing") if wid is None
                          else ""):
            return
        # Minimised with its title bar's button (Wine draws the frame there as
        # Windows does), the window goes to the notification area.
        x, y, w, _ = self.placed(wid)
        end = time.monotonic() + 30
        while w == 0 and time.monotonic() < end:  # not known yet: asked again
            time.sleep(1)
            wid = self.wait_window(title, seconds=10) or wid
            x, y, w, _ = self.placed(wid)
        self.click_at(x + w - 49, y + 12)
        end = time.monotonic() + 15
        left = lambda: self.placed(wid)[0] < -1000 or not self.find_windows(title)  # noqa: E731
        while not left() and time.monotonic() < end:
            time.sleep(0.5)
        self.check(left(), "tray: the minimised window leaves the desktop", str(self.placed(wid)))
        # Start-up may still hold the entries grey (its lines cannot be read
        # from the notification area): chosen again until the start begins.
        self.check(self.tray_choose("run", lambda: self.left("STOPPED", 20), attempts=8),
                   "tray: Start from the icon's menu begins the start")
        self.check(self.wait_states("RUNNING", 90), "tray Start: both services run")
        # The weak password's offer follows the start, as after the window's
        # Run; while it is open the tray's entries are grey.
        box = self.wait_window("Database password", seconds=60)
        self.check(box is not None, "tray Start: the weak database password's box shows")
        end = time.monotonic() + 15
        while box is not None and self.find_windows("Database password") and \
                time.monotonic() < end:
            self.xdotool("key", "--window", box, "Escape")
            time.sleep(1)
        # The start's last steps may still hold the entries grey for a moment,
        # as a user sees them: tried again a little later, as a user would.
        if not self.check(self.tray_choose("stop", lambda: self.wait_states("STOPPED", 20)),
                          "tray Stop: both services stopped"):
            self.screenshot(os.path.join(self.window_build, "tray-stop-failed.png"))
        gone = lambda: self.wait_gone(title, 10)  # noqa: E731
        self.check(self.tray_choose("exit", gone), "tray Exit: the program ends")

    def tray_choose(self, entry, done, attempts=3):
        for _ in range(attempts):
            if self.tray_menu(entry) and done():
                return True
            self.xdotool("key", "Escape")  # a menu left open by a grey entry
            time.sleep(2)
        return False

    def wait_gone(self, title, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end and self.find_windows(title, visible=False):
            time.sleep(0.5)
        return not self.find_windows(title, visible=False)

    def case_high_dpi(self, width_at_96):
        """At 150 % (144 dots per inch, Windows' own setting) the window is drawn
        half as large again, not left small nor stretched as a picture."""
        self.shut_down()
        self.keeper = None
        code, out, err = self.wine_run(["reg", "add", "HKCU\\Control Panel\\Desktop", "/v",
                                        "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f"],
                                       limit=60)
        if not self.check(code == 0, "high DPI: the setting is made", out + err):
            return
        window = self.start_window()
        wid = self.wait_window(self.title("en"), seconds=180)
        if not self.check(wid is not None, "high DPI: the window shows",
                          self.why_no_window(window, "high-dpi-window-missing") if wid is None
                          else ""):
            return
        time.sleep(3)
        width = self.placed(wid)[2]
        self.check(abs(width - 1.5 * width_at_96) <= 3,
                   "high DPI: at 144 dpi the window is 1.5 times as wide (%d, %d at 96 dpi)"
                   % (width, width_at_96))

    def run(self, screenshot, only=None):
        t0 = time.monotonic()
        web = self.free_port(18480)
        db = self.free_port(13406)
        print("window suite: prefix %s, display %s" % (self.prefix, self.display))
        self.make_prefix()
        if only in (None, "gui"):
            self.case_gui_tests()
        if only == "gui":
            return 0 if not self.failures else 1
        self.lay_out(web, db)
        for entry in os.listdir(self.release_dir):
            src = os.path.join(self.release_dir, entry)
            dst = os.path.join(self.root, entry)
            if os.path.isdir(src):
                shutil.copytree(src, dst, dirs_exist_ok=True)
            else:
                shutil.copyfile(src, dst)
        self.user_config({"language": "en"})
        self.wine_run([WIN_ROOT + "runner\\vc_redist.x64.exe"], limit=60)
        width_at_96 = self.case_window(web, db, screenshot)
        self.case_tray()
        if width_at_96:
            self.case_high_dpi(width_at_96)
        print("window suite: %d checks, %d failed, %.0f s" % (self.checks, len(self.failures),
                                                              time.monotonic() - t0))
        return 0 if not self.failures else 1

    def shut_down(self):
        for p in self.windows:
            if p.poll() is None:
                p.kill()
        super().shut_down()


# The first display number of each part, and how many it tries. The parts run
# side by side, each in a network namespace of its own, but the namespaces
# share the file system: Xvfb compiles its keyboard map into
# /var/lib/xkb/server-N.xkm, N the display's number, and removes it once
# read, so two displays of one number starting at once can read each other's
# half-written or removed map and end. Numbers of its own for each part, and
# the next one when a display does not start (another program's display of
# that number starting at the same moment).
FIRST_DISPLAY = {"window": 20, "gui": 40}
DISPLAY_TRIES = 5


def start_display(part, log_dir):
    """A display of the suite's own, on a number of its part's. It listens on
    an abstract socket only: a socket file in /tmp/.X11-unix, which the
    namespaces share, would be taken over by another display of the number
    and removed when it ends, and the first display, made to listen again at
    its next reset, then refuses Wine's desktop for a while (no window shows).
    -noreset: no reset when the last program leaves, which happens each time
    the suite ends a Wine session. Xvfb's own output goes to
    LOG_DIR/xvfb-N.log, shown when the display does not start."""
    first = FIRST_DISPLAY[part]
    for number in range(first, first + DISPLAY_TRIES):
        log_path = os.path.join(log_dir, "xvfb-%d.log" % number)
        r, w = os.pipe()
        with open(log_path, "wb") as log:
            xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(w),
                                     "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-nolisten", "unix", "-noreset"],
                                    pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=log)
        os.close(w)
        # The number comes once the display is ready; an end without it is a failed start.
        said = b""
        while not said.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            said += chunk
        os.close(r)
        if said.endswith(b"\n"):
            return xvfb, ":" + said.decode().strip(), log_path
        try:
            code = xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
            code = xvfb.wait()
        print("window suite: Xvfb did not start on :%d (exit %s); its output:" % (number, code))
        print(tail_text(log_path, 8000))
    raise SystemExit("window suite: Xvfb did not start on :%d to :%d"
                     % (first, first + DISPLAY_TRIES - 1))


def tail_text(path, limit):
    """A program's output file: its last lines only, and nothing in them that
    steers a terminal."""
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - limit))
        return "".join(c if c in "\n\t" or c.isprintable() else "\\x%02x" % ord(c)
                       for c in f.read(limit).decode("utf-8", "replace"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--release", required=True)
    ap.add_argument("--standins", required=True)
    ap.add_argument("--wine", required=True)
    ap.add_argument("--screenshot")
    ap.add_argument("--keep", action="store_true", help="leave the prefix for a look afterwards")
    ap.add_argument("--only", choices=("gui", "window"), help="the GUI tests or the window alone")
    ap.add_argument("--prefix", default="wine-window", help="the Wine prefix's folder in BUILD")
    ns = ap.parse_args()
    xvfb, display, xvfb_log = start_display(ns.only or "window", os.path.abspath(ns.build))
    suite = WindowSuite(ns.build, ns.release, ns.standins, ns.wine, display, ns.prefix)
    def end_display():
        if xvfb.poll() is not None:
            print("window suite: Xvfb ended during the run (exit %s); its output:" % xvfb.returncode)
            print(tail_text(xvfb_log, 8000))
            return
        xvfb.terminate()
        xvfb.wait(timeout=10)

    return flow_suite.run_to_end(suite, lambda: suite.run(ns.screenshot, ns.only), ns.keep,
                                 end_display)


if __name__ == "__main__":
    sys.exit(main())
