// Record files on the wire, beside mvnet/proto_dev.h: searching and locking are device requests
// on the session; a download or a playback is a grant on the session and then a link of its own.
//
// File link: FileAttach(token) opens it, the device answers with a Reply and waits. The library
// sends FileControl frames (FileControlMsg); after the start the device sends FileData frames
// (FileDataMsg and the bytes) and, at the end of the file, one FileEnd. A download gets the file's
// bytes in pieces as they are; a playback gets the stream header and then one StreamFrame a
// frame, paced by the device as the recording's clock runs (at the speed asked for).
#pragma once

#include <cstdint>

#include <mvnet/proto_dev.h>
#include <mvnet/remote_files.h>

namespace mvnet::proto {

constexpr MsgType kFileAttach = static_cast<MsgType>(120);
constexpr MsgType kFileControl = static_cast<MsgType>(121);  // library -> device
constexpr MsgType kFileData = static_cast<MsgType>(122);     // device -> library
constexpr MsgType kFileEnd = static_cast<MsgType>(123);      // device -> library

// Device request operations for files (kept apart from DeviceOp's numbers).
enum class FileOp : uint32_t {
  FindStart = 60,  // in: FILE_SEARCH_COND; out: uint32 find id
  FindNext = 61,   // arg0 find id; out: FindNextMsg
  FindClose = 62,  // arg0 find id
  Lock = 63,       // in: the file name (up to 100 bytes)
  Unlock = 64,     // in: the file name
  Open = 65,       // arg0 0 download, 1 playback; in: the file name; out: FileGrantMsg
  OpenByTime = 66,  // arg0 0 download, 1 playback; in: ByTimeMsg; out: FileGrantMsg
};

#pragma pack(push, 1)
struct FindNextMsg {
  uint32_t result;  // MVNET_FILE_SUCCESS .. MVNET_NOMOREFILE
  FILE_FIND_DATA data;
};
static_assert(sizeof(FindNextMsg) == 192);

struct FileGrantMsg {
  uint8_t token[kStreamTokenSize];
  uint64_t size;          // bytes of the file
  uint32_t seconds;       // recorded length
  uint32_t videoFrames;   // pictures in the file
  DEVICE_TIME start;      // recorded start
};
static_assert(sizeof(FileGrantMsg) == 72);

struct FileControlMsg {
  uint32_t code;  // MVNET_PLAYSTART .. MVNET_PLAYSETPOS
  uint32_t value;
};
static_assert(sizeof(FileControlMsg) == 8);

// Before each piece of a file link.
struct FileDataMsg {
  uint32_t kind;          // 0 bytes of the file (download), 1 stream header, 2 StreamFrame
  uint64_t endOffset;     // file offset just after this piece
  uint32_t videoFrame;    // playback: pictures of the file up to and with this one
  uint32_t playedSeconds; // playback: the recording's seconds from its start to this piece
  DEVICE_TIME osd;        // playback: the recorded date and time of this piece
};
static_assert(sizeof(FileDataMsg) == 44);

// A channel's span, served as one file: its recordings back to back.
struct ByTimeMsg {
  int32_t channel;
  DEVICE_TIME start;
  DEVICE_TIME stop;
};
static_assert(sizeof(ByTimeMsg) == 52);
#pragma pack(pop)

constexpr uint32_t kFilePieceBytes = 256 * 1024;

}  // namespace mvnet::proto
