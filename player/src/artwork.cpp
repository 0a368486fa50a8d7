/*
 * Paints icons and bitmaps with Qt at run time and registers them under numeric resource ids.
 * registerArtwork walks a table of id, glyph and look; paint draws the glyph in the colour that
 * ink gives for the look, and the image goes to mfc::registerIcon. The few bitmaps go to
 * mfc::registerBitmap instead, drawn either by paint or by picture, which makes a framed black
 * panel. Glyph shapes are laid out in fractions of the image size, so one drawing serves 16, 20
 * and 32 pixels.
 */
#include "artwork.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <mfc/menu.h>
#include <mfc/window_extras.h>

#include "resource.h"

namespace player {

namespace {

// Each value needs its case in paint, which has no default: a glyph without one would come out as
// a fully transparent icon.
enum class Glyph { Play, Pause, Stop, First, Last, Slower, Faster, StepBack, Step, Camera, SoundOn, SoundOff,
                   ListShow, ListHide, Add, Delete, Clear, Mode, Sun, Contrast, Drop, Hue, App };
enum class Look { Normal, Off, Active };

// A look changes only the colour: grey for Off, orange for Active, and blue for Normal, which is
// handled by the default.
QColor ink(Look l) {
  switch (l) {
    case Look::Off: return QColor(150, 150, 150);
    case Look::Active: return QColor(230, 120, 0);
    default: return QColor(20, 70, 160);
  }
}

QImage paint(Glyph g, Look look, int size = 20) {
  QImage img(size, size, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it has to be cleared before painting.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = ink(look);
  // The pen is 1.6 pixels wide at every size, so outlines look finer on a 32 pixel icon than on
  // one of 16.
  p.setPen(QPen(c, 1.6));
  p.setBrush(c);
  const double s = size;
  // Draws a triangle with its upright side at x0 and its tip 0.35 of the size away, to the right
  // for dir 1 and to the left for -1. Play at size 20 has its side at x 6.6 and its tip at 13.6.
  auto tri = [&](double x0, double dir) {
    QPainterPath path;
    path.moveTo(x0, s * 0.25);
    path.lineTo(x0 + dir * s * 0.35, s * 0.5);
    path.lineTo(x0, s * 0.75);
    path.closeSubpath();
    p.drawPath(path);
  };
  switch (g) {
    case Glyph::Play: tri(s * 0.33, 1); break;
    case Glyph::Pause: p.drawRect(QRectF(s * 0.3, s * 0.25, s * 0.13, s * 0.5)); p.drawRect(QRectF(s * 0.57, s * 0.25, s * 0.13, s * 0.5)); break;
    case Glyph::Stop: p.drawRect(QRectF(s * 0.28, s * 0.28, s * 0.44, s * 0.44)); break;
    case Glyph::First: p.drawRect(QRectF(s * 0.22, s * 0.25, s * 0.08, s * 0.5)); tri(s * 0.7, -1); break;
    case Glyph::Last: tri(s * 0.3, 1); p.drawRect(QRectF(s * 0.7, s * 0.25, s * 0.08, s * 0.5)); break;
    case Glyph::Slower: tri(s * 0.5, -1); tri(s * 0.85, -1); break;
    case Glyph::Faster: tri(s * 0.15, 1); tri(s * 0.5, 1); break;
    case Glyph::StepBack: tri(s * 0.55, -1); p.drawRect(QRectF(s * 0.62, s * 0.25, s * 0.08, s * 0.5)); break;
    case Glyph::Step: p.drawRect(QRectF(s * 0.3, s * 0.25, s * 0.08, s * 0.5)); tri(s * 0.45, 1); break;
    case Glyph::Camera:
      p.drawRoundedRect(QRectF(s * 0.15, s * 0.32, s * 0.7, s * 0.45), 2, 2);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(s * 0.5, s * 0.55), s * 0.13, s * 0.13);
      break;
    case Glyph::SoundOn: case Glyph::SoundOff: {
      QPainterPath path;
      path.moveTo(s * 0.2, s * 0.4);
      path.lineTo(s * 0.35, s * 0.4);
      path.lineTo(s * 0.55, s * 0.22);
      path.lineTo(s * 0.55, s * 0.78);
      path.lineTo(s * 0.35, s * 0.6);
      path.lineTo(s * 0.2, s * 0.6);
      path.closeSubpath();
      p.drawPath(path);
      p.setBrush(Qt::NoBrush);
      // Qt counts these angles in sixteenths of a degree, anticlockwise from three o'clock, so the
      // arc runs from -60 to 60 degrees and bulges to the right, away from the speaker.
      if (g == Glyph::SoundOn) p.drawArc(QRectF(s * 0.45, s * 0.3, s * 0.3, s * 0.4), -60 * 16, 120 * 16);
      else { p.drawLine(QPointF(s * 0.65, s * 0.38), QPointF(s * 0.85, s * 0.62)); p.drawLine(QPointF(s * 0.85, s * 0.38), QPointF(s * 0.65, s * 0.62)); }
      break;
    }
    case Glyph::ListShow: tri(s * 0.7, -1); break;
    case Glyph::ListHide: tri(s * 0.3, 1); break;
    case Glyph::Add: p.drawRect(QRectF(s * 0.45, s * 0.2, s * 0.1, s * 0.6)); p.drawRect(QRectF(s * 0.2, s * 0.45, s * 0.6, s * 0.1)); break;
    case Glyph::Delete: p.drawRect(QRectF(s * 0.2, s * 0.45, s * 0.6, s * 0.1)); break;
    case Glyph::Clear: p.setBrush(Qt::NoBrush); p.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75)); p.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75)); break;
    case Glyph::Mode: for (int i = 0; i < 3; ++i) p.drawRect(QRectF(s * 0.2, s * (0.25 + 0.2 * i), s * 0.6, s * 0.08)); break;
    case Glyph::Sun: p.drawEllipse(QPointF(s / 2, s / 2), s * 0.22, s * 0.22); break;
    // The pie starts at the top and turns 180 degrees anticlockwise, so it fills the left half of
    // the ring.
    case Glyph::Contrast: p.setBrush(Qt::NoBrush); p.drawEllipse(QPointF(s / 2, s / 2), s * 0.3, s * 0.3); p.setBrush(c); p.drawPie(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), 90 * 16, 180 * 16); break;
    case Glyph::Drop: { QPainterPath d; d.moveTo(s / 2, s * 0.15); d.cubicTo(s * 0.9, s * 0.6, s * 0.7, s * 0.85, s / 2, s * 0.85); d.cubicTo(s * 0.3, s * 0.85, s * 0.1, s * 0.6, s / 2, s * 0.15); p.drawPath(d); break; }
    // Six sectors of 60 degrees, each in the hue of its own starting angle; the pen is off so that
    // no ink coloured edges appear between them.
    case Glyph::Hue: for (int i = 0; i < 6; ++i) { p.setBrush(QColor::fromHsv(i * 60, 220, 230)); p.setPen(Qt::NoPen); p.drawPie(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7), i * 60 * 16, 60 * 16); } break;
    case Glyph::App: p.setBrush(QColor(20, 70, 160)); p.drawRoundedRect(QRectF(1, 1, s - 2, s - 2), 3, 3); p.setBrush(Qt::white); tri(s * 0.36, 1); break;
  }
  return img;
}

QImage picture(int w, int h, const char* text) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(0, 0, 0));
  QPainter p(&img);
  p.setPen(QColor(40, 110, 200));
  // A one pixel pen draws a rectangle one pixel wider and higher than asked, so w - 1 and h - 1
  // keep the right and bottom edges inside the image.
  p.drawRect(0, 0, w - 1, h - 1);
  if (text) p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QString::fromUtf8(text));
  return img;
}

}  // namespace

void registerArtwork() {
  struct Icon {
    UINT id;
    Glyph glyph;
    Look look;
  };
  // buttonLooks in controls_look.cpp picks its icons by these numbers, for example 158, 159 and
  // 160 for Play while playing, without media and otherwise, so a change here must be made there
  // too.
  static const Icon kIcons[] = {
      {144, Glyph::Camera, Look::Normal}, {145, Glyph::Camera, Look::Off}, {146, Glyph::Camera, Look::Active},
      {147, Glyph::Slower, Look::Off},    {148, Glyph::Slower, Look::Normal},
      {149, Glyph::Faster, Look::Off},    {150, Glyph::Faster, Look::Normal},
      {151, Glyph::Last, Look::Off},      {152, Glyph::Last, Look::Normal},
      {153, Glyph::First, Look::Off},     {154, Glyph::First, Look::Normal},
      {155, Glyph::Pause, Look::Active},  {156, Glyph::Pause, Look::Off},   {157, Glyph::Pause, Look::Normal},
      {158, Glyph::Play, Look::Active},   {159, Glyph::Play, Look::Off},    {160, Glyph::Play, Look::Normal},
      {161, Glyph::ListHide, Look::Normal},
      {162, Glyph::SoundOff, Look::Normal}, {163, Glyph::SoundOn, Look::Normal},
      {164, Glyph::StepBack, Look::Off},  {165, Glyph::StepBack, Look::Normal},
      {166, Glyph::Step, Look::Off},      {168, Glyph::Step, Look::Normal},
      {169, Glyph::Stop, Look::Active},   {170, Glyph::Stop, Look::Off},    {171, Glyph::Stop, Look::Normal},
      {172, Glyph::Add, Look::Normal},    {173, Glyph::Delete, Look::Normal}, {175, Glyph::Mode, Look::Normal},
      {177, Glyph::ListHide, Look::Normal}, {182, Glyph::ListShow, Look::Normal}, {199, Glyph::Clear, Look::Normal},
      {186, Glyph::Sun, Look::Normal},    {187, Glyph::Contrast, Look::Normal}, {188, Glyph::Drop, Look::Normal},
      {189, Glyph::Hue, Look::Normal},    {IDR_MAINFRAME, Glyph::App, Look::Normal},
  };
  // The video control's icons and the program's own (window and About box) are 32 pixels.
  for (const Icon& i : kIcons)
    mfc::registerIcon(i.id, paint(i.glyph, i.look, (i.id >= 186 && i.id <= 189) || i.id == IDR_MAINFRAME ? 32 : 20));
  mfc::registerBitmap(IDB_NOPICTURE, picture(352, 288, "Reelto_CN"));
  mfc::registerBitmap(IDB_NAVIGATOR, picture(352, 288, nullptr));
  mfc::registerBitmap(IDB_ZOOM_SMALL, paint(Glyph::Delete, Look::Normal, 16));
  mfc::registerBitmap(IDB_ZOOM_LARGE, paint(Glyph::Add, Look::Normal, 16));
}

}  // namespace player
