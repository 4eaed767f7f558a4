#!/bin/sh
# Compiles fixtures.src with ncurses' tic into compiled/ (checked in, so the tests do not
# need tic). Run again after changing fixtures.src.
set -eu
cd "$(dirname "$0")"
rm -rf compiled
mkdir compiled
tic -x -o compiled fixtures.src
