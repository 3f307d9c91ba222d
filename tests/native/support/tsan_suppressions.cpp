// Known faults outside our code that ThreadSanitizer would otherwise stop the test run for.

// libX11, when a connection breaks and that connection's exit handler returns (which is how the
// keyboard sender survives a lost X server), unlocks the connection's mutex once more than it locked
// it. Only the broken connection is touched, and nothing uses it afterwards but its close.
extern "C" const char* __tsan_default_suppressions()
{
    return "mutex:libX11.so.6\n";
}
