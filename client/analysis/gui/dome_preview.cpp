#include "dome_preview.h"

#include "analysis_resource.h"

namespace client::analysis {

namespace {

struct DomePtz {
  int id;
  int command;
  const char* text;
  int dx, dy;  // place in the button block
};
constexpr DomePtz kDomePtz[kDomePtzButtons] = {
    {IDC_BTN_PTZ_UP, 21, "上", 45, 0},     {IDC_BTN_PTZ_DOWN, 22, "下", 45, 60},
    {IDC_BTN_PTZ_LEFT, 23, "左", 0, 30},   {IDC_BTN_PTZ_RIGHT, 24, "右", 90, 30},
    {IDC_BTN_ZOOM_IN, 11, "缩", 0, 95},    {IDC_BTN_ZOOM_OUT, 12, "伸", 90, 95},
};

}  // namespace

std::vector<mfc::ControlTemplate> DomePtzRows(int x, int y) {
  std::vector<mfc::ControlTemplate> rows;
  for (const DomePtz& b : kDomePtz)
    rows.push_back({b.id, mfc::Kind::Button, b.text, x + b.dx, y + b.dy, 40, 26, 0});
  return rows;
}

void BindDomePtz(CDataExchange* dx, DomePtzButtons& buttons) {
  for (int i = 0; i < kDomePtzButtons; ++i) DDX_Control(dx, kDomePtz[i].id, buttons[i]);
}

void InitDomePtz(DomePtzButtons& buttons) {
  for (int i = 0; i < kDomePtzButtons; ++i) {
    buttons[i].m_iPTZCmd = kDomePtz[i].command;
    buttons[i].m_lRealHandle = -1;
  }
}

void SetDomePtzHandle(DomePtzButtons& buttons, LONG realHandle) {
  for (CPTZCmdButton& b : buttons) b.m_lRealHandle = static_cast<int>(realHandle);
}

void ReleaseDomePtz(DomePtzButtons& buttons) {
  for (CPTZCmdButton& b : buttons) b.ReleaseIfHeld();
}

}  // namespace client::analysis
