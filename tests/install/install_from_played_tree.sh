#!/usr/bin/env bash
# Plays the build tree as the program does (its log, settings, score file, crash marker, a
# screenshot and the temporary files of its writes, under their real names, and a file of the
# player's own), installs from it to a scratch prefix, and checks that the prefix holds exactly
# the program and the shipped assets.
# Files a real run already left in the tree stay as they were; only those added here are removed.
set -euo pipefail
export LC_ALL=C
cmake=$1 build=$2 game_folder=$3 shipped_list=$4

files="$build/Files"
[ -d "$files/$game_folder" ] || { echo "FAIL: $files/$game_folder is missing: build the project first" >&2; exit 1; }
written=(
  "Debug.txt" "Setup.ini" "Setup.ini.tmp"
  "Kestrow Up (Screenshot_16 Dec 2026_091300).png"
  "$game_folder/nuscores.dat" "$game_folder/nuscores.dat.tmp" "$game_folder/crash.dat"
  "notes of a player.txt"
)
prefix=$(mktemp -d /tmp/kestrow-install-XXXXXX)
added=()
cleanup() {
  for name in "${added[@]}"; do rm -f "$files/$name"; done
  rm -rf "$prefix"
}
trap cleanup EXIT
for name in "${written[@]}"; do
  if [ ! -e "$files/$name" ]; then
    added+=("$name")
    printf 'written at run time\r\n' > "$files/$name"
  fi
done

"$cmake" --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { cat "$prefix.log" >&2; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

status=0
for name in "${written[@]}"; do
  if [ -e "$prefix/Files/$name" ]; then echo "FAIL: the install holds Files/$name" >&2; status=1; fi
done
# The install is checked against the build's list of what it ships, never against whatever else
# the build tree holds (a player's screenshots, notes): each shipped asset arrives as the build
# made it (the program itself may have its run path rewritten by the install).
while IFS= read -r name; do
  if [[ $name == Files/* ]] && [ -f "$prefix/$name" ] && ! cmp -s "$build/$name" "$prefix/$name"; then
    echo "FAIL: the installed $name differs from the build's" >&2; status=1
  fi
done < "$shipped_list"
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
if ! difference=$(diff <(sort "$shipped_list") <(echo "$installed")); then
  echo "FAIL: the install differs from the shipped files (< missing, > extra):" >&2; echo "$difference" >&2; status=1
fi
[ -d "$prefix/Files/$game_folder/music" ] || { echo "FAIL: the install has no Files/$game_folder/music" >&2; status=1; }
[ $status -eq 0 ] && echo "installed $(wc -l < "$shipped_list") files, none written at run time"
exit $status
