#!/usr/bin/env bash
# Runs labcurves on the demo's data.db (made by ./scripts/demo.sh, which also
# installs labcurves into ./_install) and plots its first curve into
# docs/demo-curve.png, the picture the README shows. Re-run it to regenerate.
set -euo pipefail
cd "$(dirname "$0")/.."

labcurves=_install/bin/labcurves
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
