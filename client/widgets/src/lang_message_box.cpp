/*
 * Shows message boxes in one of two languages and asks before unsaved edits are lost. Each box
 * goes through one helper, which picks the text, the owner window and the caption and returns the
 * button pressed. The question about edits takes its actions as callbacks and reports whether the
 * caller may move on.
 */
#include <widgets/lang_message_box.h>

#include <shell/client_helpers.h>

namespace client {

namespace {

int show(const char* chinese, const char* english, const char* caption, UINT type, CWnd* owner) {
  // Longer than any of the client's messages; SelectLangText cuts at the buffer.
  char text[256];
  SelectLangText(text, chinese, english);
  // An owner without a window counts as none and the main window stands in; without that too, the
  // box has no owner.
  if (owner == nullptr || owner->GetSafeHwnd() == nullptr) owner = AfxGetMainWnd();
  mfc::MessageBoxRequest r;
  r.owner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
  r.text = text;
  r.caption = caption != nullptr ? caption : AfxGetAppName();
  r.type = type;
  return mfc::showMessageBox(r);
}

}  // namespace

void langBox(const char* chinese, const char* english, CWnd* owner) {
  show(chinese, english, nullptr, MB_OK, owner);
}

int langMessageBox(const char* chinese, const char* english, UINT type, CWnd* owner, const char* caption) {
  return show(chinese, english, caption, type, owner);
}

bool langConfirm(const char* chinese, const char* english, CWnd* owner) {
  return show(chinese, english, "Warning", MB_OKCANCEL, owner) == IDOK;
}

int askBeforeReload(CWnd* owner) {
  return show("显示的修改还没有保存，重新读取会丢失这些修改。\n是：先保存；否：放弃这些修改；取消：留在当前的选择。",
              "The changes shown are not saved yet; reading again drops them.\nYes: save them first; No: drop them; "
              "Cancel: stay with the current choice.",
              nullptr, MB_YESNOCANCEL | MB_ICONQUESTION, owner);
}

bool leaveUnstored(bool edited, const std::function<int()>& ask, const std::function<bool()>& take,
                   const std::function<void()>& drop, const std::function<void()>& stay) {
  static bool asking = false;  // one question at a time: the window thread's
  // A call that comes in while the question is open is refused, even with nothing edited, and runs
  // no callback.
  if (asking) return false;
  if (!edited) return true;
  asking = true;
  bool move = false;
  switch (ask()) {
    // A take that fails ends like Cancel: no move, and stay is called.
    case IDYES: move = take(); break;
    case IDNO:
      if (drop) drop();
      move = true;
      break;
    default: break;
  }
  if (!move && stay) stay();
  asking = false;
  return move;
}

}  // namespace client
