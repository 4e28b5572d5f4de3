// Runtime choice of the instruction set for the loops the compiler
// vectorises. A function marked FV_VECTOR_CLONES is compiled from the same
// portable source twice on x86-64 with GCC, for the baseline and for AVX2,
// and the loader picks the clone the processor runs (GNU indirect
// functions). Integer arithmetic gives the same results in both; elsewhere
// the mark is empty.
#pragma once

// Sanitizer builds go without: the clone resolvers run before the sanitizer
// runtime is ready.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define FV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FV_VECTOR_CLONES
#endif
