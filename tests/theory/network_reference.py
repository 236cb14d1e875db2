"""Reference values for network_theory_test.cpp, computed apart from the program.

Standard library only. Open networks: the traffic equations and Erlang C in
exact fractions. Closed networks: the continuous-time Markov chain of the
numbers at the stations, enumerated and solved exactly (no product form, no
mean value analysis), and the machine-repair model's closed form. QNA: Whitt's
equations in his own a_j, b_ij form. Run once: python3 network_reference.py
"""
from fractions import Fraction as F
from math import factorial, sqrt


def solve(a, b):
    """Gauss-Jordan elimination in exact fractions."""
    n = len(b)
    m = [list(map(F, row)) + [F(v)] for row, v in zip(a, b)]
    for c in range(n):
        p = next(r for r in range(c, n) if m[r][c] != 0)
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c and m[r][c] != 0:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [m[r][n] / m[r][r] for r in range(n)]


def erlang_c(c, a):
    """P(wait) in M/M/c with offered load a, from the textbook sum."""
    a = F(a)
    top = a**c / factorial(c) * c / (c - a)
    return top / (sum(a**k / factorial(k) for k in range(c)) + top)


def show(name, values):
    print(name, ", ".join("%.17g" % float(v) for v in values))


def clinic():
    # reception 1 server mean 2, doctor 3 servers mean 6, lab 1 server mean 8;
    # reception -> doctor 1, doctor -> lab 0.3, lab -> doctor 1; arrivals mean 4.
    gamma = [F(1, 4), 0, 0]
    p = [[0, 1, 0], [0, 0, F(3, 10)], [0, 1, 0]]
    rates = solve([[(1 if i == j else 0) - p[j][i] for j in range(3)] for i in range(3)], gamma)
    show("clinic rates", rates)
    total = 0
    for lam, c, s in zip(rates, [1, 3, 1], [F(2), F(6), F(8)]):
        a = lam * s
        rho = a / c
        wq = erlang_c(c, a) * s / (c * (1 - rho))
        l = lam * wq + a
        total += l
        show("  station wq lq rho l w", [wq, lam * wq, rho, l, wq + s])
    show("  network throughput L T", [F(1, 4), total, total / F(1, 4)])


def closed_chain(servers, means, routing, population):
    """Steady state of the closed network's chain; servers None is a delay station."""
    k = len(means)

    def states(n, parts):
        if parts == 1:
            yield (n,)
            return
        for first in range(n + 1):
            for rest in states(n - first, parts - 1):
                yield (first,) + rest

    all_states = list(states(population, k))
    index = {s: i for i, s in enumerate(all_states)}
    size = len(all_states)
    q = [[F(0)] * size for _ in range(size)]
    for s in all_states:
        for i in range(k):
            busy = s[i] if servers[i] is None else min(s[i], servers[i])
            if busy == 0:
                continue
            for j in range(k):
                if routing[i][j] == 0:
                    continue
                t = list(s)
                t[i] -= 1
                t[j] += 1
                rate = busy / F(means[i]) * routing[i][j]
                q[index[s]][index[tuple(t)]] += rate
                q[index[s]][index[s]] -= rate
    # pi Q = 0 with sum pi = 1: the last balance equation replaced.
    a = [[q[r][c] for r in range(size)] for c in range(size)]
    a[-1] = [F(1)] * size
    b = [F(0)] * (size - 1) + [F(1)]
    pi = solve(a, b)
    result = []
    for i in range(k):
        busy = sum(p * (s[i] if servers[i] is None else min(s[i], servers[i])) for p, s in zip(pi, all_states))
        x = busy / F(means[i])
        l = sum(p * s[i] for p, s in zip(pi, all_states))
        lq = 0 if servers[i] is None else sum(p * max(s[i] - servers[i], 0) for p, s in zip(pi, all_states))
        util = busy if servers[i] is None else busy / servers[i]
        result.append((x, lq / x, lq, util, l, l / x))
    return result


def closed(name, servers, means, routing, population):
    print(name)
    for figures in closed_chain(servers, means, routing, population):
        show("  x wq lq u l w", figures)


def machine_repair():
    # N = 5 machines, mean 40 working, one repairer with mean 10.
    n, lam, mu = 5, F(1, 40), F(1, 10)
    r = lam / mu
    p0 = 1 / sum(F(factorial(n), factorial(n - k)) * r**k for k in range(n + 1))
    x = mu * (1 - p0)
    l = n - (1 - p0) / r
    lq = n - (lam + mu) / lam * (1 - p0)
    show("machine repair p0 x l lq w wq", [p0, x, l, lq, l / x, lq / x])
    print("  working mean number", float(n - l))


def qna():
    # Source erlang:2 mean 10 at s1, source deterministic mean 20 at s2;
    # s1: 1 server deterministic mean 4; s2: 2 servers gamma CV 1.5 mean 6;
    # s1 -> s2 1, s2 -> s1 0.25.
    g = [F(1, 10), F(1, 20)]
    c0 = [F(1, 2), F(0)]
    q = [[0, 1], [F(1, 4), 0]]
    m = [1, 2]
    s = [F(4), F(6)]
    cs = [0.0, 2.25]
    lam = solve([[1, -q[1][0]], [-q[0][1], 1]], g)
    rho = [lam[i] * s[i] / m[i] for i in range(2)]
    x = [1 + (max(cs[i], 0.2) - 1) / sqrt(m[i]) for i in range(2)]
    a, b = [], []
    for j in range(2):
        p0 = g[j] / lam[j]
        pij = [lam[i] * q[i][j] / lam[j] for i in range(2)]
        nu = 1 / (p0**2 + sum(v**2 for v in pij))
        w = 1 / (1 + 4 * (1 - rho[j]) ** 2 * (nu - 1))
        a.append(1 + w * ((p0 * c0[j] - 1) + sum(pij[i] * ((1 - q[i][j]) + q[i][j] * rho[i] ** 2 * x[i])
                                                  for i in range(2))))
        b.append([w * pij[i] * q[i][j] * (1 - rho[i] ** 2) for i in range(2)])
    # c_a,j^2 = a_j + sum_i c_a,i^2 b_ij
    ca = solve([[(1 if i == j else 0) - float(b[j][i]) for i in range(2)] for j in range(2)],
               [float(v) for v in a])
    show("qna rates", lam)
    show("qna ca2", ca)
    total = 0
    for i in range(2):
        wq = (float(ca[i]) + cs[i]) / 2 * float(erlang_c(m[i], lam[i] * s[i])) * float(s[i]) / (m[i] * (1 - float(rho[i])))
        l = float(lam[i]) * wq + float(lam[i] * s[i])
        total += l
        show("  station wq lq l", [wq, float(lam[i]) * wq, l])
    show("  network L T", [total, total / float(sum(g))])


clinic()
qna()
machine_repair()
closed("two stations, population 3", [1, 1], [2, 3], [[0, 1], [1, 0]], 3)
closed("think 10 (delay), cpu 2 servers mean 4, disk 1 server mean 3; population 4",
       [None, 2, 1], [10, 4, 3], [[0, 1, 0], [F(1, 2), 0, F(1, 2)], [0, 1, 0]], 4)
closed("machine repair as a network", [None, 1], [40, 10], [[0, 1], [1, 0]], 5)
