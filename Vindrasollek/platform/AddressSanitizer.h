#pragma once

// Annotations for AddressSanitizer of memory that a pool hands out and takes back. Toolchains
// without the sanitizer's headers (the Windows cross compiler) get the same macros as no-ops,
// which is what they are in any build without the sanitizer.

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif
