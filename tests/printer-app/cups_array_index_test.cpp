// Threads that look up elements of one libcups array by index, as PAPPL's
// threads look up printers and jobs, each get the element they asked for.
#include <cups/array.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "cups_array_index.h"

namespace {

TEST(CupsArrayIndex, ThreadsGetTheElementTheyAskFor) {
  LoadCupsArrayLookups();
  std::array<int, 4> values{};
  cups_array_t* array = cupsArrayNew(nullptr, nullptr);
  ASSERT_NE(nullptr, array);
  for (int& value : values) cupsArrayAdd(array, &value);

  constexpr int kThreads = 4;
  constexpr int kLookups = 200000;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kLookups; ++k) {
        const int n = (k + t) % static_cast<int>(values.size());
        if (cupsArrayIndex(array, n) != &values[static_cast<size_t>(n)]) ++wrong[static_cast<size_t>(t)];
        // Another thread walking the array moves the same cursor.
        if (k % 16 == 0 && cupsArrayFirst(array) != &values[0]) ++wrong[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, wrong[static_cast<size_t>(t)]) << "thread " << t;

  EXPECT_EQ(nullptr, cupsArrayIndex(array, 4));
  EXPECT_EQ(nullptr, cupsArrayIndex(nullptr, 0));
  EXPECT_EQ(&values[3], cupsArrayLast(array));
  EXPECT_EQ(&values[2], cupsArrayPrev(array));
  EXPECT_EQ(&values[3], cupsArrayNext(array));
  cupsArrayDelete(array);
}

}  // namespace
