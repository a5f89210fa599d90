#!/bin/sh
# Runs one test process with a fresh program folder, headless, in the C locale. Its temporary
# files go in that folder too, so that whatever a test leaves there goes with it.
home=$(mktemp -d "${TMPDIR:-/tmp}/quorvale-home.XXXXXX") || exit 1
here=$(dirname "$0")
QUORVALE_HOME=$home
QT_QPA_PLATFORM=offscreen
LC_ALL=C
LANG=C
LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
XDG_RUNTIME_DIR=$home/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
TMPDIR=$home/tmp
TEST_TMPDIR=$TMPDIR
mkdir -m 700 "$TMPDIR"
QUORVALE_PCM=${QUORVALE_PCM:-null}
export XDG_RUNTIME_DIR TMPDIR TEST_TMPDIR QUORVALE_HOME QT_QPA_PLATFORM LC_ALL LANG LSAN_OPTIONS UBSAN_OPTIONS QUORVALE_PCM
"$@"
rc=$?
rm -rf "$home"
exit $rc
