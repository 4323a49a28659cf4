"""The explicit steps that take results out of the work folder (training never does this itself).

  /usr/bin/python3 tools/training/export.py --checkpoint vell1 vell2 [--run v3]
      copy tools/training/work/<run>/<model>_latest.pt (network, optimiser, generator states,
      step, validation history) and <model>_best.pt to tools/training/checkpoints/, to be
      committed: `train.py --from-committed` resumes from there in a fresh work folder.

  /usr/bin/python3 tools/training/export.py --resources vell1 vell2 [--run v3] [--source best|latest]
      write resources/<model>.json from the best (by validation score) or the latest network of
      the run.  Afterwards: bash tools/model/make_shipped_fixtures.sh, and the C++ model tests.
"""
import argparse
import os
import shutil
import sys
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import lstm_model  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("models", nargs="+")
    ap.add_argument("--run", default="v3")
    ap.add_argument("--checkpoint", action="store_true")
    ap.add_argument("--resources", action="store_true")
    ap.add_argument("--source", choices=["best", "latest"], default="best")
    a = ap.parse_args()
    work = os.path.join(HERE, "work", a.run)
    for m in a.models:
        if a.checkpoint:
            os.makedirs(os.path.join(HERE, "checkpoints"), exist_ok=True)
            for suffix in ("latest", "best"):
                src = os.path.join(work, f"{m}_{suffix}.pt")
                dst = os.path.join(HERE, "checkpoints", f"{m}.pt" if suffix == "latest" else f"{m}_best.pt")
                shutil.copyfile(src, dst)
                print(f"{os.path.relpath(src, ROOT)} -> {os.path.relpath(dst, ROOT)}")
        if a.resources:
            net = lstm_model.Net()
            if a.source == "best":
                net.load_state_dict(torch.load(os.path.join(work, f"{m}_best.pt")))
            else:
                net.load_state_dict(torch.load(os.path.join(work, f"{m}_latest.pt"))["net"])
            dst = os.path.join(ROOT, "resources", m + ".json")
            lstm_model.export(net, dst)
            print(f"{a.source} {m} of run {a.run} -> {os.path.relpath(dst, ROOT)}; now run "
                  "bash tools/model/make_shipped_fixtures.sh and the C++ model tests")


if __name__ == "__main__":
    main()
