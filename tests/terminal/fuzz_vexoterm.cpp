// libFuzzer target: one VexoTerm program per input (vexoterm_fuzz_program.h).
#include "fuzz_main.h"
#include "vexoterm_fuzz_program.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApplication("fuzz_vexoterm");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzTerm *term = new FuzzTerm;
    static QTemporaryDir scratch;
    FuzzProgram(data, size).run(*term, scratch.path());
    return 0;
}
