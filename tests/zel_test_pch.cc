// An empty test program: it carries the precompiled header that every test
// program reuses.
