// The dome dialogs' tests: a simulated type-40 dome that analyses (four video channels, two
// analysis channels offered) in the analysis fixture, and helpers to run a dialog and read
// what the device was sent.
#pragma once

#include <mfc/simulate.h>
#include <mvnet/dome_records.h>

#include "analysis_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace analysis_test {

inline mvdevsim::SimConfig domeConfig() {
  auto d = testsupport::simDevice("dome40", 4, 40);
  d.vcaChannels = 2;
  d.alarmOut = 4;
  d.sceneStartSeconds = 10 * 3600;
  return mvdevsim::SimConfig{{d}};
}

class DomeDialogTest : public AnalysisDialogTest {
 protected:
  DomeDialogTest() : AnalysisDialogTest(domeConfig(), 40) {}

  // Runs the dialog with `body` while it is up; the body's end closes it with "退出".
  template <class Dlg>
  void run(Dlg& dlg, UINT templateId, const std::function<void(Dlg&)>& body) {
    bool ran = false;
    prompts_.onModal[templateId] = [&](CDialog& d) {
      ran = true;
      body(static_cast<Dlg&>(d));
      if (d.GetSafeHwnd()) button(d, IDCANCEL);
    };
    dlg.DoModal();
    EXPECT_TRUE(ran);
  }
  static void button(CDialog& d, int id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
  static std::string text(CDialog& d, int id) {
    CString t;
    d.GetDlgItem(id)->GetWindowText(t);
    return static_cast<const char*>(t);
  }
  bool boxShown(const std::string& t) {
    auto b = prompts_.boxTexts();
    return std::find(b.begin(), b.end(), t) != b.end();
  }
  int boxCount(const std::string& t) {
    auto b = prompts_.boxTexts();
    return static_cast<int>(std::count(b.begin(), b.end(), t));
  }
  // The writes of one command the device was sent, in order.
  std::vector<mvdevsim::ConfigWrite> writes(uint32_t command) {
    std::vector<mvdevsim::ConfigWrite> out;
    for (auto& w : sim_.configWrites(0))
      if (w.command == command) out.push_back(w);
    return out;
  }
  template <class T>
  static T as(const std::vector<uint8_t>& bytes) {
    T r{};
    EXPECT_EQ(bytes.size(), sizeof(T));
    if (bytes.size() == sizeof(T)) std::memcpy(&r, bytes.data(), sizeof(T));
    return r;
  }
  void moveDome(int channel, uint16_t pan, uint16_t tilt, uint16_t zoom) {
    MVNET_PTZPOS p{1, pan, tilt, zoom};
    ASSERT_TRUE(MVNET_SetDVRConfig(login_, MVNET_SET_PTZPOS, channel, &p, sizeof(p)));
  }
  bool logged(int level, const std::string& t) {
    for (const auto& l : main_.logs)
      if (l.level == level && l.text == t) return true;
    return false;
  }
};

}  // namespace analysis_test
