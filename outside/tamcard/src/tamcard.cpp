// The simulated decoder card: state under one lock, a call record for tests, and a card video
// decoder per open stream.
#include <TamCard.h>
#include <tamcard_sim.h>

#include "card_display.h"
#include "card_picture.h"
#include "card_sound.h"

#include <audiocodec/adpcm_codec.h>
#include <audiocodec/audio_payloads.h>

#include <mvnet/stream_header.h>
#include <streamfmt/frame_parser.h>
#include <streamfmt/stream_frame.h>
#include <videodec/video_decoder.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace tamcard {
namespace {

// One open decode channel. Destroying it frees the decoder here and closes the wave device through
// CardSound's own destructor, so erasing it from Card::streams is all the clean-up a close needs.
struct Stream {
  LONG decodeChannel = -1;
  StreamState state;
  streamfmt::FrameSplitter splitter;
  VideoDecoder* decoder = nullptr;
  std::vector<uint8_t> raw;
  std::vector<uint8_t> bgrx;  // the picture as shown
  CardSound sound;            // while audio preview is on
  ~Stream() {
    if (decoder) VideoDecoderDestroy(decoder);
  }
};

// Everything the exported calls share, guarded by m. The mutex is not recursive: entry points lock
// it once, and the helpers below expect it to be held already.
struct Card {
  std::mutex m;
  int displayChannels = 4;
  int decodeChannels = 8;
  std::map<UINT, RegionState> displays;
  std::map<std::pair<UINT, UINT>, Route> routes;
  // Set and read on its own; playAudio does not consult it.
  std::map<UINT, UINT> audioOutputs;  // decode channel -> the card's audio output
  std::map<LONG, std::unique_ptr<Stream>> streams;
  std::vector<std::string> calls;
  CardDisplay display;
};

// Made at the first call and never deleted, so no destructor of it runs at program exit.
Card& card() {
  static Card* c = new Card;
  return *c;
}

int record(int result, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Adds the call and its result to the record, as in "HW_ReleaseDirectDraw() => 0", and hands the
// result back so that an entry point can end with it. The lock must be held. Text beyond 255
// characters is cut off before the result is added.
int record(int result, const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  card().calls.push_back(std::string(text) + " => " + std::to_string(result));
  return result;
}

// The pointer is good only while the lock is held, since a close or a reset destroys the stream.
Stream* find(LONG handle) {
  auto it = card().streams.find(handle);
  return it == card().streams.end() ? nullptr : it->second.get();
}

// Hands the stream's last picture to the screen and to the display-channel regions its decode
// channel is routed to, when it is shown anywhere.
void showPicture(Stream& s) {
  std::vector<std::pair<UINT, UINT>> outputs;
  if (s.state.display.toVideoOutput)
    for (UINT port = 0; port < 2; ++port) {
      auto it = card().routes.find({static_cast<UINT>(s.decodeChannel), port});
      if (it != card().routes.end())
        outputs.emplace_back(static_cast<UINT>(it->second.displayChannel), static_cast<UINT>(it->second.region));
    }
  // A stream shown nowhere skips the colour conversion, and its bgrx stays as it was.
  if (outputs.empty() && !s.state.display.showOnScreen) return;
  s.bgrx.resize(static_cast<size_t>(s.state.width) * s.state.height * 4);
  // Set before every conversion, because HW_GetYV12Image switches the same decoder to planar
  // output.
  VideoDecoderSetOutput(s.decoder, s.state.width * 4, 4u | (kVideoOutputRgb32 << 8));
  if (VideoDecoderFilterPicture(s.decoder, s.raw.data(), s.bgrx.data()) != 1) return;
  card().display.show(s.bgrx.data(), s.state.width, s.state.height, s.state.display, outputs);
}

// One audio frame's 40 ms of sound to the computer's speakers while audio preview is on. The card
// takes both payloads its encoders write: ADPCM blocks and 8-bit samples.
void playAudio(Stream& s, const streamfmt::StreamFrame& f) {
  int16_t samples[audiocodec::kSamplesPerBlock];
  const int length = static_cast<int>(f.payload.size());
  int n = 0;
  // The payload's length alone tells the two codings apart; any other length leaves n at 0 and the
  // frame is dropped.
  if (length == audiocodec::kAdpcmPayloadSize)
    n = audiocodec::AdpcmCodecDecode(nullptr, f.payload.data(), samples, length);
  else if (length == audiocodec::kPcm8PayloadSize)
    n = audiocodec::Pcm8Expand(nullptr, f.payload.data(), samples, length);
  if (n <= 0) return;
  ++s.state.audioBlocksDecoded;
  // Blocks count as decoded with preview off too, but as played only when the device takes them,
  // so the two counts drift apart when its buffers are full.
  if (s.state.audioPreview && s.sound.play(samples, static_cast<size_t>(n))) ++s.state.audioBlocksPlayed;
}

// Decodes every whole frame the splitter holds: pictures into the stream's picture, sound to the
// speakers.
void decodeFrames(Stream& s) {
  streamfmt::StreamFrame f;
  // A frame that has only partly arrived stays in the splitter until later input completes it.
  while (s.splitter.next(f)) {
    if (f.header.mediaKind() == static_cast<uint8_t>(streamfmt::MediaKind::Audio)) {
      playAudio(s, f);
      continue;
    }
    if (f.header.mediaKind() != static_cast<uint8_t>(streamfmt::MediaKind::Video) ||
        f.payload.size() < 8)
      continue;
    const auto& e = streamfmt::pictureFormatEntry(f.header.pictureFormat());
    // The decoder is made for one picture size, so a change of size replaces it. If the creation
    // fails, decoder is null and the next video frame tries again; width and height change only
    // once a decoder exists.
    if (!s.decoder || s.state.width != e.width || s.state.height != e.height) {
      if (s.decoder) VideoDecoderDestroy(s.decoder);
      s.decoder = VideoDecoderCreate(e.width, e.height, nullptr);
      if (!s.decoder) continue;
      s.state.width = e.width;
      s.state.height = e.height;
      s.raw.assign(VideoDecoderRawPlanesSize(s.decoder), 0);
    }
    // The payload's first word is the frame's date and time; the picture's own first word, which
    // it stands in for, is its length and kind, as the player rebuilds it.
    const uint32_t word0 = uint32_t{f.header.payloadLength} + f.header.frameType;
    // With a payload length of 1000 and a frame type of 1 the word becomes 1001. It overwrites the
    // first four bytes in place, which the size check above has made sure are there.
    std::memcpy(f.payload.data(), &word0, 4);
    if (VideoDecoderDecode(s.decoder, f.payload.data(), f.payload.size(), s.raw.data(),
                           kVideoDecodeRawPlanes | kVideoDecodeNoPostFilter) <= 0)
      continue;
    // The decoder's rows may be longer than the picture is wide, so the luma is copied row by row
    // into a buffer without gaps.
    const int stride = VideoDecoderRawStride(s.decoder);
    s.state.luma.resize(static_cast<size_t>(s.state.width) * s.state.height);
    for (int y = 0; y < s.state.height; ++y)
      std::copy_n(&s.raw[static_cast<size_t>(y) * stride], s.state.width,
                  &s.state.luma[static_cast<size_t>(y) * s.state.width]);
    // Counted before showing, so the count goes up whether or not the picture is shown anywhere.
    ++s.state.framesDecoded;
    showPicture(s);
  }
}

// The shared path of both input calls. With countResult a success returns the bytes taken and
// errors are negated, so 500 bytes give 500; without it a success is TAMCARD_OK and errors keep
// their sign. The handle is checked first, then the data, then whether the stream is open.
int input(const char* name, LONG stream, BYTE* data, DWORD length, bool countResult) {
  std::lock_guard lk(card().m);
  Stream* s = find(stream);
  int r;
  if (!s) r = countResult ? -TAMCARD_BAD_HANDLE : TAMCARD_BAD_HANDLE;
  else if (!data || length == 0) r = countResult ? -TAMCARD_BAD_ARGUMENT : TAMCARD_BAD_ARGUMENT;
  else if (!s->state.open) r = countResult ? -TAMCARD_ORDER : TAMCARD_ORDER;
  else {
    // Data is taken before playing starts too; it waits in the splitter until HW_Play decodes it.
    // While playing, decoding runs in the caller's thread under the lock, so other card calls wait
    // for it.
    s->splitter.push({data, length});
    if (s->state.playing) decodeFrames(*s);
    r = countResult ? static_cast<int>(length) : TAMCARD_OK;
  }
  return record(r, "%s(%d, %u)", name, stream, length);
}

}  // namespace

// Puts the card back to an empty state with new channel counts. Clearing the streams destroys
// their decoders and closes their sound, so handles from before are no longer known; the display
// forgets its windows as well.
void resetCard(int displayChannels, int decodeChannels) {
  std::lock_guard lk(card().m);
  card().displayChannels = displayChannels;
  card().decodeChannels = decodeChannels;
  card().displays.clear();
  card().routes.clear();
  card().audioOutputs.clear();
  card().streams.clear();
  card().calls.clear();
  card().display.reset();
}

void setMonitorWindow(UINT displayChannel, HWND window) {
  std::lock_guard lk(card().m);
  card().display.setMonitorWindow(displayChannel, window);
}

OutputPicture displayOutput(UINT displayChannel) {
  std::lock_guard lk(card().m);
  return card().display.output(displayChannel);
}

// Returns a copy, so the caller can go through it after the lock is released while other calls add
// to the record.
std::vector<std::string> calls() {
  std::lock_guard lk(card().m);
  return card().calls;
}

// Uses find rather than the index operator, so asking about a channel that was never set adds no
// entry and gives a default state.
RegionState displayChannel(UINT channel) {
  std::lock_guard lk(card().m);
  auto it = card().displays.find(channel);
  return it == card().displays.end() ? RegionState{} : it->second;
}

Route route(UINT decodeChannel, UINT port) {
  std::lock_guard lk(card().m);
  auto it = card().routes.find({decodeChannel, port});
  return it == card().routes.end() ? Route{} : it->second;
}

// A null out only asks whether the handle is known. Otherwise the whole state is copied, luma
// included.
bool stream(LONG handle, StreamState* out) {
  std::lock_guard lk(card().m);
  Stream* s = find(handle);
  if (!s) return false;
  if (out) {
    *out = s->state;
    // Taken from the wave device at the time of the call, so it is null while preview is off.
    out->sound = s->sound.device();
  }
  return true;
}

// Empty until a picture has been converted for showing; a stream that has only been decoded has
// none.
OutputPicture shownPicture(LONG handle) {
  std::lock_guard lk(card().m);
  Stream* s = find(handle);
  if (!s || s->bgrx.empty()) return {};
  return {s->state.width, s->state.height, s->bgrx};
}

// Gives -1 when the decode channel has no audio output.
int audioOutput(UINT decodeChannel) {
  std::lock_guard lk(card().m);
  auto it = card().audioOutputs.find(decodeChannel);
  return it == card().audioOutputs.end() ? -1 : static_cast<int>(it->second);
}

}  // namespace tamcard

using namespace tamcard;

// A null window is refused here because setCardWindow takes null as the end of on-screen pictures,
// which is the job of HW_ReleaseDirectDraw. The colour key is only recorded.
TAMCARD_API int HW_InitDirectDraw(HWND window, COLORREF colorKey) {
  std::lock_guard lk(card().m);
  const int r = !window ? TAMCARD_BAD_ARGUMENT : card().display.setCardWindow(window) ? TAMCARD_OK : TAMCARD_NO_DISPLAY;
  return record(r, "HW_InitDirectDraw(%p, #%06x)", static_cast<void*>(window), static_cast<unsigned>(colorKey));
}

// Streams stay open and go on decoding; only their on-screen pictures end.
TAMCARD_API int HW_ReleaseDirectDraw() {
  std::lock_guard lk(card().m);
  card().display.setCardWindow(nullptr);
  return record(TAMCARD_OK, "HW_ReleaseDirectDraw()");
}

namespace {
// Every open stream's last picture on screen again.
void refreshScreen() {
  // The size check skips a stream whose decoder was remade for another size before a picture of
  // that size was converted. A 352 x 288 picture must hold 405504 bytes, as showOnScreen is told
  // the current width and height.
  for (auto& [handle, s] : card().streams)
    if (s->state.playing && !s->bgrx.empty() &&
        s->bgrx.size() == static_cast<size_t>(s->state.width) * s->state.height * 4)
      card().display.showOnScreen(s->bgrx.data(), s->state.width, s->state.height, s->state.display);
}
}  // namespace

// The streams keep their last pictures, so HW_RefreshSurface or the next decoded picture brings
// them back.
TAMCARD_API int HW_ClearSurface() {
  std::lock_guard lk(card().m);
  const int r = card().display.hasCardWindow() ? TAMCARD_OK : TAMCARD_ORDER;
  if (r == TAMCARD_OK) card().display.clearScreen();
  return record(r, "HW_ClearSurface()");
}

TAMCARD_API int HW_RefreshSurface() {
  std::lock_guard lk(card().m);
  const int r = card().display.hasCardWindow() ? TAMCARD_OK : TAMCARD_ORDER;
  if (r == TAMCARD_OK) refreshScreen();
  return record(r, "HW_RefreshSurface()");
}

// restoreLost is reached only with a card window set, and the result is returned directly instead
// of through record.
TAMCARD_API int HW_RestoreSurface() {
  std::lock_guard lk(card().m);
  const int r = card().display.hasCardWindow() ? TAMCARD_OK : TAMCARD_ORDER;
  // Only a lost screen is shown again: windows call this as they paint, and showing the pictures
  // makes them paint.
  // Not in the call record: it comes with every paint.
  if (r == TAMCARD_OK && card().display.restoreLost()) refreshScreen();
  return r;
}

TAMCARD_API int GetDisplayChannelCount() {
  std::lock_guard lk(card().m);
  return record(card().displayChannels, "GetDisplayChannelCount()");
}

TAMCARD_API int GetDecodeChannelCount() {
  std::lock_guard lk(card().m);
  return record(card().decodeChannels, "GetDecodeChannelCount()");
}

// The standard is kept even when the channel has no regions yet; SetDisplayRegion then lays the
// output out with it. With regions present the output is laid out at once, and they show their
// colours until the next picture.
TAMCARD_API int SetDisplayStandard(UINT displayChannel, UINT standard) {
  std::lock_guard lk(card().m);
  int r = TAMCARD_OK;
  if (displayChannel >= static_cast<UINT>(card().displayChannels)) r = TAMCARD_BAD_CHANNEL;
  else if (standard != TAMCARD_NTSC && standard != TAMCARD_PAL) r = TAMCARD_BAD_ARGUMENT;
  else {
    auto& d = card().displays[displayChannel];
    d.standard = standard;
    if (!d.regions.empty()) card().display.layOut(displayChannel, standard, d.regions);
  }
  return record(r, "SetDisplayStandard(%u, %u)", displayChannel, standard);
}

// Replaces the channel's whole region list; there is no adding to it. The regions are copied, so
// the caller's array is free after the call.
TAMCARD_API int SetDisplayRegion(UINT displayChannel, UINT count, REGION_PARAM* regions, UINT reserved) {
  std::lock_guard lk(card().m);
  int r = TAMCARD_OK;
  std::string list;
  if (displayChannel >= static_cast<UINT>(card().displayChannels)) r = TAMCARD_BAD_CHANNEL;
  else if (!regions || count == 0 || count > TAMCARD_MAX_REGIONS) r = TAMCARD_BAD_ARGUMENT;
  else {
    auto& d = card().displays[displayChannel];
    d.regions.assign(regions, regions + count);
    card().display.layOut(displayChannel, d.standard, d.regions);
    for (UINT i = 0; i < count; ++i) {
      // Six values of full 32-bit size take at most 67 characters, so an entry fits; the joined
      // list can still be cut by record's own limit.
      char one[96];
      std::snprintf(one, sizeof(one), " [%u %u %u %u #%06x %u]", regions[i].left, regions[i].top,
                    regions[i].width, regions[i].height, regions[i].color, regions[i].param);
      list += one;
    }
  }
  return record(r, "SetDisplayRegion(%u, %u,%s, %u)", displayChannel, count, list.c_str(), reserved);
}

// Each (decode channel, port) pair holds one route: opening it again replaces the old one, and the
// two ports let one decode channel feed two regions. No stream needs to be open, as showPicture
// looks the routes up for every picture. Regions count from 0, so a channel with four takes 0 to 3
// and one with none refuses every open. Closing ignores the region but still checks the channels
// and the port.
TAMCARD_API int SetDecoderVideoExtOutput(UINT decodeChannel, UINT port, BOOL open, UINT displayChannel,
                                         UINT displayRegion, UINT reserved) {
  std::lock_guard lk(card().m);
  int r = TAMCARD_OK;
  if (decodeChannel >= static_cast<UINT>(card().decodeChannels) ||
      displayChannel >= static_cast<UINT>(card().displayChannels) || port > 1)
    r = TAMCARD_BAD_CHANNEL;
  else if (open && displayRegion >= card().displays[displayChannel].regions.size())
    r = TAMCARD_BAD_CHANNEL;  // routed to a region the display channel does not have
  else if (open)
    card().routes[{decodeChannel, port}] = {static_cast<int>(displayChannel), static_cast<int>(displayRegion)};
  else
    card().routes.erase({decodeChannel, port});
  return record(r, "SetDecoderVideoExtOutput(%u, %u, %d, %u, %u, %u)", decodeChannel, port, open,
                displayChannel, displayRegion, reserved);
}

// Allows one stream per decode channel. The caller's handle is written only on success.
TAMCARD_API int HW_ChannelOpen(LONG decodeChannel, LONG* stream) {
  std::lock_guard lk(card().m);
  int r = TAMCARD_OK;
  if (!stream) r = TAMCARD_BAD_ARGUMENT;
  else if (decodeChannel < 0 || decodeChannel >= card().decodeChannels) r = TAMCARD_BAD_CHANNEL;
  else {
    for (const auto& [h, s] : card().streams)
      if (s->decodeChannel == decodeChannel) r = TAMCARD_BUSY;
    if (r == TAMCARD_OK) {
      auto s = std::make_unique<Stream>();
      s->decodeChannel = decodeChannel;
      // A stream is known by its decode channel, as the card's sound routing takes it.
      *stream = decodeChannel;
      // The busy check has ruled out an entry with this key, so emplace always inserts.
      card().streams.emplace(*stream, std::move(s));
    }
  }
  // r is tested before the handle is read, because stream may be null here.
  return record(r, "HW_ChannelOpen(%d) -> %d", decodeChannel, r == TAMCARD_OK ? *stream : -1);
}

// Taken only before HW_OpenStream; afterwards the call is out of order.
TAMCARD_API int HW_SetStreamOpenMode(LONG stream, ULONG bufferSeconds) {
  std::lock_guard lk(card().m);
  Stream* s = find(stream);
  int r = !s ? TAMCARD_BAD_HANDLE : s->state.open ? TAMCARD_ORDER : TAMCARD_OK;
  if (r == TAMCARD_OK) s->state.bufferSeconds = bufferSeconds;
  return record(r, "HW_SetStreamOpenMode(%d, %lu)", stream, static_cast<unsigned long>(bufferSeconds));
}

// The header is only checked for being readable; what is parsed into h is not kept. The picture
// size comes later from each video frame's picture format. A stream can be opened once, and
// HW_Stop does not undo it.
TAMCARD_API int HW_OpenStream(LONG stream, BYTE* header, DWORD length) {
  std::lock_guard lk(card().m);
  Stream* s = find(stream);
  mvnet::StreamHeader h;
  int r = TAMCARD_OK;
  if (!s) r = TAMCARD_BAD_HANDLE;
  else if (s->state.open) r = TAMCARD_ORDER;
  else if (!header || !mvnet::readStreamHeader({header, length}, &h)) r = TAMCARD_BAD_HEADER;
  else s->state.open = true;
  return record(r, "HW_OpenStream(%d, %u)", stream, length);
}

// The parameters are copied and apply from the next picture or refresh. Zero width and height are
// accepted, as a stream that goes only to video outputs may pass them; negative ones are not,
// while left and top are not checked. A null para is recorded as zeros.
TAMCARD_API int HW_SetDisplayPara(LONG stream, DISPLAY_PARA* para) {
  std::lock_guard lk(card().m);
  Stream* s = find(stream);
  int r = !s ? TAMCARD_BAD_HANDLE : !para || para->width < 0 || para->height < 0 ? TAMCARD_BAD_ARGUMENT : TAMCARD_OK;
  if (r == TAMCARD_OK) s->state.display = *para;
  DISPLAY_PARA shown = para ? *para : DISPLAY_PARA{};
  return record(r, "HW_SetDisplayPara(%d, %d, %d, %d, %d, %d, %d)", stream, shown.showOnScreen,
                shown.toVideoOutput, shown.left, shown.top, shown.width, shown.height);
}

TAMCARD_API int HW_Play(LONG stream) {
  std::lock_guard lk(card().m);
  Stream* s = find(stream);
  int r = !s ? TAMCARD_BAD_HANDLE : !s->state.open ? TAMCARD_ORDER : TAMCARD_OK;
  if (r == TAMCARD_OK) {
    s->state.playing = true;
    // Decodes what was fed between opening and playing; without this it would wait for the next
    // input call.
    decodeFrames(*s);
  }
  return record(r, "HW_Play(%d)", stream);
}

TAMCARD_API int HW_InputData(LONG stream, BYTE* data, DWORD length) {
  return input("HW_InputData", stream, data, length, true);
}

// Despite the separate entry point, audio frames in the data are handled too: each frame's header
// decides, not the call.
TAMCARD_API int HW_InputVideoData(LONG stream, BYTE* data, DWORD length) {
  return input("HW_InputVideoData", stream, data, length, false);
}

// Stops decoding but keeps the stream open with its decoder and undecoded data. Input is still
// accepted and waits for the next HW_Play; refreshes pass the stream over meanwhile.
TAMCARD_API int HW_Stop(LONG stream) {
  std::lock_guard lk(card().m);
  Stream* s = find(stream);
  int r = !s ? TAMCARD_BAD_HANDLE : TAMCARD_OK;
  if (s) s->state.playing = false;
  return record(r, "HW_Stop(%d)", stream);
}

// Routes and audio outputs belong to the decode channel, not the stream, so they stay and apply to
// the next stream opened on it.
TAMCARD_API int HW_CloseStream(LONG stream) {
  std::lock_guard lk(card().m);
  int r = card().streams.erase(stream) ? TAMCARD_OK : TAMCARD_BAD_HANDLE;
  return record(r, "HW_CloseStream(%d)", stream);
}

// The size is known only once a picture has been decoded; before that the call is out of order and
// leaves both outputs untouched.
TAMCARD_API int HW_GetPictureSize(LONG stream, ULONG* width, ULONG* height) {
  std::lock_guard lk(card().m);
  Stream* s = find(stream);
  int r = !s ? TAMCARD_BAD_HANDLE : !width || !height ? TAMCARD_BAD_ARGUMENT
        : s->state.framesDecoded == 0 ? TAMCARD_ORDER : TAMCARD_OK;
  if (r == TAMCARD_OK) {
    *width = static_cast<ULONG>(s->state.width);
    *height = static_cast<ULONG>(s->state.height);
  }
  return record(r, "HW_GetPictureSize(%d)", stream);
}

// The buffer must hold width x height x 3 / 2 bytes, which is 152064 for 352 x 288. The decoder is
// tested as well as the count, since a failed change of size can leave a stream that has decoded
// pictures without one.
TAMCARD_API int HW_GetYV12Image(LONG stream, BYTE* buffer, ULONG size) {
  std::lock_guard lk(card().m);
  Stream* s = find(stream);
  int r = TAMCARD_OK;
  if (!s) r = TAMCARD_BAD_HANDLE;
  else if (s->state.framesDecoded == 0 || !s->decoder) r = TAMCARD_ORDER;
  else if (!buffer || size < static_cast<size_t>(s->state.width) * s->state.height * 3 / 2)
    r = TAMCARD_BAD_ARGUMENT;
  else {
    // The picture as shown: the same post-filter over the last decoded planes.
    std::vector<uint8_t> yuv(static_cast<size_t>(s->state.width) * s->state.height * 3 / 2);
    // The decoder may still be set to 32-bit output from showPicture, which sets its own format
    // again before its next use. The planes go to a temporary buffer because they come out as Y,
    // U, V and planar420ToYv12 cannot swap them in place.
    VideoDecoderSetOutput(s->decoder, s->state.width, 1u | (kVideoOutputPlanar420 << 8));
    if (VideoDecoderFilterPicture(s->decoder, s->raw.data(), yuv.data()) != 1) r = TAMCARD_ORDER;
    else planar420ToYv12(yuv.data(), s->state.width, s->state.height, buffer);
  }
  return record(r, "HW_GetYV12Image(%d, %lu)", stream, static_cast<unsigned long>(size));
}

TAMCARD_API int HW_ConvertToBmpFile(BYTE* image, ULONG size, ULONG width, ULONG height,
                                    char* fileName, ULONG reserved) {
  // The limits are tested on the unsigned values before the casts, as a huge one could turn
  // negative as an int. The file is written before the lock is taken, so slow disk work does not
  // hold up the card. A file that cannot be written gives the same result as a bad picture.
  const bool ok = width <= 4096 && height <= 4096 &&
                  writeYv12Bmp(image, size, static_cast<int>(width), static_cast<int>(height), fileName);
  std::lock_guard lk(card().m);
  return record(ok ? TAMCARD_OK : TAMCARD_BAD_ARGUMENT, "HW_ConvertToBmpFile(%lu, %lu, %lu, %s, %lu)",
                static_cast<unsigned long>(size), static_cast<unsigned long>(width),
                static_cast<unsigned long>(height), fileName ? fileName : "", static_cast<unsigned long>(reserved));
}

TAMCARD_API int SetDecoderAudioOutput(UINT decodeChannel, BOOL open, UINT outputChannel) {
  std::lock_guard lk(card().m);
  // One output for every two decode channels, rounded up: 8 channels give 4 outputs, and so do 7.
  // The output number is checked when closing too.
  const UINT outputs = static_cast<UINT>(card().decodeChannels + 1) / 2;
  int r = TAMCARD_OK;
  if (decodeChannel >= static_cast<UINT>(card().decodeChannels) || outputChannel >= outputs)
    r = TAMCARD_BAD_CHANNEL;
  else if (open)
    card().audioOutputs[decodeChannel] = outputChannel;
  else
    card().audioOutputs.erase(decodeChannel);
  return record(r, "SetDecoderAudioOutput(%u, %d, %u)", decodeChannel, open, outputChannel);
}

TAMCARD_API int HW_SetAudioPreview(LONG stream, BOOL enable) {
  std::lock_guard lk(card().m);
  Stream* s = find(stream);
  int r = TAMCARD_OK;
  if (!s) r = TAMCARD_BAD_HANDLE;
  else if (enable && !s->sound.open()) r = TAMCARD_NO_SOUND;
  else {
    // Closing drops the blocks still queued, so the sound stops at once.
    if (!enable) s->sound.close();
    s->state.audioPreview = enable != 0;
  }
  return record(r, "HW_SetAudioPreview(%d, %d)", stream, enable);
}

TAMCARD_API int HW_SetVolume(LONG stream, ULONG volume) {
  std::lock_guard lk(card().m);
  Stream* s = find(stream);
  int r = !s ? TAMCARD_BAD_HANDLE : volume > 0xFFFF ? TAMCARD_BAD_ARGUMENT : TAMCARD_OK;
  if (r == TAMCARD_OK) {
    s->state.volume = static_cast<WORD>(volume);
    // With preview off there is no device to fail: CardSound keeps the value and applies it when
    // preview is next turned on.
    if (!s->sound.setVolume(static_cast<WORD>(volume))) r = TAMCARD_NO_SOUND;
  }
  return record(r, "HW_SetVolume(%d, %lu)", stream, static_cast<unsigned long>(volume));
}
