"""Reference values for theory_test.cpp, computed apart from the program.

Standard library only: exact fractions for steady states, and for finite
horizons the chain's forward equations, with running integrals of the
figures as extra unknowns, stepped by their Taylor series in 60-digit
decimals (no uniformization). Run once: python3 theory_reference.py
"""
from decimal import Decimal, getcontext
from fractions import Fraction as F
from math import factorial

getcontext().prec = 60


def steady(lam, mu, c, k=None):
    """L_q, W_q (admitted clients), P(N = K), utilisation and P(wait) of M/M/c[/k]."""
    a = lam / mu
    rho = a / c
    weights = [a ** n / factorial(n) for n in range(c + 1)]
    if k is None:
        # Geometric tail summed in closed form.
        top = weights[c]
        total = sum(weights[:c]) + top / (1 - rho)
        pwait = top / (1 - rho) / total
        lq = top * rho / (1 - rho) ** 2 / total
        return dict(Lq=lq, Wq=lq / lam, PK=F(0), util=rho, Pwait=pwait)
    weights += [weights[c] * rho ** j for j in range(1, k - c + 1)]
    total = sum(weights)
    p = [w / total for w in weights]
    lq = sum((n - c) * p[n] for n in range(c + 1, k + 1))
    admitted = lam * (1 - p[k])
    util = sum(min(n, c) * p[n] for n in range(k + 1)) / c
    return dict(Lq=lq, Wq=lq / admitted, PK=p[k], util=util)


def finite(lam, mu, c, k, warm, horizon, times=(), h=Decimal("0.125"), terms=40):
    """Window expectations (served, L_q, utilisation, lost) and the curve at `times`."""
    lam, mu = Decimal(lam), Decimal(mu)
    states = k + 1
    # x = p(0..k), then integrals of service starts, waiting, busy/c, lost.
    def deriv(x, measuring):
        d = [Decimal(0)] * (states + 4)
        for n in range(states):
            out = (lam if n < k else 0) + min(n, c) * mu
            d[n] -= out * x[n]
            if n < k:
                d[n + 1] += lam * x[n]
            if n > 0:
                d[n - 1] += min(n, c) * mu * x[n]
        if measuring:
            d[states] = sum(lam * x[n] for n in range(min(c, states))) + \
                sum(c * mu * x[n] for n in range(c + 1, states))
            d[states + 1] = sum((n - c) * x[n] for n in range(c + 1, states))
            d[states + 2] = sum(min(n, c) * x[n] for n in range(states)) / c
            d[states + 3] = lam * x[k]
        return d

    def advance(x, span, measuring):
        steps = int(span / h)
        step = span / steps
        for _ in range(steps):
            term = x[:]
            total = x[:]
            for j in range(1, terms):
                term = [v * step / j for v in deriv(term, measuring)]
                total = [s + t for s, t in zip(total, term)]
            x = total
        return x

    x = [Decimal(0)] * (states + 4)
    x[1] = Decimal(1)
    curve = []
    now = Decimal(0)
    for t in times:
        x = advance(x, Decimal(t) - now, False) if Decimal(t) > now else x
        now = Decimal(t)
        curve.append((sum((n - c) * x[n] for n in range(c + 1, states)),
                      sum(min(n, c) * x[n] for n in range(states)) / c))
    if times:
        return curve
    if warm:
        x = advance(x, Decimal(warm), False)
    x = advance(x, Decimal(horizon), True)
    served = (0 if warm else 1) + x[states]
    return dict(served=served, Lq=x[states + 1] / Decimal(horizon), util=x[states + 2] / Decimal(horizon),
                lost=x[states + 3])


def show(name, figures):
    print(name)
    for key, value in figures.items():
        print(f"  {key} = {float(value)!r}")


show("M/M/2 lambda 1/60 mu 1/45", steady(F(1, 60), F(1, 45), 2))
show("M/M/3 lambda 1 mu 2/5", steady(F(1), F(2, 5), 3))
show("M/M/3/5 lambda 1 mu 2/5", steady(F(1), F(2, 5), 3, 5))
show("M/M/1/4 lambda 1 mu 1/2", steady(F(1), F(1, 2), 1, 4))
show("M/M/2/2 lambda 1 mu 1/3", steady(F(1), F(1, 3), 2, 2))
show("M/M/4/4 lambda 1 mu 1/1000", steady(F(1), F(1, 1000), 4, 4))
show("finite M/M/3/5 lambda 1 mu 2/5 T 4", finite(1, Decimal(2) / 5, 3, 5, 0, 4))
show("finite M/M/3/5 lambda 1 mu 2/5 W 3 T 4", finite(1, Decimal(2) / 5, 3, 5, 3, 4))
show("finite M/M/1/3 lambda 1 mu 1/2 W 1 T 6", finite(1, Decimal(1) / 2, 1, 3, 1, 6))
# Unlimited M/M/2 cut at 40 in system: from one client, over 5 time units at
# these rates, P(N = 40) is below 1e-30.
show("finite M/M/2 lambda 1 mu 2/3 T 5", finite(1, Decimal(2) / 3, 2, 40, 0, 5))
show("finite M/M/2 lambda 1 mu 2/3 W 2 T 3", finite(1, Decimal(2) / 3, 2, 40, 2, 3))
print("curve M/M/2 lambda 1 mu 2/3 at 0, 0.5, 2, 5")
for waiting, busy in finite(1, Decimal(2) / 3, 2, 40, 0, 0, times=(0, "0.5", 2, 5)):
    print(f"  {float(waiting)!r}, {float(busy)!r}")
print("curve M/M/3/5 lambda 1 mu 2/5 at 1, 3")
for waiting, busy in finite(1, Decimal(2) / 5, 3, 5, 0, 0, times=(1, 3)):
    print(f"  {float(waiting)!r}, {float(busy)!r}")
