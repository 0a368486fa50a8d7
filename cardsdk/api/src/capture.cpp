// Capture and encoder settings: each writes the parameter block and runs a command exchange,
// putting the old values back when the DSP does not take them.
#include "card_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qx;

namespace {

// The msgSync area is read as an array of one-byte flags. Its host address must already be set, as
// no check is made here.
uint8_t* syncFlags(ChannelState& c) { return static_cast<uint8_t*>(c.msgSync.host); }
// The release store makes whatever this thread wrote earlier visible to a thread that reads the
// zero with acquire ordering.
void clearSyncFlag(ChannelState& c, int i) {
  std::atomic_ref<uint8_t>(syncFlags(c)[i]).store(0, std::memory_order_release);
}

// Writes one block word, raises the changed flag and sends the command; on failure the old
// word is restored (when asked) unless refusal16 is set and the DSP answered status 16.
CardStatus changeWord(ChannelState& c, uint32_t offset, uint32_t value, uint32_t command, bool restore,
                      bool refusal16 = false) {
  // The index comes from pointer subtraction, so c must be an element of the card's channel table
  // and not a copy of a record.
  const int i = indexOf(&c);
  const uint32_t old = blockWord(c, offset);
  setBlockWord(c, offset, value);
  // The flag and the command follow the value, so the DSP is told of a change only once the new
  // word is in the block.
  setBlockWord(c, kChangedFlag, 1);
  uint32_t status = 0;
  CardStatus st = hostCommand(i, command, {}, &status);
  if (st == QX_OK) return QX_OK;
  // This test stands before the restore, so a refused value stays in the block even when restore
  // is set. For the picture size at offset 20, startVideo later reads that word back into the
  // record.
  if (refusal16 && status == 16) return QX_ERR_REFUSED;
  if (restore) setBlockWord(c, offset, old);
  return st;
}

// Picture-format code of a size and a standard; -1 for a pair without one.
int formatCode(int32_t size, int32_t standard) {
  // Standard 2 gives codes 0 and 1, standard 1 gives 8 and 9; size 1 with standard 1 is therefore
  // 9. Other sizes give -1, which startVideo takes as a sign to keep the old code.
  if (standard == 2) return size == 0 ? 0 : size == 1 ? 1 : -1;
  if (standard == 1) return size == 0 ? 8 : size == 1 ? 9 : -1;
  return -1;
}

CardStatus startVideo(ChannelState& c) {
  // A capture that already runs is left alone and reported as a success, so a repeated start sends
  // no second command.
  if (c.videoCapture) return QX_OK;
  // Only the first byte is cleared, and before the command, so that nothing the DSP writes after
  // starting is wiped.
  std::memset(c.videoBits.host, 0, 1);
  CardStatus st = hostCommand(indexOf(&c), 16);
  if (st != QX_OK) return st;
  // Size and standard are taken from the block, which is what the DSP was given, and only after it
  // accepted the start. Size 1 with standard 2 makes pictureFormat 1.
  c.pictureSize = static_cast<int32_t>(blockWord(c, 20));
  c.videoStandard = block(c)[49];
  if (int code = formatCode(c.pictureSize, c.videoStandard); code >= 0) c.pictureFormat = static_cast<uint32_t>(code);
  c.videoCapture = 1;
  return QX_OK;
}

CardStatus startAudio(ChannelState& c) {
  if (c.audioCapture) return QX_OK;
  std::memset(c.audioBits.host, 0, 1);
  // The status word is needed beside the result, because one kind of failure counts as success
  // below. In that case audioCapture stays 0, so a later stopAudio sends nothing.
  uint32_t status = 0;
  CardStatus st = hostCommand(indexOf(&c), 31, {}, &status);
  if (st == QX_OK) {
    c.audioCapture = 1;
    return QX_OK;
  }
  // "S": accepted, but the board has no audio to capture.
  if ((status & 0xFF) == 0x53) return QX_OK;
  return st;
}

CardStatus stopVideo(ChannelState& c) {
  if (!c.videoCapture) return QX_OK;
  CardStatus st = hostCommand(indexOf(&c), 17);
  // The flag falls only when the DSP confirms, so after a failed stop the next call sends the
  // command again unless the caller clears the flag itself.
  if (st == QX_OK) c.videoCapture = 0;
  return st;
}

CardStatus stopAudio(ChannelState& c) {
  if (!c.audioCapture) return QX_OK;
  CardStatus st = hostCommand(indexOf(&c), 32);
  if (st == QX_OK) c.audioCapture = 0;
  return st;
}

// Counts one call against a start-up adjustment; true while it applies.
bool adjusted(uint32_t& counter, int perDsp) {
  // The limit is shared by the whole card, not kept for each channel: perDsp 3 with 4 DSPs adjusts
  // the first 12 calls, whichever channels they name. A negative perDsp counts as 0, and the
  // 64-bit product cannot overflow. The counter stops at the limit, so it does not wrap.
  const uint64_t limit = static_cast<uint64_t>(std::max(0, perDsp)) * card().dspCount;
  if (counter >= limit) return false;
  ++counter;
  return true;
}

}  // namespace

extern "C" {

CardStatus SetStreamType(uint32_t handle, uint16_t type) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (type != 1 && type != 3) return QX_ERR_ARGUMENT;
  // Tested before the capture flags, so setting the type already in force succeeds even during a
  // capture.
  if (c->streamType == type) return QX_OK;
  // StopVideoCapture chooses what to stop by streamType. Going from 3 to 1 during a capture would
  // leave the audio running after the stop.
  if (c->videoCapture || c->audioCapture) return QX_ERR_COMMAND;
  c->streamType = type;
  return QX_OK;
}

CardStatus GetStreamType(uint32_t handle, uint16_t* type) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (!type) return QX_ERR_ARGUMENT;
  *type = static_cast<uint16_t>(c->streamType);
  return QX_OK;
}

CardStatus StartVideoCapture(uint32_t handle) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  GroupLock lock(indexOf(c));
  // recordOf checks only the form of the handle. The state is tested once the lock is held,
  // because a value read earlier could change while this call waits.
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  clearSyncFlag(*c, 1);
  if (c->streamType != 3) return startVideo(*c);
  clearSyncFlag(*c, 3);
  // Audio starts first: if it fails, video has not been touched and there is nothing to undo. If
  // video then fails, the audio is stopped again.
  if (CardStatus st = startAudio(*c); st != QX_OK) return st;
  CardStatus st = startVideo(*c);
  if (st != QX_OK) {
    stopAudio(*c);
    // Cleared even when the stop command failed, so that the next start sends the audio command
    // again instead of taking it as running.
    c->audioCapture = 0;
  }
  return st;
}

CardStatus StopVideoCapture(uint32_t handle) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  GroupLock lock(indexOf(c));
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  if (c->streamType != 3) return stopVideo(*c);
  // Both stops run before either result is looked at, so a failure of the video stop does not
  // leave the audio unstopped.
  CardStatus v = stopVideo(*c);
  CardStatus a = stopAudio(*c);
  if (v != QX_OK || a != QX_OK) {
    // With stream type 3 one failure clears both flags, unlike the video-only path, where
    // stopVideo keeps its flag. The video error is reported ahead of the audio error.
    c->videoCapture = c->audioCapture = 0;
    return v != QX_OK ? v : a;
  }
  return QX_OK;
}

CardStatus SetEncoderPictureFormat(uint32_t handle, uint32_t size) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  GroupLock lock(indexOf(c));
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  if (size > 1) return QX_ERR_ARGUMENT;
  CardStatus st = changeWord(*c, 20, size, 24, true, true);
  // The record follows only an accepted change. pictureFormat is not touched here; startVideo
  // derives it from the block.
  if (st == QX_OK) c->pictureSize = static_cast<int32_t>(size);
  return st;
}

CardStatus SetVideoStandard(uint32_t handle, uint32_t standard) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  const int i = indexOf(c);
  GroupLock lock(i);
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  if (standard != 1 && standard != 2) return QX_ERR_ARGUMENT;
  // The standard is applied to every booted DSP of the board, not just the one named. If the
  // driver cannot give the board's range, the loop covers this DSP alone. A range of first 4 and
  // count 4 covers DSPs 4 to 7, cut off at dspCount.
  uint32_t first = 0, count = 1;
  if (TMManGetBoardDsps(c->dspHandle, &first, &count) != statusSuccess) {
    first = static_cast<uint32_t>(i);
    count = 1;
  }
  CardGlobals& g = card();
  for (uint32_t d = first; d < first + count && d < g.dspCount; ++d) {
    ChannelState& o = g.channels[d];
    if (!o.booted || !o.paramBlock) continue;
    // A board may reach beyond the lock group of the named DSP, so each DSP's own group is locked
    // too. The lock is recursive, so taking the same group again does not block.
    GroupLock other(static_cast<int>(d));
    // A DSP that already has the standard is skipped, not taken as the end of the board: the
    // others may still differ, and returning there would report them as changed.
    if (block(o)[49] == standard) continue;
    const uint8_t oldStandard = block(o)[49];
    const float oldRate = blockFloat(o, 36);
    block(o)[49] = static_cast<uint8_t>(standard);
    // Standard 2 caps the frame rate: 30 becomes 25, while 20 stays. Returning to standard 1 does
    // not raise it again.
    if (standard == 2 && oldRate > 25.0f) setBlockFloat(o, 36, 25.0f);
    setBlockWord(o, kChangedFlag, 1);
    uint32_t status = 0;
    // The last argument drops the open check, since other DSPs of the board may be booted with no
    // channel open.
    CardStatus st = hostCommand(static_cast<int>(d), 26, {}, &status, nullptr, false);
    if (st == QX_OK) {
      o.videoStandard = static_cast<int32_t>(standard);
      continue;
    }
    if (status == 16) return QX_ERR_REFUSED;
    block(o)[49] = oldStandard;
    setBlockFloat(o, 36, oldRate);
    // An error ends the loop: DSPs already changed keep the new standard and later ones are not
    // tried.
    return QX_ERR_COMMAND;
  }
  return QX_OK;
}

CardStatus SetIBPMode(uint32_t handle, uint32_t keyFrameInterval, uint32_t, uint32_t, uint32_t frameRate) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  const int i = indexOf(c);
  GroupLock lock(i);
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  if (keyFrameInterval < 25 || keyFrameInterval > 400) return QX_ERR_ARGUMENT;
  // Interval and frame rate are two separate exchanges. The interval is sent before the rate is
  // checked, and when both halves fail the interval's error is the one returned.
  CardStatus first = changeWord(*c, 40, keyFrameInterval, 22, true);
  if (frameRate < 1 || frameRate > 30) return first != QX_OK ? first : QX_ERR_ARGUMENT;
  const float oldRate = blockFloat(*c, 36);
  setBlockFloat(*c, 36, static_cast<float>(frameRate));
  setBlockWord(*c, kChangedFlag, 1);
  CardStatus second = hostCommand(i, 21);
  // Only the rate is put back here; changeWord has already dealt with the interval.
  if (second != QX_OK) setBlockFloat(*c, 36, oldRate);
  return first != QX_OK ? first : second;
}

CardStatus SetDefaultQuant(uint32_t handle, uint32_t q1, uint32_t q2, uint32_t) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  GroupLock lock(indexOf(c));
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  if (q1 < 1 || q1 > 31 || q2 < 1 || q2 > 31) return QX_ERR_ARGUMENT;
  CardGlobals& g = card();
  // The range check comes first, so a rejected call does not use up an adjustment. q2 is checked
  // but not written to the block.
  if (g.settings.fdsystem && adjusted(g.fixQuantCount, g.settings.fixcount)) q1 = 15;
  return changeWord(*c, 44, q1, 25, false);
}

CardStatus SetupBitrateControl(uint32_t handle, uint32_t bitsPerSecond) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  GroupLock lock(indexOf(c));
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  if (bitsPerSecond < 20000 || bitsPerSecond > 2000000) return QX_ERR_ARGUMENT;
  CardGlobals& g = card();
  if (g.settings.fdsystem && adjusted(g.fixBitrateCount, g.settings.fixcount)) bitsPerSecond = 500000;
  // The block holds thousands of bits per second, rounded up: 20000 gives 20 and 20001 gives 21.
  // On failure the new value stays in the block, as restore is false.
  return changeWord(*c, 32, static_cast<uint32_t>((bitsPerSecond + 999) * 0.001), 25, false);
}

CardStatus SetBitrateControlMode(uint32_t handle, uint32_t mode) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  const int i = indexOf(c);
  GroupLock lock(i);
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  if (mode > 2) return QX_ERR_ARGUMENT;
  // Written as a single byte because the video standard sits in the next one, at offset 49; a
  // whole-word write would overwrite it.
  block(*c)[48] = static_cast<uint8_t>(mode);
  setBlockWord(*c, kChangedFlag, 1);
  return hostCommand(i, 25);
}

CardStatus SetVideoPara(uint32_t handle, int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  const int i = indexOf(c);
  GroupLock lock(i);
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  if (brightness < 0 || brightness > 255 || contrast < 0 || contrast > 127 || saturation < 0 || saturation > 127 ||
      hue < 0 || hue > 255)
    return QX_ERR_ARGUMENT;
  CardGlobals& g = card();
  int32_t v[4] = {brightness, contrast, saturation, hue};
  // Both counters are advanced before the choice, so a call that takes the configured colours also
  // uses up one lowering. With one DSP, fixcount 3 and fixcolorcount 1, call 1 takes the
  // configured colours, calls 2 and 3 are lowered by 20, and call 4 passes unchanged.
  const bool fixed = g.settings.fdsystem && adjusted(g.fixParaCount, g.settings.fixcount);
  const bool colours = g.settings.fixcolor && adjusted(g.fixColorCount, g.settings.fixcolorcount);
  if (colours) {
    v[0] = g.settings.viBrightness;
    v[1] = g.settings.viContrast;
    v[2] = g.settings.viSaturation;
    v[3] = g.settings.viHue;
  } else if (fixed) {
    // Lowered, never below 0: a small value would otherwise wrap to a huge one.
    for (int32_t& x : v) x = std::max(0, x - 20);
  }
  // The four words at offsets 52, 56, 60 and 64 go to the DSP with one command, so a failure puts
  // all four back together.
  uint32_t old[4];
  for (int k = 0; k < 4; ++k) {
    old[k] = blockWord(*c, 52 + 4 * k);
    setBlockWord(*c, 52 + 4 * k, static_cast<uint32_t>(v[k]));
  }
  setBlockWord(*c, kChangedFlag, 1);
  CardStatus st = hostCommand(i, 18);
  if (st != QX_OK)
    for (int k = 0; k < 4; ++k) setBlockWord(*c, 52 + 4 * k, old[k]);
  return st;
}

CardStatus GetVideoPara(uint32_t handle, uint32_t* standard, int32_t* brightness, int32_t* contrast,
                        int32_t* saturation, int32_t* hue) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  // Nothing is written unless all five pointers are given. The values come from the block, so they
  // can differ from those passed to SetVideoPara while an adjustment applied. The standard reads
  // 0x80000000 while block word 0 is zero.
  if (!standard || !brightness || !contrast || !saturation || !hue) return QX_ERR_ARGUMENT;
  *standard = blockWord(*c, 0) == 0 ? 0x80000000u : block(*c)[49];
  *brightness = static_cast<int32_t>(blockWord(*c, 52));
  *contrast = static_cast<int32_t>(blockWord(*c, 56));
  *saturation = static_cast<int32_t>(blockWord(*c, 60));
  *hue = static_cast<int32_t>(blockWord(*c, 64));
  return QX_OK;
}

CardStatus CaptureIFrame(uint32_t handle) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  const int i = indexOf(c);
  GroupLock lock(i);
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  return hostCommand(i, 43);
}

CardStatus SetAudioPreview(uint32_t handle, uint32_t on) {
  CardGlobals& g = card();
  // initLock is held throughout because the call walks the whole channel table. It is taken before
  // the group lock, and that order must be kept to avoid a deadlock.
  win::CsLock init(g.initLock);
  ChannelState* c = recordOf(handle);
  if (!c || !c->booted) return QX_ERR_HANDLE;
  const int i = indexOf(c);
  GroupLock lock(i);
  if (on) {
    // Every open channel is switched off before the chosen one is switched on, so that two are not
    // heard together. If switching on then fails, the preview stays off everywhere.
    for (uint32_t d = 0; d < g.dspCount; ++d)
      if (g.channels[d].open) {
        g.channels[d].audioPreview = 0;
        hostCommandNoReply(static_cast<int>(d), 53);
      }
    if (!c->open) return QX_ERR_HANDLE;
    if (hostCommand(i, 29) != QX_OK) return QX_ERR_COMMAND;
    c->audioPreview = 1;
    return QX_OK;
  }
  // Switching off goes to all open channels, whichever one the handle names, and the named channel
  // need not be open.
  for (uint32_t d = 0; d < g.dspCount; ++d)
    if (g.channels[d].open) {
      hostCommandNoReply(static_cast<int>(d), 30);
      g.channels[d].audioPreview = 0;
    }
  return QX_OK;
}

}  // extern "C"
