// libFuzzer target: one VexoTerm program per input (vexoterm_fuzz_program.h).
#include "fuzz_main.h"
#include "vexoterm_fuzz_program.h"

#include <QTemporaryDir>

namespace {
FuzzTerm *term = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApplication("fuzz_vexoterm");
    // Before the first input: its time limit would count the fonts.
    term = new FuzzTerm;
    term->warmFonts(FuzzProgram::fontChanges);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir scratch;
    FuzzProgram(data, size).run(*term, scratch.path());
    return 0;
}
