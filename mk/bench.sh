#!/bin/sh
# Run every figure script bench/*.sh and gather their rows into one table.
# Usage: mk/bench.sh OUT.md   (from the repository root, after make host dos)
#
# Each script prints markdown rows "| figure | value | measured against |".
# A script that fails, prints no row or runs too long shows as a row that
# says so; its standard error is kept in build/bench/NAME.log. The table is
# printed and written to OUT.md. This never fails because of a figure.
out=${1:-build/bench.md}
logs=build/bench
TIME_LIMIT=${BENCH_TIME_LIMIT:-900}  # seconds for one script

mkdir -p "$logs" "$(dirname "$out")"
rows=$(mktemp)
trap 'rm -f "$rows" "$rows.out"' EXIT

# The figures in the order the report lists them; scripts not named here
# follow in the order of their names.
ORDER="com_sizes stack_depth stack_high_water isr_instructions dosbox_rx_ratio resident_size help_capacity bank_switches svgaprobe_engines host_tests"
scripts=$(for name in $ORDER; do [ -f "bench/$name.sh" ] && echo "bench/$name.sh"; done
          for script in bench/*.sh; do
            [ -f "$script" ] || continue
            case " $ORDER " in *" $(basename "$script" .sh) "*) ;; *) echo "$script" ;; esac
          done)

for script in $scripts; do
  name=$(basename "$script" .sh)
  limit=$TIME_LIMIT
  # The soak runs every emulator test ROUNDS times (bench/dos_soak.sh): its
  # limit grows with them.
  [ "$name" = dos_soak ] && limit=$((${ROUNDS:-20} * ${SOAK_ROUND_LIMIT:-600}))
  timeout "$limit" sh "$script" >"$rows.out" 2>"$logs/$name.log"
  status=$?
  # Only the table rows count; a header or separator row a script prints is dropped.
  picked=$(grep '^|' "$rows.out" | grep -v -e '^| *figure *|' -e '^| *-')
  [ -n "$picked" ] && printf '%s\n' "$picked" >>"$rows"
  if [ "$status" -eq 124 ]; then
    echo "| $name | no figure: stopped after $limit s (see $logs/$name.log) | - |" >>"$rows"
  elif [ "$status" -ne 0 ]; then
    echo "| $name | no figure: the script failed with status $status (see $logs/$name.log) | - |" >>"$rows"
  elif [ -z "$picked" ]; then
    echo "| $name | no figure: the script printed no row (see $logs/$name.log) | - |" >>"$rows"
  fi
done

{
  echo "Figures of $(git describe --always --dirty 2>/dev/null || echo 'this tree'), measured $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo
  echo "| figure | value | measured against |"
  echo "|---|---|---|"
  if [ -s "$rows" ]; then cat "$rows"; else echo "| (none) | no bench/*.sh script found | - |"; fi
} >"$out"
cat "$out"
echo
echo "Written to $out"
exit 0
