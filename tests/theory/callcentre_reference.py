"""Reference values for erlang_a_test.cpp and staffed_day_test.cpp, computed
apart from the program.

numpy only. Steady states: the generator matrix of the number in system,
solved as a linear system (no product of birth-death ratios). The service
level and the mean waits: the chain of one tagged arrival's place in line
with absorbing states "served" and "abandoned", by its fundamental matrix
and a matrix exponential (scaling and squaring of a Taylor series), not
by uniformization. The day: the generator of (number in system, servers
present) enumerated afresh, with the time integrals read off the
exponential of the generator bordered by an identity. Run once:
/usr/bin/python3 callcentre_reference.py (Debian's python3 with python3-numpy)
"""
import numpy as np


def expm(a):
    """Matrix exponential by scaling and squaring a 30-term Taylor series."""
    norm = np.abs(a).sum(axis=1).max()
    squarings = max(0, int(np.ceil(np.log2(norm))) + 1) if norm > 0 else 0
    b = a / 2 ** squarings
    result = np.eye(len(a))
    term = np.eye(len(a))
    for k in range(1, 31):
        term = term @ b / k
        result = result + term
    for _ in range(squarings):
        result = result @ result
    return result


def stationary(q):
    n = len(q)
    a = np.vstack([q.T, np.ones(n)])
    b = np.zeros(n + 1)
    b[-1] = 1
    return np.linalg.lstsq(a, b, rcond=None)[0]


def erlang_a(lam, mu, c, theta, k=None, taus=()):
    top = k if k is not None else c + 400
    q = np.zeros((top + 1, top + 1))
    for n in range(top + 1):
        if n < top:
            q[n, n + 1] = lam
        if n > 0:
            q[n, n - 1] = min(n, c) * mu + max(n - c, 0) * theta
        q[n, n] = -q[n].sum()
    p = stationary(q)
    loss = p[top] if k is not None else 0.0
    accepted = 1 - loss
    last = top - 1 if k is not None else top
    lq = sum(max(n - c, 0) * p[n] for n in range(top + 1))
    # Tagged arrival: transient places 1..J, then served, abandoned.
    places = last - c + 1
    v = np.array([p[c + j - 1] for j in range(1, places + 1)]) / accepted
    t = np.zeros((places, places))
    to_served = np.zeros(places)
    to_abandon = np.full(places, theta)
    for j in range(1, places + 1):
        forward = c * mu + (j - 1) * theta
        if j == 1:
            to_served[0] = forward
        else:
            t[j - 1, j - 2] = forward
        t[j - 1, j - 1] = -(forward + theta)
    fundamental = np.linalg.inv(-t)
    at_once = sum(p[n] for n in range(c)) / accepted
    served = at_once + v @ fundamental @ to_served
    abandoned = v @ fundamental @ to_abandon
    wait_served = v @ fundamental @ fundamental @ to_served
    wait_abandoned = v @ fundamental @ fundamental @ to_abandon
    g = np.zeros((places + 2, places + 2))
    g[:places, :places] = t
    g[:places, places] = to_served
    g[:places, places + 1] = to_abandon
    within = [at_once + (v @ expm(g * tau)[:places, places]) for tau in taus]
    return dict(
        Pwait=1 - at_once, Pabandon=abandoned, PabandonLittle=theta * lq / (lam * accepted),
        Ploss=loss, Wq=lq / (lam * accepted), Wserved=wait_served / served,
        Wabandoned=wait_abandoned / abandoned if theta > 0 else None,
        Lq=lq, util=sum(min(n, c) * p[n] for n in range(top + 1)) / c, within=within)


def day(mu, theta, k, stretches, start=None):
    """Per stretch: waiting, busy and staff time, accepted, starts,
    completions, abandoned, lost, and the end distribution of N."""
    smax = max(s for _, _, s in stretches)
    states = [(n, s) for s in range(1, smax + 1) for n in range(k + 1)]
    index = {x: i for i, x in enumerate(states)}
    m = len(states)
    p = np.zeros(m)
    first = stretches[0][2]
    for n, x in enumerate(start if start is not None else [1.0]):
        p[index[(n, first)]] += x
    target = first
    out = []
    begin = 0.0
    for until, lam, c in stretches:
        # Staff change: idle servers beyond c go, busy ones stay to finish.
        moved = np.zeros(m)
        starts = 0.0
        for (n, s), i in index.items():
            if p[i] == 0:
                continue
            after = max(c, min(s, n))
            moved[index[(n, after)]] += p[i]
            starts += p[i] * max(min(n, after) - min(n, s), 0)
        p = moved
        q = np.zeros((m, m))
        rates = {}
        for (n, s), i in index.items():
            busy = min(n, s)
            if n < k:
                q[i, index[(n + 1, s)]] += lam
            if busy > 0:
                q[i, index[(n - 1, s - 1 if s > c else s)]] += busy * mu
            if n > busy:
                q[i, index[(n - 1, s)]] += (n - busy) * theta
            q[i, i] = -q[i].sum()
            start_rate = (lam if n < s and n < k else 0) + (s * mu if s == c and n > s else 0)
            rates[i] = (n - busy, busy, s, lam if n < k else 0, start_rate, lam if n == k else 0)
        span = until - begin
        big = np.zeros((2 * m, 2 * m))
        big[:m, :m] = q * span
        big[:m, m:] = np.eye(m) * span
        e = expm(big)
        integral = p @ e[:m, m:]
        p = p @ e[:m, :m]
        sums = [sum(integral[i] * r[f] for i, r in rates.items()) for f in range(6)]
        waiting, busy, staff, accepted, start_rate, lost = sums
        end = np.zeros(k + 1)
        for (n, s), i in index.items():
            end[n] += p[i]
        out.append(dict(waiting=waiting, busy=busy, staff=staff, accepted=accepted,
                        starts=starts + start_rate, completions=mu * busy,
                        abandoned=theta * waiting, lost=lost,
                        waitingAtEnd=sum(p[i] * (n - min(n, s)) for (n, s), i in index.items()),
                        busyAtEnd=sum(p[i] * min(n, s) for (n, s), i in index.items()), end=list(end)))
        begin = until
        target = c
    return out


def show(name, values):
    def fmt(x):
        if isinstance(x, list):
            return "{" + ", ".join(fmt(y) for y in x) + "}"
        return "std::nullopt" if x is None else repr(float(x))
    print(name, ", ".join(f"{k}={fmt(v)}" for k, v in values.items()))


if __name__ == "__main__":
    taus = (0.5, 3.0)
    show("ModerateLoadUnlimited", erlang_a(1.0, 0.25, 5, 0.5, None, taus))
    show("OverloadUnlimited", erlang_a(2.0, 0.25, 5, 0.2, None, taus))
    show("CapacityAndPatience", erlang_a(1.5, 0.3, 4, 0.1, 8, taus))
    show("PatientWithCapacity", erlang_a(1.0, 0.3, 3, 0.0, 10, taus))
    show("ManyServersShortPatience", erlang_a(9.0, 0.1, 100, 2.0, None, taus))
    # The long seeded M/M/2+M of patience_check_test.cpp, TAU 0.5.
    show("SimulatedTwoServers", erlang_a(1.0, 0.625, 2, 0.5, None, (0.5,)))
    for i, r in enumerate(day(0.5, 0.3, 10, [(5.0, 2.0, 3)])):
        show(f"ConstantDay{i}", r)
    for i, r in enumerate(day(0.5, 0.3, 12, [(2.0, 3.0, 4), (5.0, 1.0, 2), (7.0, 2.0, 3)],
                               start=[0.1, 0.2, 0.3, 0.2, 0.1, 0.1])):
        show(f"StaffFallsAndRises{i}", r)
    # A capacity of 60 stands for none: the day never comes near it.
    for i, r in enumerate(day(0.5, 0.3, 60, [(3.0, 4.0, 2), (40.0, 4.0, 6), (45.0, 0.5, 3)])):
        r["end"] = r["end"][:16]
        show(f"UnlimitedOverload{i}", r)
