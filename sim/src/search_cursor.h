// One search of a simulated device's list (record files, log entries): the matches in order, the
// next one to give and the "still searching" answers left before it. Internal to sim/.
#pragma once

#include <cstddef>
#include <vector>

namespace mvdevsim::detail {

template <class T>
struct SearchCursor {
  std::vector<T> matches;
  size_t next = 0;
  int busyLeft = 0;

  enum class Answer { GaveUp, Busy, NoFind, NoMore, Give };
  // The answer to the next "find next": a device that gives a search up after failAfter results
  // (-1 never) does so once it gave them; busyAnswers "still searching" answers come before each
  // result. For Give the caller takes matches[next++].
  Answer answer(int busyAnswers, int failAfter) {
    if (failAfter >= 0 && next >= static_cast<size_t>(failAfter) && !matches.empty())
      return Answer::GaveUp;
    if (busyLeft > 0) {
      --busyLeft;
      return Answer::Busy;
    }
    if (matches.empty()) return Answer::NoFind;
    if (next >= matches.size()) return Answer::NoMore;
    busyLeft = busyAnswers;
    return Answer::Give;
  }
};

}  // namespace mvdevsim::detail
