#pragma once

// Marks a function that runs on the audio thread and must never allocate, lock
// or wait. In the real-time sanitizer build the mark is the compiler's
// non-blocking attribute, so every call made from such a function is checked
// while it runs; elsewhere it is only documentation.
#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define KV_NONBLOCKING [[clang::nonblocking]]
#endif
#endif

#ifndef KV_NONBLOCKING
#define KV_NONBLOCKING
#endif
