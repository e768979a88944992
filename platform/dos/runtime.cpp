// The few pieces of the C and C++ runtime that the DOS programs use, since
// neither the C library nor libgcc can be linked into real-mode code:
// operator new and delete over the arena between the zero-filled data and
// the stack, the memory and string functions the compiler calls, the
// registration of static destructors (never run: DOS ends the program), and
// the C++ library's hooks for the failures that it would throw.
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/dos/interrupts.h"

extern "C" {
extern std::uint8_t __arena_start[];  // set by the linker script
extern std::uint8_t __arena_end[];
}

namespace {

// Says what failed on the standard error handle and ends the program.
[[noreturn]] void runtime_fault(const char* text) {
  using platform::dos::Registers;
  std::uint16_t length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  Registers write;
  write.bx = 2;
  write.cx = length;
  write.dx = platform::dos::near_offset(text);
  platform::dos::call_dos(0x40, write);
  Registers terminate;
  terminate.ax = 0x00FF;  // AL: exit status 255
  platform::dos::call_dos(0x4C, terminate);
  __builtin_unreachable();
}

// The arena is a row of blocks, each a header and its bytes; a free block
// joins the free ones that follow it when the row is next walked.
struct BlockHeader {
  std::uint16_t size;  // of the whole block, header included
  std::uint16_t in_use;
};
constexpr std::uint16_t alignment = sizeof(BlockHeader);

bool arena_ready = false;

BlockHeader* next_block(BlockHeader* block) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uint8_t*>(block) + block->size);
}

bool in_arena(const BlockHeader* block) {
  return reinterpret_cast<const std::uint8_t*>(block) < __arena_end;
}

void* allocate(std::size_t bytes) {
  if (!arena_ready) {
    auto* whole = reinterpret_cast<BlockHeader*>(__arena_start);
    whole->size = static_cast<std::uint16_t>(__arena_end - __arena_start);
    whole->in_use = 0;
    arena_ready = true;
  }
  const std::size_t wanted =
      (bytes + sizeof(BlockHeader) + alignment - 1) & ~std::size_t{alignment - 1};
  for (auto* block = reinterpret_cast<BlockHeader*>(__arena_start); in_arena(block);
       block = next_block(block)) {
    if (block->in_use != 0) {
      continue;
    }
    for (BlockHeader* after = next_block(block); in_arena(after) && after->in_use == 0;
         after = next_block(block)) {
      block->size = static_cast<std::uint16_t>(block->size + after->size);
    }
    if (block->size < wanted) {
      continue;
    }
    if (block->size - wanted >= 2 * sizeof(BlockHeader)) {
      auto* rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uint8_t*>(block) + wanted);
      rest->size = static_cast<std::uint16_t>(block->size - wanted);
      rest->in_use = 0;
      block->size = static_cast<std::uint16_t>(wanted);
    }
    block->in_use = 1;
    return block + 1;
  }
  runtime_fault("...Out of memory\r\n");
}

void release(void* bytes) {
  if (bytes != nullptr) {
    (static_cast<BlockHeader*>(bytes) - 1)->in_use = 0;
  }
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void operator delete(void* bytes) noexcept { release(bytes); }
void operator delete[](void* bytes) noexcept { release(bytes); }
void operator delete(void* bytes, std::size_t /*size*/) noexcept { release(bytes); }
void operator delete[](void* bytes, std::size_t /*size*/) noexcept { release(bytes); }

// The names the compiler and the C++ library call.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {

void* memcpy(void* to, const void* from, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(to);
  const auto* in = static_cast<const std::uint8_t*>(from);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = in[i];
  }
  return to;
}

void* memmove(void* to, const void* from, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(to);
  const auto* in = static_cast<const std::uint8_t*>(from);
  if (out < in) {
    return memcpy(to, from, count);
  }
  for (std::size_t i = count; i > 0; --i) {
    out[i - 1] = in[i - 1];
  }
  return to;
}

void* memset(void* to, int value, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(to);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<std::uint8_t>(value);
  }
  return to;
}

int memcmp(const void* a, const void* b, std::size_t count) {
  const auto* left = static_cast<const std::uint8_t*>(a);
  const auto* right = static_cast<const std::uint8_t*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    if (left[i] != right[i]) {
      return left[i] < right[i] ? -1 : 1;
    }
  }
  return 0;
}

void* memchr(const void* area, int value, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(area);
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == static_cast<std::uint8_t>(value)) {
      return const_cast<std::uint8_t*>(bytes + i);
    }
  }
  return nullptr;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  return length;
}

void abort() { runtime_fault("...Abnormal program termination\r\n"); }

// Static destructors would run at exit; DOS programs end through 4Ch instead.
int __cxa_atexit(void (* /*destructor*/)(void*), void* /*object*/, void* /*dso*/) { return 0; }
void* __dso_handle = nullptr;

void __cxa_pure_virtual() { runtime_fault("...Pure virtual call\r\n"); }

}  // extern "C"

namespace std {
void __throw_bad_alloc() { runtime_fault("...Out of memory\r\n"); }
void __throw_length_error(const char* /*what*/) { runtime_fault("...Length error\r\n"); }
void __throw_logic_error(const char* /*what*/) { runtime_fault("...Logic error\r\n"); }
void __throw_out_of_range_fmt(const char* /*format*/, ...) { runtime_fault("...Out of range\r\n"); }
void __throw_bad_function_call() { runtime_fault("...Bad function call\r\n"); }
}  // namespace std
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
