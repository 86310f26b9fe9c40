#!/usr/bin/env bash
# Installs the build into a temporary root (DESTDIR) and runs the installed programs from
# there: quorvin-tasks exports a task list, `quorvin /headless` starts and closes on SIGTERM.
# Every file-system call of the installed programs and all their child processes (the browser
# engine's helpers included) is traced with strace; no path handed to the kernel may lie in the
# source or the build folder. The programs run in a work folder of the temporary root, with a
# clean environment and private XDG folders, so that no relative path or variable leads back
# to either folder. (A negative control first shows that the check sees such a read.)
#
#   installed_run.sh CMAKE BUILD-DIR SOURCE-DIR
set -euo pipefail
cmake=$1
build=$(realpath -- "$2")
source=$(realpath -- "$3")

tmp=$(mktemp -d /tmp/quorvin-install.XXXXXX)
trap 'rm -rf -- "$tmp"' EXIT
root=$tmp/root
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root "$cmake" --install "$build" --prefix /usr >"$tmp/install.log" ||
  { cat "$tmp/install.log" >&2; fail "cmake --install"; }

# The layout.
for f in usr/bin/quorvin usr/bin/quorvin-tasks; do
  [ -x "$root/$f" ] || fail "$f missing or not executable"
done
for f in usr/share/quorvin/Reminder.wav usr/share/applications/quorvin.desktop \
         usr/share/metainfo/org.quorvin.Quorvin.metainfo.xml \
         usr/share/man/man1/quorvin.1.gz usr/share/man/man1/quorvin-tasks.1.gz \
         usr/share/doc/quorvin/copyright; do
  [ -f "$root/$f" ] || fail "$f missing"
done
for size in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/quorvin.png
  [ -f "$icon" ] || fail "icon $size missing"
  # PNG header: width and height (big endian) at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')
  [ "$dims" = "0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))" ] ||
    fail "icon $size is not ${size}x${size} ($dims)"
done
entry=$root/usr/share/applications/quorvin.desktop
grep -qx 'Exec=/usr/bin/quorvin %F' "$entry" || fail "menu entry: $(grep '^Exec=' "$entry")"
grep -qx 'Icon=quorvin' "$entry" || fail "menu entry: no Icon=quorvin"
if grep -q '^X-ByQuorvin=' "$entry"; then fail "menu entry carries the per-user marker"; fi
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
for page in quorvin quorvin-tasks; do
  command -v man >/dev/null || break
  out=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
  [ -z "$out" ] || fail "manual page $page: $out"
done

# Everything the programs may need from outside the root is copied in first.
work=$root/work
mkdir -p "$work" "$tmp/xdg/data" "$tmp/xdg/config" "$tmp/xdg/cache" "$tmp/xdg/run"
chmod 700 "$tmp/xdg/run"
cp "$source/tests/fixtures/list_current.qvtask" "$source/tests/fixtures/list_current.csv" "$work/"

run() { # run TRACE PROGRAM ARGS... : traced, in the work folder, with a clean environment
  local trace=$1; shift
  (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$tmp/xdg" LANG=C.UTF-8 \
      XDG_DATA_HOME="$tmp/xdg/data" XDG_CONFIG_HOME="$tmp/xdg/config" \
      XDG_CACHE_HOME="$tmp/xdg/cache" XDG_RUNTIME_DIR="$tmp/xdg/run" QT_QPA_PLATFORM=offscreen \
      strace -f -qq -e trace=%file,%process -o "$trace" "$@")
}
# The paths of a trace (the first quoted argument of each call; what a call returns, such as
# another process's /proc/PID/exe link, is not a path that was read) in the two folders.
foreign() {
  sed -n 's/^[0-9]* *[a-z_0-9]*([^"]*"\([^"]*\)".*/\1/p' "$1" |
    grep -E "^($(printf '%s' "$source" | sed 's/[.[\*^$]/\\&/g')|$(printf '%s' "$build" | sed 's/[.[\*^$]/\\&/g'))(/|$)" || true
}

# Negative control: the check sees a read of the source folder.
run "$tmp/control.trace" "$root/usr/bin/quorvin-tasks" show "$source/tests/fixtures/list_current.qvtask" \
  >/dev/null
[ -n "$(foreign "$tmp/control.trace")" ] || fail "the trace check does not see a read of the source folder"

# quorvin-tasks: the exported list is the program's own export.
run "$tmp/tasks.trace" "$root/usr/bin/quorvin-tasks" export "$work/list_current.qvtask" "$work/out.csv"
cmp "$work/out.csv" "$work/list_current.csv" || fail "quorvin-tasks export differs from the fixture"
bad=$(foreign "$tmp/tasks.trace")
[ -z "$bad" ] || fail "quorvin-tasks read from the source or build folder: $bad"

# quorvin /headless: up (its console's start line), then SIGTERM; status 0.
run "$tmp/headless.trace" "$root/usr/bin/quorvin" /headless >"$tmp/headless.out" 2>"$tmp/headless.err" &
tracer=$!
for _ in $(seq 1 600); do
  grep -q 'を起動しました。' "$tmp/headless.out" 2>/dev/null && break
  kill -0 "$tracer" 2>/dev/null || break
  sleep 0.1
done
grep -q 'を起動しました。' "$tmp/headless.out" || { cat "$tmp/headless.err" >&2; fail "quorvin /headless did not start"; }
pid=$(head -1 "$tmp/headless.trace" | cut -d' ' -f1)
[ "$(readlink "/proc/$pid/exe")" = "$root/usr/bin/quorvin" ] || fail "traced process is not the installed program"
kill -TERM "$pid"
status=0
wait "$tracer" || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/headless.err" >&2; fail "quorvin /headless ended with $status"; }
bad=$(foreign "$tmp/headless.trace")
[ -z "$bad" ] || fail "quorvin read from the source or build folder: $bad"
# Its shipped files were looked up beside the installed program.
grep -q "\"$root/usr/share/quorvin\"" "$tmp/headless.trace" ||
  fail "quorvin did not look for $root/usr/share/quorvin"
echo "installed programs ran from $root without the source or build folder"
