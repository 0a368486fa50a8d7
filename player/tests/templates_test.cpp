// Every dialog template of the real Reelto_CN at its own size (all its windows are top-level): a
// user sees every shown control whole with its whole caption, no control over another, and
// drop-down fields of the font's height.
#include <gtest/gtest.h>

#include <QWidget>

#include <cstdio>
#include <set>
#include <string>

#include <mfc/mfc.h>
#include <mfc/simulate.h>

namespace {

// Templates that break a rule, once each, with the reason.
struct Allowed {
  UINT dialog;
  const char* rule;
  const char* why;
};
const Allowed kAllowed[] = {
    {102, "overlap", "the window lays its bar out again on every size; the list toggle lies on the divider"},
    {191, "overlap", "the dialog places its controls below the navigator when it opens; the template gives sizes"},
};

bool isAllowed(const std::string& fault) {
  for (const Allowed& a : kAllowed)
    if (fault.rfind(std::string(a.rule) + " " + std::to_string(a.dialog) + " ", 0) == 0) return true;
  return false;
}

TEST(PlayerTemplates, EveryTemplateOfTheProgramIsWholeAtItsOwnSize) {
  mfc::ensureApplication();
  const std::vector<UINT> listed = mfc::simulate::programTemplates(REELTO_PATH);
  const std::set<UINT> program(listed.begin(), listed.end());
  ASSERT_GT(program.size(), 3u) << "Reelto_CN did not list its templates";
  for (UINT id : program) {
    const mfc::DialogTemplate* t = mfc::findDialogTemplate(id);
    ASSERT_NE(t, nullptr) << "template " << id << " is not in this test";
    CDialog dlg(id);
    ASSERT_TRUE(dlg.Create(id, nullptr)) << id;
    for (const std::string& f :
         mfc::simulate::layoutFaults(dlg, RECT{0, 0, dlg.widget()->width(), dlg.widget()->height()}))
      if (!isAllowed(f)) ADD_FAILURE() << f;
    dlg.DestroyWindow();
  }
}

}  // namespace
