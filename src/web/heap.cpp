// The core's memory: malloc and its family over the module's growing memory.
//
// The core allocates little and in few sizes: short texts and the rules' objects,
// again and again for as long as the game runs, and a picture's file with the
// inflater's buffers once. So each block keeps the size of its class, and a freed
// block waits on its class's list for the next request of that class; no block is
// ever split or merged, and the memory never shrinks (WebAssembly's cannot).
// Blocks of up to 64 KiB come in powers of two from 16 bytes, which wastes at most
// half of one; larger ones in whole 64 KiB pages, of which a request takes the
// smallest freed block that holds it, so that a large picture's file costs its own
// size and not up to twice that. The general allocators emscripten offers are five
// times the size of this, a kilobyte and a half more for the page to download.
#include "web/heap.h"

#include <emscripten/heap.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Before each block: its capacity. 16 bytes keep every block as aligned as
// max_align_t, which operator new needs.
struct alignas(16) Header {
    std::size_t capacity;
};

// A freed block's first bytes link it to the next freed block of its list.
struct Freed {
    Freed* next;
};

constexpr std::size_t smallest = 16;
constexpr int smallest_class = 4;
constexpr std::size_t page = 64 * 1024;
constexpr int largest_class = 16;  // page-sized blocks are still a class of their own

Freed* freed_by_class[largest_class + 1];  // classes 4 to 16; the others stay empty
Freed* freed_large = nullptr;              // above a page, in any order
std::size_t bytes_in_use = 0;

Header* header_of(void* block) { return static_cast<Header*>(block) - 1; }

// The class of a request of up to a page: the exponent of its power of two.
int class_of(std::size_t size) {
    if (size <= smallest) return smallest_class;
    return int(sizeof(std::size_t) * 8) - __builtin_clzl(size - 1);
}

// Where the linker ends the module's data and stack: the heap starts there.
extern "C" unsigned char __heap_base;

// Fresh memory from the end of the heap, the module's memory grown for it where it
// has to be (the glue's emscripten_resize_heap, which also renews its views of the
// memory), or null when it cannot grow that far.
void* fresh_block(std::size_t capacity) {
    static std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(&__heap_base) + alignof(Header) - 1) &
                                ~std::uintptr_t{alignof(Header) - 1};
    const std::uintptr_t start = end;
    const std::uintptr_t new_end = start + sizeof(Header) + capacity;
    if (new_end < start) return nullptr;
    if (new_end > emscripten_get_heap_size() && !emscripten_resize_heap(new_end)) return nullptr;
    end = new_end;
    auto* header = reinterpret_cast<Header*>(start);
    header->capacity = capacity;
    return header + 1;
}

// The smallest freed large block that holds `size`, taken off its list, or null.
void* take_freed_large(std::size_t size) {
    Freed** best = nullptr;
    for (Freed** link = &freed_large; *link; link = &(*link)->next) {
        const std::size_t capacity = header_of(*link)->capacity;
        if (capacity >= size && (!best || capacity < header_of(*best)->capacity)) best = link;
    }
    if (!best) return nullptr;
    Freed* block = *best;
    *best = block->next;
    return block;
}

void* allocate(std::size_t size) {
    void* block;
    if (size <= page) {
        const int index = class_of(size);
        if ((block = freed_by_class[index])) {
            freed_by_class[index] = freed_by_class[index]->next;
        } else {
            block = fresh_block(std::size_t{1} << index);
        }
    } else {
        if (size > SIZE_MAX - page) return nullptr;
        if (!(block = take_freed_large(size))) block = fresh_block((size + page - 1) / page * page);
    }
    if (block) bytes_in_use += header_of(block)->capacity;
    return block;
}

void release(void* block) {
    const std::size_t capacity = header_of(block)->capacity;
    bytes_in_use -= capacity;
    Freed*& list = capacity <= page ? freed_by_class[class_of(capacity)] : freed_large;
    auto* freed = static_cast<Freed*>(block);
    freed->next = list;
    list = freed;
}

}  // namespace

namespace web {
std::size_t heap_bytes_in_use() { return bytes_in_use; }
}  // namespace web

extern "C" {

void* malloc(std::size_t size) {
    void* block = allocate(size);
    if (!block) errno = ENOMEM;
    return block;
}

void free(void* block) {
    if (block) release(block);
}

void* calloc(std::size_t count, std::size_t size) {
    std::size_t total;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    void* block = malloc(total);
    if (block) std::memset(block, 0, total);
    return block;
}

void* realloc(void* block, std::size_t size) {
    if (!block) return malloc(size);
    if (size <= header_of(block)->capacity) return block;
    void* moved = malloc(size);
    if (!moved) return nullptr;
    std::memcpy(moved, block, header_of(block)->capacity);
    free(block);
    return moved;
}

// Every block is 16-byte aligned; a stricter alignment nothing in the core asks for.
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    if (alignment > alignof(Header)) {
        errno = EINVAL;
        return nullptr;
    }
    return malloc(size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    if (alignment > alignof(Header)) return EINVAL;
    *result = malloc(size);
    return *result ? 0 : ENOMEM;
}

}  // extern "C"

// The names under which the C library and emscripten's own runtime ask for memory.
extern "C" {
void* __libc_malloc(std::size_t) __attribute__((alias("malloc")));
void __libc_free(void*) __attribute__((alias("free")));
void* __libc_calloc(std::size_t, std::size_t) __attribute__((alias("calloc")));
void* emscripten_builtin_malloc(std::size_t) __attribute__((alias("malloc")));
void emscripten_builtin_free(void*) __attribute__((alias("free")));
}
