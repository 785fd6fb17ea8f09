#!/usr/bin/env bash
# Starts the demonstration Quorrin on an embedded server of its own.
#
# On the first run it makes the server in the user's data folder: a data
# directory with the login sa and the sample database, built inside a
# temporary sibling directory (ocserver's own scratch directory included)
# and moved into place only once the sample is loaded, so that an
# interrupted first run leaves nothing half made: Ctrl-C, which reaches
# ocserver too, removes the temporary directory at once; a TERM or HUP sent
# to this script alone does so when the ocserver step under way ends (the
# shell runs its traps between commands); the next run clears whatever a
# kill left and starts again. Later runs reuse the server. Every run makes
# sure the interfaces file of the folder's own SYBASE names the server first,
# keeping any other section in it, and starts Quorrin with that SYBASE.
#
# The password of sa is never taken from the command line or the environment:
# ocserver asks for it twice on the terminal without echo, or reads
# --password-file.
#
# Relies on ocserver and the program from the build folder, and on flock.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
ocserver=$build/tools/ocserver
program=${QUORRIN_PROGRAM:-$build/demo/Quorrin}
sample_sql=$root/tools/sample-database.sql
server_name=QUORRIN_DEMO
sample_database=sample

usage() {
  cat <<EOF
Usage: tools/demo-launcher.sh [--password-file FILE]

Starts Quorrin on the demonstration's embedded server, making the server on
the first run (the login sa, whose password is asked twice on the terminal
without echo or read from the first line of FILE, and the database
'$sample_database').

  --password-file FILE   read the password of sa from FILE on the first run
  --help                 show this text

Folders and files:
  \$QUORRIN_DEMO_HOME     the demonstration's folder; by default
                         \${XDG_DATA_HOME:-~/.local/share}/quorrin-demo
    server/              the server's data directory
    sybase/INI/SQL.INI   the interfaces file; its first section [$server_name]
                         names the server, other sections are kept

Quorrin is started with SYBASE set to that sybase folder, and without a
QT_QPA_PLATFORM that would keep its windows off the screen. A display is
needed (DISPLAY or WAYLAND_DISPLAY).

For tests: QUORRIN_PROGRAM names the program to start instead of
\$BUILD_DIR/demo/Quorrin (BUILD_DIR is the build folder, by default build/);
QUORRIN_DEMO_FAULT=after-create kills the launcher once the server is made in
its temporary directory, as an interrupted first run.
EOF
}

die() {
  echo "demo-launcher: $*" >&2
  exit 1
}

password_file=
while [ $# -gt 0 ]; do
  case $1 in
    --password-file)
      [ $# -ge 2 ] || { echo "demo-launcher: --password-file needs a file name" >&2; exit 2; }
      password_file=$2
      shift 2
      ;;
    --password-file=*) password_file=${1#--password-file=}; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "demo-launcher: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  die "no display: Quorrin is a window program; start it on a graphical desktop" \
    "(neither DISPLAY nor WAYLAND_DISPLAY is set)"
fi

# The demonstration's folder; a relative XDG_DATA_HOME counts as unset.
demo_home() {
  if [ -n "${QUORRIN_DEMO_HOME:-}" ]; then
    realpath -m -- "$QUORRIN_DEMO_HOME"
    return
  fi
  local base=${XDG_DATA_HOME:-}
  if [ "${base#/}" = "$base" ]; then
    [ -n "${HOME:-}" ] || die "neither XDG_DATA_HOME nor HOME is set: set QUORRIN_DEMO_HOME to the folder to use"
    base=$HOME/.local/share
  fi
  printf '%s/quorrin-demo\n' "$base"
}

home=$(demo_home)
# The client library reads every backslash of SYBASE as a separator, and an
# interfaces line cannot hold a line end.
case $home in
  *\\* | *$'\n'* | *$'\r'*)
    die "the folder '$home' cannot be named in an interfaces file (backslash or line end);" \
      "set QUORRIN_DEMO_HOME to another folder" ;;
esac
server_dir=$home/server
sybase=$home/sybase
interfaces=$sybase/INI/SQL.INI

[ -x "$ocserver" ] || die "$ocserver is not built: run tools/run-demo.sh, which builds it"
[ -x "$program" ] || die "$program is not built: run tools/run-demo.sh, which builds it"

# A folder of the user's own choosing keeps its mode; a new one is private
# (its parents, made on the way, are ordinary folders).
# shellcheck disable=SC2174
[ -d "$home" ] || mkdir -p -m 0700 -- "$home" || die "cannot make the folder '$home'"

# One launcher at a time sets the folder up: a second one waits, so that it
# neither clears the first one's temporary directory nor makes a second server.
exec 9>"$home/.lock"
if ! flock -n 9; then
  echo "demo-launcher: waiting for another launcher that is setting up $home" >&2
  flock 9
fi

# What an interrupted first run left behind: its temporary directory, and
# the creation directory that ocserver made beside it in earlier versions of
# this launcher.
shopt -s nullglob
for leftover in "$home"/.server.partial-* "$home"/..server.partial-*.creating-*; do
  rm -rf -- "$leftover"
done
shopt -u nullglob

# The temporary directory of a first run, removed when the run ends early.
partial=

make_server() {
  local password_args=()
  if [ -n "$password_file" ]; then
    password_args=(--password-file "$password_file")
  elif [ ! -t 0 ]; then
    die "the first run asks for the password of sa on a terminal: run it from one, or give --password-file FILE"
  fi
  [ -r "$sample_sql" ] || die "cannot read the sample database's script $sample_sql"
  # The traps come first and the name before the directory, so that a
  # signal at any moment finds what there is to remove. The lock keeps
  # other launchers from this name.
  trap 'if [ -n "$partial" ]; then rm -rf -- "$partial"; fi' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
  partial=$home/.server.partial-$$
  rm -rf -- "$partial"
  mkdir -m 0700 -- "$partial" || die "cannot make a temporary directory in '$home'"
  echo "First run: making the demonstration's server in $server_dir."
  echo "Choose the password of its login sa; type the same password into Quorrin's Password field."
  # The server inside the temporary directory, so that ocserver's scratch
  # directory, made beside the server, goes with it.
  local made=$partial/server
  "$ocserver" create "$made" "${password_args[@]}" >/dev/null || die "the server was not made"
  if [ "${QUORRIN_DEMO_FAULT:-}" = after-create ]; then kill -KILL $$; fi
  "$ocserver" create-database "$made" "$sample_database" >/dev/null || die "the sample database was not made"
  "$ocserver" run-sql "$made" "$sample_database" "$sample_sql" >/dev/null || die "the sample database was not loaded"
  mv -T -- "$made" "$server_dir" || die "cannot move the new server to $server_dir"
  rm -rf -- "$partial"
  trap - EXIT INT TERM HUP
  echo "The server is ready, with the sample database '$sample_database'."
}

# The interfaces file with the server's section first and every other section
# kept as it stands (a section of the server's name is replaced; lines above
# the first section stay above it). Written to a temporary file and renamed,
# so that a reader never sees half a file, and only when it changes.
write_interfaces() {
  local query_line=$1
  mkdir -p -- "$sybase/INI" || die "cannot make the folder '$sybase/INI'"
  if [ -e "$interfaces" ] && [ ! -f "$interfaces" ]; then die "$interfaces is not a regular file"; fi
  if [ -f "$interfaces" ] && [ ! -r "$interfaces" ]; then die "cannot read $interfaces"; fi
  local old=/dev/null next=$interfaces.new
  [ -f "$interfaces" ] && old=$interfaces
  LC_ALL=C awk -v ours="$server_name" -v query="$query_line" -v bom=$'\xef\xbb\xbf' '
    # Section headers as the client library reads them: a trimmed line in
    # brackets, the name matched without regard to case.
    function trim(s) { sub(/^[ \t\r\f\v]+/, "", s); sub(/[ \t\r\f\v]+$/, "", s); return s }
    function emit_ours() {
      if (written) return
      print "[" ours "]"
      print query
      written = 1
      after_ours = 1
    }
    {
      line = $0
      if (NR == 1 && substr(line, 1, 3) == bom) line = substr(line, 4)
      t = trim(line)
      if (substr(t, 1, 1) == "[") {
        emit_ours()
        name = (substr(t, length(t)) == "]") ? trim(substr(t, 2, length(t) - 2)) : ""
        skipping = (tolower(name) == tolower(ours))
      } else if (!written) {
        print line
        next
      }
      if (skipping || (after_ours && t == "")) next
      if (after_ours) { print ""; after_ours = 0 }
      print line
    }
    END { emit_ours() }' "$old" >"$next" || die "cannot write $next"
  if cmp -s -- "$next" "$interfaces"; then
    rm -f -- "$next"
  else
    mv -f -- "$next" "$interfaces" || die "cannot write $interfaces"
    echo "Wrote $interfaces (server $server_name)."
  fi
}

if [ ! -e "$server_dir" ]; then
  make_server
fi
query_line=$("$ocserver" query-line "$server_dir") ||
  die "$server_dir is not a server this launcher can use (see above); move it away to make a new one"
write_interfaces "$query_line"

exec 9>&-
echo "Starting Quorrin: connect to $server_name as sa, then choose the database '$sample_database'."
case ${QT_QPA_PLATFORM:-} in
  offscreen* | minimal*) unset QT_QPA_PLATFORM ;;
esac
SYBASE=$sybase exec "$program"
