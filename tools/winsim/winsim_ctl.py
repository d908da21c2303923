#!/usr/bin/env python3
"""Looks into and tidies a stand-in world's state folder (QX_WINSIM_STATE).

  winsim_ctl.py state NAME      RUNNING, STOPPED or MISSING
  winsim_ctl.py binary NAME     the registered BINARY_PATH_NAME (empty when missing)
  winsim_ctl.py register NAME BINARY [STATE]
  winsim_ctl.py stop-all        ends every server a service of this world runs
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qxsim import state  # noqa: E402


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    cmd = argv[1]
    if cmd == "state" and len(argv) == 3:
        rec = state.load_service(argv[2])
        st = state.current_state(rec) if rec else None
        print(st or "MISSING")
        return 0
    if cmd == "binary" and len(argv) == 3:
        rec = state.load_service(argv[2])
        print(rec.get("binary", "") if rec else "")
        return 0
    if cmd == "register" and len(argv) in (4, 5):
        state.save_service({"name": argv[2], "binary": argv[3],
                            "state": argv[4] if len(argv) == 5 else "STOPPED"})
        return 0
    if cmd == "stop-all":
        left = 0
        for rec in state.all_services():
            if not state.stop_process(rec, timeout=5.0):
                left += 1
            elif rec.get("state") == "RUNNING":
                rec["state"] = "STOPPED"
                rec.pop("pid", None)
                rec.pop("starttime", None)
                state.save_service(rec)
        return 1 if left else 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
