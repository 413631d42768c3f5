#!/usr/bin/env bash
# The run command's build (MIRELO_TESTS=OFF): configuring it must not look for GoogleTest, and its `all` must build
# the program, the up-scaler, their data files and the install's pieces with what they need, and nothing else.
# Usage: bash cmake/program_only_test.sh SOURCE_DIR DEPS_PREFIX
set -euo pipefail
source_dir=$1 deps_prefix=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
wanted=(mirelo_win_tandrup mirelo-converter app_data bini package_files)

# GoogleTest is made unfindable, so a configure that still asks for it fails.
if ! cmake -S "$source_dir" -B "$work/build" -G "Unix Makefiles" -DMIRELO_TESTS=OFF \
     -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DMIRELO_DEPS_PREFIX="$deps_prefix" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAIL: the MIRELO_TESTS=OFF build does not configure without GoogleTest"; exit 1
fi

# The Makefile generator's goal graph: "GOAL: PREREQUISITE" lines, a target being "DIR/CMakeFiles/NAME.dir/all".
graph=$work/graph
grep -E '^[^ #]+: [^ ]+$' "$work/build/CMakeFiles/Makefile2" | sed 's/: / /' > "$graph"

# Prints the target names reached from the given goals.
targets_reached() {
  awk -v start="$*" '
    { next_of[$1] = next_of[$1] " " $2 }
    END {
      n = split(start, todo, " ")
      for (i = 1; i <= n; i++) seen[todo[i]] = 1
      while (n > 0) {
        goal = todo[n--]
        m = split(next_of[goal], after, " ")
        for (j = 1; j <= m; j++) if (!(after[j] in seen)) { seen[after[j]] = 1; todo[++n] = after[j] }
      }
      for (goal in seen) if (match(goal, /CMakeFiles\/[^\/]+\.dir\/all$/)) {
        name = substr(goal, RSTART + 11, RLENGTH - 19); print name
      }
    }' "$graph" | sort -u
}

wanted_goals=()
for name in "${wanted[@]}"; do
  goal=$(awk -v name="$name" '$1 ~ ("CMakeFiles/" name "\\.dir/all$") { print $1; exit }' "$graph")
  [ -n "$goal" ] || { echo "FAIL: no target $name in the build"; exit 1; }
  wanted_goals+=("$goal")
done
targets_reached all > "$work/built"
targets_reached "${wanted_goals[@]}" > "$work/needed"

failures=0
for name in "${wanted[@]}"; do
  grep -qxF "$name" "$work/built" || { echo "FAIL: all does not build $name"; failures=$((failures + 1)); }
done
extra=$(comm -23 "$work/built" "$work/needed")
if [ -n "$extra" ]; then
  echo "FAIL: all also builds what the program does not need:" $extra; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1
echo "PASS: all builds $(wc -l < "$work/built") targets: $(tr '\n' ' ' < "$work/built")"
