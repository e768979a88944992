// Another program writing a file in place, as cp and a transfer write it, in
// a thread of its own: where the file's holder has a lease, its open waits
// until the holder lets go, and the test goes on meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

class WriterInPlace {
 public:
  // Starts writing `bytes` over `path`, and returns once the write is made
  // or once its open waits: a first open that asks not to wait has then
  // marked the lease as one to let go, as the waiting open does.
  WriterInPlace(std::filesystem::path path, std::vector<std::uint8_t> bytes);
  WriterInPlace(const WriterInPlace&) = delete;
  WriterInPlace& operator=(const WriterInPlace&) = delete;
  // Waits for the write; bounded by the holder letting go (the lease-break
  // time at the latest), so a test ends the holder first.
  ~WriterInPlace();

  // Whether its open had to wait for a lease.
  [[nodiscard]] bool waited() const { return waited_; }

 private:
  bool waited_ = false;
  std::thread thread_;
};
