// Standard I/O streams owned by a scope: closed on every return, moved but
// never copied.  For a stream that was written, close it with std::fclose
// and check the result instead: the owner ignores close errors.
#pragma once

#include <cstdio>
#include <memory>

namespace qvposix {

struct FileCloser {
  void operator()(std::FILE* fp) const noexcept { std::fclose(fp); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace qvposix
