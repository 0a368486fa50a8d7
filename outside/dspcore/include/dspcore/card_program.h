// The capture card's processor program: after start it announces its parameter block, answers
// the host's commands and, while capture runs, fills its channel's shared areas with encoded
// pictures of a moving test scene, audio groups and motion records. Tests steer it through the
// hooks below (faults per command, the motion pattern, the parameter block size).
#pragma once

#include <cstdint>
#include <stop_token>
#include <vector>

#include <dspcore/program.h>
#include <qxcard/card_layout.h>
#include <videoenc/picture.h>

namespace dspcore::card {

// The simulated board's ID (bytes 38-39: the model code).
constexpr char kBoardId[] = "QXSIM-BOARD-0001-ABCDEFGHIJKLMNOPQRSTMX";

// Acknowledgement code of a host command; 0 for the commands answered by none, -1 for unknown.
int32_t acknowledgementOf(uint32_t command);

enum class FaultKind { Status, Delay, NoReply, StaleFirst };
struct CommandFault {
  FaultKind kind = FaultKind::Status;
  uint32_t status = 1;      // Status: the status word sent (the command is then not carried out)
  uint32_t delayMs = 0;     // Delay: the reply comes this late
  int count = 1;            // how often it fires; -1 forever
};
void injectCommandFault(int dsp, uint32_t command, const CommandFault& fault);
void clearCommandFaults();

// Block words of the motion records the program writes (at most 408 are used).
void setMotionPattern(int dsp, std::vector<uint32_t> blocks);
// Size the program announces in its 1005 message (default qxcard::kParamBlockSize + 116).
void setAnnouncedBlockSize(int dsp, uint32_t size);
// Preview pictures the program drew since the last clear; picture k shows
// scenePicture(dsp, k, ...) scaled to the size the host set.
int previewPicturesDrawn(int dsp);
// Commands the program received since the last clear, in order.
std::vector<uint32_t> commandsSeen(int dsp);
void clearHooks();

// What the program parsed from the overlay commands, as it would draw it.
struct OsdRecord {
  uint8_t tag = 0;              // 11 ASCII, 12 GB2312, 0..10 a date or time field
  std::vector<uint8_t> glyphs;  // 24 bytes (ASCII) or 56 bytes (GB2312); none for a field
};
struct OsdLine {
  uint32_t x = 0, y = 0;
  uint8_t cifCount = 0, qcifCount = 0;
  std::vector<OsdRecord> records;
};
struct OverlayState {
  bool osdOn = false;
  uint32_t osdDate = 0, osdTime = 0, osdDayOfWeek = 0;
  uint8_t brightness = 0, displayMode = 0;
  OsdLine lines[2];
  uint32_t language = 0;
  bool logoOn = false;
  uint32_t logoX = 0, logoY = 0, logoWidth = 0, logoHeight = 0, logoKey = 0;
  uint8_t logoMode = 0;
  std::vector<uint8_t> logo;  // width x height x 2 bytes from the logo buffer
  bool maskOn = false;
  uint32_t masks[2][4] = {};  // top, left, bottom, right
  std::vector<uint8_t> defaultPicture;  // 202,752 bytes of planar 4:2:2 once command 55 came
};
OverlayState overlayState(int dsp);

// Picture number `frame` of channel `channel`: the moving test scene with the channel number
// as a row of marks in the top left corner.
mv::videoenc::Picture scenePicture(int channel, int frame, int width, int height);

// The program body for one DSP (run by dspcore::run when no script is set).
void runCardProgram(Crt& crt, std::stop_token stop);

}  // namespace dspcore::card
