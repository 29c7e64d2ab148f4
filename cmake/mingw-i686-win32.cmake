# The same cross build with the win32 thread model's compilers, for the Windows command line alone:
# their C++ runtime takes its locks from KERNEL32 itself, where the posix model's brings winpthreads
# for the exceptions, and with it GetTickCount64 and AddVectoredExceptionHandler, which Windows 2000
# lacks. Without std::thread there, GoogleTest and the tests are built by the posix model's build.
set(VELLORAN_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
