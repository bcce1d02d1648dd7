#!/bin/sh
# nbxrun over many rows: rows per second, peak resident memory and the time
# until the first result line appears, for the Iris tree and the Iris data
# repeated to ROWS rows (default 1000000); the system calls of the run when
# strace is there (writes and file status calls must not grow with the
# rows); and the seconds for one row of COLUMNS columns (default 200000,
# which must grow linearly).
#   bench/nbxrun_rows.sh [BUILD_DIR] [ROWS] [COLUMNS]
# The figures are the program's own (a whole process, its library loaded);
# memory must not grow with the number of rows.
set -eu
build=${1:-build}
rows=${2:-1000000}
columns=${3:-200000}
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

if command -v strace > /dev/null; then
    TMPDIR="$work" strace -f -c -o "$work/calls" "$nbxrun" --quiet "$root/examples/iris/iris_tree.pmml" "$data" > /dev/null
    echo "system calls (write, stat family) over the run:"
    grep -E ' (write|stat|fstat|newfstatat|statx|lstat)$' "$work/calls" | awk '{ print "  " $NF ": " $4 }'
fi

wide="$work/wide.csv"
awk -v n="$columns" 'BEGIN {
    printf "petal_length,petal_width"; for (i = 0; i < n; ++i) printf ",c%d", i; print ""
    printf "1.4,0.2"; for (i = 0; i < n; ++i) printf ",1"; print "" }' > "$wide"
TMPDIR="$work" /usr/bin/time -f '%e' -o "$work/wide_time" \
    "$nbxrun" "$root/examples/iris/iris_tree.pmml" "$wide" > /dev/null 2>&1
echo "one row of $columns columns: $(cat "$work/wide_time") s"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
