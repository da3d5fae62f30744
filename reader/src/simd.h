// Which SIMD steps the reader's scans take: SSE2 on x86-64 (every such
// processor has it), SIMD128 in WebAssembly; the portable loops elsewhere
// and with VANTREL_NO_SIMD.
#pragma once

#if !defined(VANTREL_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64))
#include <emmintrin.h>
#define VANTREL_SIMD_SSE2 1
#elif !defined(VANTREL_NO_SIMD) && defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define VANTREL_SIMD_WASM 1
#endif
