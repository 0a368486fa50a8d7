// Disk format jobs: the device formats; a format handle of the library names the login and the
// device's job, and each progress query is one device request on that login's session.
#include "devlinks.h"

#include <mvnet/disk_records.h>

#include <map>
#include <mutex>

using namespace mvnet;
using namespace mvnet::detail;

namespace {

// Ties a library handle to the login that started the format and to the job number the device
// gave. Progress queries need both, and logout uses the login to find the entries to drop.
struct FormatJob {
  LONG loginId = -1;
  int32_t job = -1;
};

constexpr size_t kMaxFormatHandles = 256;

// The mutex guards both the map and next, the number from which the search for a free handle
// starts.
struct FormatHandles {
  std::mutex m;
  std::map<LONG, FormatJob> jobs;
  LONG next = 0;
};

FormatHandles& handles() {
  static auto* h = new FormatHandles;  // outlives static destruction of callers
  return *h;
}

}  // namespace

namespace mvnet::detail {

// Only forgets the handles and sends nothing to the device; later progress queries on them fail
// with MVNET_INVALID_HANDLE.
void closeFormatHandlesOf(LONG loginId) {
  std::lock_guard lk(handles().m);
  std::erase_if(handles().jobs, [&](const auto& e) { return loginId < 0 || e.second.loginId == loginId; });
}

}  // namespace mvnet::detail

MVNET_API LONG MVNET_FormatDisk(LONG loginId, LONG disk) {
  {
    // A full table is refused before the device is asked to format anything. The lock is released
    // again so that the request does not block other handle calls.
    std::lock_guard lk(handles().m);
    if (handles().jobs.size() >= kMaxFormatHandles) return fail(MVNET_NO_RESOURCES), -1;
  }
  proto::FormatJobMsg started{};
  const DWORD err = deviceRequest(loginId, proto::DeviceOp::FormatDisk, 0, {disk, 0, 0, 0}, 0, {},
                                  &started, sizeof(started));
  if (err != MVNET_NOERROR) return fail(err), -1;
  std::lock_guard lk(handles().m);
  auto& h = handles();
  if (h.jobs.size() >= kMaxFormatHandles) return fail(MVNET_NO_RESOURCES), -1;
  while (h.jobs.count(h.next)) h.next = h.next == 0x7fffffff ? 0 : h.next + 1;
  const LONG id = h.next;
  // Moving past the number just given keeps a closed handle from being reused at once: after 5 is
  // closed, the next is 6. Numbers wrap to 0, never to negatives, since -1 means failure.
  h.next = h.next == 0x7fffffff ? 0 : h.next + 1;
  h.jobs[id] = {loginId, started.job};
  logLine(2, "login %d: format of disk %d started (job %d)", loginId, disk, started.job);
  tlsError = MVNET_NOERROR;
  return id;
}

MVNET_API BOOL MVNET_GetFormatProgress(LONG formatHandle, LONG* currentDisk, LONG* position,
                                       LONG* state) {
  if (!currentDisk || !position || !state) return fail(MVNET_PARAMETER_ERROR);
  FormatJob job;
  {
    std::lock_guard lk(handles().m);
    auto it = handles().jobs.find(formatHandle);
    if (it == handles().jobs.end()) return fail(MVNET_INVALID_HANDLE);
    // Copied so that the device request runs without the lock, even if the handle is closed
    // meanwhile.
    job = it->second;
  }
  proto::FormatProgressMsg p{};
  const DWORD err = deviceRequest(job.loginId, proto::DeviceOp::FormatProgress, 0,
                                  {job.job, 0, 0, 0}, 0, {}, &p, sizeof(p));
  if (err != MVNET_NOERROR) return fail(err);
  // Checked before any output is written, so a position of 101 leaves all three of the caller's
  // values unchanged.
  if (p.position < 0 || p.position > 100 || p.state < 0 || p.state > 2) return fail(MVNET_BAD_DATA);
  *currentDisk = p.currentDisk;
  *position = p.position;
  *state = p.state;
  return ok();
}

MVNET_API BOOL MVNET_CloseFormatHandle(LONG formatHandle) {
  std::lock_guard lk(handles().m);
  // Removes the library's entry only; the device is not told, and a second close of the same
  // handle fails.
  if (handles().jobs.erase(formatHandle) == 0) return fail(MVNET_INVALID_HANDLE);
  return ok();
}
