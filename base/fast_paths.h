// The host fast paths: a few lines of inline assembly in the hottest places (the execution
// loop's opcode fetch and flag test, condition codes read from the host's flags, bank calls
// that keep every register). They are written for x86-64 ELF targets with the System V calling
// convention, compiled by GCC or Clang; the build switches them on where that holds
// (KELB_HOST_FAST_PATHS) and every one of them has a portable twin that the tests also run.
#pragma once

#if !defined(KELB_FAST_PATHS)
#error "KELB_FAST_PATHS is set by the build"
#endif

#if KELB_FAST_PATHS
#if !defined(__x86_64__) || !defined(__ELF__) || !defined(__GNUC__) || defined(_WIN32)
#error "The host fast paths need an x86-64 ELF target and GCC or Clang: configure with -DKELB_HOST_FAST_PATHS=OFF"
#endif
// The register-keeping bank calls save the SSE registers but not the upper halves of the AVX
// registers, which code compiled for AVX may hold live across a guest memory access.
#if defined(__AVX__)
#error "The host fast paths do not keep AVX state across bank calls: build without AVX or with -DKELB_HOST_FAST_PATHS=OFF"
#endif
#endif
