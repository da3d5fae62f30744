// The one guard of the hand-written SIMD steps, for the codec and the layers
// on it: VANTREL_SSE2 is 1 where the compiler offers SSE2 (every x86-64
// processor has it; GCC and Clang say so with __SSE2__, MSVC with _M_X64),
// VANTREL_WASM_SIMD where it builds WebAssembly with SIMD128 (-msimd128, the
// web preset), unless the build turns the SIMD steps off (VANTREL_NO_SIMD,
// the portable preset); then 0, and the portable code runs. Build-only: no
// installed header includes it.
#pragma once

#if !defined(VANTREL_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64))
#include <emmintrin.h>
#define VANTREL_SSE2 1
#else
#define VANTREL_SSE2 0
#endif

#if !defined(VANTREL_NO_SIMD) && defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define VANTREL_WASM_SIMD 1
#else
#define VANTREL_WASM_SIMD 0
#endif
