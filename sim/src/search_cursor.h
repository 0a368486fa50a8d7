// One search of a simulated device's list (record files, log entries, events): the matches in
// order, the next one to give and the "still searching" answers left before it; and the table of
// a list's open searches by the id the client names them with. Internal to sim/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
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

// The result codes one list answers a "find next" with (each list has its own).
struct NextCodes {
  uint32_t busy, noFind, noMore, success;
};

// A list's open searches. Not locked: the list's own lock guards it.
template <class T>
class SearchTable {
 public:
  // A client that opens searches without closing them runs into this bound, not out of memory.
  static constexpr size_t kMaxOpen = 64;

  bool full() const { return open_.size() >= kMaxOpen; }
  int count() const { return static_cast<int>(open_.size()); }

  // Keeps a search of `matches` (busyAnswers "still searching" answers before the first) and
  // puts its id, 4 bytes, in out.
  void open(std::vector<T> matches, int busyAnswers, std::vector<uint8_t>* out) {
    SearchCursor<T> c;
    c.matches = std::move(matches);
    c.busyLeft = busyAnswers;
    const uint32_t id = nextId_++;
    open_[id] = std::move(c);
    out->resize(4);
    std::memcpy(out->data(), &id, 4);
  }

  bool close(uint32_t id) { return open_.erase(id) != 0; }

  struct Next {
    bool gaveUp = false;   // the device gave the search up (and dropped it)
    uint32_t result = 0;   // else the result code to answer with
    std::optional<T> give;  // with success, the match
  };
  // The answer to "find next" on search id; nullopt where there is no such search.
  std::optional<Next> next(uint32_t id, int busyAnswers, int failAfter, const NextCodes& codes) {
    auto it = open_.find(id);
    if (it == open_.end()) return std::nullopt;
    SearchCursor<T>& c = it->second;
    Next n;
    switch (c.answer(busyAnswers, failAfter)) {
      case SearchCursor<T>::Answer::GaveUp:
        open_.erase(it);
        n.gaveUp = true;
        break;
      case SearchCursor<T>::Answer::Busy: n.result = codes.busy; break;
      case SearchCursor<T>::Answer::NoFind: n.result = codes.noFind; break;
      case SearchCursor<T>::Answer::NoMore: n.result = codes.noMore; break;
      case SearchCursor<T>::Answer::Give:
        n.give = c.matches[c.next++];
        n.result = codes.success;
        break;
    }
    return n;
  }

 private:
  std::map<uint32_t, SearchCursor<T>> open_;
  uint32_t nextId_ = 1;
};

}  // namespace mvdevsim::detail
