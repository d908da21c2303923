#!/usr/bin/env python3
"""What watching the services costs per idle minute on the Windows path, under
Wine: qxctl.exe watch asking Wine's service manager, against the two sc
queries every 3 s that reading the states through sc costs.

    wine_watch_cost.py --build BUILD_WINDOWS --wine WINE64 [--seconds 60]

Lays out the flow suite's installation (BUILD/wine-flows), starts both
services with qxctl.exe start, then measures, for each way of watching:
the processes the stand-ins saw started (their commands.log) and the CPU
seconds of the Wine process tree the measurement started (this script's
children), per minute. Wine's own service and server processes are not this
script's children; their share is left out. Not a test.
"""
import argparse
import os
import resource
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wine"))
import flow_suite  # noqa: E402


def children_cpu():
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return u.ru_utime + u.ru_stime


def measure(suite, work):
    log0 = len(suite.commands_log().splitlines())
    cpu0 = children_cpu()
    t0 = time.monotonic()
    work()
    return (len(suite.commands_log().splitlines()) - log0, children_cpu() - cpu0,
            time.monotonic() - t0)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--wine", required=True)
    ap.add_argument("--seconds", type=int, default=60)
    ns = ap.parse_args()
    suite = flow_suite.Suite(ns.build, ns.wine)
    root = flow_suite.WIN_ROOT
    try:
        web, db = suite.free_port(18480), suite.free_port(13406)
        suite.make_prefix()
        suite.lay_out(web, db)
        suite.wine_run([root + "runner\\vc_redist.x64.exe"], limit=60)
        code, out, err = suite.qxctl("start")
        if code != 0:
            raise SystemExit("wine_watch_cost: qxctl.exe start failed:\n" + out + err)
        watch = lambda s: suite.wine_run([root + "qxctl.exe", "watch", "--seconds", str(s)],
                                         limit=s + 120)
        base = measure(suite, lambda: watch(0))
        watched = measure(suite, lambda: watch(ns.seconds))
        # Reading through sc as the window did: "sc query" for both services
        # every 3 s, each a Windows process of its own.
        rounds = max(1, ns.seconds // 3)
        sc = measure(suite, lambda: [suite.sc("query", n) for _ in range(rounds)
                                     for n in ("apacheqx", "mysqlqx")])
        per_min = 60.0 / ns.seconds
        print("qxctl.exe watch start-up: %d processes, %.2f s CPU" % (base[0], base[1]))
        print("qxctl.exe watch, per idle minute: %.1f processes, %.3f s CPU" %
              ((watched[0] - base[0]) * per_min, (watched[1] - base[1]) * per_min))
        print("sc query for both services every 3 s, per minute: %.1f processes, %.2f s CPU" %
              (sc[0] * per_min, sc[1] * per_min))
        if watched[1] - base[1] > 0:
            print("ratio of CPU, sc over watch: %.0f" % (sc[1] / (watched[1] - base[1])))
    finally:
        suite.shut_down()
    return 0


if __name__ == "__main__":
    sys.exit(main())
