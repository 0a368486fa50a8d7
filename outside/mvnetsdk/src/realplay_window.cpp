// Library decode: a live stream shown in a window through the player library (Movira), the
// caller's drawing over it, its display settings, sound and picture capture.
#include "live_local.h"

#include <Movira.h>
#include <gdi/bitmap.h>
#include <gdi/gdi.h>
#include <win/files.h>

#include <QImage>

#include <array>

namespace mvnet::detail {
namespace {

// Player port -> the extras shown on it, for the display thread's drawing trampoline.
struct PortTable {
  // The slots hold weak pointers, so a registered port does not keep its view alive; once the last
  // owner lets go, lock() gives null and nothing is drawn for it.
  std::mutex m;
  std::array<std::weak_ptr<LiveExtras>, kMovikPortCount> views;
};
PortTable& ports() {
  static PortTable* t = new PortTable;  // outlives static destruction of callers
  return *t;
}

// The returned pointer keeps the extras alive for the length of one drawing, even if the other
// owners let go meanwhile. Null for a port outside 0..kMovikPortCount-1 and for an empty slot.
std::shared_ptr<LiveExtras> viewOnPort(LONG port) {
  if (port < 0 || port >= kMovikPortCount) return nullptr;
  std::lock_guard lk(ports().m);
  return ports().views[port].lock();
}

// Runs on the player's display thread with the picture drawn and not yet shown.
void onPlayerDraw(LONG port, HDC dc, LONG) {
  auto e = viewOnPort(port);
  if (!e) return;
  // drawM stays held through the caller's callback, so closeExtras can wait out a drawing in
  // progress by taking it. e.m is not taken here, which lets code holding e.m call into the player
  // without blocking the display thread on that lock.
  std::lock_guard dl(e->drawM);
  if (e->drawStopped) return;
  {
    std::lock_guard cl(e->captureM);
    // Copying a whole picture costs time, so it is done for a waiting capture, or while a pause is
    // on, when any picture drawn may turn out to be the last one shown.
    if (e->captureWanted || e->holdPictures) {
      if (const QImage* image = gdi::imageOf(dc); image && !image->isNull()) {
        QImage rgb = image->convertToFormat(QImage::Format_RGB32);
        e->captureWidth = rgb.width();
        e->captureHeight = rgb.height();
        // The buffer is packed at four bytes per pixel: a 4x2 picture takes 32 bytes, 16 per row.
        // Hence the copy row by row, addressed by width and not by the image's own stride.
        e->captureBgrx.resize(static_cast<size_t>(rgb.width()) * rgb.height() * 4);
        for (int y = 0; y < rgb.height(); ++y)
          std::memcpy(&e->captureBgrx[static_cast<size_t>(y) * rgb.width() * 4], rgb.constScanLine(y),
                      static_cast<size_t>(rgb.width()) * 4);
        e->captureWanted = false;
        e->captureReady = true;
        e->captured.notify_all();
      }
    }
  }
  // The caller draws after the copy was taken, so its drawing does not appear in a captured
  // picture.
  if (e->drawFun) e->drawFun(e->handle.load(), dc, e->drawUser);
}

// Opens the player stream on a header (again after a second one, or for a new display
// buffer); under e.m.
void openWindowStream(LiveExtras& e, const std::vector<uint8_t>& header) {
  // The port is reused, so the old stream is stopped and closed first. streamOpen drops at once:
  // if a step below fails, the view counts as closed and liveDeliver feeds it nothing.
  if (e.streamOpen) {
    Movik_Stop(e.port);
    Movik_CloseStream(e.port);
    e.streamOpen = false;
  }
  // Kept so that MVNET_SetPlayerBufNumber can open the stream again without a new header from the
  // device.
  e.viewHeader = header;
  Movik_SetStreamOpenMode(e.port, 0);
  Movik_SetDisplayBuf(e.port, e.bufferFrames);  // taken only before the stream opens
  if (!Movik_OpenStream(e.port, const_cast<BYTE*>(header.data()),
                        static_cast<DWORD>(header.size()), kStreamPoolBytes)) {
    logLine(1, "real play %d: player refused the stream header (%u)", e.handle.load(),
            Movik_GetLastError(e.port));
    return;
  }
  if (!Movik_Play(e.port, e.window)) {
    logLine(1, "real play %d: player cannot show the stream (%u)", e.handle.load(),
            Movik_GetLastError(e.port));
    Movik_CloseStream(e.port);
    return;
  }
  e.streamOpen = true;
  e.waitKey = true;  // the player starts on a key picture
  Movik_SetOverlayMode(e.port, FALSE, 0);
  // Settings made before the stream opened live in the extras and reach the player here; the
  // setters call the player themselves only while streamOpen is true.
  if (e.throwBFrames > 0) Movik_ThrowBFrameNum(e.port, e.throwBFrames);
  if (e.soundOn) {
    if (e.soundShared ? Movik_PlaySoundShare(e.port) : Movik_PlaySound(e.port))
      Movik_SetVolume(e.port, e.volume);
  }
}

// Opens the card stream on a header; under e.m.
void openCardStream(LiveExtras& e, const std::vector<uint8_t>& header) {
  // The old stream gives up its decode channel before the same channel is opened again. cardStream
  // stays -1 if a step below fails.
  if (e.cardStream >= 0) {
    HW_Stop(e.cardStream);
    HW_CloseStream(e.cardStream);
    e.cardStream = -1;
  }
  LONG stream = -1;
  if (int r = HW_ChannelOpen(e.decodeChannel, &stream); r != 0 || stream < 0) {
    logLine(1, "real play %d: card channel %d not opened (%d)", e.handle.load(), e.decodeChannel, r);
    return;
  }
  DISPLAY_PARA para = e.display;
  // Frames become steps of ten, rounded up: 1 gives (1 + 9) / 10 = 1, 15 gives 2, and 50 gives 5.
  // Each later step runs only while r is 0, so r keeps the first error for the log.
  int r = HW_SetStreamOpenMode(stream, (e.bufferFrames + 9) / 10);
  if (r == 0) r = HW_OpenStream(stream, const_cast<BYTE*>(header.data()), static_cast<DWORD>(header.size()));
  if (r == 0) r = HW_SetDisplayPara(stream, &para);
  if (r == 0) r = HW_Play(stream);
  if (r != 0) {
    logLine(1, "real play %d: card stream not started (%d)", e.handle.load(), r);
    HW_CloseStream(stream);
    return;
  }
  e.cardStream = stream;
}

// Card-side state: the library owns the card between InitDevice and ReleaseDevice.
struct CardState {
  // Guards both flags. They are raised in order: MVNET_InitDevice_Card requires ddraw, and
  // MVNET_RealPlay_Card requires device.
  std::mutex m;
  bool ddraw = false;
  bool device = false;
};
CardState& card() {
  static CardState* c = new CardState;
  return *c;
}

bool writeBmp24(const std::string& name, int width, int height, const std::vector<uint8_t>& bgrx) {
  if (width <= 0 || height <= 0 || bgrx.size() < static_cast<size_t>(width) * height * 4) return false;
  FILE* f = win::openFile(name, "wb");
  if (!f) return false;
  // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15, and (15 + 3) & ~3
  // gives 16. The padding stays zero because row starts zeroed and the loop writes no further than
  // width * 3.
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  uint8_t head[gdi::kBitmapHeader24Bytes];
  gdi::writeBitmapHeader24(head, width, height, rowBytes, 2835);  // 72 dots per inch
  bool ok = std::fwrite(head, 1, sizeof(head), f) == sizeof(head);
  std::vector<uint8_t> row(rowBytes, 0);
  // The source runs top-down and the file bottom-up, so the last row is written first. Three of
  // each pixel's four bytes are copied, which drops the unused fourth.
  for (int y = height - 1; ok && y >= 0; --y) {
    const uint8_t* src = &bgrx[static_cast<size_t>(y) * width * 4];
    for (int x = 0; x < width; ++x) std::memcpy(&row[static_cast<size_t>(x) * 3], src + x * 4, 3);
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  // Buffered bytes may fail to reach the disk only at the close, so its result counts too. It
  // stands first in the expression so that the file is closed even when ok is already false.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

// The extras of a stream the library shows (kind), or null with the error set.
std::shared_ptr<LiveExtras> shownOf(LONG realHandle, ViewKind kind) {
  auto e = extrasOf(realHandle);
  if (!e) return nullptr;
  if (e->kind != kind) {
    fail(MVNET_UNSUPPORTED);
    return nullptr;
  }
  return e;
}

// Exclusive sound belongs to one window stream at a time.
std::mutex gSoundM;
// Weak, so a stopped stream is not kept alive for its sound. gSoundM covers this pointer; soundOn
// and soundShared belong to each stream's own m, which is taken after gSoundM is released.
std::weak_ptr<LiveExtras> gExclusiveSound;

}  // namespace

// A view dropped without a stop, such as one whose start was refused, gives its player port back
// here. After an earlier close the closed flag ends this call early.
LiveExtras::~LiveExtras() { closeExtras(*this); }

std::shared_ptr<LiveExtras> newLiveExtras() { return std::make_shared<LiveExtras>(); }

std::shared_ptr<LiveExtras> newWindowExtras(HWND window) {
  auto e = std::make_shared<LiveExtras>();
  LONG port = -1;
  if (!Movik_GetPort(&port) || port < 0 || port >= kMovikPortCount) {
    fail(MVNET_NO_RESOURCES);
    return nullptr;
  }
  e->kind = ViewKind::Window;
  e->window = window;
  e->port = port;
  {
    std::lock_guard lk(ports().m);
    // Entered before the draw function is registered, so the first drawing already finds its view.
    ports().views[port] = e;
  }
  Movik_RigisterDrawFun(port, onPlayerDraw, 0);
  return e;
}

void setLiveHandle(LiveExtras& e, LONG handle) { e.handle = handle; }

std::shared_ptr<LiveExtras> extrasOf(LONG realHandle) {
  auto p = findPlay(realHandle);
  if (!p || !p->extras) {
    fail(MVNET_INVALID_HANDLE);
    return nullptr;
  }
  return p->extras;
}

// Ends the caller's drawing, then the view's state, a waiting capture, the save, and last the
// player or card. The closed flag lets the release run once, so liveStop, closeLink and the
// destructor may each call this.
void closeExtras(LiveExtras& e) {
  {
    // Waits for a drawing in progress. Afterwards drawStopped keeps the callback from running and
    // MVNET_RigisterDrawFun from setting a new one.
    std::lock_guard dl(e.drawM);
    e.drawStopped = true;
    e.drawFun = nullptr;
  }
  LONG port, cardStream;
  bool wasOpen, sound, soundShared;
  {
    std::lock_guard lk(e.m);
    if (e.closed) return;
    e.closed = true;
    // The handles are moved out under e.m and released after it. From then on other calls see port
    // -1 and streamOpen false, and leave the player alone.
    port = std::exchange(e.port, -1);
    cardStream = std::exchange(e.cardStream, -1);
    wasOpen = std::exchange(e.streamOpen, false);
    sound = std::exchange(e.soundOn, false);
    soundShared = e.soundShared;
  }
  {
    std::lock_guard cl(e.captureM);
    // The wait in captureShown also ends when captureWanted turns false; with no picture ready it
    // then reports MVNET_RECEIVE_FAILED without sitting out the timeout.
    e.captureWanted = false;
    e.captured.notify_all();
  }
  closeSave(e);
  if (port >= 0) {
    {
      std::lock_guard lk(ports().m);
      // The slot is emptied before the port is freed: a freed port may go to a new view at once,
      // and a late reset would wipe that view's entry.
      ports().views[port].reset();
    }
    Movik_RigisterDrawFun(port, nullptr, 0);
    if (wasOpen) {
      // The sound this view turned on ends with it; the exclusive sound holds the audio device.
      if (sound) soundShared ? (void)Movik_StopSoundShare(port) : (void)Movik_StopSound();
      Movik_Stop(port);
      Movik_CloseStream(port);
    }
    Movik_FreePort(port);
  }
  if (cardStream >= 0) {
    HW_Stop(cardStream);
    HW_CloseStream(cardStream);
  }
}

void liveDeliver(RealPlay& p, DWORD type, const std::vector<uint8_t>& data) {
  LiveExtras& e = *p.extras;
  // The save gets its data ahead of the view's checks, so a stream that is paused, waits for a key
  // picture or has no window is still handed to it.
  saveDeliver(e, p.loginId, type, data);
  // Held across the player and card calls, so closeExtras cannot close the stream in the middle of
  // an input.
  std::lock_guard lk(e.m);
  if (e.closed || e.kind == ViewKind::None) return;
  if (type == MVNET_SYSHEAD) {
    if (e.kind == ViewKind::Window)
      openWindowStream(e, data);
    else
      openCardStream(e, data);
  } else if (type == MVNET_STREAMDATA && !data.empty()) {
    if (e.kind == ViewKind::Window && e.streamOpen) {
      // Paused: one more picture is shown and kept (for a capture); then the player holds it.
      if (e.paused && !std::exchange(e.feedOneMore, false)) return;
      if (e.waitKey) {
        // Pieces are dropped until one of at least 16 bytes has 1 in byte 7, which the code takes
        // as a key picture; later pictures would have nothing to build on.
        if (data.size() < 16 || data[7] != 1) return;
        e.waitKey = false;
      }
      Movik_InputData(e.port, const_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    }
    else if (e.kind == ViewKind::Card && e.cardStream >= 0)
      HW_InputData(e.cardStream, const_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  }
}

void liveStop(RealPlay& p) { closeExtras(*p.extras); }

}  // namespace mvnet::detail

using namespace mvnet::detail;

MVNET_API BOOL MVNET_RigisterDrawFun(LONG realHandle, MVNET_DRAWFUN callback, DWORD user) {
  auto e = shownOf(realHandle, ViewKind::Window);
  if (!e) return FALSE;
  std::lock_guard dl(e->drawM);
  // Tested under the lock closeExtras sets it under, so no callback slips in after the close. The
  // function and its user value change under the same lock, so a drawing sees a matching pair; a
  // null callback turns the drawing off.
  if (e->drawStopped) return fail(MVNET_INVALID_HANDLE);
  e->drawUser = user;
  e->drawFun = callback;
  return ok();
}

MVNET_API BOOL MVNET_SetPlayerBufNumber(LONG realHandle, DWORD frames) {
  if (frames < 1 || frames > 50) return fail(MVNET_PARAMETER_ERROR);
  auto e = extrasOf(realHandle);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  if (e->kind == ViewKind::None) return fail(MVNET_UNSUPPORTED);
  // A reopened window stream has to wait for the next key picture, so the same number again does
  // not reopen it. For a card the number is kept until openCardStream runs next.
  const bool changed = e->bufferFrames != frames;
  e->bufferFrames = frames;
  // The player takes a display buffer only when its stream opens.
  if (changed && e->kind == ViewKind::Window && e->streamOpen) {
    const std::vector<uint8_t> header = e->viewHeader;
    openWindowStream(*e, header);
    if (!e->streamOpen) return fail(MVNET_NO_RESOURCES);
  }
  return ok();
}

MVNET_API BOOL MVNET_ThrowBFrame(LONG realHandle, DWORD count) {
  if (count > 2) return fail(MVNET_PARAMETER_ERROR);
  auto e = shownOf(realHandle, ViewKind::Window);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  e->throwBFrames = count;
  if (e->streamOpen && !Movik_ThrowBFrameNum(e->port, count)) return fail(MVNET_PARAMETER_ERROR);
  return ok();
}

MVNET_API int MVNET_GetRealPlayerIndex(LONG realHandle) {
  auto e = shownOf(realHandle, ViewKind::Window);
  if (!e) return -1;
  std::lock_guard lk(e->m);
  // The result is a port and not a BOOL, so the error is cleared by hand; 0 is a valid port.
  tlsError = MVNET_NOERROR;
  return e->port;
}

// The live stream cannot hold still in the player, so a pause stops feeding it: the window keeps
// the last picture, and a capture gets that picture.
MVNET_API BOOL MVNET_RealPlayPause(LONG realHandle) {
  auto e = shownOf(realHandle, ViewKind::Window);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  // Only the first pause arms these; a second would discard the held picture and let another
  // through. feedOneMore passes one piece to the player, holdPictures has its drawing copied, and
  // captureShown then finds captureReady set.
  if (!e->paused) {
    std::lock_guard cl(e->captureM);
    e->holdPictures = true;
    e->captureReady = false;
    e->feedOneMore = true;
  }
  e->paused = true;
  return ok();
}

MVNET_API BOOL MVNET_RealPlayRestart(LONG realHandle, HWND window) {
  auto e = shownOf(realHandle, ViewKind::Window);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  // A null or unchanged window keeps the current one. A new one is stored even before the stream
  // opens, and openWindowStream uses it then.
  if (window && window != e->window) {
    e->window = window;
    if (e->streamOpen && !Movik_Play(e->port, window)) return fail(MVNET_PARAMETER_ERROR);
  }
  if (e->paused) e->waitKey = true;  // the frames missed leave nothing to predict from
  e->paused = false;
  {
    std::lock_guard cl(e->captureM);
    e->holdPictures = false;
    e->captureReady = false;  // the held picture is no longer the shown one
  }
  return ok();
}

MVNET_API BOOL MVNET_ClientSetVideoEffect(LONG realHandle, DWORD brightness, DWORD contrast,
                                          DWORD saturation, DWORD hue) {
  // The four values are checked before the stored ones change, so a bad one alters nothing. Their
  // order here is the index order MVNET_ClientGetVideoEffect reads back.
  const DWORD v[4] = {brightness, contrast, saturation, hue};
  for (DWORD x : v)
    if (x < 1 || x > 10) return fail(MVNET_PARAMETER_ERROR);
  auto e = extrasOf(realHandle);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  std::memcpy(e->effect, v, sizeof(v));
  return ok();
}

MVNET_API BOOL MVNET_ClientGetVideoEffect(LONG realHandle, DWORD* brightness, DWORD* contrast,
                                          DWORD* saturation, DWORD* hue) {
  if (!brightness || !contrast || !saturation || !hue) return fail(MVNET_PARAMETER_ERROR);
  auto e = extrasOf(realHandle);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  *brightness = e->effect[0];
  *contrast = e->effect[1];
  *saturation = e->effect[2];
  *hue = e->effect[3];
  return ok();
}

namespace {
BOOL openSound(LONG realHandle, bool shared) {
  auto e = shownOf(realHandle, ViewKind::Window);
  if (!e) return FALSE;
  std::shared_ptr<LiveExtras> previous;
  if (!shared) {
    std::lock_guard sl(gSoundM);
    previous = gExclusiveSound.lock();
    gExclusiveSound = e;
  }
  // The two streams' locks are taken one after the other and not nested, so two calls swapping the
  // sound between them cannot block each other. A former stream that has since turned to shared
  // sound keeps its flag.
  if (previous && previous != e) {
    std::lock_guard lk(previous->m);
    if (!previous->soundShared) previous->soundOn = false;  // the player gives it to one port
  }
  std::lock_guard lk(e->m);
  if (e->streamOpen) {
    if (!(shared ? Movik_PlaySoundShare(e->port) : Movik_PlaySound(e->port)))
      return fail(MVNET_PARAMETER_ERROR);
    Movik_SetVolume(e->port, e->volume);
  }
  // Reached also before the stream opens; openWindowStream then starts the sound from these two
  // flags.
  e->soundOn = true;
  e->soundShared = shared;
  return ok();
}
}  // namespace

MVNET_API BOOL MVNET_OpenSound(LONG realHandle) { return openSound(realHandle, false); }
MVNET_API BOOL MVNET_OpenSoundShare(LONG realHandle) { return openSound(realHandle, true); }

MVNET_API BOOL MVNET_CloseSound() {
  std::shared_ptr<LiveExtras> e;
  {
    std::lock_guard sl(gSoundM);
    e = gExclusiveSound.lock();
    gExclusiveSound.reset();
  }
  if (!e) return ok();  // nothing sounds
  std::lock_guard lk(e->m);
  // The stream may have changed to shared sound since it took the exclusive one; this call then
  // leaves it alone.
  if (e->soundOn && !e->soundShared) {
    e->soundOn = false;
    if (e->streamOpen) Movik_StopSound();
  }
  return ok();
}

MVNET_API BOOL MVNET_CloseSoundShare(LONG realHandle) {
  auto e = shownOf(realHandle, ViewKind::Window);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  if (!e->soundOn || !e->soundShared) return fail(MVNET_PARAMETER_ERROR);
  e->soundOn = false;
  if (e->streamOpen) Movik_StopSoundShare(e->port);
  return ok();
}

MVNET_API BOOL MVNET_Volume(LONG realHandle, WORD volume) {
  auto e = shownOf(realHandle, ViewKind::Window);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  e->volume = volume;
  if (e->streamOpen && e->soundOn && !Movik_SetVolume(e->port, volume))
    return fail(MVNET_PARAMETER_ERROR);
  return ok();
}

MVNET_API BOOL MVNET_CapturePicture(LONG realHandle, char* fileName) {
  if (!fileName || !*fileName) return fail(MVNET_PARAMETER_ERROR);
  auto e = shownOf(realHandle, ViewKind::Window);
  if (!e) return FALSE;
  return captureShown(e, realHandle, fileName);
}

namespace mvnet::detail {

BOOL captureShown(const std::shared_ptr<LiveExtras>& e, LONG realHandle, const char* fileName) {
  {
    // Released before the wait below. Holding it would block liveDeliver, and with it the very
    // picture being waited for.
    std::lock_guard lk(e->m);
    if (!e->streamOpen) return fail(MVNET_UNSUPPORTED);  // nothing shown yet
  }
  std::unique_lock cl(e->captureM);
  // Paused, the last picture drawn is the one shown; otherwise the next one is taken.
  if (!(e->holdPictures && e->captureReady)) {
    e->captureReady = false;
    e->captureWanted = true;
  }
  const bool got = e->captured.wait_for(cl, std::chrono::milliseconds(kCaptureWaitMs),
                                        [&] { return e->captureReady || !e->captureWanted; });
  e->captureWanted = false;
  if (!got || !e->captureReady) return fail(MVNET_RECEIVE_FAILED);
  // Copied out so that the file is written without captureM, which the display thread needs for
  // its next picture.
  std::vector<uint8_t> bgrx = e->captureBgrx;
  const int w = e->captureWidth, h = e->captureHeight;
  // A held picture stays ready for further captures during the pause; otherwise it is used up, and
  // the next capture waits for a new one.
  if (!e->holdPictures) e->captureReady = false;
  cl.unlock();
  if (!writeBmp24(fileName, w, h, bgrx)) return fail(MVNET_FILE_ERROR);
  logLine(2, "real play %d: picture %dx%d saved", realHandle, w, h);
  return ok();
}

}  // namespace mvnet::detail

// --- Decoder card ---

// The card's overlay covers the window: its streams' pictures show at their places in it.
MVNET_API BOOL MVNET_InitDDraw_Card(HWND window, DWORD colorKey) {
  if (!window) return fail(MVNET_PARAMETER_ERROR);
  std::lock_guard lk(card().m);
  if (HW_InitDirectDraw(window, colorKey) != 0) return fail(MVNET_NO_RESOURCES);
  card().ddraw = true;
  return ok();
}

MVNET_API BOOL MVNET_ReleaseDDraw_Card() {
  std::lock_guard lk(card().m);
  if (card().ddraw) HW_ReleaseDirectDraw();
  card().ddraw = false;
  return ok();
}

MVNET_API BOOL MVNET_InitDevice_Card(LONG* channels) {
  if (!channels) return fail(MVNET_PARAMETER_ERROR);
  std::lock_guard lk(card().m);
  if (!card().ddraw) return fail(MVNET_NOT_INITIALISED);
  const int n = GetDecodeChannelCount();
  if (n < 0) return fail(MVNET_NO_RESOURCES);
  *channels = n;
  card().device = true;
  return ok();
}

MVNET_API BOOL MVNET_ReleaseDevice_Card() {
  {
    // The flag falls first, so MVNET_RealPlay_Card refuses new starts before the running streams
    // are collected.
    std::lock_guard lk(card().m);
    card().device = false;
  }
  // Card streams stop showing; their network streams run on until stopped.
  std::vector<std::shared_ptr<RealPlay>> plays;
  {
    std::lock_guard lk(lib().m);
    // Copied out so that the library's lock is not held while each stream's own lock is taken and
    // the card is stopped.
    for (auto& [id, p] : lib().realPlays) plays.push_back(p);
  }
  for (auto& p : plays) {
    if (!p->extras || p->extras->kind != ViewKind::Card) continue;
    LiveExtras& e = *p->extras;
    std::lock_guard lk(e.m);
    if (e.cardStream >= 0) {
      HW_Stop(e.cardStream);
      HW_CloseStream(e.cardStream);
      e.cardStream = -1;
    }
    // With this kind liveDeliver returns before the card calls, so a later header cannot open the
    // card stream again.
    e.kind = ViewKind::None;
  }
  return ok();
}

MVNET_API LONG MVNET_RealPlay_Card(LONG loginId, MVNET_CARDINFO* info, LONG decodeChannel) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED), -1;
  if (!info) return fail(MVNET_PARAMETER_ERROR), -1;
  {
    std::lock_guard lk(card().m);
    if (!card().device) return fail(MVNET_NOT_INITIALISED), -1;
  }
  if (decodeChannel < 0 || decodeChannel >= GetDecodeChannelCount())
    return fail(MVNET_CHANNEL_ERROR), -1;
  // No player port is taken. The card stream opens when the header arrives, so a decode channel
  // that cannot be opened then shows in the log and not in this call's result.
  auto e = newLiveExtras();
  e->kind = ViewKind::Card;
  e->decodeChannel = decodeChannel;
  e->display = DISPLAY_PARA{info->showOnScreen, info->toVideoOutput, info->left, info->top,
                            info->width, info->height};
  MVNET_CLIENTINFO ci{info->channel, info->linkMode, nullptr, info->multicastIP};
  return startRealPlay(loginId, ci, nullptr, nullptr, TRUE, std::move(e));
}

MVNET_API BOOL MVNET_ResetPara_Card(LONG realHandle, MVNET_DISPLAY_PARA* para) {
  if (!para) return fail(MVNET_PARAMETER_ERROR);
  auto e = shownOf(realHandle, ViewKind::Card);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  // Stored even when no card stream is open; openCardStream starts the next one with this layout.
  e->display = DISPLAY_PARA{para->showOnScreen, para->toVideoOutput, para->left, para->top,
                            para->width, para->height};
  if (e->cardStream >= 0 && HW_SetDisplayPara(e->cardStream, &e->display) != 0)
    return fail(MVNET_PARAMETER_ERROR);
  return ok();
}

namespace {
// One of the card's on-screen surface calls, once the card has its window.
BOOL onCardSurface(int (*call)()) {
  // Held through the call, so MVNET_ReleaseDDraw_Card cannot release the surface in the middle of
  // it.
  std::lock_guard lk(card().m);
  if (!card().ddraw) return fail(MVNET_NOT_INITIALISED);
  return call() == 0 ? ok() : fail(MVNET_NO_RESOURCES);
}
}  // namespace

// The card's pictures on screen: cleared (a new layout), shown again (a repaint), restored after
// a display change.
MVNET_API BOOL MVNET_ClearSurface_Card() { return onCardSurface(HW_ClearSurface); }
MVNET_API BOOL MVNET_RefreshSurface_Card() { return onCardSurface(HW_RefreshSurface); }
MVNET_API BOOL MVNET_RestoreSurface_Card() { return onCardSurface(HW_RestoreSurface); }

// The simulated card has no sound output; the calls keep the stream's state.
MVNET_API BOOL MVNET_OpenSound_Card(LONG realHandle) {
  auto e = shownOf(realHandle, ViewKind::Card);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  e->soundOn = true;
  return ok();
}
MVNET_API BOOL MVNET_AudioPreview_Card(LONG realHandle, BOOL on) {
  auto e = shownOf(realHandle, ViewKind::Card);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  // Preview can be switched on only after MVNET_OpenSound_Card, while switching it off is accepted
  // at any time. MVNET_CloseSound_Card clears both flags to keep that rule.
  if (on && !e->soundOn) return fail(MVNET_PARAMETER_ERROR);
  e->cardAudio = on != 0;
  return ok();
}
MVNET_API BOOL MVNET_SetVolume_Card(LONG realHandle, WORD volume) {
  auto e = shownOf(realHandle, ViewKind::Card);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  e->volume = volume;
  return ok();
}
MVNET_API BOOL MVNET_CloseSound_Card(LONG realHandle) {
  auto e = shownOf(realHandle, ViewKind::Card);
  if (!e) return FALSE;
  std::lock_guard lk(e->m);
  e->soundOn = false;
  e->cardAudio = false;
  return ok();
}
MVNET_API BOOL MVNET_CapturePicture_Card(LONG realHandle, char* fileName) {
  if (!fileName || !*fileName) return fail(MVNET_PARAMETER_ERROR);
  // The handle is still checked, so a bad one reports its own error.
  if (!shownOf(realHandle, ViewKind::Card)) return FALSE;
  return fail(MVNET_UNSUPPORTED);
}
