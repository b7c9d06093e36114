// Which sanitizer the build runs under. GCC says so with __SANITIZE_*__ and Clang with __has_feature, each only its own way.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define VELLMORE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELLMORE_THREAD_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VELLMORE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLMORE_ADDRESS_SANITIZER 1
#endif
#endif
