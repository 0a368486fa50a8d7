// Small dialogs the tests drive.
#pragma once

#include <mfc/mfc.h>

#include <thread>
#include <vector>

namespace testdlg {

// Template ids come first, then control ids. A control id need only be unique within its own
// dialog, so kName stands in both templates.
constexpr UINT kDialog = 9001;
constexpr UINT kPane = 9002;
constexpr UINT kName = 1001;
constexpr UINT kCount = 1002;
constexpr UINT kPort = 1003;
constexpr UINT kGain = 1004;
constexpr UINT kLog = 1005;
// The three ids run on without a gap, in the order of the buttons. In the template the group flag
// stands on kRadioA and again on kOther1, so A, B and C exclude one another and X and Y form a
// second group.
constexpr UINT kRadioA = 1006;
constexpr UINT kRadioB = 1007;
constexpr UINT kRadioC = 1008;
constexpr UINT kMode = 1009;
constexpr UINT kApply = 1010;
constexpr UINT kVideo = 1011;
constexpr UINT kPassword = 1012;
constexpr UINT kOther1 = 1020;
constexpr UINT kOther2 = 1021;
constexpr UINT kSlider = 1030;
constexpr UINT kTree = 1040;
constexpr UINT kList = 1050;
// Counted up from WM_USER, where a program's private messages begin, so neither can be taken for a
// system message.
constexpr UINT WM_TEST_END = WM_USER + 7;
constexpr UINT WM_TEST_PING = WM_USER + 8;

}  // namespace testdlg

namespace testdlg {
using mfc::Kind;
// clang-format off
MFC_DIALOG_TEMPLATE({kDialog, "测试对话框", 640, 480, mfc::Units::Pixels, 0, {
  {kName, Kind::Edit, "", 10, 10, 120, 22, 0},
  {kCount, Kind::Edit, "", 10, 40, 120, 22, 0},
  {kPort, Kind::Edit, "", 10, 70, 120, 22, 0},
  {kGain, Kind::Edit, "", 10, 100, 120, 22, 0},
  {kLog, Kind::Check, "本地日志", 10, 130, 120, 22, 0},
  {kRadioA, Kind::Radio, "A", 10, 160, 40, 22, mfc::kGroup},
  {kRadioB, Kind::Radio, "B", 60, 160, 40, 22, 0},
  {kRadioC, Kind::Radio, "C", 110, 160, 40, 22, 0},
  {kMode, Kind::DropList, "一\n二\n三", 10, 190, 120, 22, 0},
  {kApply, Kind::Button, "应用", 10, 220, 80, 26, 0},
  {kVideo, Kind::Frame, "", 200, 10, 352, 288, 0},
  {kPassword, Kind::Password, "", 10, 250, 120, 22, 0},
  {kOther1, Kind::Radio, "X", 10, 280, 40, 22, mfc::kGroup},
  {kOther2, Kind::Radio, "Y", 60, 280, 40, 22, 0},
  {kSlider, Kind::Slider, "", 200, 310, 200, 30, 0},
  {kTree, Kind::Tree, "", 420, 310, 200, 150, mfc::kCheckBoxes},
  {kList, Kind::Report, "", 200, 350, 200, 110, 0},
  {IDOK, Kind::DefButton, "确定", 10, 440, 80, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 100, 440, 80, 26, 0},
}});
// A child dialog, to be created inside another window. Its edit has the same id as one in kDialog,
// so GetDlgItem(kName) must be asked of the right parent.
MFC_DIALOG_TEMPLATE({kPane, "", 300, 200, mfc::Units::Pixels, mfc::kChildDialog, {
  {kName, Kind::Edit, "", 10, 10, 120, 22, 0},
}});
// clang-format on
}  // namespace testdlg
