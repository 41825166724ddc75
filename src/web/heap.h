// The core's allocator (heap.cpp), which replaces the C library's malloc family.
#pragma once

#include <cstddef>

namespace web {

// The capacity of the blocks handed out and not yet freed, in bytes.
std::size_t heap_bytes_in_use();

}  // namespace web
