# The page's module: clang for WebAssembly with wasi-libc and its libc++, from Debian's packages.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Nothing in the module throws, and WASI has no unwinding; 128-bit vectors, which every browser that
# runs the page has.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -msimd128")
