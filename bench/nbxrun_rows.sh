#!/bin/sh
# nbxrun over many rows: rows per second, peak resident memory and the time
# until the first result line appears, for the Iris tree and the Iris data
# repeated to ROWS rows (default 1000000).
#   bench/nbxrun_rows.sh [BUILD_DIR] [ROWS]
# The figures are the program's own (a whole process, its library loaded);
# memory must not grow with the number of rows.
set -eu
build=${1:-build}
rows=${2:-1000000}
root=$(cd "$(dirname "$0")/.." && pwd)
nbxrun="$build/bin/nbxrun"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

data="$work/iris_rows.csv"
head -n 1 "$root/examples/iris/iris.csv" > "$data"
tail -n +2 "$root/examples/iris/iris.csv" |
    awk -v rows="$rows" '{ line[NR] = $0 } END { for (i = 0; i < rows; ++i) print line[i % NR + 1] }' >> "$data"

# Peak resident memory and wall time of the whole run (GNU time's format).
TMPDIR="$work" /usr/bin/time -f '%e %M' -o "$work/time" \
    "$nbxrun" --quiet "$root/examples/iris/iris_tree.pmml" "$data" > "$work/out"
read -r seconds kilobytes < "$work/time"
printed=$(wc -l < "$work/out")

# Seconds until the first result line arrives through a pipe.
start=$(date +%s.%N)
first=$(TMPDIR="$work" "$nbxrun" --quiet "$root/examples/iris/iris_tree.pmml" "$data" |
    { IFS= read -r line; end=$(date +%s.%N); echo "$end - $start" | bc; cat > /dev/null; })

echo "rows: $printed of $rows"
echo "seconds: $seconds"
echo "rows/s: $(echo "$rows / $seconds" | bc)"
echo "peak resident memory: $((kilobytes / 1024)) MB"
echo "first result after: ${first}s"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
