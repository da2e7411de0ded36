// Arbitrary sequences of editor events through Editor::handleEvent, with the
// user's answers, the clipboard and drawing faults drawn from the same bytes;
// the invariants are checked after every event.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

using namespace tilvero::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh sandbox per input: saves change the fixtures, and an input must
    // replay the same way on its own.
    TempDir dir;
    populateSandbox(dir.path());
    ByteSource source(data, size);
    EventRunner runner(source, dir.path());
    for (int i = 0; i < 512 && !source.exhausted(); ++i)
        if (auto broken = runner.step())
            fail("after " + runner.lastStep() + ": " + *broken);
    return 0;
}
