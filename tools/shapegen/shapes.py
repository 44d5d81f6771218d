"""Operations on outlines held as coefficient vectors (complex, frequencies trace.FREQS)."""

import numpy as np

import checks
import trace

SHIFTS = np.arange(0, trace.SAMPLES, 2)  # the engine aligns morphs by even cyclic offsets only
ALL_SHIFTS = np.arange(trace.SAMPLES)    # every rotation: how alike two outlines are at all


def _phase(shifts):
    return np.exp(-1j * np.outer(trace.FREQS, 2 * np.pi * shifts / trace.SAMPLES))


_PHASE = _phase(SHIFTS)  # (64, 80)
_PHASE_ALL = _phase(ALL_SHIFTS)


def _table(shifts):
    return _PHASE if shifts is SHIFTS else _PHASE_ALL


def aligned_distances(a, B, shifts=SHIFTS):
    """RMS distance between outline a and each row of B at the best cyclic offset of `shifts`.

    Over 160 samples the mean of |a_k - b_(k+s)|^2 equals the sum over frequencies of
    |a_f - b_f e^(i f tau_s)|^2 exactly (order 32 is far below the sampling limit),
    so the search over offsets is one matrix product.
    """
    corr = ((a[None, :] * np.conj(B)) @ _table(shifts)).real  # (n, shifts)
    d2 = np.sum(np.abs(a) ** 2) + np.sum(np.abs(B) ** 2, axis=1) - 2 * corr.max(axis=1)
    return np.sqrt(np.maximum(d2, 0))


def best_offset(a, b):
    corr = ((a * np.conj(b)) @ _PHASE).real
    return int(SHIFTS[int(np.argmax(corr))])


def shifted(c, s):
    """Coefficients of the same curve with its samples renumbered: new sample k = old sample k + s."""
    return c * np.exp(1j * trace.FREQS * 2 * np.pi * s / trace.SAMPLES)


def distance_matrix(C, shifts=SHIFTS, block=48):
    n = len(C)
    D = np.zeros((n, n))
    for i in range(0, n, block):
        blk = C[i:i + block]
        corr = ((blk[:, None, :] * np.conj(C)[None, :, :]).reshape(-1, C.shape[1]) @ _table(shifts)).real
        corr = corr.reshape(len(blk), n, -1).max(axis=2)
        d2 = (np.sum(np.abs(blk) ** 2, axis=1)[:, None] + np.sum(np.abs(C) ** 2, axis=1)[None, :]
              - 2 * corr)
        D[i:i + block] = np.sqrt(np.maximum(d2, 0))
    D = np.minimum(D, D.T)
    np.fill_diagonal(D, 0)
    return D


def untangle(c):
    """Damp the upper harmonics just enough that the 160-sample outline does not cross itself.

    Thin legs, antennae and tails traced at order 32 can overshoot into small loops;
    a Gaussian roll-off removes the loops while keeping the silhouette.
    """
    if not checks.crosses_batch(trace.synth(c))[0]:
        return c, 0.0
    m = np.abs(trace.FREQS) / trace.ORDER
    for k in (0.25, 0.5, 0.8, 1.2, 1.8, 2.5, 3.5, 5.0, 7.0, 10.0, 14.0, 20.0):
        d = c * np.exp(-k * m * m)
        if not checks.crosses_batch(trace.synth(d))[0]:
            return d, k
    return None, None
