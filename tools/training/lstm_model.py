"""The Plumtide network (LSTM(1, 40) + Linear(40, 1) + input skip), its initialisation and
the model-file writer/reader."""
import json
import math
import numpy as np
import torch
import torch.nn as nn

HIDDEN = 40


class Net(nn.Module):
    def __init__(self):
        super().__init__()
        self.rec = nn.LSTM(1, HIDDEN, num_layers=1, batch_first=True)
        self.lin = nn.Linear(HIDDEN, 1, bias=True)

    def forward(self, x, state=None):
        """x: [batch, time, 1]; returns (network output + x, new state)."""
        h, state = self.rec(x, state)
        return self.lin(h) + x, state


def init_for_level_range(net, seed):
    """Initialisation that lets the one-input network sense levels from about -70 dBFS up.

    The default initialisation gives input weights of about 0.16, so quiet signals barely move
    any gate.  Here the input weights get log-uniform magnitudes from 0.3 to 300 (random sign),
    so that different units saturate at different input levels, and the forget gates get biases
    from 1 to 6 so that some units keep a long memory (envelope) from the start.  The output layer starts
    near zero, so the untrained model is close to a pass-through."""
    g = torch.Generator().manual_seed(seed)
    H = HIDDEN
    with torch.no_grad():
        mag = 10 ** (torch.rand(4 * H, 1, generator=g) * 3.0 - 0.5)
        sign = torch.where(torch.rand(4 * H, 1, generator=g) < 0.5, -1.0, 1.0)
        net.rec.weight_ih_l0.copy_(mag * sign)
        net.rec.weight_hh_l0.uniform_(-0.3, 0.3, generator=g)
        net.rec.bias_ih_l0.zero_()
        net.rec.bias_hh_l0.uniform_(-0.5, 0.5, generator=g)
        net.rec.bias_hh_l0[H:2 * H] = 1.0 + 5.0 * torch.rand(H, generator=g)
        net.lin.weight.uniform_(-1e-3, 1e-3, generator=g)
        net.lin.bias.zero_()


def init_with_time_constants(net, seed, fs=48000, tau_min=0.00025, tau_max=1.0):
    """Initialisation that gives the units memories from a fraction of a millisecond to a second.

    The level-range initialisation above leaves every forget gate below sigmoid(6), a memory of
    at most about 8 ms at 48 kHz, and training hardly moves biases that deep in the sigmoid: the
    networks trained from it learned the static curve but no attack or release at all.  Here each
    unit gets its own time constant, log-uniform from ``tau_min`` to ``tau_max`` (PyTorch's gate
    order is input, forget, cell, output):

      * forget bias logit(exp(-1 / (tau * fs))), so the cell decays with that time constant;
      * input-gate bias of about minus the forget bias, so the cell is a leaky average with unit
        gain instead of an integrator that saturates; a large input weight on that gate still
        opens it on loud peaks, which is a fast attack;
      * small input and recurrent weights on the forget gates of units slower than 2 ms, so that
        the signal does not shorten their memory every half cycle;
      * input weights of the input, cell and output gates log-uniform from 0.3 to 300 as before:
        the product of the input and cell gates carries a term in x squared, whose average is the
        signal's energy at the level each unit is sensitive to.
    """
    g = torch.Generator().manual_seed(seed)
    H = HIDDEN
    with torch.no_grad():
        mag = 10 ** (torch.rand(4 * H, 1, generator=g) * 3.0 - 0.5)
        sign = torch.where(torch.rand(4 * H, 1, generator=g) < 0.5, -1.0, 1.0)
        w_ih = mag * sign
        w_hh = torch.empty(4 * H, H).uniform_(-0.3, 0.3, generator=g)
        b = torch.empty(4 * H).uniform_(-0.5, 0.5, generator=g)

        quantiles = (torch.arange(H, dtype=torch.float64) + torch.rand(H, generator=g, dtype=torch.float64)) / H
        tau = tau_min * (tau_max / tau_min) ** quantiles
        tau = tau[torch.randperm(H, generator=g)]
        keep = torch.exp(-1.0 / (tau * fs))
        b_f = torch.log(keep / (1.0 - keep))
        b[H:2 * H] = b_f.float()
        b[0:H] = (-b_f + 1.0).clamp(max=0.0).float()

        slow = tau > 0.002
        w_ih[H:2 * H][slow] *= 0.5 / mag[H:2 * H][slow]
        w_hh[H:2 * H][slow] *= 0.1

        net.rec.weight_ih_l0.copy_(w_ih)
        net.rec.weight_hh_l0.copy_(w_hh)
        net.rec.bias_ih_l0.zero_()
        net.rec.bias_hh_l0.copy_(b)
        net.lin.weight.uniform_(-1e-3, 1e-3, generator=g)
        net.lin.bias.zero_()


def _num(v):
    # shortest decimal that reads back to the float32 value in double precision
    return repr(float(np.float32(v)))


def _arr(a):
    if a.ndim == 1:
        return "[" + ", ".join(_num(v) for v in a) + "]"
    return "[" + ", ".join(_arr(r) for r in a) + "]"


STATE_KEYS = ["rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0",
              "lin.weight", "lin.bias"]
HEADER = ('{"model_data": {"model": "SimpleRNN", "input_size": 1, "skip": 1, "output_size": 1, '
          '"unit_type": "LSTM", "num_layers": 1, "hidden_size": 40, "bias_fl": true}, "state_dict": {')


def model_json(net):
    sd = net.state_dict()
    parts = []
    for k in STATE_KEYS:
        a = sd[k].detach().cpu().numpy().astype(np.float32)
        parts.append('"%s": %s' % (k, _arr(a)))
    return HEADER + ", ".join(parts) + "}}"


def export(net, path):
    """Write the model file and verify that every value reads back to the same float32 bits."""
    text = model_json(net)
    assert text.isascii() and "\n" not in text
    back = json.loads(text)
    sd = net.state_dict()
    for k in STATE_KEYS:
        a = sd[k].detach().cpu().numpy().astype(np.float32)
        b = np.array(back["state_dict"][k], dtype=np.float64).astype(np.float32)
        assert a.shape == b.shape and np.array_equal(a.view(np.uint32), b.view(np.uint32)), k
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(text)
    import os
    os.replace(tmp, path)


def load(path):
    with open(path) as f:
        d = json.load(f)
    net = Net()
    sd = {k: torch.tensor(np.array(v, dtype=np.float32)) for k, v in d["state_dict"].items()}
    net.load_state_dict(sd)
    return net


def run(net, x, chunk=48000):
    """Run a 1-D float signal through the network from rest, as one sequence (float32)."""
    x = torch.as_tensor(np.asarray(x, dtype=np.float32)).view(1, -1, 1)
    out = []
    state = None
    with torch.no_grad():
        for s in range(0, x.shape[1], chunk):
            y, state = net(x[:, s:s + chunk], state)
            out.append(y)
    return torch.cat(out, 1).view(-1).numpy()


def run_batch(net, X, chunk=48000):
    X = torch.as_tensor(np.asarray(X, dtype=np.float32)).unsqueeze(-1)
    out = []
    state = None
    with torch.no_grad():
        for s in range(0, X.shape[1], chunk):
            y, state = net(X[:, s:s + chunk], state)
            out.append(y)
    return torch.cat(out, 1).squeeze(-1).numpy()


def init_multiplier(net, seed, n_mult=12, w_cell=0.05):
    """Time-constant initialisation plus ``n_mult`` units built as multipliers (models v3).

    A compressor's output is x * g(t) with a gain g that moves slowly; the network output (before
    the skip) is x * (g - 1).  An LSTM unit can form such a product almost linearly: with its
    forget gate shut (bias -8) and its input gate open (bias +4) the cell follows the sample,
    c = i * tanh(w_cell * x), in the linear part of tanh (w_cell x <= 0.2 up to +12 dBFS), and
    h = o * tanh(c) is then the sample times the output gate o.  The output gate gets no input
    weight (it must not follow the waveform) and listens through its recurrent weights only to
    the slow units, which act as level detectors; its bias of -5 keeps o near zero at rest, so a
    quiet signal passes unchanged.  The multiplier units' own outputs feed no gate (their h
    follows the waveform) and the output layer reads them with weight -2 (a reduction).
    The units with the shortest time constants of the time-constant initialisation become the
    multipliers; the others stay detectors with memories from milliseconds to a second."""
    init_with_time_constants(net, seed)
    H = HIDDEN
    with torch.no_grad():
        b = net.rec.bias_hh_l0
        # the time-constant initialisation stores each unit's forget bias: the shortest memories
        # have the smallest biases
        order = torch.argsort(b[H:2 * H])
        mult = order[:n_mult]
        det = order[n_mult:]
        g = torch.Generator().manual_seed(seed + 7)
        W = net.rec.weight_ih_l0
        U = net.rec.weight_hh_l0
        for q in range(4):
            U[q * H + mult, :] = 0.0
            W[q * H + mult, :] = 0.0
            b[q * H + mult] = 0.0
        U[:, mult] = 0.0  # nothing listens to the multipliers' waveform-following outputs
        b[0 * H + mult] = 4.0      # input gate open
        b[1 * H + mult] = -8.0     # forget gate shut: the cell follows the sample
        W[2 * H + mult, 0] = w_cell  # cell candidate: tanh(w_cell x), linear part
        b[3 * H + mult] = -5.0     # output gate nearly shut at rest
        rows = (3 * H + mult).unsqueeze(1)
        U[rows, det.unsqueeze(0)] = torch.empty(n_mult, len(det)).uniform_(-0.5, 0.5, generator=g)
        net.lin.weight[0, mult] = -2.0
    return mult


# bound of the multipliers' cell-candidate weight: tanh(w x) stays in its linear part up to +12 dBFS
W_MAX = 0.06


def keep_multipliers_linear(net, mult, w_max=W_MAX):
    """Project the weights back onto networks whose multiplier units stay linear (the
    ``multipliers`` structure of train.py), after every optimiser step.

    Trained freely from the multiplier start, the networks gave their multipliers input weights
    on the input and output gates and a bias on the cell candidate: the gain then came from
    where each sample sits on a sigmoid or tanh curve, which is harmonic distortion at every
    level.  Here, for the multiplier units ``mult``: the cell candidate is tanh(w x) alone
    (|w| <= ``w_max``, odd, in its linear part up to +12 dBFS), the input and forget gates hear no
    sample (they listen to the detectors only), and nothing listens to their outputs.  For every
    unit the output gate hears no sample, so no unit's output is switched at audio rate.  The
    detectors' input and cell gates keep their input weights: they must hear the level.  The
    output layer reads the multipliers only, without a bias: a compressor's output minus its input
    is the input times a gain, and a detector's output is a function of the level, not of the
    sample."""
    H = HIDDEN
    mult = torch.as_tensor(mult, dtype=torch.long)
    with torch.no_grad():
        W = net.rec.weight_ih_l0
        U = net.rec.weight_hh_l0
        W[3 * H:4 * H] = 0.0
        W[0 * H + mult] = 0.0
        W[1 * H + mult] = 0.0
        W[2 * H + mult] = W[2 * H + mult].clamp(-w_max, w_max)
        U[2 * H + mult] = 0.0
        net.rec.bias_ih_l0[2 * H + mult] = 0.0
        net.rec.bias_hh_l0[2 * H + mult] = 0.0
        U[:, mult] = 0.0
        det = torch.ones(H, dtype=torch.bool)
        det[mult] = False
        net.lin.weight[0, det] = 0.0
        # an offset after the network is removed by the high-pass, and the loss cannot see it, so
        # the bias drifted freely (to -0.067 by step 1400 of vell2): heard only as the high-pass's
        # step response, a thump, whenever the network starts from rest
        net.lin.bias.zero_()


def mirror_detectors(net, mult):
    """Pair the detectors as mirror images for the ``odd`` structure: of each pair, the second
    unit is the first one with the sign of every input weight turned, so that on the negated
    signal it does what the first does on the signal.  Pairs are formed from neighbours in time
    constant (the forget biases of the time-constant initialisation).  Returns the pairs."""
    H = HIDDEN
    mult_set = set(int(u) for u in mult)
    det = [u for u in range(H) if u not in mult_set]
    with torch.no_grad():
        det.sort(key=lambda u: float(net.rec.bias_hh_l0[H + u] + net.rec.bias_ih_l0[H + u]))
        pairs = [(det[k], det[k + 1]) for k in range(0, len(det) - 1, 2)]
        mirror = {}
        for a, b in pairs:
            mirror[a], mirror[b] = b, a
        W = net.rec.weight_ih_l0
        U = net.rec.weight_hh_l0
        for a, b in pairs:
            for q in range(4):
                W[q * H + b] = -W[q * H + a]
                net.rec.bias_ih_l0[q * H + b] = net.rec.bias_ih_l0[q * H + a]
                net.rec.bias_hh_l0[q * H + b] = net.rec.bias_hh_l0[q * H + a]
                for e in det:
                    U[q * H + b, mirror[e]] = U[q * H + a, e]
    keep_odd(net, mult, pairs)
    return pairs


def keep_odd(net, mult, pairs, w_max=W_MAX):
    """Project the weights onto networks whose output is an odd function of the input signal:
    out(-x) = -out(x) for every signal, from rest (the ``odd`` structure of train.py, on top of
    the multipliers structure).

    The references detect the level from x squared, so they are odd; a network that is not
    spends units on cancelling even harmonics it makes itself (the multipliers' second harmonic
    was the largest of the step-6,700 vell1 network: -39 dB against -45 dB for the third, 100 Hz
    tone, Compress 0.2).  Under x -> -x the detectors of a pair trade places and the multipliers
    change sign when:
      * of each detector pair (a, b): b's input weights are minus a's, its biases are a's, and
        its recurrent weight from detector e is a's from e's mirror;
      * each multiplier's input, forget and output gates weigh the two detectors of a pair alike
        (they then hear only what is even in x), and its cell candidate tanh(w x) is odd;
      * the output layer reads only the multipliers, without a bias (keep_multipliers_linear).
    Each tied set is replaced by its mean (signs turned where they must be): the nearest network
    of the structure."""
    H = HIDDEN
    keep_multipliers_linear(net, mult, w_max)
    mult = torch.as_tensor(mult, dtype=torch.long)
    mirror = {}
    for a, b in pairs:
        mirror[a], mirror[b] = b, a
    det = sorted(mirror)
    perm = torch.tensor([mirror[e] for e in det], dtype=torch.long)
    det_t = torch.tensor(det, dtype=torch.long)
    with torch.no_grad():
        W = net.rec.weight_ih_l0
        U = net.rec.weight_hh_l0
        for q in range(4):
            for a, b in pairs:
                ra, rb = q * H + a, q * H + b
                w = 0.5 * (W[ra] - W[rb])
                W[ra], W[rb] = w, -w
                for bias in (net.rec.bias_ih_l0, net.rec.bias_hh_l0):
                    m = 0.5 * (bias[ra] + bias[rb])
                    bias[ra], bias[rb] = m, m
                # U[rb, mirror(e)] = U[ra, e] for every detector e
                ua = U[ra, det_t].clone()
                ub = U[rb, perm].clone()
                m = 0.5 * (ua + ub)
                U[ra, det_t] = m
                U[rb, perm] = m
            if q != 2:
                rows = q * H + mult
                for a, b in pairs:
                    m = 0.5 * (U[rows, a] + U[rows, b])
                    U[rows, a] = m
                    U[rows, b] = m


INITS = {"multiplier": init_multiplier, "time-constants": init_with_time_constants,
         "level-range": init_for_level_range}
