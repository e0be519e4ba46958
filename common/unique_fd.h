// Open file descriptors owned by a scope: closed on every return, moved
// but never copied.
#pragma once

namespace qvposix {

class UniqueFd {
 public:
  explicit UniqueFd(int nFd = -1) noexcept : m_nFd(nFd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : m_nFd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const noexcept { return m_nFd; }
  bool IsOpen() const noexcept { return m_nFd >= 0; }
  // Gives the descriptor up without closing it; the object is then empty.
  int Release() noexcept {
    const int nFd = m_nFd;
    m_nFd = -1;
    return nFd;
  }
  // Closes the held descriptor (if any, ignoring errors) and takes nFd.
  void Reset(int nFd = -1) noexcept;
  // Closes the descriptor now.  Returns false, with errno set, when close
  // reported an error (for a file just written: the data may be lost) or
  // when nothing was open (EBADF).  The object is empty afterwards.
  bool Close() noexcept;

 private:
  int m_nFd;
};

// Both ends of a pipe.
struct Pipe {
  UniqueFd readEnd;
  UniqueFd writeEnd;
};

// Creates a pipe whose ends are closed in programs started later (close on
// exec).  Returns 0, or -1 with errno set; the pipe is then empty.
int OpenPipe(Pipe& pipe);

}  // namespace qvposix
