// Clang's thread-safety attributes under short names: with clang and -Wthread-safety the compiler
// checks that a guarded field is touched only with its lock held; other compilers see nothing.
#pragma once

#if defined(__clang__)
#define TAVO_TSA(x) __attribute__((x))
#else
#define TAVO_TSA(x)
#endif

#define TAVO_CAPABILITY(name) TAVO_TSA(capability(name))
#define TAVO_SCOPED_CAPABILITY TAVO_TSA(scoped_lockable)
#define TAVO_GUARDED_BY(lock) TAVO_TSA(guarded_by(lock))
#define TAVO_PT_GUARDED_BY(lock) TAVO_TSA(pt_guarded_by(lock))
#define TAVO_REQUIRES(...) TAVO_TSA(requires_capability(__VA_ARGS__))
#define TAVO_ACQUIRE(...) TAVO_TSA(acquire_capability(__VA_ARGS__))
#define TAVO_RELEASE(...) TAVO_TSA(release_capability(__VA_ARGS__))
#define TAVO_EXCLUDES(...) TAVO_TSA(locks_excluded(__VA_ARGS__))
#define TAVO_RETURN_CAPABILITY(lock) TAVO_TSA(lock_returned(lock))
#define TAVO_NO_THREAD_SAFETY_ANALYSIS TAVO_TSA(no_thread_safety_analysis)
