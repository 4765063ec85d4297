// The host of the shared precompiled headers (precompiled.h); it compiles
// nothing of its own.
