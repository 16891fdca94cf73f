#!/usr/bin/env bash
# Installs the game to a scratch prefix, makes the prefix read-only, as an install under /opt or
# /usr/local is to a player, and plays it under Xvfb as an ordinary user (as root: user 65534,
# since root writes wherever it likes). With XDG_DATA_HOME set, the first session rebinds a key
# and plays a game to the score table, and the second must start with both. A relative
# XDG_DATA_HOME counts for nothing: the folder under HOME takes the writes. When no folder can be
# made (HOME a plain file; HOME unset, so the password database's home, which user 65534 cannot
# make), the program says so in one line on standard error and still plays a game and ends well.
# The prefix must stay as installed.
# Usage: read_only_install_keeps_player_files.sh <cmake> <build dir>
set -euo pipefail
export LC_ALL=C
cmake=$1 build=$2
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d /tmp/kestrow-read-only-XXXXXX)
cleanup() { chmod -R u+w "$scratch" 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; exit 1; }

# The player's home holds the scripts the player runs, which the source tree may not let it read.
home=$scratch/home
mkdir -p "$home/e2e"
cp -r "$here/../e2e/lib" "$home/e2e/lib"
cp "$here/read_only_install_session.bash" "$home/e2e/"
chmod 755 "$scratch"
chmod -R a+rX "$prefix"
chmod -R a-w "$prefix"
contents() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | sort); }
contents > "$scratch/installed.txt"

as_player=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$home"
  as_player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# The player's standard error of each run, in a file the player can write.
errors() { touch "$scratch/$1.err"; chmod a+rw "$scratch/$1.err"; echo "$scratch/$1.err"; }
said() { grep -F "cannot make a folder for settings and scores" "$1" || true; }
session=(bash "$home/e2e/lib/on_own_display.sh" 1024x768x24 bash "$home/e2e/read_only_install_session.bash" "$prefix")

player_folder="Brosvane/Kestrow Up"
kept=$(errors kept)
"${as_player[@]}" env HOME="$home" XDG_DATA_HOME="$home/data" "${session[@]}" "$kept" kept \
  "$home/data/$player_folder"
[ -z "$(said "$kept")" ] || { echo "FAIL: a run that kept its files said it could not:" >&2; cat "$kept" >&2; exit 1; }

opened=$(errors relative)
"${as_player[@]}" env HOME="$home" XDG_DATA_HOME=reldata "${session[@]}" "$opened" opened \
  "$home/.local/share/$player_folder"
[ -z "$(said "$opened")" ] || { echo "FAIL: a relative XDG_DATA_HOME was not passed over:" >&2; cat "$opened" >&2; exit 1; }

# Says it once, naming the folder it could not make and, first, the whole folder it wanted.
expect_said() {  # stderr file, the start of the line expected
  local lines
  lines=$(said "$1")
  if [ "$(printf '%s\n' "$lines" | grep -c .)" -ne 1 ] || [[ "$lines" != "$2"* ]]; then
    echo "FAIL: expected one line starting \"$2\" on standard error, got:" >&2; cat "$1" >&2; exit 1
  fi
  echo "it said: $lines"
}
plain_home=$scratch/plain-home
echo "not a folder" > "$plain_home"
chmod a+r "$plain_home"
no_folder=$(errors plain-home)
"${as_player[@]}" env -u XDG_DATA_HOME HOME="$plain_home" "${session[@]}" "$no_folder" no-folder
expect_said "$no_folder" "Kestrow Up: cannot make a folder for settings and scores at \
$plain_home/.local/share/$player_folder/ ($plain_home/.local: Not a directory); they will not be kept"

if [ "$(id -u)" -eq 0 ]; then
  passwd_home=$(getent passwd 65534 | cut -d: -f6)
  no_home=$(errors no-home)
  "${as_player[@]}" env -u HOME -u XDG_DATA_HOME "${session[@]}" "$no_home" no-folder
  expect_said "$no_home" "Kestrow Up: cannot make a folder for settings and scores at \
$passwd_home/.local/share/$player_folder/ ("
else
  # As the tester, the password database's home is the tester's own, which this test leaves alone.
  echo "HOME unset: not tried, since it would write into $(getent passwd "$(id -u)" | cut -d: -f6)"
fi

if ! difference=$(diff "$scratch/installed.txt" <(contents)); then
  echo "FAIL: the sessions changed the install:" >&2; echo "$difference" >&2; exit 1
fi
echo "a read-only install kept its settings and scores in the player's folder, and said when it could not"
