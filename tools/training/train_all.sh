#!/usr/bin/env bash
# Reproduce both Plumtide model files from scratch:
#   resources/vell1.json, resources/vell2.json, their C++ fixtures, docs/models.md figures and plots.
#
#   bash tools/training/train_all.sh [minutes per model, default 115]
#
# The two trainings run concurrently (one CPU core each, niced); the data build takes about a
# minute, evaluation about ten minutes per model.  Logs: tools/training/work/logs/.
set -euo pipefail
cd "$(dirname "$0")/../.."
MINUTES="${1:-115}"
PY=/usr/bin/python3
export OPENBLAS_NUM_THREADS=1
bash scripts/setup training
mkdir -p tools/training/work/logs
$PY tools/training/tune_gain.py --doc | tee tools/training/work/logs/tune_gain.log
for m in vell1 vell2; do
    nice -n 19 $PY tools/training/train.py --model "$m" --minutes "$MINUTES" --val-every 10 \
        > "tools/training/work/logs/train_$m.log" 2>&1 &
done
wait
nice -n 19 $PY tools/training/evaluate.py vell1 vell2 | tee tools/training/work/logs/evaluate.log
bash tools/model/make_shipped_fixtures.sh
nice -n 19 $PY tools/training/distortion.py --doc
