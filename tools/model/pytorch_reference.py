#!/usr/bin/python3
"""Independent cross-check of Plumtide's LSTM engine with PyTorch.

Run with /usr/bin/python3 (the interpreter that has Debian's python3-torch).

  make-model  writes a random model in the trainer's file format
  signal      writes a test signal, one sample per line (two columns for a
              conditioned model: audio and control value)
  run         runs a model file through torch.nn.LSTM + nn.Linear + the input
              skip and writes one output per line

Model weights are float32 values written as the shortest decimal that reads
back to them in double precision, as the trainer writes them; signals and
outputs use the shortest decimal that reads back to the same float32.
"""

import argparse
import json
import sys

import numpy as np

HIDDEN = 40
HEADER_KEYS = ("model", "input_size", "skip", "output_size", "unit_type",
               "num_layers", "hidden_size", "bias_fl")


def f32_text(x):
    return repr(float(np.float32(x)))


def sample_text(x):
    return str(np.float32(x))


def array_text(a):
    if a.ndim == 1:
        return "[" + ", ".join(f32_text(v) for v in a) + "]"
    return "[" + ", ".join(array_text(row) for row in a) + "]"


def make_model(args):
    rng = np.random.default_rng(args.seed)
    n = args.input_size

    def draw(shape, scale):
        a = rng.standard_normal(shape) * scale
        if args.quantum:
            # Weights on a coarse binary grid have short decimals: small files.
            a = np.round(a / args.quantum) * args.quantum
        return a.astype(np.float32)

    weight_ih = draw((4 * HIDDEN, n), args.input_scale)
    weight_hh = draw((4 * HIDDEN, HIDDEN), args.recurrent_scale / np.sqrt(HIDDEN))
    bias_ih = draw((4 * HIDDEN,), args.bias_scale)
    bias_hh = draw((4 * HIDDEN,), args.bias_scale)
    # Rows 40..79 are the forget gate: an open forget gate keeps the cell state
    # across many samples.
    bias_ih[HIDDEN:2 * HIDDEN] += np.float32(args.forget_bias)
    lin_weight = draw((1, HIDDEN), args.output_scale)
    lin_bias = draw((1,), args.bias_scale)

    header = ('{"model": "SimpleRNN", "input_size": %d, "skip": 1, "output_size": 1, '
              '"unit_type": "LSTM", "num_layers": 1, "hidden_size": 40, "bias_fl": true}' % n)
    arrays = [("rec.weight_ih_l0", weight_ih), ("rec.weight_hh_l0", weight_hh),
              ("rec.bias_ih_l0", bias_ih), ("rec.bias_hh_l0", bias_hh),
              ("lin.weight", lin_weight), ("lin.bias", lin_bias)]
    state = ", ".join('"%s": %s' % (k, array_text(v)) for k, v in arrays)
    text = '{"model_data": %s, "state_dict": {%s}}' % (header, state)

    with open(args.output, "w", encoding="ascii") as f:
        f.write(text)


def make_signal(args):
    rng = np.random.default_rng(args.seed)
    t = np.arange(args.length, dtype=np.float64)
    level = 0.55 + 0.45 * np.sin(2 * np.pi * t / 1500.0)
    tone = np.sin(2 * np.pi * t * 110.0 / 48000.0) + 0.5 * np.sin(2 * np.pi * t * 1730.0 / 48000.0)
    bursts = np.where((t // 400) % 3 == 2, 3.0, 1.0)
    audio = args.peak * (level * tone * 0.6 * bursts + 0.1 * rng.standard_normal(args.length))
    audio = (np.round(audio * 4096.0) / 4096.0).astype(np.float32)  # short decimals
    columns = [audio]
    if args.input_size == 2:
        columns.append((0.5 + 0.5 * np.sin(2 * np.pi * t / 700.0)).astype(np.float32))
    with open(args.output, "w", encoding="ascii") as f:
        for row in zip(*columns):
            f.write(" ".join(sample_text(v) for v in row) + "\n")


def run_model(args):
    import torch

    torch.set_num_threads(1)
    with open(args.model, encoding="utf-8") as f:
        doc = json.load(f)

    n = int(doc["model_data"]["input_size"])
    sd = doc["state_dict"]
    lstm = torch.nn.LSTM(input_size=n, hidden_size=HIDDEN, num_layers=1, batch_first=True)
    lin = torch.nn.Linear(HIDDEN, 1)

    def tensor(key):
        return torch.tensor(np.asarray(sd[key], dtype=np.float32))

    with torch.no_grad():
        # PyTorch keeps the trainer's gate order (input, forget, cell, output).
        lstm.weight_ih_l0.copy_(tensor("rec.weight_ih_l0"))
        lstm.weight_hh_l0.copy_(tensor("rec.weight_hh_l0"))
        lstm.bias_ih_l0.copy_(tensor("rec.bias_ih_l0"))
        lstm.bias_hh_l0.copy_(tensor("rec.bias_hh_l0"))
        lin.weight.copy_(tensor("lin.weight")[:1])
        lin.bias.copy_(tensor("lin.bias")[:1])

        x = np.loadtxt(args.input, dtype=np.float32, ndmin=2)
        if x.shape[1] != n:
            sys.exit("signal has %d columns, model needs %d" % (x.shape[1], n))

        hidden, (h, c) = lstm(torch.from_numpy(x).unsqueeze(0))
        y = lin(hidden)[0, :, 0] + torch.from_numpy(x[:, 0])

    with open(args.output, "w", encoding="ascii") as f:
        for v in y.numpy():
            f.write(sample_text(v) + "\n")

    if args.verbose:
        gates = hidden[0].numpy()
        print("samples %d, |y - x| max %.4g, |h| mean %.3f, final |c| max %.3f"
              % (len(y), float(np.max(np.abs(y.numpy() - x[:, 0]))), float(np.mean(np.abs(gates))),
                 float(c.abs().max())))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)

    p = sub.add_parser("make-model", help="write a random model file")
    p.add_argument("output")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--input-size", type=int, choices=(1, 2), default=1)
    p.add_argument("--input-scale", type=float, default=1.0)
    p.add_argument("--recurrent-scale", type=float, default=1.0, help="times 1/sqrt(40)")
    p.add_argument("--bias-scale", type=float, default=0.3)
    p.add_argument("--forget-bias", type=float, default=0.0)
    p.add_argument("--output-scale", type=float, default=0.3)
    p.add_argument("--quantum", type=float, default=0.0, help="round weights to multiples of this")
    p.set_defaults(func=make_model)

    p = sub.add_parser("signal", help="write a test signal")
    p.add_argument("output")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--length", type=int, default=3000)
    p.add_argument("--peak", type=float, default=1.0)
    p.add_argument("--input-size", type=int, choices=(1, 2), default=1)
    p.set_defaults(func=make_signal)

    p = sub.add_parser("run", help="run a model over a signal with PyTorch")
    p.add_argument("model")
    p.add_argument("input")
    p.add_argument("output")
    p.add_argument("--verbose", action="store_true")
    p.set_defaults(func=run_model)

    args = parser.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
