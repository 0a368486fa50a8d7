// File ports: the reader of recorded files, its key-frame index, the play thread with its frame
// step, and the seeking moves. Shared between the three files of that code and their tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <win/types.h>

#include "port_record.h"

namespace qxplay {

// One key video frame of a file, in file order.
struct KeyNode {
  uint32_t offset = 0;  // of its FrameHeader
  uint32_t frame = 0;   // video-frame ordinal from the first key frame
  uint32_t time = 0;    // milliseconds from the first key frame
  uint32_t date = 0;    // PackedDateTime
};

// What a file port keeps beside its PortRecord.
struct FileSide {
  // The index; nodes are appended by the index thread and read by the lookups under indexGuard.
  std::mutex indexGuard;
  std::vector<KeyNode> index;
  std::jthread indexThread;
  // An index thread whose callback opened the port again: it ends once back from the callback and
  // is joined from another thread later.
  std::jthread retiredIndex;
  std::jthread playThread;
  // Pause and wake-up of the play thread: waits on stateCv over playState.
  std::mutex stateGuard;
  std::condition_variable stateCv;
  // Offset of this port's first video frame: per port, so two open files never disturb each
  // other's scans.
  uint32_t firstFrameOffset = 0;
  // The open file's host path (a drive-form name resolved at the open): the seeks, the index and
  // the copies open it again by this name.
  std::string hostPath;
  // The key frame the last back step started from.
  KeyNode backStep{};
  bool backStepValid = false;
  // Set by a back step: the next forward move re-seeks to the frame shown, even when the cache
  // ran empty.
  bool afterBack = false;
  // Frames the buffers had no room for, skipped and counted.
  std::atomic<uint64_t> skippedFrames{0};
  uint32_t videoBufferBytes = 0;
  uint32_t audioBufferBytes = 0;
  Buffer videoBuffer;
  Buffer audioBuffer;
};

FileSide& fileSideOf(LONG port);
// Stops and joins the play and index threads of every port (library end).
void endFilePorts();
// At unload: joins those threads and frees the ports' file state; nothing may use it after.
void freeFileSides();

// Step results.
enum class StepResult { Continue, EndOfData, Finished, Failed };

struct StepOptions {
  bool display = true;
  bool paced = true;
  bool counting = false;
  uint32_t* counter = nullptr;
  bool toCache = false;
  bool audioTime = true;
};

// One step of a file port: fill the buffers, then at most one audio and one video frame.
// Takes portLock.
StepResult fileStep(LONG port, const StepOptions& options);

// Pace-clock restart.
void restartClock(PortRecord& p);
// Ends play: playState 0, waking the thread; joins it unless called on it.
void stopPlayThread(LONG port);
// Posts the end-of-file message of the port.
void postEndMessage(LONG port);
// Wakes the play thread (state changes).
void wakePlayThread(LONG port);

// Index lookups; false when none.
bool keyAtOffset(LONG port, uint32_t offset, KeyNode& out);
bool keyAtFrame(LONG port, uint32_t frame, KeyNode& out);
bool keyNextFrame(LONG port, uint32_t frame, KeyNode& out);
bool keyAtTime(LONG port, uint32_t time, KeyNode& out);
bool keyNextTime(LONG port, uint32_t time, KeyNode& out);

// Positioned reads on a descriptor, tolerant of short reads.
long readAt(int fd, uint64_t offset, void* buffer, size_t length);
bool seekTo(int fd, uint64_t offset);
uint64_t tellOf(int fd);

// Seeking helpers used by play and single steps after back steps.
BOOL seekToFrame(LONG port, uint32_t frame);

}  // namespace qxplay
