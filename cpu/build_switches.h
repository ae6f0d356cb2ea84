// The processor level and the floating-point switch of the program being built. Every header
// whose contents change with them includes this. The code and the tests that are the same in all
// three programs are built once, without the switches: such a header included there stops the
// build here, instead of giving the shared code one program's view of the processor.
#pragma once

#if !defined(KELB_CPU_68020) || !defined(KELB_FPU_68881)
#error "this header changes with the processor: the code built once for all three programs (KELB_COMMON_SOURCES, the shared tests) may not include it"
#endif
