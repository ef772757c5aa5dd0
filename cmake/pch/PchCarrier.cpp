// Compiled once per build tree to carry the precompiled common headers.
