// Which sanitizers the test is built with, whatever the compiler (gcc defines __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang answers __has_feature).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TESTES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTES_ASAN 1
#endif
#endif
#ifndef TESTES_ASAN
#define TESTES_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
#define TESTES_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESTES_TSAN 1
#endif
#endif
#ifndef TESTES_TSAN
#define TESTES_TSAN 0
#endif
