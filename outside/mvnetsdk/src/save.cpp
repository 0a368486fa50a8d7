// Saving a live stream to a file: the stream header, then every StreamFrame as it arrives. A
// stopped file takes the frames up to the next key picture and the next save of the same handle
// opens on it, so a file split loses nothing and every file plays from its start. A stream that
// starts again during a save (a reconnect) is numbered and timed on in the same file, or, when
// its header differs, goes on in a new file.
#include "live_local.h"

#include <mvnet/stream_header.h>
#include <win/files.h>

#include <cstring>

namespace mvnet::detail {
namespace {

constexpr uint8_t kVideoKind = 1;
constexpr uint8_t kKeyPicture = 1;
constexpr size_t kFrameHead = 16;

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

bool isKeyPicture(const std::vector<uint8_t>& f) {
  return f.size() >= kFrameHead && (f[6] & 7) == kVideoKind && f[7] == kKeyPicture;
}

// Closes the open file: true when every write and the close succeeded. Under e.saveM.
bool closeFile(LiveExtras& e) {
  if (!e.file) return true;
  bool good = !e.writeFailed;
  if (std::fclose(e.file) != 0) good = false;
  e.file = nullptr;
  e.headerWritten = false;
  e.writeFailed = false;
  e.draining = false;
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

// Ends a stopped file (at a key picture, or at the bounds): a save started meanwhile opens here;
// without one, what comes is kept for a save that follows. Under e.saveM.
void endDrain(LiveExtras& e, bool atKey) {
  const std::string name = e.fileName;
  if (!closeFile(e)) logLine(1, "real play %d: %s did not end whole", e.handle.load(), name.c_str());
  dropBacklog(e);
  if (e.nextFile) {
    e.file = std::exchange(e.nextFile, nullptr);
    e.fileName = e.givenName = std::move(e.nextName);
    e.continuations = 0;
    beginFile(e);
  } else {
    e.keepBacklog = atKey;
  }
}

// Closes a save started while the last file waited for its key picture, which so got no frame: it
// is left a recording with none (the header alone). Under e.saveM.
bool closeNext(LiveExtras& e) {
  if (!e.nextFile) return true;
  FILE* f = std::exchange(e.nextFile, nullptr);
  bool good = e.header.empty() || std::fwrite(e.header.data(), 1, e.header.size(), f) == e.header.size();
  return std::fclose(f) == 0 && good;
}

// Stops the open file at the next key picture; a file not yet begun or failed ends at once.
void stopAtNextKey(LiveExtras& e) {
  if (!e.headerWritten || e.writeFailed) {
    closeFile(e);
    return;
  }
  e.draining = true;
  e.drainFrames = e.drainBytes = 0;
}

// The name of the nth file a save goes on in: "_n" before the extension of the given name.
std::string continuationName(const std::string& given, int n) {
  const size_t base = given.find_last_of("\\/");
  const size_t dot = given.rfind('.');
  const size_t at = dot != std::string::npos && (base == std::string::npos || dot > base) ? dot : given.size();
  return given.substr(0, at) + "_" + std::to_string(n) + given.substr(at);
}

// The stream's format changed during a save: this file ends and the save goes on in the next
// one, headed by the new header (one file, one format). When the new file cannot be made the save
// is marked failed, so its stop says so. Under e.saveM.
void continueInNewFile(LiveExtras& e) {
  const std::string name = continuationName(e.givenName, ++e.continuations);
  FILE* f = win::openFile(name.c_str(), "wb");
  if (!f) {
    logLine(1, "real play %d: cannot create %s", e.handle.load(), name.c_str());
    e.writeFailed = true;
    raiseException(MVNET_EXCEPTION_SAVEFAILED, e.saveLoginId, e.handle.load());
    return;
  }
  const std::string old = e.fileName;
  if (!closeFile(e)) logLine(1, "real play %d: %s did not end whole", e.handle.load(), old.c_str());
  e.file = f;
  e.fileName = name;
  beginFile(e);
  logLine(2, "real play %d: the stream's format changed, saving on to %s", e.handle.load(), name.c_str());
}

uint32_t pictureStep(const LiveExtras& e) {
  if (e.run.videoStep) return e.run.videoStep;
  StreamHeader h;
  if (readStreamHeader(e.header, &h) && h.framesPerSecond > 0 && h.framesPerSecond <= 1000)
    return 1000u / h.framesPerSecond;
  return 40;
}

// The frame as saved: after a restart of the stream, its number continues that of its media kind
// and its stamp the last picture's by one picture's time. Remembers what was saved. Under e.saveM.
const std::vector<uint8_t>& rebased(LiveExtras& e, const std::vector<uint8_t>& data) {
  if (data.size() < kFrameHead) return data;
  auto& r = e.run;
  const unsigned kind = data[6] & 7;
  const uint8_t bit = static_cast<uint8_t>(1u << kind);
  uint32_t number, stamp;
  std::memcpy(&number, data.data() + 8, 4);
  std::memcpy(&stamp, data.data() + 12, 4);
  if (!(r.shiftKnown & bit)) {
    r.numberShift[kind] = (r.haveNumber & bit) ? r.lastNumber[kind] + 1 - number : 0;
    r.shiftKnown |= bit;
  }
  if (!r.stampShiftKnown) {
    r.stampShift = r.haveStamp ? r.lastStamp + pictureStep(e) - stamp : 0;
    r.stampShiftKnown = true;
  }
  number += r.numberShift[kind];
  stamp += r.stampShift;
  r.lastNumber[kind] = number;
  r.haveNumber |= bit;
  if (kind == kVideoKind) {
    const uint32_t step = stamp - r.lastStamp;
    if (r.haveVideo && step > 0 && step <= 1000) r.videoStep = step;
    r.haveVideo = true;
  }
  if (kind == kVideoKind || !r.haveVideo) {
    r.lastStamp = stamp;
    r.haveStamp = true;
  }
  if (r.numberShift[kind] == 0 && r.stampShift == 0) return data;
  e.rebasedFrame = data;
  std::memcpy(e.rebasedFrame.data() + 8, &number, 4);
  std::memcpy(e.rebasedFrame.data() + 12, &stamp, 4);
  return e.rebasedFrame;
}

// A stream header during a save. The same header again is the stream starting over (a
// reconnect): numbering and time go on in the same file. Another one starts a new file, since
// a file holds one format. Under e.saveM.
void saveHeader(LiveExtras& e, const std::vector<uint8_t>& data) {
  if (!e.file && !e.keepBacklog) {
    e.header = data;
    e.run = {};
    return;
  }
  if (!e.header.empty() && e.header == data) {
    e.run.shiftKnown = 0;
    e.run.stampShiftKnown = false;
    return;
  }
  e.header = data;
  e.run = {};
  dropBacklog(e);  // of the old format
  if (e.draining)
    endDrain(e, true);
  else if (e.file && e.headerWritten)
    continueInNewFile(e);
  else if (e.file)
    beginFile(e);
}

BOOL startSave(LONG realHandle, const char* fileName) {
  if (!fileName || !*fileName) return fail(MVNET_PARAMETER_ERROR);
  auto e = extrasOf(realHandle);
  if (!e) return FALSE;
  return startSaveOf(e, realHandle, fileName);
}

}  // namespace

BOOL startSaveOf(const std::shared_ptr<LiveExtras>& e, LONG realHandle, const char* fileName) {
  {
    std::lock_guard lk(e->saveM);
    // The stopped file is asked for again: it ends here, before it is made anew.
    if (e->draining && e->fileName == fileName) endDrain(*e, false);
  }
  FILE* f = win::openFile(fileName, "wb");
  if (!f) {
    logLine(1, "real play %d: cannot create %s", realHandle, fileName);
    return fail(MVNET_FILE_ERROR);
  }
  std::lock_guard lk(e->saveM);
  // A save over a save: the old file ends before the next key picture, and the new one opens on it.
  if (e->file && !e->draining) stopAtNextKey(*e);
  if (e->draining) {
    closeNext(*e);
    e->nextFile = f;
    e->nextName = fileName;
  } else {
    e->file = f;
    e->fileName = e->givenName = fileName;
    e->continuations = 0;
    e->keepBacklog = false;
    beginFile(*e);
  }
  logLine(2, "real play %d: saving to %s", realHandle, fileName);
  return ok();
}

void saveDeliver(LiveExtras& e, LONG loginId, DWORD type, const std::vector<uint8_t>& data) {
  std::lock_guard lk(e.saveM);
  e.saveLoginId = loginId;
  if (type == MVNET_SYSHEAD) {
    saveHeader(e, data);
    return;
  }
  if (type != MVNET_STREAMDATA || data.empty()) return;
  if (!e.file && !e.keepBacklog) return;
  const std::vector<uint8_t>& frame = rebased(e, data);
  if (e.draining) {
    const bool key = isKeyPicture(frame);
    if (!key && e.drainFrames < kSplitBacklogFrames && e.drainBytes + frame.size() <= kSplitBacklogBytes) {
      writeBlock(e, frame);
      ++e.drainFrames;
      e.drainBytes += frame.size();
      return;
    }
    endDrain(e, key);
  }
  if (e.file) {
    if (e.headerWritten) writeBlock(e, frame);
    return;
  }
  if (!e.keepBacklog) return;
  e.backlog.push_back(frame);
  e.backlogBytes += frame.size();
  if (e.backlog.size() > kSplitBacklogFrames || e.backlogBytes > kSplitBacklogBytes) {
    dropBacklog(e);  // no save followed: not a split
    e.keepBacklog = false;
  }
}

void closeSave(LiveExtras& e) {
  std::lock_guard lk(e.saveM);
  closeFile(e);
  closeNext(e);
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
  return stopSaveOf(e, realHandle);
}

BOOL mvnet::detail::stopSaveOf(const std::shared_ptr<LiveExtras>& e, LONG realHandle) {
  std::lock_guard lk(e->saveM);
  if (e->nextFile) {
    const bool good = closeNext(*e);
    logLine(2, "real play %d: saving to %s ended", realHandle, e->nextName.c_str());
    return good ? ok() : fail(MVNET_FILE_ERROR);
  }
  if (!e->file || e->draining) return fail(MVNET_PARAMETER_ERROR);
  const std::string name = e->fileName;
  bool good = !e->writeFailed;
  if (!e->headerWritten || e->writeFailed) {
    good = closeFile(*e) && good;
    e->keepBacklog = true;  // what comes is kept for a save that follows
  } else {
    stopAtNextKey(*e);
  }
  dropBacklog(*e);
  logLine(2, "real play %d: saving to %s ended%s", realHandle, name.c_str(), good ? "" : " (write failed)");
  return good ? ok() : fail(MVNET_FILE_ERROR);
}
