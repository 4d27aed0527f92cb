#pragma once
// Seed and length of the bounded random tests: fixed by default, so a run
// in CTest is reproducible; QUORVEL_FUZZ_SEED and QUORVEL_FUZZ_ITERATIONS
// change them for a longer or different run (a failing run prints its seed).

#include <QString>

inline quint32 fuzzSeed(quint32 fallback)
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("QUORVEL_FUZZ_SEED").toUInt(&ok, 0);
    return ok ? seed : fallback;
}

inline int fuzzIterations(int fallback)
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("QUORVEL_FUZZ_ITERATIONS", &ok);
    return ok && count > 0 ? count : fallback;
}
