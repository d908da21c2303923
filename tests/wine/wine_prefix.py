#!/usr/bin/env python3
"""A fresh Wine prefix, copied from one made once per machine and Wine version.

    wine_prefix.py WINE64 PREFIX

Making a prefix (wineboot) costs about 12 s and 7 processor-seconds; a copy of
a finished one, a fraction of a second. The finished one lives in
~/.cache/quorix/ (QX_WINE_PREFIX_CACHE moves it), keyed by Wine's version and
the settings it is made with; a run that finds none makes it, under a lock so
that two runs side by side make it once. PREFIX is removed first.
"""
import fcntl
import hashlib
import os
import shutil
import subprocess
import sys

# The settings every prefix of the tests is made with: no console noise, and
# no offer to download Mono or Gecko, which the programs never use.
ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}


def _cache_dir():
    base = os.environ.get("QX_WINE_PREFIX_CACHE")
    if not base:
        home = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        base = os.path.join(home, "quorix")
    return base


def _template(wine):
    version = subprocess.run([wine, "--version"], capture_output=True, text=True,
                             timeout=60).stdout.strip()
    key = hashlib.sha256(("%s|%s" % (version, sorted(ENV.items()))).encode()).hexdigest()[:12]
    base = _cache_dir()
    os.makedirs(base, exist_ok=True)
    template = os.path.join(base, "wine-prefix-" + key)
    done = os.path.join(template, ".complete")
    with open(os.path.join(base, "wine-prefix-" + key + ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(done):
            shutil.rmtree(template, ignore_errors=True)
            env = dict(os.environ, WINEPREFIX=template, **ENV)
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
            print("wine prefix: making the template once for %s in %s" % (version, template),
                  flush=True)
            subprocess.run([wine, "wineboot", "-i"], env=env, timeout=300, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # The registry reaches the disk when the prefix's server ends.
            wineserver = os.path.join(os.path.dirname(wine), "wineserver")
            subprocess.run([wineserver if os.path.exists(wineserver) else "wineserver", "-w"],
                           env=env, timeout=120, check=False)
            with open(done, "w") as f:
                f.write(version + "\n")
    return template


def fresh_prefix(wine, prefix):
    """PREFIX as a copy of the template; the template is made first if missing."""
    template = _template(wine)
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(os.path.dirname(os.path.abspath(prefix)), exist_ok=True)
    # cp keeps the drive links (dosdevices) as links, as Wine made them.
    subprocess.run(["cp", "-a", template, prefix], check=True, timeout=300)
    os.remove(os.path.join(prefix, ".complete"))


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    fresh_prefix(sys.argv[1], sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
