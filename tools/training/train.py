"""Train one Plumtide model against its reference compressor.

  nice -n 19 /usr/bin/python3 tools/training/train.py --model vell1 --minutes 115 --val-every 10

Recipe (see README.md for the reasons):
  * training clips of 1.5 s, each starting from rest (network state zero, reference at rest),
    at RMS levels spread uniformly over -72 ... +3 dB (peaks up to +12 dBFS), half of them with
    level steps of up to +-30 dB; a curriculum starts with mid levels and widens to the full range;
  * truncated back-propagation in chunks of 4800 samples (100 ms) with the state carried across
    chunks, so the forward pass always sees the whole clip history;
  * loss per clip, normalised by that clip's energy (so quiet clips count as much as loud ones):
    ESR + pre-emphasised ESR (0.85) + 0.02 x mean absolute error of the 5 ms envelope in dB; the
    error's mean over each chunk is removed first (the plug-in's 20 Hz high-pass removes offsets);
  * a new network starts with unit time constants from 0.25 ms to 1 s (lstm_model.py), so that
    releases of hundreds of milliseconds can be learned at all;
  * Adam, learning rate 3e-3 with a cosine decay over the time budget to 5e-5, gradient clipping;
  * validation on held-out clips every few minutes; the best network is exported at once to the
    final model file (resources/<model>.json) and saved to tools/training/work/.
"""
import argparse
import math
import os
import sys
import time
import numpy as np
import torch

torch.set_num_threads(1)
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import refcomp  # noqa: E402
import material  # noqa: E402
import lstm_model  # noqa: E402

ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))


def build_set(split, n, clip_len, seed, p, level_range=(-72.0, 3.0)):
    x, lev = material.make_clips(split, n, clip_len, seed, level_range)
    y = np.empty_like(x)
    for s in range(0, n, 128):
        y[s:s + 128] = refcomp.compress(x[s:s + 128].astype(np.float64), p).astype(np.float32)
    return x, y, lev


def clip_loss(pred, tgt, e, ep, env_w):
    """pred, tgt: [B, T]; e, ep: per-clip energies (plain, pre-emphasised)."""
    err = pred - tgt
    # the plug-in's 20 Hz high-pass removes any steady offset of the network output: the error's
    # mean over the 100 ms chunk does not count
    err = err - err.mean(1, keepdim=True)
    esr = (err.pow(2).mean(1) / e).mean()
    dp = err[:, 1:] - 0.85 * err[:, :-1]
    esr_p = (dp.pow(2).mean(1) / ep).mean()
    loss = esr + esr_p
    env = torch.tensor(0.0)
    if env_w > 0:
        w = 240
        T = (pred.shape[1] // w) * w
        py = pred[:, :T].reshape(pred.shape[0], -1, w).pow(2).mean(2)
        ty = tgt[:, :T].reshape(tgt.shape[0], -1, w).pow(2).mean(2)
        fl = (e * 1e-3).unsqueeze(1)
        env = (10 * torch.log10(py + fl) - 10 * torch.log10(ty + fl)).abs().mean()
        loss = loss + env_w * env
    return loss, esr, esr_p, env


def evaluate(net, xv, yv, ev, evp):
    pred = lstm_model.run_batch(net, xv, chunk=24000)
    err = pred.astype(np.float64) - yv
    err -= err.mean(1, keepdims=True)  # offsets are removed by the plug-in's high-pass
    esr_clip = np.mean(np.mean(err ** 2, 1) / ev)
    dp = err[:, 1:] - 0.85 * err[:, :-1]
    esrp_clip = np.mean(np.mean(dp ** 2, 1) / evp)
    esr_global = np.sum(err ** 2) / np.sum(yv.astype(np.float64) ** 2)
    return esr_clip, esrp_clip, esr_global


def energies(y):
    y = y.astype(np.float64)
    e = np.mean(y ** 2, 1) + 1e-10
    d = y[:, 1:] - 0.85 * y[:, :-1]
    ep = np.mean(d ** 2, 1) + 1e-10
    return e, ep


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--model", required=True, choices=list(refcomp.MODELS))
    ap.add_argument("--minutes", type=float, default=80)
    ap.add_argument("--pool", type=int, default=1536)
    ap.add_argument("--val", type=int, default=48)
    ap.add_argument("--clip", type=float, default=1.5)
    ap.add_argument("--batch", type=int, default=48)
    ap.add_argument("--chunk", type=int, default=4800)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--lr-end", type=float, default=5e-5)
    ap.add_argument("--env-weight", type=float, default=0.02)
    ap.add_argument("--val-every", type=float, default=15.0, help="minutes")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default=None)
    ap.add_argument("--resume", default=None)
    ap.add_argument("--init", choices=["time-constants", "level-range"], default="time-constants",
                    help="initialisation of a new network (see lstm_model.py)")
    args = ap.parse_args()

    p = refcomp.MODELS[args.model]
    out_json = args.out or os.path.join(ROOT, "resources", args.model + ".json")
    work = os.path.join(HERE, "work")
    os.makedirs(work, exist_ok=True)
    ckpt = os.path.join(work, args.model + "_best.pt")
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    L = int(args.clip * refcomp.FS)

    t0 = time.time()
    xt, yt, lt = build_set("train", args.pool, L, 1000 + args.seed, p)
    xv, yv, _ = build_set("val", args.val, L, 2000, p)
    et, ept = energies(yt)
    ev, evp = energies(yv)
    print(f"data: {args.pool} training clips, {args.val} validation clips of {args.clip} s, "
          f"built in {time.time() - t0:.0f} s", flush=True)

    net = lstm_model.Net()
    if args.init == "time-constants":
        lstm_model.init_with_time_constants(net, args.seed)
    else:
        lstm_model.init_for_level_range(net, args.seed)
    if args.resume:
        net.load_state_dict(torch.load(args.resume))
    opt = torch.optim.Adam(net.parameters(), lr=args.lr)

    best = float("inf")
    budget = args.minutes * 60
    start = time.time()
    last_val = start
    step = 0
    seen = 0
    hist = []
    while True:
        el = time.time() - start
        frac = min(1.0, el / budget)
        lr = args.lr_end + 0.5 * (args.lr - args.lr_end) * (1 + math.cos(math.pi * frac))
        for gr in opt.param_groups:
            gr["lr"] = lr
        # curriculum over levels: mid levels first, the full range after 15 % of the budget
        if frac < 0.15:
            elig = np.nonzero((lt > -55) & (lt < -5))[0]
        else:
            elig = np.arange(len(lt))
        idx = rng.choice(elig, size=args.batch, replace=False)
        sign = torch.tensor(np.where(rng.random(args.batch) < 0.5, -1.0, 1.0), dtype=torch.float32).unsqueeze(1)
        X = torch.from_numpy(xt[idx]) * sign
        Y = torch.from_numpy(yt[idx]) * sign
        e = torch.tensor(et[idx], dtype=torch.float32)
        ep = torch.tensor(ept[idx], dtype=torch.float32)
        state = None
        acc = np.zeros(4)
        nch = 0
        for s in range(0, L, args.chunk):
            xb = X[:, s:s + args.chunk].unsqueeze(-1)
            yb = Y[:, s:s + args.chunk]
            pred, state = net(xb, state)
            loss, esr, esrp, env = clip_loss(pred.squeeze(-1), yb, e, ep, args.env_weight)
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
            opt.step()
            state = (state[0].detach(), state[1].detach())
            acc += [loss.item(), esr.item(), esrp.item(), env.item()]
            nch += 1
            step += 1
        seen += args.batch * L
        acc /= nch
        el = time.time() - start
        print(f"[{el / 60:6.1f} min] step {step:5d} lr {lr:.2e} loss {acc[0]:.4f} esr {acc[1]:.4f} "
              f"esr_pre {acc[2]:.4f} env_dB {acc[3]:.3f}  {seen / el:.0f} samples/s", flush=True)
        done = el >= budget
        if time.time() - last_val >= args.val_every * 60 or done:
            vc, vpc, vg = evaluate(net, xv, yv, ev, evp)
            last_val = time.time()
            score = vc + vpc
            tag = ""
            if np.isfinite(score) and score < best:
                best = score
                torch.save(net.state_dict(), ckpt)
                lstm_model.export(net, out_json)
                tag = "  -> best, exported"
            hist.append((el, vc, vpc, vg))
            np.save(os.path.join(work, args.model + "_val_history.npy"), np.array(hist))
            print(f"  VAL per-clip ESR {vc:.4f}  pre-emph {vpc:.4f}  global ESR {vg:.4f}{tag}", flush=True)
        if done:
            break
    print(f"done: best validation score {best:.4f}, model file {out_json}", flush=True)


if __name__ == "__main__":
    main()
