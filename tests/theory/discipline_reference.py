"""Reference values for discipline_test.cpp, computed apart from the program.

Standard library only, in exact fractions. A non-preemptive priority line
by the mean value argument rather than Cobham's closed form: a class-k
arrival waits for the residual work W0, the work of classes 1..k already
waiting, and the work of classes 1..k-1 arriving while it waits, so
W_k = W0 + sum_{i<=k} rho_i W_i + W_k sum_{i<k} rho_i, solved class by class.
Preemptive resume by the same argument on classes 1..k alone, which never
see the less urgent: the delay before a class-k client first starts is its
wait in the non-preemptive line of classes 1..k, and its service is then
stretched by the more urgent arrivals, E[S_k] / (1 - sum_{i<k} rho_i). M/M/c by its birth-death chain, and M/M/c shared by processor sharing by
its own chain of the number present, summed until its terms vanish. Run
once: python3 discipline_reference.py
"""
from fractions import Fraction as F
from math import factorial


def nonpreemptive(classes):
    w0 = sum(r * m2 / 2 for r, m, m2 in classes)
    waits = []
    for k in range(len(classes)):
        before = sum(r * m for r, m, _ in classes[:k])
        known = sum(r * m * w for (r, m, _), w in zip(classes[:k], waits))
        rk = classes[k][0] * classes[k][1]
        waits.append((w0 + known) / (1 - before - rk))
    return waits


def preemptive(classes):
    times = []
    for k in range(len(classes)):
        upto = classes[: k + 1]
        # Classes 1..k see a non-preemptive line of themselves for their
        # queueing part; preemption adds the higher classes' arrivals during
        # the client's own service.
        w = nonpreemptive(upto)[k]
        r, m, _ = classes[k]
        before = sum(ri * mi for ri, mi, _ in classes[:k])
        # Time in system: the delay until first service, then the service
        # stretched by higher arrivals, m / (1 - before).
        times.append(w + m / (1 - before))
    return times


def erlang_c_wait(c, lam, mu):
    a = lam / mu
    rho = a / c
    top = F(a) ** c / factorial(c) / (1 - rho)
    total = sum(F(a) ** n / factorial(n) for n in range(c)) + top
    return top / total / (c * mu - lam)


def processor_sharing_time(c, lam, mu):
    p = [F(1)]
    while p[-1] > F(1, 10 ** 40):
        p.append(p[-1] * lam / (min(len(p), c) * mu))
    number = sum(n * x for n, x in enumerate(p)) / sum(p)
    return number / lam


if __name__ == "__main__":
    ed = [(F(1, 200), F(30), F(2 * 900)), (F(1, 100), F(40), F(2 * 1600))]
    print("ed nonpreemptive", [float(x) for x in nonpreemptive(ed)])
    print("ed preemptive", [float(x) for x in preemptive(ed)])
    three = [(F(1, 50), F(5), F(25)), (F(1, 40), F(8), F(64 * 3, 2)), (F(1, 30), F(10), F(100 * 2))]
    print("three nonpreemptive", [float(x) for x in nonpreemptive(three)])
    print("three preemptive", [float(x) for x in preemptive(three)])
    print("mmc fcfs wait c=3 lam=0.05 mu=1/45", float(erlang_c_wait(3, F(1, 20), F(1, 45))))
    print("mm2 ps time lam=1/60 mu=1/45", float(processor_sharing_time(2, F(1, 60), F(1, 45))))
    print("mm4 ps time lam=1/20 mu=1/70", float(processor_sharing_time(4, F(1, 20), F(1, 70))))
