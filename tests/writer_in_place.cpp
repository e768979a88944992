// The other program's write, through an open that waits if it must.
#include "tests/writer_in_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

void write_through(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

void write_over(const std::filesystem::path& path, int flags,
                const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), flags | O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) {
    write_through(fd, bytes);
    ::close(fd);
  }
}

}  // namespace

WriterInPlace::WriterInPlace(std::filesystem::path path, std::vector<std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    write_through(fd, bytes);
    ::close(fd);
    return;
  }
  waited_ = errno == EWOULDBLOCK;
  if (waited_) {
    thread_ = std::thread(
        [path = std::move(path), bytes = std::move(bytes)] { write_over(path, 0, bytes); });
  }
}

WriterInPlace::~WriterInPlace() {
  if (thread_.joinable()) {
    thread_.join();
  }
}
