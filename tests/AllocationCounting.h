#pragma once

// Counts the allocations of one thread, for tests of code that must not
// allocate. Defines the global operator new: include it in one source file of
// a test executable only.
#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define QUILLANE_SANITIZED 1
 #endif
#endif

#if QUILLANE_SANITIZED
 #include <sanitizer/allocator_interface.h>
#endif

namespace
{
    // Counts the allocations made by the thread that has counting set, and no others.
    thread_local bool counting = false;
    std::atomic<int> allocations { 0 };

    void noteAllocation() noexcept
    {
        if (counting)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }

    template <typename Function>
    int allocationsDuring (Function&& f)
    {
        allocations = 0;
        counting = true;
        f();
        counting = false;
        return allocations.load();
    }

   #if QUILLANE_SANITIZED
    // The sanitizer's allocator sees every malloc and every operator new.
    void onMalloc (const volatile void*, size_t) { noteAllocation(); }
    void onFree (const volatile void*) {}
    const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
   #endif

    // Somewhere for a test to put an allocation, so that it is not optimised away.
    const void* volatile sink = nullptr;
}

#if ! QUILLANE_SANITIZED
// Without a sanitizer only operator new can be watched; the sanitized builds in
// CI watch malloc as well.
void* operator new (std::size_t size)
{
    noteAllocation();

    if (auto* p = std::malloc (size > 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif
