/*
 * Gives configuration pages common ways to read their controls, notice unsaved edits and ask the
 * user about them. FormWatch turns each watched control into a string and compares it with the
 * strings kept earlier, so keep has to run after the page has been filled. The Ask functions only
 * word the question in both languages and return the button pressed; acting on the answer is left
 * to the caller. LeaveShownItem combines such a question with moving a combo to another item.
 */
#include "page_helpers.h"

#include <shell/client_helpers.h>
#include <widgets/lang_message_box.h>

#include <cstdlib>

namespace client::config {

// Does nothing unless the parent is a tab control. AdjustRect with FALSE shrinks the client
// rectangle to the display area, so the page does not cover the tabs.
void FitToTab(CDialog& page) {
  if (auto* tab = dynamic_cast<CTabCtrl*>(page.GetParent())) {
    RECT r;
    tab->GetClientRect(&r);
    tab->AdjustRect(FALSE, &r);
    page.MoveWindow(&r);
  }
}

std::string EditText(CWnd& dialog, UINT id) {
  CString t;
  if (CWnd* w = dialog.GetDlgItem(id)) w->GetWindowText(t);
  return t.str();
}

// Accepts digits only, so a sign, a space or a decimal point gives -1 too. The limit of 12
// characters keeps the value far inside long long, which means strtoll cannot overflow.
long long EditNumber(CWnd& dialog, UINT id) {
  const std::string t = EditText(dialog, id);
  if (t.empty() || t.size() > 12 || t.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtoll(t.c_str(), nullptr, 10);
}

namespace {
// The state a person sees of a control: its text, its check, a list's rows and a tree's items with
// their ticks.
std::string controlState(CWnd& dialog, UINT id) {
  CWnd* w = dialog.GetDlgItem(id);
  if (!w) return {};
  CString t;
  w->GetWindowText(t);
  // The '|' separators keep neighbouring parts apart, so text moving from one part to the next
  // still changes the string.
  std::string state = t.str();
  state += '|';
  state += std::to_string(static_cast<CButton*>(w)->GetCheck());
  // A report list's rows, and their ticks.
  auto* list = static_cast<CListCtrl*>(w);
  for (int r = 0; r < list->GetItemCount(); ++r) {
    state += '|';
    state += list->GetCheck(r) ? '1' : '0';
    for (int c = 0; c < list->GetColumnCount(); ++c) state += list->GetItemText(r, c).str() + ',';
  }
  auto* tree = static_cast<CTreeCtrl*>(w);
  for (HTREEITEM i = tree->GetRootItem(); i;) {
    state += '|';
    state += tree->GetItemText(i).str();
    state += tree->GetCheck(i) ? '1' : '0';
    HTREEITEM next = tree->GetChildItem(i);
    // Walks the tree depth first without recursion. An item without children leads to its next
    // sibling; if there is none, the loop climbs through the parents until one has a sibling.
    // Climbing past the root leaves next null, which ends the outer loop.
    for (HTREEITEM up = i; !next && up; up = tree->GetParentItem(up)) next = tree->GetNextSiblingItem(up);
    i = next;
  }
  return state;
}
}  // namespace

// Replaces the earlier snapshot. The strings are kept in the order of ids_, which edited relies on
// when it compares by index.
void FormWatch::keep(CWnd& dialog) {
  kept_.clear();
  for (UINT id : ids_) kept_.push_back(controlState(dialog, id));
}

bool FormWatch::edited(CWnd& dialog) const {
  if (kept_.size() != ids_.size()) return false;  // never shown
  for (size_t k = 0; k < ids_.size(); ++k)
    if (controlState(dialog, ids_[k]) != kept_[k]) return true;
  return false;
}

int AskApplyFirst(CWnd* owner, const char* apply, const char* applyEnglish) {
  const std::string zh = std::string("页面上的修改还没有按“") + apply +
                         "”应用。\n是：先应用再保存；否：只保存已应用的参数；取消：不保存。";
  const std::string en = std::string("Changes on the page are not applied with its ") + applyEnglish +
                         " yet.\nYes: apply, then save; No: save only what was applied; Cancel: do not save.";
  return client::langMessageBox(zh.c_str(), en.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION, owner);
}

int AskApplyBeforeShowingAgain(CWnd* owner, const char* apply, const char* applyEnglish) {
  const std::string zh = std::string("页面上的修改还没有按“") + apply +
                         "”应用，重新显示页面会丢失这些修改。\n是：先应用；否：放弃这些修改；取消：留在本页。";
  const std::string en = std::string("Changes on the page are not applied with its ") + applyEnglish +
                         " yet; showing the page again drops them.\nYes: apply them first; No: drop them; Cancel: stay.";
  return client::langMessageBox(zh.c_str(), en.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION, owner);
}

// Example with start channel 1 and 16 channels: index 3 gives "Channel4", index 33 gives 1 + 33 -
// 32 = "IPChannel2", and index 20 gives an empty string. The channel count is tested first, so on
// a device with more than 32 channels index 33 is still an ordinary channel.
std::string ChannelWordName(int startChannel, int channelCount, int index) {
  char word[32];
  int number = startChannel + index;
  if (index < channelCount) {
    SelectLangText(word, "通道", "Channel");
  } else if (index >= 32) {
    SelectLangText(word, "数字通道", "IPChannel");
    number -= 32;
  } else {
    return "";
  }
  return word + std::to_string(number);
}

int AskSaveBeforeLeaving(CWnd* owner, const char* apply, const char* applyEnglish) {
  const std::string zh = std::string("页面上按“") + apply +
                         "”应用的修改还没有用“保存参数”保存，重新读取页面会丢失这些修改。\n是：先保存；否：放弃这些修改；取消：留在本页。";
  const std::string en = std::string("Changes applied with ") + applyEnglish +
                         " on the page are not saved with Save Parameters yet; reading the page again drops them.\n"
                         "Yes: save them first; No: drop them; Cancel: stay.";
  return client::langMessageBox(zh.c_str(), en.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION, owner);
}

int AskSaveChangesBeforeLeaving(CWnd* owner, const char* save, const char* saveEnglish) {
  const std::string zh = std::string("页面上的修改还没有用“") + save +
                         "”保存，重新读取页面会丢失这些修改。\n是：先保存；否：放弃这些修改；取消：留在本页。";
  const std::string en = std::string("Changes on the page are not saved with ") + saveEnglish +
                         " yet; reading the page again drops them.\nYes: save them first; No: drop them; Cancel: stay.";
  return client::langMessageBox(zh.c_str(), en.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION, owner);
}

bool LeaveShownItem(CComboBox& list, int shown, bool edited, const char* button, const char* buttonEnglish,
                    const std::function<bool()>& take, CWnd* owner, const std::function<void()>& drop) {
  const int chosen = list.GetCurSel();
  if (chosen < 0 || chosen == shown) return false;
  const auto ask = [&] {
    // The list goes back to the shown item before the box opens. A selection report arriving
    // meanwhile then finds chosen equal to shown and returns without a second question.
    list.SetCurSel(shown);
    return AskApplyBeforeShowingAgain(owner, button, buttonEnglish);
  };
  if (!client::leaveUnstored(edited, ask, take, drop)) return false;
  // Needed because asking moved the list back to the shown item; the choice saved at the top is
  // restored here.
  list.SetCurSel(chosen);
  return true;
}

// An empty range returns the seed unchanged. Passing one result as the next seed continues the
// print over several blocks, as if their bytes stood in one row. The multiplication wraps modulo
// 2^64, which is well defined for unsigned values.
uint64_t BytesPrint(const uint8_t* bytes, size_t size, uint64_t seed) {
  uint64_t h = seed;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

}  // namespace client::config
