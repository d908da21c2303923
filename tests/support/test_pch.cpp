// Carries the precompiled header the test binaries share (tests/CMakeLists.txt):
// the header is compiled with this file's flags, which are theirs.
