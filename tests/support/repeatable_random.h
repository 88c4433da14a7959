#pragma once

#include <QtGlobal>

// The same pseudo-random numbers on every run and machine (0..32767), for
// tests that compare a fast path with a plain one over many made-up cases.
struct RepeatableRandom {
    explicit RepeatableRandom(quint32 seed) : seed(seed) {}
    quint32 operator()()
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    }
    quint32 seed;
};
