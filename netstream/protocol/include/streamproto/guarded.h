// Runs an export's body so that no C++ exception crosses the C interface.
#pragma once

namespace mv::streamproto {

template <class F>
auto guarded(F&& f, decltype(f()) onError) noexcept -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    return onError;
  }
}

}  // namespace mv::streamproto
