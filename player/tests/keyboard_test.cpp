// The keyboard check (mfc::simulate::keyboardFaults) over Reelto_CN's windows as they open from its
// menus while a file plays: the main window, its modal dialogs and its tool windows, on an X server
// of its own without a window manager, the pointer kept off the windows.
#include "player_fixture.h"

#include <QCursor>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <mfc/simulate.h>

#include "tool_dialogs.h"

namespace playerkeys {

using namespace playertest;
namespace sim = mfc::simulate;

// Findings that stand until the player's windows or the layer are mended: rule, dialog, control,
// the file to mend. An entry the check no longer finds fails the test too: remove it.
const std::vector<sim::KnownFinding> kKnown = {
    // Reviewed: the player's keys are its own; its PreTranslateMessage takes every key-down, Tab's
    // too, so no tab order runs in its window (player/src/player_dlg.cpp).
    {"tab", 102, 0, "player/src/player_dlg.cpp: every key-down is the player's own, Tab included"},
};

class Keyboard : public PlayerTest {};

TEST_F(Keyboard, EveryPlayerWindowCanBeDrivenByKeys) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
  QCursor::setPos(1360, 760);  // off every window: without a window manager the pointer gives the focus
  const auto began = std::chrono::steady_clock::now();
  std::map<std::string, std::string> found;  // finding -> the menu item that opened its window
  std::string opener;
  auto check = [&](CDialog& d) {
    for (std::string& f : sim::keyboardFaults(d)) found.emplace(std::move(f), opener);
  };
  prompts_.onAnyModal = [&](CDialog& d) {
    check(d);
    if (!d.ended() && !sim::clickControl(&d, IDCANCEL) && !sim::clickControl(&d, IDOK)) d.EndDialog(IDCANCEL);
    if (!d.ended()) d.EndDialog(IDCANCEL);
  };
  run(recording_.path, [&](player::CPlayerDlg& dlg) {
    ASSERT_TRUE(runClock([&] { return dlg.playState == player::kPlaying; }, 2000));
    opener = "the main window";
    check(dlg);
    struct Item {
      const char* menu;
      const char* item;
      std::function<CDialog*()> tool;  // the tool window it opens (null: a modal dialog)
    };
    const std::vector<Item> items = {
        {"视图", "统计信息", nullptr},
        {"视图", "区域显示", [&]() -> CDialog* { return dlg.regionDlg.get(); }},
        {"视图", "水印", [&]() -> CDialog* { return dlg.watermarkDlg.get(); }},
        {"控制", "定位", [&]() -> CDialog* { return dlg.locateDlg.get(); }},
        {"控制", "视频设置", [&]() -> CDialog* { return dlg.videoDlg.get(); }},
        {"帮助", "操作说明", nullptr},
        {"帮助", "关于", nullptr},
    };
    for (const Item& i : items) {
      opener = std::string(i.menu) + " > " + i.item;
      EXPECT_TRUE(chooseMenu(dlg, i.menu, i.item)) << opener;
      if (!i.tool) continue;
      CDialog* tool = i.tool();
      if (tool == nullptr || tool->widget() == nullptr || !tool->widget()->isVisible()) {
        ADD_FAILURE() << opener << " showed no window";
        continue;
      }
      shoot(*tool, "keyboard_" + std::to_string(tool->templateId()));
      check(*tool);
    }
  });
  prompts_.onAnyModal = nullptr;
  std::printf("[ walk ] %lld s\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                                               std::chrono::steady_clock::now() - began)
                                                               .count()));
  for (const std::string& f : sim::unknownAndStale(found, kKnown)) ADD_FAILURE() << f;
  if (const char* out = std::getenv("MV_KEYBOARD_FINDINGS")) {
    if (std::FILE* file = std::fopen(out, "w")) {
      for (const auto& [f, where] : found) std::fprintf(file, "%s\t%s\n", f.c_str(), where.c_str());
      std::fclose(file);
    }
  }
}

}  // namespace playerkeys
