/*
 * Plays one channel into a dialog control and has the network library call back to paint shapes on
 * its pictures. start() obtains the play handle, and the other methods do their library work only
 * while that handle is non-negative. Shapes reach the static callback through a store keyed by the
 * handle, so the callback needs no object pointer.
 */
#include "preview_draw_area.h"

#include <gdi/gdi.h>

#include <algorithm>

namespace client::config {

// The far edges are included: a mouse at (5, 400) gives -5 and 390, which clamp to (0, 288).
POINT PreviewPoint(CPoint mouse) {
  return {std::clamp<LONG>(mouse.x - PreviewDrawArea::kX, 0, PreviewDrawArea::kWidth),
          std::clamp<LONG>(mouse.y - PreviewDrawArea::kY, 0, PreviewDrawArea::kHeight)};
}

bool PreviewDrawArea::start(UINT videoAreaId, LONG loginId, LONG channel) {
  CWnd* area = owner_.GetDlgItem(videoAreaId);
  if (!area) return false;
  area->MoveWindow(kX, kY, kWidth, kHeight);
  window_ = area->GetSafeHwnd();
  MVNET_CLIENTINFO info{};
  info.channel = channel;
  info.linkMode = 0;
  info.window = area->GetSafeHwnd();
  char none[1] = "";
  info.multicastIP = none;
  handle_ = MVNET_RealPlay(loginId, &info);
  if (handle_ < 0) {
    window_ = nullptr;
    return false;
  }
  PublishDrawShapes(handle_, {});
  return true;
}

void PreviewDrawArea::setShapes(Shapes shapes) {
  if (handle_ >= 0) PublishDrawShapes(handle_, std::move(shapes));
}

void PreviewDrawArea::drawNone() {
  owner_.KillTimer(kTimerId);
  if (handle_ >= 0 && registered_) MVNET_RigisterDrawFun(handle_, nullptr, 0);
  registered_ = false;
}

void PreviewDrawArea::drawAfterPause() {
  drawNone();
  if (handle_ >= 0) owner_.SetTimer(kTimerId, kPauseMs);
}

void PreviewDrawArea::drawNow() {
  owner_.KillTimer(kTimerId);
  if (handle_ < 0) return;
  MVNET_RigisterDrawFun(handle_, &PreviewDrawArea::onDraw, 0);
  registered_ = true;
}

// drawNow() kills the timer, which would otherwise fire every 200 ms, so one pause gives one
// registration.
bool PreviewDrawArea::onTimer(UINT_PTR id) {
  if (id != kTimerId) return false;
  drawNow();
  return true;
}

void PreviewDrawArea::stop() {
  if (handle_ < 0) return;
  drawNone();
  MVNET_StopRealPlay(handle_);
  // The published shapes are withdrawn only after the callback is removed and play has stopped,
  // and before the handle, their key, is reset.
  WithdrawDrawShapes(handle_);
  handle_ = -1;
  window_ = nullptr;
}

void PreviewDrawArea::paint(HDC dc, const Shapes& shapes) {
  if (!shapes.fills.empty()) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    for (const RECT& r : shapes.fills) FillRect(dc, &r, white);
    DeleteObject(white);
  }
  for (RECT r : shapes.edges) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  SetBkMode(dc, TRANSPARENT);
}

void PreviewDrawArea::onDraw(LONG handle, HDC dc, DWORD) {
  if (auto shapes = DrawShapesOf(handle)) paint(dc, *shapes);
}

}  // namespace client::config
