#!/usr/bin/env bash
# Plays the build tree as the program does (its log, settings, score file, crash marker, a
# screenshot and the temporary files of its writes, under their real names), installs from it to a
# scratch prefix, and checks that the prefix holds exactly the program and the shipped assets.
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
# Every file the build laid out is shipped, and nothing else is installed.
laid_out=$(cd "$build" && find Files -type f | sort)
for name in "${written[@]}"; do laid_out=$(grep -vxF "Files/$name" <<< "$laid_out" || true); done
if ! missing=$(comm -23 <(echo "$laid_out") <(sort "$shipped_list")) || [ -n "$missing" ]; then
  echo "FAIL: the build tree holds files the install does not ship:" >&2; echo "$missing" >&2; status=1
fi
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
if ! difference=$(diff <(sort "$shipped_list") <(echo "$installed")); then
  echo "FAIL: the install differs from the shipped files (< missing, > extra):" >&2; echo "$difference" >&2; status=1
fi
[ -d "$prefix/Files/$game_folder/music" ] || { echo "FAIL: the install has no Files/$game_folder/music" >&2; status=1; }
[ $status -eq 0 ] && echo "installed $(wc -l < "$shipped_list") files, none written at run time"
exit $status
