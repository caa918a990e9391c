// The sanitizer defaults of the programs that run the real host (the host
// and window tests).
//
// The address sanitizer's runtime of this compiler records the thread
// storage of each library loaded at run time; for a block that starts 16
// bytes into a page it reads the block's start and size from the 16 bytes
// before it, as an old C library laid them out, and here those are its own
// allocation header. Whether ALSA's block (the sound library's driver loads
// ALSA) lands so depends on the heap's layout, so any new test can make the
// leak check at exit scan a wild range and crash ("Tracer caught signal
// 11"). Leaks are still found without those records: nothing of the
// program lives in dynamic thread storage.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
