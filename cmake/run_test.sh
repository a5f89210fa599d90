#!/bin/sh
# Runs one test process with a fresh program folder, headless, in the C locale. Its temporary
# files go in that folder too, so that whatever a test leaves there goes with it.
#
# A test that means nothing as root (file permissions do not bind root) names a user in
# QUORVALE_TEST_USER. Run as root, the launcher hands the program folder to that user and runs the
# test as that user, without root's groups; run as anyone else, it runs the test as usual.
home=$(mktemp -d "${TMPDIR:-/tmp}/quorvale-home.XXXXXX") || exit 1
here=$(dirname "$0")
supp=$here/lsan.supp
as_user=
if [ -n "${QUORVALE_TEST_USER:-}" ] && [ "$(id -u)" -eq 0 ]; then
  uid=$(id -u "$QUORVALE_TEST_USER") && gid=$(id -g "$QUORVALE_TEST_USER") || { rm -rf "$home"; exit 1; }
  as_user="setpriv --reuid=$uid --regid=$gid --clear-groups --"
  # What the test reads lies in the folder it owns when the user cannot reach it where it is.
  cp "$supp" "$home/lsan.supp" && supp=$home/lsan.supp
  if ! $as_user test -x "$1"; then
    cp "$1" "$home/" || { rm -rf "$home"; exit 1; }
    program=$home/$(basename "$1")
    shift
    set -- "$program" "$@"
  fi
  HOME=$home
  export HOME
fi
QUORVALE_HOME=$home
QT_QPA_PLATFORM=offscreen
LC_ALL=C
LANG=C
LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
XDG_RUNTIME_DIR=$home/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
TMPDIR=$home/tmp
TEST_TMPDIR=$TMPDIR
mkdir -m 700 "$TMPDIR"
QUORVALE_PCM=${QUORVALE_PCM:-null}
export XDG_RUNTIME_DIR TMPDIR TEST_TMPDIR QUORVALE_HOME QT_QPA_PLATFORM LC_ALL LANG LSAN_OPTIONS UBSAN_OPTIONS QUORVALE_PCM
if [ -n "$as_user" ]; then
  chown -R "$uid:$gid" "$home"
  if ! $as_user test -w "$TMPDIR"; then
    echo "run_test.sh: $QUORVALE_TEST_USER cannot write to $TMPDIR" >&2
    rm -rf "$home"
    exit 1
  fi
fi
$as_user "$@"
rc=$?
rm -rf "$home"
exit $rc
