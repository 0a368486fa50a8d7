// The simulated card's pictures through the display layer: a stream's picture on the computer's
// screen within the card window, and each display channel's video output, composed from its
// regions, in its monitor window. Every call comes under the card's lock.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <TamCard.h>
#include <ddraw/ddraw.h>
#include <tamcard_sim.h>

namespace tamcard {

class CardDisplay {
 public:
  CardDisplay() = default;
  CardDisplay(const CardDisplay&) = delete;
  CardDisplay& operator=(const CardDisplay&) = delete;
  ~CardDisplay() { reset(); }

  // The window of the on-screen pictures; null ends them. False when the display cannot be had.
  bool setCardWindow(HWND window);
  void setMonitorWindow(UINT displayChannel, HWND window);
  // A display channel's standard or regions changed: its output is laid out anew, each region in
  // its colour until a picture comes.
  void layOut(UINT displayChannel, UINT standard, const std::vector<REGION_PARAM>& regions);
  // A stream's new picture (32-bit B, G, R, X, width x height): on screen at the stream's
  // rectangle when it asks for it, and into each (display channel, region) listed.
  void show(const uint8_t* bgrx, int width, int height, const DISPLAY_PARA& para,
            const std::vector<std::pair<UINT, UINT>>& outputs);
  bool hasCardWindow() const { return cardWindow_ != nullptr; }
  // The on-screen part alone (a refresh of the last picture).
  void showOnScreen(const uint8_t* bgrx, int width, int height, const DISPLAY_PARA& para);
  // Takes the on-screen pictures away: the windows they were shown in show themselves again.
  void clearScreen();
  // Whether the screen's surfaces were lost (a display change); they are restored.
  bool restoreLost();
  OutputPicture output(UINT displayChannel) const;
  // Releases every display object and forgets the windows and outputs.
  void reset();

 private:
  struct Output {
    OutputPicture picture;
    std::vector<REGION_PARAM> regions;
    HWND monitor = nullptr;
    ddraw::Clipper* clipper = nullptr;
  };
  bool ensureDevice();
  // Copies pixels into a scratch surface (made anew when the size changes): slot 0 for stream
  // pictures, slot 1 for the composed outputs.
  ddraw::Surface* scratchWith(int slot, const uint8_t* bgrx, int width, int height);
  void present(Output& o);

  ddraw::Device* device_ = nullptr;
  ddraw::Surface* primary_ = nullptr;
  ddraw::Clipper* cardClipper_ = nullptr;
  HWND cardWindow_ = nullptr;
  // The windows on-screen pictures went to, and their clippers.
  std::map<HWND, ddraw::Clipper*> shownIn_;
  // The window a picture at `at` (screen coordinates) shows in: the largest window lying within
  // it other than the card window, of as large ones the one seen over the others (a child over
  // its parent, as a full-screen window over the full-screen main window); null when there is
  // none.
  HWND windowAt(const RECT& at) const;
  struct Scratch {
    ddraw::Surface* surface = nullptr;
    int width = 0, height = 0;
  };
  Scratch scratch_[2];
  std::map<UINT, Output> outputs_;
};

}  // namespace tamcard
