// The boxes a painter pass on the library's thread asks for, kept until the GUI thread takes
// them: two at most, and one message on its way at a time. The caller holds the dialog's lock.
#pragma once

#include <algorithm>
#include <iterator>

#include <analysis/prompts.h>

namespace client::analysis {

// Adds a pass's prompts; true when the caller is to post the one message that takes them.
inline bool QueuePrompts(Prompt (&pending)[2], bool& posted, const Prompt (&from)[2]) {
  bool any = false;
  for (Prompt p : from) {
    if (p == Prompt::None) continue;
    pending[pending[0] == Prompt::None ? 0 : 1] = p;
    any = true;
  }
  if (!any || posted) return false;
  posted = true;
  return true;
}

inline void TakePrompts(Prompt (&pending)[2], bool& posted, Prompt (&out)[2]) {
  std::copy(std::begin(pending), std::end(pending), out);
  std::fill(std::begin(pending), std::end(pending), Prompt::None);
  posted = false;
}

}  // namespace client::analysis
