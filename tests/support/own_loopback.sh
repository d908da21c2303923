#!/bin/sh
# Runs a test binary in a network namespace of its own with only its loopback
# up, so tests that take fixed ports (80, 3306) cannot meet another test's
# servers and ctest may run them side by side. tests/CMakeLists.txt uses it
# only where it checked at configure time that a namespace can be made.
# QX_OWN_NETWORK_NAMESPACE tells the test that the namespace is its own, so it
# may add an address there (the machine's are never touched).
exec unshare --net sh -c 'ip link set lo up && export QX_OWN_NETWORK_NAMESPACE=1 && exec "$@"' \
  own_loopback "$@"
