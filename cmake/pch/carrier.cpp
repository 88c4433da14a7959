// The one source of a precompiled header's carrier target (see
// cmake/TavriPrecompiledHeaders.cmake): the compiled header is its product.
