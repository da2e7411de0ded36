// What the processor offers, asked once, when first needed. The compiler's
// __builtin_cpu_supports would link its own processor probe, which runs at
// every start of the program and asks the processor some twenty questions;
// on a virtual machine each one traps to the host (about 0.1 ms in all).
#pragma once

namespace tilvero {

bool cpuHasPopcnt();
// AVX2, with the operating system saving the 256-bit registers.
bool cpuHasAvx2();

}  // namespace tilvero
