// The host of the tests' precompiled headers (precompiled.h); it compiles
// nothing of its own.
