# The Windows programs driven from outside, by scripts on the build machine.
