/* The processor workload (bench/workload.c) as the native copy offers it to the tests and the
   benchmark. The same source, compiled for the guest, leaves its checksum in `result`. */
#ifndef KELB_BENCH_WORKLOAD_H
#define KELB_BENCH_WORKLOAD_H

#include <stdint.h>

/* Array loops, strings, block moves, sorting, calls, bits, multiply and divide. */
#define WORKLOAD_KERNELS 7

#ifdef __cplusplus
extern "C" {
#endif

/* Runs ROUNDS rounds of every kernel from a fresh state and returns the checksum: every call
   gives the same value, on every host and on a correct 68000 or 68020. */
uint32_t run_workload(void);

/* Each kernel's own checksum over the rounds of the last run, in the order above: where the
   checksums of two runs differ, these tell which kind of code went wrong. */
extern uint32_t workload_parts[WORKLOAD_KERNELS];

#ifdef __cplusplus
}
#endif

#endif
