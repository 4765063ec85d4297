#!/usr/bin/env bash
# Runs labcurves on the demo's data.db (made by ./scripts/demo.sh, which also
# installs labcurves into ./_install) and plots its first curve into
# docs/demo-curve.png, an overlay of one day's PT curves into
# docs/demo-overlay.png and their first derivative into
# docs/demo-derivative.png, the pictures the README shows. Re-run it to
# regenerate. LABCURVES=path runs another build of labcurves.
set -euo pipefail
cd "$(dirname "$0")/.."

labcurves=${LABCURVES:-_install/bin/labcurves}
if [[ ! -x $labcurves || ! -f demo/data.db ]]; then
    echo "plot-demo.sh: run ./scripts/demo.sh first (needs $labcurves and demo/data.db)" >&2
    exit 1
fi

echo "\$ labcurves --db demo/data.db list --date 2008-05-12 --item PT"
"$labcurves" --db demo/data.db list --date 2008-05-12 --item PT

first=$("$labcurves" --db demo/data.db list | awk 'NR == 2 { print $1 }')
echo
echo "\$ labcurves --db demo/data.db export $first --od -o demo/curve-$first.csv"
"$labcurves" --db demo/data.db export "$first" --od -o "demo/curve-$first.csv"
echo "\$ head -n 4 demo/curve-$first.csv"
head -n 4 "demo/curve-$first.csv"

mkdir -p docs
echo
echo "\$ labcurves --db demo/data.db plot $first --size 900x600 -o docs/demo-curve.png"
"$labcurves" --db demo/data.db plot "$first" --size 900x600 -o docs/demo-curve.png
echo "docs/demo-curve.png: $(wc -c <docs/demo-curve.png) bytes"

echo
echo "\$ labcurves --db demo/data.db list --sample 1 --item PT --format json"
"$labcurves" --db demo/data.db list --sample 1 --item PT --format json
echo "\$ labcurves --db demo/data.db results 4"
"$labcurves" --db demo/data.db results 4

# The PT curves of 2008-05-12 that hold raw readings (sample 1's reruns mix
# stored optical densities with readings, which one axis cannot show well).
overlay=(8 13 36 14 37)
echo
echo "\$ labcurves --db demo/data.db plot ${overlay[*]} --od --size 900x600 -o docs/demo-overlay.png"
"$labcurves" --db demo/data.db plot "${overlay[@]}" --od --size 900x600 -o docs/demo-overlay.png
echo "\$ labcurves --db demo/data.db plot ${overlay[*]} --od --derivative 1 --size 900x600 -o docs/demo-derivative.png"
"$labcurves" --db demo/data.db plot "${overlay[@]}" --od --derivative 1 --size 900x600 \
    -o docs/demo-derivative.png
echo "docs/demo-overlay.png: $(wc -c <docs/demo-overlay.png) bytes," \
    "docs/demo-derivative.png: $(wc -c <docs/demo-derivative.png) bytes"
