"""Reference values for family_check_test.cpp, computed apart from the program.

Standard library only, exact fractions throughout. Run once:
python3 family_reference.py

- M/M/2 and M/D/1: Erlang C and Pollaczek-Khinchine by hand.
- M/E3/1/8: the steady state of the chain on (number in system, phase of the
  service in progress), solved by Gaussian elimination; the loss probability
  is P(number in system = 8), seen by Poisson arrivals as it is.
- The finite-horizon offsets of M/M/2 and M/M/2/5. A run handles the first
  event past the horizon in full, so it counts one more service start when
  that event starts one; by the horizon the chain is at its steady state to
  far better than the runs can tell, so the chance is taken there:
  sum over n of p_n (lambda 1{n < c} + c mu 1{n > c}) / (lambda + min(n, c) mu).
  The simulated queue length leaves out the waits, so far, of the clients
  still waiting at the horizon: their total age has the steady-state mean
  lambda_admitted E[W_q^2] / 2, divided by the horizon.
"""
from fractions import Fraction as F
from math import factorial


def mmc(lam, mu, c, k=None, top=4000):
    """Steady-state probabilities of M/M/c[/k], the unlimited line cut far out."""
    last = k if k is not None else top
    w = [F(1)]
    for n in range(1, last + 1):
        w.append(w[-1] * lam / (min(n, c) * mu))
    total = sum(w)
    return [x / total for x in w]


def report(name, **figures):
    print(name)
    for key, value in figures.items():
        print(f"  {key} = {float(value)!r}")


lam = F(1, 60)

# M/M/2, mean service 90: Erlang C in closed form.
mu = F(1, 90)
a = lam / mu
rho = a / 2
weights = [a ** n / factorial(n) for n in range(3)]
erlang_c = weights[2] / (1 - rho) / (weights[0] + weights[1] + weights[2] / (1 - rho))
wq = erlang_c / (2 * mu - lam)
report("M/M/2 steady state", wait=wq, line=lam * wq, utilisation=rho)

# M/D/1, service 45: W_q = lambda E[S^2] / (2 (1 - rho)).
s = F(45)
rho = lam * s
wq = lam * s * s / (2 * (1 - rho))
report("M/D/1 steady state", wait=wq, line=lam * wq, utilisation=rho)

# M/E3/1/8, mean service 45: phases of rate 3/45, states (0) and (n, phase).
K, PHASES = 8, 3
nu = F(PHASES, 45)
states = [(0, 0)] + [(n, j) for n in range(1, K + 1) for j in range(1, PHASES + 1)]
index = {s: i for i, s in enumerate(states)}
size = len(states)
Q = [[F(0)] * size for _ in range(size)]


def rate(src, dst, r):
    Q[index[src]][index[dst]] += r
    Q[index[src]][index[src]] -= r


rate((0, 0), (1, 1), lam)
for n in range(1, K + 1):
    for j in range(1, PHASES + 1):
        if n < K:
            rate((n, j), (n + 1, j), lam)
        if j < PHASES:
            rate((n, j), (n, j + 1), nu)
        elif n > 1:
            rate((n, j), (n - 1, 1), nu)
        else:
            rate((n, j), (0, 0), nu)
# pi Q = 0 with sum pi = 1: the transposed system, its last equation replaced.
A = [[Q[r][c] for r in range(size)] for c in range(size)]
b = [F(0)] * size
A[-1] = [F(1)] * size
b[-1] = F(1)
for col in range(size):
    pivot = next(r for r in range(col, size) if A[r][col] != 0)
    A[col], A[pivot] = A[pivot], A[col]
    b[col], b[pivot] = b[pivot], b[col]
    for r in range(size):
        if r != col and A[r][col] != 0:
            f = A[r][col] / A[col][col]
            A[r] = [x - f * y for x, y in zip(A[r], A[col])]
            b[r] -= f * b[col]
pi = [b[i] / A[i][i] for i in range(size)]
p = [sum(pi[index[(n, j)]] for j in range(1, PHASES + 1)) if n else pi[0] for n in range(K + 1)]
lq = sum((n - 1) * p[n] for n in range(2, K + 1))
report("M/E3/1/8 steady state", wait=lq / (lam * (1 - p[K])), line=lq, utilisation=1 - p[0], loss=p[K])


def offsets(c, k, horizon):
    mu = F(1, 90)
    p = mmc(lam, mu, c, k)
    last = len(p) - 1
    full = k if k is not None else None
    extra = F(0)
    for n, pn in enumerate(p):
        arrival = lam if (n < c and n != full) else 0
        departure = c * mu if n > c else 0
        extra += pn * (arrival + departure) / (lam + min(n, c) * mu)
    # An arrival finding n >= c (and room) waits Erlang(n - c + 1, c mu).
    admitted = sum(pn for n, pn in enumerate(p) if n != full)
    second = sum(pn * (n - c + 1) * (n - c + 2) / (c * mu) ** 2
                 for n, pn in enumerate(p) if n >= c and n != full and n < last) / admitted
    lam_admitted = lam * admitted
    return extra, lam_admitted * second / 2 / horizon


extra, deficit = offsets(2, None, 28800)
report("M/M/2 over 28800 from empty", served_extra=extra, line_deficit=deficit)
extra, deficit = offsets(2, 5, 28800)
report("M/M/2/5 over 28800 from empty", served_extra=extra, line_deficit=deficit)
