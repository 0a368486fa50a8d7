// Voice talk and broadcast: one link per talk or broadcast member, granted on the session and
// attached on its own connection (mvnet/proto_voice.h); the PC's audio through platform/audio.
#include "devlinks.h"
#include "voice_links.h"

#include <audio/wave_in.h>
#include <audio/wave_out.h>
#include <mvnet/proto_voice.h>
#include <voicecodec/voice_codec.h>

using namespace mvnet;
using namespace mvnet::detail;

namespace {

constexpr size_t kMaxVoiceLinks = 256;
// At 2 bytes a sample that is 640 samples or 1280 bytes, which become 320 mu-law codes, one for
// every two samples.
constexpr int kBlockBytes = voicecodec::kPcmFrameBytes;  // 40 ms at 16 kHz
// Six blocks hold 240 ms: the slack a slow sink has before microphone sound is lost, and the most
// the speaker can lag behind.
constexpr int kBlocks = 6;
// Time limit given to each frame sent. The sender holds the link's wm meanwhile, and for
// microphone audio it is the sound system's thread that waits.
constexpr int kVoiceSendMs = 1000;

// Mono, 16-bit: 16000 samples a second at 2 bytes each give the 32000 bytes a second, with a block
// align of 2.
WAVEFORMATEX pcm16k() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0}; }

// The microphone in 40 ms blocks, handed to a sink on the sound system's thread.
class LocalCapture {
 public:
  using Sink = std::function<void(const int16_t* samples, size_t count)>;
  ~LocalCapture() { stop(); }
  // False when a capture already runs or the microphone cannot be opened or started. Both vectors
  // get their full size before the first header is prepared, because the sound system keeps
  // pointers into them until stop() has unprepared them; they must not grow or move while the
  // device is open.
  bool start(Sink sink) {
    if (dev_) return false;
    sink_ = std::move(sink);
    WAVEFORMATEX f = pcm16k();
    if (waveInOpen(&dev_, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&LocalCapture::proc),
                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      dev_ = nullptr;
      return false;
    }
    buffers_.assign(kBlocks, std::vector<char>(kBlockBytes));
    headers_.assign(kBlocks, WAVEHDR{});
    // Set before any buffer is queued: proc ignores a block that arrives while this is false and
    // does not queue its buffer again.
    running_ = true;
    for (int i = 0; i < kBlocks; ++i) {
      headers_[i].lpData = buffers_[i].data();
      headers_[i].dwBufferLength = kBlockBytes;
      waveInPrepareHeader(dev_, &headers_[i], sizeof(WAVEHDR));
      waveInAddBuffer(dev_, &headers_[i], sizeof(WAVEHDR));
    }
    if (waveInStart(dev_) != MMSYSERR_NOERROR) {
      // The device is open and its headers are prepared by now, so the full stop is needed, not
      // just a reset of dev_.
      stop();
      return false;
    }
    return true;
  }
  // Returns once no sink call runs (unless called from one).
  void stop() {
    if (!dev_) return;
    // Must come before the reset, which gives every queued buffer back through proc. A buffer
    // queued again at that point would still belong to the device, and unpreparing it or closing
    // the device would fail.
    running_ = false;
    waveInReset(dev_);
    for (auto& h : headers_) waveInUnprepareHeader(dev_, &h, sizeof(WAVEHDR));
    waveInClose(dev_);
    dev_ = nullptr;
  }

 private:
  // Runs on the sound system's thread for each device message; only WIM_DATA carries a buffer in
  // p1. The sink runs inside this call, so the buffer returns to the queue only when the sink is
  // done with its samples.
  static void CALLBACK proc(HWAVEIN dev, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    auto* self = reinterpret_cast<LocalCapture*>(instance);
    auto* h = reinterpret_cast<WAVEHDR*>(p1);
    if (msg != WIM_DATA || !self->running_) return;
    // A block that is not full is skipped, since the sinks code whole blocks, but its buffer is
    // still queued again.
    if (h->dwBytesRecorded == kBlockBytes)
      self->sink_(reinterpret_cast<const int16_t*>(h->lpData), h->dwBytesRecorded / 2);
    // Looked at a second time because stop() may have begun while the sink ran, or been called by
    // it.
    if (self->running_) waveInAddBuffer(dev, h, sizeof(WAVEHDR));
  }
  HWAVEIN dev_ = nullptr;
  std::atomic<bool> running_{false};
  Sink sink_;
  std::vector<std::vector<char>> buffers_;
  std::vector<WAVEHDR> headers_;
};

// The device's audio to the speaker; a block with every buffer still playing is dropped.
class LocalPlayer {
 public:
  ~LocalPlayer() { close(); }
  // Opened without a callback: play() finds free buffers by their flags, so nothing has to be told
  // when one ends.
  bool open() {
    std::lock_guard lk(m_);
    WAVEFORMATEX f = pcm16k();
    if (waveOutOpen(&dev_, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
      dev_ = nullptr;
      return false;
    }
    buffers_.assign(kBlocks, std::vector<char>(kBlockBytes));
    headers_.assign(kBlocks, WAVEHDR{});
    for (int i = 0; i < kBlocks; ++i) {
      headers_[i].lpData = buffers_[i].data();
      headers_[i].dwBufferLength = kBlockBytes;
      waveOutPrepareHeader(dev_, &headers_[i], sizeof(WAVEHDR));
      // Marks the buffer as played out, the state it returns to after each use; play() itself
      // tests only WHDR_INQUEUE.
      headers_[i].dwFlags |= WHDR_DONE;
    }
    return true;
  }
  // Cuts the samples into blocks and queues each in a free buffer. With 640-sample blocks, 1000
  // samples go out as 640 and then 360, the second with a shorter dwBufferLength. It never waits
  // for the speaker, and it does nothing once the player is closed.
  void play(const int16_t* samples, size_t count) {
    std::lock_guard lk(m_);
    if (!dev_) return;
    for (size_t at = 0; at < count; at += kBlockBytes / 2) {
      auto free = std::find_if(headers_.begin(), headers_.end(), [](const WAVEHDR& h) { return !(h.dwFlags & WHDR_INQUEUE); });
      // Drops the rest of this call's samples too. Waiting here would hold up the link's reading
      // thread and let the delay grow.
      if (free == headers_.end()) return;
      size_t n = std::min(count - at, static_cast<size_t>(kBlockBytes / 2));
      std::memcpy(free->lpData, samples + at, n * 2);
      free->dwBufferLength = static_cast<DWORD>(n * 2);
      waveOutWrite(dev_, &*free, sizeof(WAVEHDR));
    }
  }
  bool setVolume(WORD v) {
    std::lock_guard lk(m_);
    // The low word is the left channel and the high word the right, so 0x8000 becomes 0x80008000.
    // False when the player is not open.
    return dev_ && waveOutSetVolume(dev_, static_cast<DWORD>(v) | (static_cast<DWORD>(v) << 16)) == MMSYSERR_NOERROR;
  }
  void close() {
    std::lock_guard lk(m_);
    if (!dev_) return;
    // Takes back the buffers still queued, as a header cannot be unprepared while it is playing.
    waveOutReset(dev_);
    for (auto& h : headers_) waveOutUnprepareHeader(dev_, &h, sizeof(WAVEHDR));
    waveOutClose(dev_);
    dev_ = nullptr;
  }

 private:
  std::mutex m_;
  HWAVEOUT dev_ = nullptr;
  std::vector<std::vector<char>> buffers_;
  std::vector<WAVEHDR> headers_;
};

// Talk uses the PC's microphone and speaker with mu-law. TalkMR leaves the audio to the caller,
// who gets and sends G.726 frames. Member only receives the broadcast.
enum class VoiceKind { Talk, TalkMR, Member };

// One link and its state. The table, the zombie list and callers in progress share ownership,
// while the threads use it by plain reference. The thread is declared last so that it is destroyed
// first: its destructor asks for a stop and joins before the player, capture, filters and mutexes
// it uses go away.
struct VoiceLink {
  LONG id = -1;
  LONG loginId = -1;
  DWORD channel = 0;
  VoiceKind kind = VoiceKind::Talk;
  bool pcmCallback = false;  // _V30 data type 1
  // Set before the thread starts and closed by runVoice when it ends; -1 from then on.
  int fd = -1;
  std::mutex wm;  // one writer at a time; guards fd
  std::recursive_mutex cbm;  // held while a callback runs; a stop from inside it passes
  MVNET_VOICEDATACALLBACK callback = nullptr;
  void* user = nullptr;
  // Set by stopVoice: no new callback starts and the end of the link is not reported as a loss.
  std::atomic<bool> stopping{false};
  // A send or a read failed; sendVoice refuses from then on.
  std::atomic<bool> broken{false};
  // The last thing runVoice sets, so joining the thread after it takes hardly any time.
  std::atomic<bool> finished{false};
  voicecodec::LowPass toDevice, fromDevice;  // mu-law resampling state of each direction
  LocalCapture capture;
  LocalPlayer player;
  std::jthread thread;
};

// Two locks with different duties: m guards the two link containers and is held only briefly,
// while audioM orders the start and stop of the broadcast and stays held while its capture stops.
struct VoiceLib {
  std::mutex m;
  std::map<LONG, std::shared_ptr<VoiceLink>> links;
  std::vector<std::shared_ptr<VoiceLink>> zombies;  // stopped from their own thread
  // The broadcast: one capture for every member.
  std::mutex audioM;
  bool audioOn = false;
  std::unique_ptr<LocalCapture> audio;
  MVNET_CLIENTAUDIOCALLBACK audioCb = nullptr;
  void* audioUser = nullptr;
  voicecodec::LowPass audioFilter;
};

VoiceLib& voicelib() {
  static VoiceLib v;
  return v;
}


// The shared pointer keeps the record alive for the caller even if the link is stopped and taken
// out of the table meanwhile.
std::shared_ptr<VoiceLink> findVoice(LONG id) {
  std::lock_guard lk(voicelib().m);
  auto it = voicelib().links.find(id);
  return it == voicelib().links.end() ? nullptr : it->second;
}

// Sends coded audio on a link; false when the link is down.
bool sendVoice(VoiceLink& l, std::span<const uint8_t> data) {
  std::lock_guard lk(l.wm);
  if (l.fd < 0 || l.broken) return false;
  if (proto::sendFrame(l.fd, proto::kVoiceData, 0, data, kVoiceSendMs) == proto::IoResult::Ok) return true;
  // A failed send may have left part of a frame on the stream, after which the device could not
  // find the next header, so nothing more is sent.
  l.broken = true;
  return false;
}

// Data goes to the caller with kind 0 for the PC's own audio and 1 for the device's. Holding cbm
// during the call lets stopVoice wait for it to end; being recursive, it also lets the callback
// stop its own link.
void callBack(VoiceLink& l, const void* data, size_t size, BYTE kind) {
  std::lock_guard lk(l.cbm);
  if (l.callback && !l.stopping)
    l.callback(l.id, static_cast<char*>(const_cast<void*>(data)), static_cast<DWORD>(size), kind, l.user);
}

void deviceAudio(VoiceLink& l, const std::vector<uint8_t>& data) {
  switch (l.kind) {
    case VoiceKind::TalkMR:
      // The caller gets one frame per call, however many the device put in a message.
      for (size_t at = 0; at + proto::kVoiceFrameBytes <= data.size(); at += proto::kVoiceFrameBytes)
        callBack(l, data.data() + at, proto::kVoiceFrameBytes, 1);
      break;
    case VoiceKind::Talk: {
      // Each mu-law byte becomes two 16 kHz samples, so 320 bytes give 640 samples. The filter
      // state in fromDevice carries over from one message to the next and is used by this thread
      // alone.
      std::vector<int16_t> pcm(data.size() * 2);
      voicecodec::muLawToPcm16k(data.data(), data.size(), pcm.data(), l.fromDevice);
      l.player.play(pcm.data(), pcm.size());
      if (l.pcmCallback)
        callBack(l, pcm.data(), pcm.size() * 2, 1);
      else
        callBack(l, data.data(), data.size(), 1);
      break;
    }
    case VoiceKind::Member:
      break;  // a broadcast only speaks
  }
}

// Body of the link's thread: reads frames until a stop is asked or the link fails, then closes the
// socket. It reads fd without wm because, while it runs, no other code changes fd.
void runVoice(std::stop_token st, VoiceLink& l) {
  const int32_t coding = l.kind == VoiceKind::TalkMR ? proto::kVoiceG726 : proto::kVoiceMuLaw;
  proto::FrameReader reader;
  while (!st.stop_requested()) {
    proto::Frame f;
    proto::IoResult r = reader.read(l.fd, &f, kStreamPollMs);
    // The timeout exists so that the stop request is seen even when the device sends nothing.
    if (r == proto::IoResult::Timeout) continue;
    if (r != proto::IoResult::Ok) {
      l.broken = true;
      break;
    }
    if (f.type != proto::kVoiceData || !proto::voiceDataFits(coding, static_cast<uint32_t>(f.payload.size())))
      continue;  // not whole frames of the link's coding: none of it reaches the caller
    if (!st.stop_requested()) deviceAudio(l, f.payload);
  }
  // A stop the caller asked for is no loss. After a real one the record stays in the table, and
  // its handle valid, until the caller stops it.
  if (!st.stop_requested() && !l.stopping) {
    logLine(1, "voice link %d of login %d lost", l.id, l.loginId);
    raiseException(MVNET_EXCEPTION_AUDIOEXCHANGE, l.loginId, l.id);
  }
  {
    // Closed under wm so that no sender is using the descriptor, whose number the system may give
    // to another socket at once.
    std::lock_guard lk(l.wm);
    proto::closeSocket(l.fd);
    l.fd = -1;
  }
  l.finished = true;
}

// Asks the device for the channel and attaches the link: the socket, or -1 and the error.
int openVoiceLink(LONG loginId, DWORD channel, int32_t coding, DWORD* error) {
  // Two steps: the session's request returns a token for the channel and coding, then a new
  // connection to the same host and port presents it. The shared pointer keeps the session's
  // record alive for both.
  auto s = findSession(loginId);
  if (!s) {
    *error = MVNET_INVALID_HANDLE;
    return -1;
  }
  proto::StreamTokenMsg grant{};
  DWORD err = deviceRequest(loginId, proto::kVoiceStart, 0, {static_cast<int32_t>(channel), coding, 0, 0}, 0, {},
                            &grant, sizeof(grant));
  if (err != MVNET_NOERROR) {
    *error = err;
    return -1;
  }
  return attachWithToken(s->host, s->port, proto::kVoiceAttach, grant, error);
}

// Frees links that were stopped from inside their own callback. The records are destroyed after
// the lock is released, since their destructors join threads. A zombie whose thread is the current
// one, or has not finished, waits for a later call.
void reapVoiceZombies() {
  std::vector<std::shared_ptr<VoiceLink>> done;
  {
    std::lock_guard lk(voicelib().m);
    auto& z = voicelib().zombies;
    for (auto it = z.begin(); it != z.end();) {
      if ((*it)->thread.get_id() != std::this_thread::get_id() && (*it)->finished) {
        done.push_back(std::move(*it));
        it = z.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Ends a link taken out of the table: no callback of it runs once this returns (unless this runs
// inside one).
void stopVoice(std::shared_ptr<VoiceLink> l) {
  // First of all, so that audio already on its way no longer reaches the caller.
  l->stopping = true;
  // Done without cbm held: it waits for the sink, and the sink takes cbm in callBack. For kinds
  // without a microphone it returns at once.
  l->capture.stop();
  {
    // Waits for a callback running on another thread; on the thread that is inside the callback it
    // passes.
    std::lock_guard lk(l->cbm);
    l->callback = nullptr;
  }
  l->thread.request_stop();
  // A thread cannot join itself, so the link is parked in the zombie list, which also keeps the
  // record alive until runVoice has returned.
  if (l->thread.get_id() == std::this_thread::get_id()) {
    std::lock_guard lk(voicelib().m);
    voicelib().zombies.push_back(l);
  } else if (l->thread.joinable()) {
    l->thread.join();
  }
  // Comes after the join, so on that path no device audio is still being played.
  l->player.close();
}

// Opens the link, enters it in the table, starts the sound devices for Talk and last the reading
// thread. Returns the handle, or -1 with the error set. A null callback is allowed and simply not
// called.
LONG startVoice(LONG loginId, DWORD channel, VoiceKind kind, bool pcm, MVNET_VOICEDATACALLBACK cb, void* user) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED), -1;
  if (channel != 1 && channel != 2) return fail(MVNET_PARAMETER_ERROR), -1;
  reapVoiceZombies();
  DWORD err = MVNET_NOERROR;
  const int32_t coding = kind == VoiceKind::TalkMR ? proto::kVoiceG726 : proto::kVoiceMuLaw;
  // The device is asked before the table is locked, so a slow network does not hold up calls on
  // other links.
  int fd = openVoiceLink(loginId, channel, coding, &err);
  if (fd < 0) return fail(err), -1;
  auto l = std::make_shared<VoiceLink>();
  l->loginId = loginId;
  l->channel = channel;
  l->kind = kind;
  l->pcmCallback = pcm;
  l->fd = fd;
  l->callback = cb;
  l->user = user;
  {
    std::lock_guard lk(voicelib().m);
    // Choosing the id and storing the link happen under one lock, or two starts could pick the
    // same number. A negative id means the table is full.
    l->id = freeId(voicelib().links, kMaxVoiceLinks);
    if (l->id >= 0) voicelib().links[l->id] = l;
  }
  if (l->id < 0) {
    proto::closeSocket(fd);
    return fail(MVNET_NO_RESOURCES), -1;
  }
  bool audioOk = true;
  if (kind == VoiceKind::Talk) {
    VoiceLink* raw = l.get();
    // The sink captures a plain pointer: a shared one stored inside the link's own capture would
    // keep the link alive forever. It runs on the sound system's thread, the only user of
    // toDevice. The caller sees each block even when sending it failed.
    audioOk = l->player.open() && l->capture.start([raw](const int16_t* s, size_t n) {
      std::vector<uint8_t> codes(n / 2);
      voicecodec::pcm16kToMuLaw(s, n, codes.data(), raw->toDevice);
      sendVoice(*raw, codes);
      if (raw->pcmCallback)
        callBack(*raw, s, n * 2, 0);
      else
        callBack(*raw, codes.data(), codes.size(), 0);
    });
  }
  if (!audioOk) {
    {
      std::lock_guard lk(voicelib().m);
      voicelib().links.erase(l->id);
    }
    stopVoice(l);
    // runVoice, which otherwise closes the socket, was never started on this path.
    proto::closeSocket(l->fd);
    return fail(MVNET_NO_RESOURCES), -1;
  }
  VoiceLink* raw = l.get();
  l->thread = std::jthread([raw](std::stop_token st) { runVoice(st, *raw); });
  logLine(2, "voice link %d: login %d audio channel %u", l->id, loginId, channel);
  tlsError = MVNET_NOERROR;
  return l->id;
}

// Takes the link out of the table under the lock, so of two callers ending the same handle only
// one gets it. A handle of the wrong sort counts as unknown: a talk cannot be ended as a broadcast
// member, nor the reverse.
std::shared_ptr<VoiceLink> takeVoice(LONG id, bool member) {
  std::lock_guard lk(voicelib().m);
  auto it = voicelib().links.find(id);
  if (it == voicelib().links.end() || (it->second->kind == VoiceKind::Member) != member) return nullptr;
  auto l = it->second;
  voicelib().links.erase(it);
  return l;
}

// The broadcast's block: coded once, sent to every member.
void broadcastBlock(const int16_t* s, size_t n) {
  VoiceLib& v = voicelib();
  std::vector<uint8_t> codes(n / 2);
  voicecodec::pcm16kToMuLaw(s, n, codes.data(), v.audioFilter);
  // Members are copied out so that sending, which may block, happens without the table lock. The
  // shared pointers keep a member removed meanwhile alive; a failed send to one does not stop the
  // others.
  std::vector<std::shared_ptr<VoiceLink>> members;
  {
    std::lock_guard lk(v.m);
    for (auto& [id, l] : v.links)
      if (l->kind == VoiceKind::Member) members.push_back(l);
  }
  for (auto& l : members) sendVoice(*l, codes);
  // Read without audioM on purpose: MVNET_ClientAudioStop holds that lock while it waits for this
  // function to end. The callback is cleared only after the capture has stopped.
  MVNET_CLIENTAUDIOCALLBACK cb = v.audioCb;
  if (cb) cb(reinterpret_cast<char*>(const_cast<int16_t*>(s)), static_cast<DWORD>(n * 2), v.audioUser);
}

// Talk frame coders, by handle. Handles count up and are never given twice, so a released one is
// known as such.
struct CoderTable {
  std::mutex m;
  // Starts at 1, so a null pointer is never a handle. Encoders and decoders share the counter, so
  // a handle of one is not found among the other.
  intptr_t next = 1;
  std::map<intptr_t, std::unique_ptr<voicecodec::FrameEncoder>> encoders;
  std::map<intptr_t, std::unique_ptr<voicecodec::FrameDecoder>> decoders;
};
CoderTable& coders() {
  static CoderTable t;
  return t;
}

}  // namespace

namespace mvnet::detail {

// Links are collected under the lock but stopped outside it: stopVoice joins threads whose
// callbacks may need the lock, and may itself take it to park a zombie.
void stopVoiceOf(LONG loginId) {
  std::vector<std::shared_ptr<VoiceLink>> mine;
  {
    std::lock_guard lk(voicelib().m);
    for (auto it = voicelib().links.begin(); it != voicelib().links.end();) {
      if (loginId < 0 || it->second->loginId == loginId) {
        mine.push_back(it->second);
        it = voicelib().links.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& l : mine) stopVoice(l);
  // The members are gone by now, so this only ends the capture.
  if (loginId < 0) MVNET_ClientAudioStop();
  reapVoiceZombies();
}

}  // namespace mvnet::detail

MVNET_API LONG MVNET_StartVoiceCom_V30(LONG loginId, DWORD voiceChannel, BOOL needCallbackData,
                                       MVNET_VOICEDATACALLBACK callback, void* user) {
  if (needCallbackData != 0 && needCallbackData != 1) return fail(MVNET_PARAMETER_ERROR), -1;
  return startVoice(loginId, voiceChannel, VoiceKind::Talk, needCallbackData == 1, callback, user);
}

MVNET_API LONG MVNET_StartVoiceCom_MR_V30(LONG loginId, DWORD voiceChannel, MVNET_VOICEDATACALLBACK callback,
                                          void* user) {
  return startVoice(loginId, voiceChannel, VoiceKind::TalkMR, false, callback, user);
}

MVNET_API BOOL MVNET_VoiceComSendData(LONG voiceHandle, char* data, DWORD size) {
  // Accepts only a size that is whole G.726 frames, the same check runVoice applies to what the
  // device sends.
  if (data == nullptr || !proto::voiceDataFits(proto::kVoiceG726, size)) return fail(MVNET_PARAMETER_ERROR);
  auto l = findVoice(voiceHandle);
  if (!l || l->kind != VoiceKind::TalkMR) return fail(MVNET_INVALID_HANDLE);
  if (!sendVoice(*l, {reinterpret_cast<const uint8_t*>(data), size})) return fail(MVNET_SEND_FAILED);
  return ok();
}

MVNET_API BOOL MVNET_StopVoiceCom(LONG voiceHandle) {
  auto l = takeVoice(voiceHandle, false);
  if (!l) return fail(MVNET_INVALID_HANDLE);
  stopVoice(std::move(l));
  reapVoiceZombies();
  return ok();
}

MVNET_API BOOL MVNET_SetVoiceComClientVolume(LONG voiceHandle, WORD volume) {
  auto l = findVoice(voiceHandle);
  if (!l || l->kind != VoiceKind::Talk) return fail(MVNET_INVALID_HANDLE);
  return l->player.setVolume(volume) ? ok() : fail(MVNET_NO_RESOURCES);
}

// Starts one capture that feeds every member. Members may be added before or after, as
// broadcastBlock looks them up anew for each block. A second start is refused while one runs.
MVNET_API BOOL MVNET_ClientAudioStart_V30(MVNET_CLIENTAUDIOCALLBACK callback, void* user) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED);
  VoiceLib& v = voicelib();
  std::lock_guard lk(v.audioM);
  if (v.audioOn) return fail(MVNET_TOO_MANY_LINKS);
  v.audioCb = callback;
  v.audioUser = user;
  v.audio = std::make_unique<LocalCapture>();
  if (!v.audio->start(broadcastBlock)) {
    v.audio.reset();
    return fail(MVNET_NO_RESOURCES);
  }
  v.audioOn = true;
  return ok();
}

// Ends the members first and the capture second. The members go even when no capture was running,
// in which case the call still reports an invalid handle.
MVNET_API BOOL MVNET_ClientAudioStop() {
  VoiceLib& v = voicelib();
  std::vector<std::shared_ptr<VoiceLink>> members;
  {
    std::lock_guard lk(v.m);
    for (auto it = v.links.begin(); it != v.links.end();) {
      if (it->second->kind == VoiceKind::Member) {
        members.push_back(it->second);
        it = v.links.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& l : members) stopVoice(l);
  std::lock_guard lk(v.audioM);
  if (!v.audioOn) return fail(MVNET_INVALID_HANDLE);
  // The table lock must not be held here: this waits for broadcastBlock, which takes it.
  v.audio.reset();  // stops the capture: no block after this
  v.audioOn = false;
  v.audioCb = nullptr;
  return ok();
}

MVNET_API LONG MVNET_AddDVR_V30(LONG loginId, DWORD voiceChannel) {
  return startVoice(loginId, voiceChannel, VoiceKind::Member, false, nullptr, nullptr);
}

MVNET_API BOOL MVNET_DelDVR_V30(LONG voiceHandle) {
  auto l = takeVoice(voiceHandle, true);
  if (!l) return fail(MVNET_INVALID_HANDLE);
  stopVoice(std::move(l));
  return ok();
}

MVNET_API void* MVNET_InitG722Encoder() {
  auto e = std::make_unique<voicecodec::FrameEncoder>();
  if (!e->ok()) return fail(MVNET_NO_RESOURCES), nullptr;
  std::lock_guard lk(coders().m);
  intptr_t h = coders().next++;
  coders().encoders[h] = std::move(e);
  return reinterpret_cast<void*>(h);
}

MVNET_API void* MVNET_InitG722Decoder(int sampleRate) {
  if (sampleRate != voicecodec::kPcmRate) return fail(MVNET_PARAMETER_ERROR), nullptr;
  auto d = std::make_unique<voicecodec::FrameDecoder>();
  if (!d->ok()) return fail(MVNET_NO_RESOURCES), nullptr;
  std::lock_guard lk(coders().m);
  intptr_t h = coders().next++;
  coders().decoders[h] = std::move(d);
  return reinterpret_cast<void*>(h);
}

// Takes one frame of kPcmFrameSamples samples. They are copied into a local array because the
// caller's byte buffer need not be aligned for 16-bit access. The lock stays held while coding, so
// a release on another thread cannot destroy the encoder in use.
MVNET_API BOOL MVNET_EncodeG722Frame(void* encoder, unsigned char* in, unsigned char* out) {
  if (!in || !out) return fail(MVNET_PARAMETER_ERROR);
  std::lock_guard lk(coders().m);
  auto it = coders().encoders.find(reinterpret_cast<intptr_t>(encoder));
  if (it == coders().encoders.end()) return fail(MVNET_INVALID_HANDLE);
  int16_t pcm[voicecodec::kPcmFrameSamples];
  std::memcpy(pcm, in, sizeof pcm);
  return it->second->encode(pcm, out) ? ok() : fail(MVNET_BAD_DATA);
}

MVNET_API BOOL MVNET_DecodeG722Frame(void* decoder, unsigned char* in, unsigned char* out) {
  if (!in || !out) return fail(MVNET_PARAMETER_ERROR);
  std::lock_guard lk(coders().m);
  auto it = coders().decoders.find(reinterpret_cast<intptr_t>(decoder));
  if (it == coders().decoders.end()) return fail(MVNET_INVALID_HANDLE);
  int16_t pcm[voicecodec::kPcmFrameSamples];
  // Decodes into a local array first, so the caller's buffer is left untouched when the frame is
  // bad.
  if (!it->second->decode(in, pcm)) return fail(MVNET_BAD_DATA);
  std::memcpy(out, pcm, sizeof pcm);
  return ok();
}

MVNET_API void MVNET_ReleaseG722Encoder(void* encoder) {
  std::lock_guard lk(coders().m);
  // An unknown or already released handle matches nothing, and the call does nothing.
  coders().encoders.erase(reinterpret_cast<intptr_t>(encoder));
}

MVNET_API void MVNET_ReleaseG722Decoder(void* decoder) {
  std::lock_guard lk(coders().m);
  coders().decoders.erase(reinterpret_cast<intptr_t>(decoder));
}

MVNET_API BOOL MVNET_MatrixGetDeviceStatus(LONG loginId, MVNET_MATRIX_DEVICE_STATUS* status) {
  if (!status) return fail(MVNET_PARAMETER_ERROR);
  // The reply is written straight into the caller's struct, whose size limits it.
  return result(deviceRequest(loginId, proto::kDecoderStatus, 0, {}, 0, {}, status, sizeof(*status)));
}
