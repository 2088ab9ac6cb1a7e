// A host file descriptor with one owner.
//
// UniqueFd closes its descriptor when it goes, so a function that opens several files has one
// way out for closing them all, whichever step fails. It is moved, never copied; release()
// hands the descriptor on without closing it. Inside the host layers only: the program above
// sees handles (dos_file.h), and including this header brings in no host header.
#pragma once

#include <utility>

namespace dos {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }

  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  int release() { return std::exchange(fd_, -1); }

  // Closes the descriptor held (if any) and takes `fd`. The result of the close is lost; use
  // Close() where it matters, as for a file just written.
  void reset(int fd = -1);

  // Closes the descriptor and tells whether the close succeeded (errno holds why not).
  bool Close();

 private:
  int fd_ = -1;
};

}  // namespace dos
