"""The explicit steps that take results out of the work folder (training never does this itself).

  /usr/bin/python3 tools/training/export.py --checkpoint vell1 vell2 [--run v3m]
      copy tools/training/work/<run>/<model>_latest.pt (network, optimiser, generator states,
      step, validation history) and <model>_best.pt to tools/training/checkpoints/<run>/, to be
      committed: `train.py --from-committed` resumes from there in a fresh work folder.

  /usr/bin/python3 tools/training/export.py --resources vell1 vell2 [--run v3m] [--source best|latest]
      write resources/<model>.json from the best (by validation score) or the latest network of
      the run.  Afterwards: bash tools/model/make_shipped_fixtures.sh, and the C++ model tests.

  /usr/bin/python3 tools/training/export.py --progress vell1 vell2 [--run v3m]
      write the validation history of the run into its section of docs/models.md (between
      <!-- progress <run> --> and <!-- /progress <run> -->, added after the last run's if missing).
"""
import argparse
import os
import shutil
import sys
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import lstm_model  # noqa: E402
from train import BRANCHES  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("models", nargs="+")
    ap.add_argument("--run", default="v3m")
    ap.add_argument("--checkpoint", action="store_true")
    ap.add_argument("--resources", action="store_true")
    ap.add_argument("--source", choices=["best", "latest", "latest-average"], default="best",
                    help="network for --resources: the best by validation, the latest weights or their moving average")
    ap.add_argument("--progress", action="store_true")
    a = ap.parse_args()
    work = os.path.join(HERE, "work", a.run)
    if a.progress:
        progress(a.models, work, a.run)
    for m in a.models:
        if a.checkpoint:
            os.makedirs(os.path.join(HERE, "checkpoints", a.run), exist_ok=True)
            for suffix in ("latest", "best"):
                src = os.path.join(work, f"{m}_{suffix}.pt")
                if not os.path.exists(src):
                    print(f"(no {os.path.relpath(src, ROOT)} yet)")
                    continue
                dst = os.path.join(HERE, "checkpoints", a.run, f"{m}.pt" if suffix == "latest" else f"{m}_best.pt")
                shutil.copyfile(src, dst)
                print(f"{os.path.relpath(src, ROOT)} -> {os.path.relpath(dst, ROOT)}")
        if a.resources:
            net = lstm_model.Net()
            if a.source == "best":
                net.load_state_dict(torch.load(os.path.join(work, f"{m}_best.pt")))
            else:
                state = torch.load(os.path.join(work, f"{m}_latest.pt"))
                net.load_state_dict(state["ema" if a.source == "latest-average" else "net"])
            dst = os.path.join(ROOT, "resources", m + ".json")
            lstm_model.export(net, dst)
            print(f"{a.source} {m} of run {a.run} -> {os.path.relpath(dst, ROOT)}; now run "
                  "bash tools/model/make_shipped_fixtures.sh and the C++ model tests")


# What a reader of a run's table needs to know about how that run changed on the way.
RUN_NOTES = {
    "v3m": " (clips +3 dB up to vell1 step 2,800 and vell2 step 2,600; detector cells unbounded up to "
           "steps 3,200 and 3,000)",
    "v4o": " (odd networks: mirrored detector pairs, y(-x) = -y(x); steady tones in the pool from vell1 step "
           "7,100 and vell2 step 4,900, 30 % of every batch from steps 8,000 and 5,800; held loud passages "
           "and their release 15 % of every batch from vell1 step 10,700 and vell2 step 8,600)",
    "v4l": " (v4o's vell1 from its step 11,500 on: back-propagation through 0.5 s in batches of 16, a new "
           "learning-rate cosine from 5e-4, and from step 11,700 the held clips' release visible to the "
           "envelope term)",
    "v4r": " (v4o's vell2 from its step 12,000 on: a new learning-rate cosine from 5e-4 and the held clips' "
           "release visible to the envelope term)",
    "v4m": " (v4o's vell1 from its step 11,500 on: a new learning-rate cosine from 5e-4; held passages of "
           "50 ms to 1.4 s, 25 % of every batch, their release visible to the envelope term)",
    "v4n": " (as v4m, with 160 trains of decaying hits among the held clips)",
    "v3h": " (v3m's vell1 from its step 8,200 on: a new learning-rate cosine from 5e-4; steady tones 30 % and "
           "held passages of 50 ms to 1.4 s with trains of decaying hits 25 % of every batch)",
    "v4s": " (v4r's vell2 from its step 13,500 on: a new learning-rate cosine from 5e-4; held passages of "
           "50 ms to 1.4 s, 25 % of every batch, their release visible to the envelope term)",
    "v4t": " (v4s's vell2 from its step 15,500 on: a new learning-rate cosine from 5e-4; 160 treble tones of "
           "3 ... 18 kHz drawn with the steady tones, their non-gain error weighed 10 times)",
    "v3l": " (v3h's vell1 from its step 10,000 on with the same clips: back-propagation through 0.5 s in "
           "batches of 16, a new learning-rate cosine from 3e-4)",
    "v3t": " (v3m's vell1 from its step 8,200 on: a new learning-rate cosine from 5e-4; steady tones 30 % of "
           "every batch, 160 treble tones of 3 ... 18 kHz among them with their non-gain error weighed 10 "
           "times; no held passages)",
    "v4u": " (v4t's vell2 from its step 18,500 on with the same clips: a new learning-rate cosine from 3e-4)",
    "v4v": " (as v4u, the treble tones' error weighing 30x)",
    "v4w": " (as v4u, the treble tones' error weighing 100x)",
    "v4x": " (as v4w, the multipliers' cell weights bounded by 0.006: linear multipliers)",
}


def progress(models, work, run):
    """Write the run's validation history into its own section of docs/models.md, between
    <!-- progress RUN --> and <!-- /progress RUN -->; a run without a section gets one after the
    last.  The history comes from the work folder, else from the committed checkpoint."""
    import math
    L = [f"Validation during run `{run}`{RUN_NOTES.get(run, '')}: 32 held-out clips of 2 s over -72 ... +9 dB RMS; per-clip ESR "
         "and residual are normalised by each clip's reference energy, so loud, strongly compressed "
         "clips weigh most; the residual is what is left after fitting the output as gain x input in "
         "5 ms windows, the non-gain error what is left of the network's error after the same fit (its distortion, "
         "recorded since run v3m); the 'average' rows are the moving average of the weights, validated beside them.\n",
         "| Model | step | per-clip ESR | pre-emph. ESR | global ESR | residual (5 ms fit) | non-gain error |",
         "|---|---|---|---|---|---|---|"]
    for m in models:
        path = os.path.join(work, f"{m}_latest.pt")
        if not os.path.exists(path):
            path = os.path.join(HERE, "checkpoints", run, f"{m}.pt")
        s = torch.load(path)
        rows = [(step, "", r) for step, *r in s["hist"]]
        rows += [(step, " (average)", r) for step, *r in s.get("hist_ema", [])]
        # a run that went on from another's checkpoint holds that run's history too, in its table
        since = BRANCHES.get(run, {}).get(m, (None, 0))[1]
        rows = [r for r in rows if r[0] >= since]
        for step, what, (vc, vpc, vg, vres, *verr) in sorted(rows, key=lambda r: (r[0], r[1])):
            ng = f"{10 * math.log10(verr[0] + 1e-30):.1f} dB" if verr else ""
            L.append(f"| {m} | {step}{what} | {vc:.4f} | {vpc:.4f} | {vg:.4f} | "
                     f"{10 * math.log10(vres + 1e-30):.1f} dB | {ng} |")
        L.append(f"| {m} | {s['step']} (latest checkpoint) | | | | | |")
    text = "\n".join(L) + "\n"
    print(text)
    from models_doc import replace_section
    replace_section(f"<!-- progress {run} -->", f"<!-- /progress {run} -->", text, add_after="<!-- /progress ")


if __name__ == "__main__":
    main()
