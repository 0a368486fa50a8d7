#include "tree_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace client {
namespace {

const QColor kOff(150, 150, 150);    // not logged in, idle
const QColor kOn(30, 160, 40);       // logged in, previewing
const QColor kArmed(30, 90, 220);    // armed
const QColor kRecord(220, 30, 30);   // recording
const QColor kAlarm(240, 180, 0);    // alarm
const QColor kEdge(40, 40, 40);

// A recorder: a box with its front panel light.
void drawDevice(QPainter& p, const QColor& body) {
  p.setPen(kEdge);
  p.setBrush(body);
  p.drawRect(1, 4, 13, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(3, 9, 2, 1);
}

// A camera: body and lens, looking right.
void drawCamera(QPainter& p, const QColor& body) {
  p.setPen(kEdge);
  p.setBrush(body);
  p.drawRect(1, 5, 9, 6);
  p.drawPolygon(QPolygon({QPoint(10, 7), QPoint(14, 5), QPoint(14, 11), QPoint(10, 9)}));
}

// A shield over the top right corner: the device is armed.
void drawArmed(QPainter& p) {
  p.setPen(Qt::white);
  p.setBrush(kArmed);
  p.drawPolygon(QPolygon({QPoint(9, 0), QPoint(15, 0), QPoint(15, 4), QPoint(12, 7), QPoint(9, 4)}));
}

// A yellow triangle with a bang at the bottom left: an alarm.
void drawAlarm(QPainter& p) {
  p.setPen(kEdge);
  p.setBrush(kAlarm);
  p.drawPolygon(QPolygon({QPoint(0, 15), QPoint(4, 8), QPoint(8, 15)}));
  p.setPen(kEdge);
  p.drawLine(4, 11, 4, 13);
}

// A red dot at the bottom right: recording.
void drawRecording(QPainter& p) {
  p.setPen(Qt::white);
  p.setBrush(kRecord);
  p.drawEllipse(10, 10, 5, 5);
}

}  // namespace

QImage TreeStateImage(int index) {
  if (index < 0 || index >= kTreeImageCount) return {};
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  switch (index) {
    case 0:  // the root: a small network of three stations
      p.setPen(QPen(kEdge, 1));
      p.drawLine(4, 4, 11, 4);
      p.drawLine(4, 4, 8, 11);
      p.drawLine(11, 4, 8, 11);
      p.setBrush(kArmed);
      p.drawRect(1, 1, 5, 5);
      p.drawRect(9, 1, 5, 5);
      p.drawRect(5, 9, 5, 5);
      break;
    case 1: drawDevice(p, kOff); break;
    case 2: drawDevice(p, kOn); break;
    case 3: drawDevice(p, kOn); drawArmed(p); break;
    case 4: drawDevice(p, kOn); drawAlarm(p); break;
    case 5: drawDevice(p, kOn); drawArmed(p); drawAlarm(p); break;
    case 6: drawCamera(p, kOff); break;
    case 7: drawCamera(p, kOn); break;
    case 8: drawCamera(p, kOff); drawRecording(p); break;
    case 9: drawCamera(p, kOn); drawRecording(p); break;
    case 10: drawCamera(p, kOff); drawAlarm(p); break;
    case 11: drawCamera(p, kOn); drawAlarm(p); break;
    case 12: drawCamera(p, kOn); drawRecording(p); drawAlarm(p); break;
    case 13:  // not available: a faint camera struck through
      drawCamera(p, QColor(225, 225, 225));
      p.setPen(QPen(kRecord, 2));
      p.drawLine(2, 2, 14, 14);
      break;
  }
  return img;
}

}  // namespace client
