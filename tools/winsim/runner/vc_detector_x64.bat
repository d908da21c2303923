#!/usr/bin/env python3
# Stand-in for vc_detector_x64.bat; the work is done in the qxsim library.
import os
import sys


def _library():
    for start in (os.path.abspath(__file__), os.path.realpath(__file__)):
        d = os.path.dirname(start)
        while True:
            for cand in (d, os.path.join(d, "winsim", "lib")):
                if os.path.isfile(os.path.join(cand, "qxsim", "__init__.py")):
                    return cand
            if os.path.dirname(d) == d:
                break
            d = os.path.dirname(d)
    sys.exit("winsim: the qxsim library was not found")


sys.path.insert(0, _library())
from qxsim import probes  # noqa: E402

sys.exit(probes.vc_detector_main(sys.argv, "x64"))
