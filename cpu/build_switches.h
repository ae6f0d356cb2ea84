// The processor level and the floating-point switch of the program being built. Every header
// whose contents change with them includes this. The code that is the same in all three programs
// is built once, without the switches: such a header included there stops the build here,
// instead of giving the shared code one program's view of the processor.
#pragma once

#if !defined(KELB_CPU_68020) || !defined(KELB_FPU_68881)
#error "this header changes with the processor: only the sources built per program (KELB_CORE_SOURCES) may include it"
#endif
