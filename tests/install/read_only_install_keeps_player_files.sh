#!/usr/bin/env bash
# Installs the game to a scratch prefix, makes the prefix read-only, as an install under /opt or
# /usr/local is to a player, and plays it twice under Xvfb as an ordinary user (as root: user
# 65534, since root writes wherever it likes): the first session rebinds a key and plays a game
# to the score table, the second must start with both. The prefix must stay as installed.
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
"${as_player[@]}" env HOME="$home" XDG_DATA_HOME="$home/data" \
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$home/e2e/read_only_install_session.bash" "$prefix"

if ! difference=$(diff "$scratch/installed.txt" <(contents)); then
  echo "FAIL: the sessions changed the install:" >&2; echo "$difference" >&2; exit 1
fi
echo "a read-only install kept its settings and scores in the player's folder over two sessions"
