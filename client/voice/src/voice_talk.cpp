/*
 * Gives audio channels their tree numbers and texts, spreads a talk byte over the global state
 * table, and writes captured audio to one file per direction.
 */
#include <voice/voice_talk.h>

#include <shell/client_records.h>
#include <win/files.h>

namespace voice {

int channelNumber(int channel, uint8_t state) {
  // Channel 2 gives 3101 in state 1 and 3001 in state 0. State 255 also gives 3001, so the number
  // alone does not tell unused from unknown.
  return state == 0 || state == 1 ? 3000 + 100 * state + (channel - 1) : 3000 + (channel - 1);
}

std::string channelText(int channel, uint8_t state) {
  std::string text = "audio" + std::to_string(channel);
  if (state == 1) return text + "-used";
  if (state == 0) return text + "-not used";
  return text;
}

void fillAudioChanState(uint8_t talkByte) {
  // A byte of 5 sets entries 0 and 2 and clears the other 30.
  for (int i = 0; i < 32; ++i) g_AudioChanState[i] = i < 8 ? (talkByte >> i) & 1 : 0;
}

void VoiceCaptureFiles::configure(std::string folder, uint64_t maxBytes) {
  // Must come before the lock, since close takes the same non-recursive mutex.
  close();
  std::lock_guard lk(m_);
  folder_ = std::move(folder);
  maxBytes_ = maxBytes;
}

void VoiceCaptureFiles::write(int kind, const void* data, size_t size) {
  if (kind != 0 && kind != 1 || data == nullptr) return;
  std::lock_guard lk(m_);
  if (folder_.empty()) return;
  FILE*& f = files_[kind];
  if (f == nullptr) {
    std::string path = folder_;
    // Windows-form folders ("D:\\voice") go through the drive table; host folders as they are.
    const char sep = path.find('/') != std::string::npos ? '/' : '\\';
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += sep;
    path += kind == 0 ? "local.264" : "device.264";
    f = win::openFile(path, "wb");
    if (f == nullptr) return;
    written_[kind] = 0;
  }
  // A block that does not fit is skipped whole: with a limit of 1000 and 900 written, 160 bytes
  // are dropped but a later 100 still go in.
  if (written_[kind] + size > maxBytes_) return;
  written_[kind] += std::fwrite(data, 1, size, f);
  std::fflush(f);
}

void VoiceCaptureFiles::close() {
  std::lock_guard lk(m_);
  // The folder stays set, so a later write opens the file again and starts it from empty.
  for (FILE*& f : files_)
    if (f) {
      std::fclose(f);
      f = nullptr;
    }
}

}  // namespace voice
