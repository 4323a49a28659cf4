#!/usr/bin/env bash
# Train (or go on training) both Plumtide models, then evaluate them.  Never touches resources/:
# replacing the shipped files is the explicit step at the end of this comment.
#
#   bash tools/training/train_all.sh [steps per model, default 12000] [run, default v3m] [structure]
#
# Runs: v3m (the recipe now followed) trains networks whose multiplier units are kept linear
# (--structure multipliers); v4o tries that with mirrored detector pairs, an odd network
# (--structure odd); v3 is the first v3 run, trained freely (--structure free), kept
# resumable for comparison.  The structure defaults to the run's.
#
# Each model trains in a process of its own (one CPU core each, at nice 5) when the machine has a
# core per model, else one process trains them a batch each in turn.  The models share nothing
# (own seeds, own generator states in their checkpoints), so both ways give the same networks.
# The budget is counted in optimiser steps; the run resumes from tools/training/work/<run>/<model>_latest.pt when
# it exists, else from the committed checkpoints (tools/training/checkpoints/<run>/), else from a new
# initialisation.  Log: tools/training/work/<run>/train.log.
#
# Afterwards, only when the new pair is better on the figures of docs/models.md:
#   /usr/bin/python3 tools/training/export.py --checkpoint vell1 vell2     # commit the checkpoints
#   /usr/bin/python3 tools/training/export.py --resources vell1 vell2      # replace resources/
#   bash tools/model/make_shipped_fixtures.sh                              # engine fixtures
set -euo pipefail
cd "$(dirname "$0")/../.."
STEPS="${1:-12000}"
RUN="${2:-v3m}"
MODELS=(vell1 vell2)
EXTRA=()
case "$RUN" in
    v3) STRUCTURE="${3:-free}" ;;
    v4o) STRUCTURE="${3:-odd}" ;;
    # v4o's vell1 from its step 11500 on, back-propagating through 0.5 s (four steps per batch of 16),
    # with a new learning-rate cosine from that step: bash train_all.sh 12500 v4l
    v4l) STRUCTURE="${3:-odd}"; MODELS=(vell1); EXTRA=(--chunk 24000 --batch 16 --restart 11500 --lr 5e-4 --warmup 20) ;;
    # v4o's vell2 from its step 12000 on, with a new cosine: bash train_all.sh 13500 v4r
    v4r) STRUCTURE="${3:-odd}"; MODELS=(vell2); EXTRA=(--restart 12000 --lr 5e-4) ;;
    # v4o's vell1 from its step 11500 on with held passages of 50 ms to 1.4 s: bash train_all.sh 14000 v4m
    v4m) STRUCTURE="${3:-odd}"; MODELS=(vell1); EXTRA=(--restart 11500 --lr 5e-4) ;;
    # v4r's vell2 from its step 13500 on, held passages as v4m: bash train_all.sh 15500 v4s
    v4s) STRUCTURE="${3:-odd}"; MODELS=(vell2); EXTRA=(--restart 13500 --lr 5e-4) ;;
    # as v4m with trains of hits among the held clips: bash train_all.sh 14000 v4n
    v4n) STRUCTURE="${3:-odd}"; MODELS=(vell1); EXTRA=(--restart 11500 --lr 5e-4) ;;
    # v3m's vell1 from its step 8200 on with steady tones, held passages and trains of hits: bash train_all.sh 10200 v3h
    v3h) STRUCTURE="${3:-multipliers}"; MODELS=(vell1); EXTRA=(--restart 8200 --lr 5e-4) ;;
    # v4s's vell2 from its step 15500 on with treble tones among the steady ones: bash train_all.sh 18500 v4t
    v4t) STRUCTURE="${3:-odd}"; MODELS=(vell2); EXTRA=(--restart 15500 --lr 5e-4) ;;
    # v3h's vell1 from its step 10000 on, back-propagating through 0.5 s: bash train_all.sh 10600 v3l
    v3l) STRUCTURE="${3:-multipliers}"; MODELS=(vell1); EXTRA=(--chunk 24000 --batch 16 --restart 10000 --lr 3e-4 --warmup 20) ;;
    # v3m's vell1 from its step 8200 on with steady and treble tones, no held clips: bash train_all.sh 9700 v3t
    v3t) STRUCTURE="${3:-multipliers}"; MODELS=(vell1); EXTRA=(--restart 8200 --lr 5e-4) ;;
    # v4t's vell2 from its step 18500 on, same clips, a new cosine from 3e-4: bash train_all.sh 20000 v4u
    v4u) STRUCTURE="${3:-odd}"; MODELS=(vell2); EXTRA=(--restart 18500 --lr 3e-4) ;;
    # as v4u with the treble tones' error weighing 30x / 100x: bash train_all.sh 20500 v4v (v4w)
    # and as v4w with linear multipliers (MULT_W_MAX in train.py): bash train_all.sh 20500 v4x
    v4v|v4w|v4x) STRUCTURE="${3:-odd}"; MODELS=(vell2); EXTRA=(--restart 18500 --lr 3e-4) ;;
    *) STRUCTURE="${3:-multipliers}" ;;
esac
PY=/usr/bin/python3
export OPENBLAS_NUM_THREADS=1
bash scripts/setup training
mkdir -p tools/training/work/logs
$PY tools/training/tune_gain.py | tee tools/training/work/logs/tune_gain.log
if [ "$(nproc)" -ge "${#MODELS[@]}" ]; then
    pids=()
    for m in "${MODELS[@]}"; do
        nice -n 5 $PY tools/training/train.py --models "$m" --run "$RUN" --steps "$STEPS" --structure "$STRUCTURE" --from-committed "${EXTRA[@]}" &
        pids+=($!)
    done
    status=0
    for p in "${pids[@]}"; do wait "$p" || status=$?; done
    [ "$status" -eq 0 ]
else
    nice -n 5 $PY tools/training/train.py --models "${MODELS[@]}" --run "$RUN" --steps "$STEPS" --structure "$STRUCTURE" --from-committed "${EXTRA[@]}"
fi
for m in "${MODELS[@]}"; do
    nice -n 19 $PY tools/training/evaluate.py "$m" --file "tools/training/work/$RUN/${m}_best.json" --tag "$RUN" \
        | tee "tools/training/work/logs/evaluate_${m}_$RUN.log"
done
