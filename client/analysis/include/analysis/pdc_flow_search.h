// The people-flow query's worker: it asks for the next period until the search ends, fails or is
// told to stop, then closes the search itself. It never touches a window: rows, the busy text and
// its end go into a queue the GUI thread takes after a wake-up call. A worker that outlives its
// dialog keeps its own state and finds nobody to wake.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <mvnet/pdc_records.h>
#include <win/types.h>

namespace client::analysis {

struct FlowRowText {
  std::string number, start, end, leaving, entering;
};
// Row n (1-based): "%d", the two times as "%04d-%02d-%02d %02d:%02d:%02d", "离开%d人", "进入%d人".
FlowRowText FormatFlowRow(int number, const MVNET_PDC_QUERY& q);

constexpr const char* kFlowBusyText = "搜索中......";
constexpr const char* kFlowEndText = "搜索人流量信息结束!";
constexpr const char* kFlowFailedText = "由于服务器忙,或网络故障,搜索异常终止!";
constexpr const char* kFlowSearchButton = "搜索人流量";

struct FlowEvent {
  enum Kind { Row, Busy, Finished } kind = Row;
  FlowRowText row;      // Row
  bool ended = false;   // Finished: the search ended (1001 or 1003) rather than failed
  bool showBox = false;  // Finished: no stop was asked for, so the message is shown
  std::string message;  // Finished
};

class PeopleFlowSearch {
 public:
  using NextFn = std::function<LONG(MVNET_PDC_QUERY*)>;
  using CloseFn = std::function<void()>;
  // Starts the worker on an open search. wake() runs on the worker when the queue turns from
  // empty to not empty (it must only post).
  PeopleFlowSearch(NextFn next, CloseFn close, std::function<void()> wake);
  // Asks the stop and, when the worker has not ended within joinMs, leaves it to end by itself.
  ~PeopleFlowSearch();
  PeopleFlowSearch(const PeopleFlowSearch&) = delete;
  PeopleFlowSearch& operator=(const PeopleFlowSearch&) = delete;

  void requestStop();
  bool stopRequested() const;
  bool finished() const;  // the worker has closed the search and ended
  std::vector<FlowEvent> take();
  // Waits up to timeoutMs for the worker's end, running pump() between looks; true when it ended
  // (and is joined).
  bool join(int timeoutMs, const std::function<void()>& pump);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace client::analysis
