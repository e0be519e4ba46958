// Reads standard input to its end and throws it away: the cost of moving
// a job's input through a pipe, the floor under any filter.
#include <unistd.h>

#include <cerrno>
#include <memory>

int main() {
  constexpr size_t kBlock = 1 << 20;
  auto buf = std::make_unique<char[]>(kBlock);
  for (;;) {
    ssize_t n = read(0, buf.get(), kBlock);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 1 : 0;
  }
}
