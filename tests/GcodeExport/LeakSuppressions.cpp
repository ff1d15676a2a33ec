// Leak reports LeakSanitizer ignores in this test program: third-party code only, one comment per
// entry saying why.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    // x265 3.5 keeps one parameter block per encoder it opens and never frees it, even once the
    // encoder is closed. x265 is built without frame pointers, so the report shows its allocator
    // only. An encoder we forgot to close would still be reported through FFmpeg's own blocks.
    return "leak:x265::x265_malloc\n";
}
