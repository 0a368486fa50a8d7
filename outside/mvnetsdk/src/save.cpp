// Saving a live stream to a file: the stream header, then every StreamFrame as it arrives. The
// frames arriving between a stop and the next save of the same handle are kept for that save,
// so a file split loses nothing.
#include "live_local.h"

#include <win/files.h>

namespace mvnet::detail {
namespace {

// Writes one block and hands it to the system at once, so that a full disk is seen at the frame
// it refuses, not a buffer later. A failed write leaves the file marked failed and stops further
// writes (a file with a hole would play wrongly), and tells the caller through the exception
// callback at once. Under e.saveM.
void writeBlock(LiveExtras& e, const std::vector<uint8_t>& data) {
  if (!e.file || e.writeFailed) return;
  if (std::fwrite(data.data(), 1, data.size(), e.file) != data.size() || std::fflush(e.file) != 0) {
    e.writeFailed = true;
    logLine(1, "real play %d: writing %s failed", e.handle.load(), e.fileName.c_str());
    raiseException(MVNET_EXCEPTION_SAVEFAILED, e.saveLoginId, e.handle.load());
  }
}

void dropBacklog(LiveExtras& e) {
  e.backlog.clear();
  e.backlogBytes = 0;
}

// Closes the open file: true when every write and the close succeeded. Under e.saveM.
bool closeFile(LiveExtras& e) {
  if (!e.file) return true;
  bool good = !e.writeFailed;
  if (std::fclose(e.file) != 0) good = false;
  e.file = nullptr;
  e.headerWritten = false;
  e.writeFailed = false;
  return good;
}

// Starts writing the header (when known) and what arrived since the last stop. Under e.saveM.
void beginFile(LiveExtras& e) {
  if (e.header.empty()) return;  // written when it comes
  writeBlock(e, e.header);
  e.headerWritten = true;
  for (const auto& f : e.backlog) writeBlock(e, f);
  dropBacklog(e);
}

BOOL startSave(LONG realHandle, const char* fileName) {
  if (!fileName || !*fileName) return fail(MVNET_PARAMETER_ERROR);
  auto e = extrasOf(realHandle);
  if (!e) return FALSE;
  FILE* f = win::openFile(fileName, "wb");
  if (!f) {
    logLine(1, "real play %d: cannot create %s", realHandle, fileName);
    return fail(MVNET_FILE_ERROR);
  }
  std::lock_guard lk(e->saveM);
  if (e->file) closeFile(*e);  // a save over a save: the new file goes on where the old one ended
  e->file = f;
  e->fileName = fileName;
  e->keepBacklog = false;
  beginFile(*e);
  logLine(2, "real play %d: saving to %s", realHandle, fileName);
  return ok();
}

}  // namespace

void saveDeliver(LiveExtras& e, LONG loginId, DWORD type, const std::vector<uint8_t>& data) {
  std::lock_guard lk(e.saveM);
  e.saveLoginId = loginId;
  if (type == MVNET_SYSHEAD) {
    e.header = data;
    if (e.file && !e.headerWritten) beginFile(e);
    return;
  }
  if (type != MVNET_STREAMDATA || data.empty()) return;
  if (e.file) {
    if (e.headerWritten) writeBlock(e, data);
    return;
  }
  if (!e.keepBacklog) return;
  e.backlog.push_back(data);
  e.backlogBytes += data.size();
  if (e.backlog.size() > kSplitBacklogFrames || e.backlogBytes > kSplitBacklogBytes) {
    dropBacklog(e);  // no save followed: not a split
    e.keepBacklog = false;
  }
}

void closeSave(LiveExtras& e) {
  std::lock_guard lk(e.saveM);
  closeFile(e);
  dropBacklog(e);
  e.keepBacklog = false;
}

}  // namespace mvnet::detail

using namespace mvnet::detail;

MVNET_API BOOL MVNET_SaveRealData(LONG realHandle, char* fileName) {
  return startSave(realHandle, fileName);
}

MVNET_API BOOL MVNET_SaveRealData_V30(LONG realHandle, DWORD format, char* fileName) {
  if (format > 2) return fail(MVNET_PARAMETER_ERROR);
  return startSave(realHandle, fileName);
}

MVNET_API BOOL MVNET_StopSaveRealData(LONG realHandle) {
  auto e = extrasOf(realHandle);
  if (!e) return FALSE;
  std::lock_guard lk(e->saveM);
  if (!e->file) return fail(MVNET_PARAMETER_ERROR);
  const std::string name = e->fileName;
  const bool good = closeFile(*e);
  e->keepBacklog = true;
  dropBacklog(*e);
  logLine(2, "real play %d: saving to %s ended%s", realHandle, name.c_str(), good ? "" : " (write failed)");
  return good ? ok() : fail(MVNET_FILE_ERROR);
}
