#!/usr/bin/env bash
# Train (or go on training) both Plumtide models, then evaluate them.  Never touches resources/:
# replacing the shipped files is the explicit step at the end of this comment.
#
#   bash tools/training/train_all.sh [steps per model, default 12000] [run name, default v3]
#
# One process trains both models, a batch each in turn, on one CPU core at nice 5.  The budget is
# counted in optimiser steps; the run resumes from tools/training/work/<run>/<model>_latest.pt when
# it exists, else from the committed checkpoints (tools/training/checkpoints/), else from a new
# initialisation.  Log: tools/training/work/<run>/train.log.
#
# Afterwards, only when the new pair is better on the figures of docs/models.md:
#   /usr/bin/python3 tools/training/export.py --checkpoint vell1 vell2     # commit the checkpoints
#   /usr/bin/python3 tools/training/export.py --resources vell1 vell2      # replace resources/
#   bash tools/model/make_shipped_fixtures.sh                              # engine fixtures
set -euo pipefail
cd "$(dirname "$0")/../.."
STEPS="${1:-12000}"
RUN="${2:-v3}"
PY=/usr/bin/python3
export OPENBLAS_NUM_THREADS=1
bash scripts/setup training
mkdir -p tools/training/work/logs
$PY tools/training/tune_gain.py | tee tools/training/work/logs/tune_gain.log
nice -n 5 $PY tools/training/train.py --models vell1 vell2 --run "$RUN" --steps "$STEPS" --from-committed
for m in vell1 vell2; do
    nice -n 19 $PY tools/training/evaluate.py "$m" --file "tools/training/work/$RUN/${m}_best.json" --tag "$RUN" \
        | tee "tools/training/work/logs/evaluate_${m}_$RUN.log"
done
