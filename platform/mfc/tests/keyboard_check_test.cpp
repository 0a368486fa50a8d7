// The keyboard check on small dialogs, each kind of fault beside its sound form, opened modal as
// the programs open theirs (through the prompt service's hook) on an X server without a window
// manager, the pointer kept off them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QTimer>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <mfc/check_boxes.h>
#include <mfc/mfc.h>
#include <mfc/window_extras.h>
#include <mfc/simulate.h>

namespace keycheck {

using mfc::Kind;

constexpr UINT kListDlg = 9801;
constexpr UINT kTickDlg = 9802;
constexpr UINT kEnterDlg = 9803;
constexpr UINT kEnterDefDlg = 9804;
constexpr UINT kCloseDlg = 9805;
constexpr UINT kPressDlg = 9806;
constexpr UINT kPlainDlg = 9807;
constexpr UINT kCloseBtnDlg = 9808;
constexpr UINT kList = 1301;
constexpr UINT kTree = 1302;
constexpr UINT kShown = 1303;
constexpr UINT kName = 1304;
constexpr UINT kAdd = 1305;
constexpr UINT kFlag = 1306;
constexpr UINT kClose = 1307;
constexpr UINT kHold = 1308;
constexpr UINT kTabDlg = 9810;
constexpr UINT kCoverDlg = 9811;
constexpr UINT kPaneDlg = 9812;
constexpr UINT kKeptDlg = 9813;
constexpr UINT kHeldTreeDlg = 9814;
constexpr UINT kContextDlg = 9815;
constexpr UINT kChannel = 1309;
constexpr UINT kMenuDlg = 9816;
constexpr UINT kMenuBar = 9901;
constexpr UINT kHeldKeysDlg = 9817;
constexpr UINT kCaretDlg = 9818;
constexpr UINT kPictureDlg = 9819;
constexpr UINT kVideo = 1310;
constexpr UINT kOwnerDlg = 9820;
// clang-format off
MFC_DIALOG_TEMPLATE({kListDlg, "列表", 300, 200, mfc::Units::Pixels, 0, {
  {kList, Kind::Report, "", 10, 10, 200, 120, 0},
  {kAdd, Kind::Button, "锁定", 220, 10, 70, 26, 0},
  {IDCANCEL, Kind::Button, "退出", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kTickDlg, "勾选", 300, 200, mfc::Units::Pixels, 0, {
  {kTree, Kind::Tree, "", 10, 10, 150, 150, mfc::kCheckBoxes},
  {kShown, Kind::Edit, "", 170, 10, 120, 22, mfc::kReadOnly},
  {IDCANCEL, Kind::Button, "退出", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kEnterDlg, "添加", 300, 200, mfc::Units::Pixels, 0, {
  {kName, Kind::Edit, "", 10, 10, 150, 22, 0},
  {kFlag, Kind::Check, "记住", 10, 40, 150, 22, 0},
  {kAdd, Kind::Button, "添加", 170, 10, 70, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kEnterDefDlg, "添加", 300, 200, mfc::Units::Pixels, 0, {
  {kName, Kind::Edit, "", 10, 10, 150, 22, 0},
  {kAdd, Kind::DefButton, "添加", 170, 10, 70, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kCloseDlg, "水印", 300, 200, mfc::Units::Pixels, 0, {
  {0, Kind::Static, "Mac", 10, 10, 80, 20, 0},
}});
MFC_DIALOG_TEMPLATE({kCloseBtnDlg, "水印", 300, 200, mfc::Units::Pixels, 0, {
  {0, Kind::Static, "Mac", 10, 10, 80, 20, 0},
  {kClose, Kind::Button, "关闭", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kPressDlg, "按住", 300, 200, mfc::Units::Pixels, 0, {
  {kHold, Kind::Button, "上", 10, 10, 60, 26, 0},
  {IDCANCEL, Kind::Button, "关闭", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kPlainDlg, "工具", 300, 200, mfc::Units::Pixels, 0, {
  {kName, Kind::Edit, "", 10, 10, 150, 22, 0},
  {IDCANCEL, Kind::Button, "关闭", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kTabDlg, "参数", 300, 200, mfc::Units::Pixels, 0, {
  {kName, Kind::Edit, "", 10, 10, 150, 22, 0},
  {kFlag, Kind::Check, "启用", 10, 40, 150, 22, 0},
  {kAdd, Kind::Button, "设置", 170, 10, 70, 26, 0},
  {IDCANCEL, Kind::Button, "关闭", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kCoverDlg, "参数", 300, 200, mfc::Units::Pixels, 0, {
  {kName, Kind::Edit, "", 10, 10, 150, 22, 0},
  {kAdd, Kind::Button, "设置", 10, 60, 70, 26, 0},
  {IDCANCEL, Kind::Button, "关闭", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kPaneDlg, "", 120, 60, mfc::Units::Pixels, mfc::kChildDialog | mfc::kVisible, {
  {0, Kind::Static, "回放", 10, 10, 80, 20, 0},
}});
MFC_DIALOG_TEMPLATE({kKeptDlg, "通道参数", 300, 200, mfc::Units::Pixels, 0, {
  {kChannel, Kind::DropList, "", 10, 10, 150, 120, 0},
  {kName, Kind::Edit, "", 10, 40, 150, 22, 0},
  {kFlag, Kind::Check, "启用", 10, 70, 150, 22, 0},
  {IDCANCEL, Kind::Button, "关闭", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kHeldTreeDlg, "广播", 300, 200, mfc::Units::Pixels, 0, {
  {kTree, Kind::Tree, "", 10, 10, 150, 150, mfc::kCheckBoxes},
  {IDCANCEL, Kind::Button, "关闭", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kContextDlg, "设备", 300, 200, mfc::Units::Pixels, 0, {
  {kList, Kind::Report, "", 10, 10, 200, 120, 0},
  {IDCANCEL, Kind::Button, "关闭", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kMenuDlg, "播放器", 300, 200, mfc::Units::Pixels, 0, {
  {0, Kind::Static, "画面", 10, 10, 80, 20, 0},
}});
MFC_DIALOG_TEMPLATE({kHeldKeysDlg, "布防", 300, 200, mfc::Units::Pixels, 0, {
  {kAdd, Kind::Button, "布防", 170, 10, 70, 26, 0},
  {kTree, Kind::Tree, "", 10, 10, 150, 150, 0},
  {IDCANCEL, Kind::Button, "关闭", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kCaretDlg, "校时", 300, 200, mfc::Units::Pixels, 0, {
  {kTree, Kind::Tree, "", 10, 10, 150, 150, mfc::kCheckBoxes},
  {IDCANCEL, Kind::Button, "关闭", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kPictureDlg, "回放", 300, 200, mfc::Units::Pixels, 0, {
  {kName, Kind::Edit, "", 10, 10, 150, 22, 0},
  {kAdd, Kind::Button, "播放", 10, 60, 70, 26, 0},
  {kVideo, Kind::Frame, "", 0, 50, 120, 60, 0},
  {IDCANCEL, Kind::Button, "关闭", 220, 160, 70, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kOwnerDlg, "主窗口", 520, 420, mfc::Units::Pixels, 0, {
  {0, Kind::Static, "预览", 10, 10, 80, 20, 0},
}});
const mfc::MenuTemplateRegistrar kMenu(kMenuBar, {
  {0, "文件", MF_POPUP, {{9911, "打开"}, {9912, "关闭"}}},
  {0, "视图", MF_POPUP, {{9921, "统计信息"}, {9922, "水印"}}},
});
// clang-format on

// What each fixture's own code ran.
std::vector<std::string> gRan;

// A report list whose click stores the row the button acts on; sound with a selection handler
// that keeps it current.
class ListDlg : public CDialog {
 public:
  explicit ListDlg(bool followsSelection) : CDialog(kListDlg), follows_(followsSelection) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* l = static_cast<CListCtrl*>(GetDlgItem(kList));
    l->InsertColumn(0, "文件", LVCFMT_LEFT, 150);
    for (const char* f : {"a", "b", "c"}) l->InsertItem(l->GetItemCount(), f);
    return TRUE;
  }
  void OnClick(NMHDR*, LRESULT* r) {
    *r = 0;
    row_ = static_cast<CListCtrl*>(GetDlgItem(kList))->GetSelectionMark();
  }
  void OnChanged(NMHDR* nm, LRESULT* r) {
    if (follows_) OnClick(nm, r);
  }
  void OnLock() { gRan.push_back("lock " + std::to_string(row_)); }
  DECLARE_MESSAGE_MAP()

 private:
  bool follows_;
  int row_ = -1;
};
BEGIN_MESSAGE_MAP(ListDlg, CDialog)
  ON_NOTIFY(NM_CLICK, kList, OnClick)
  ON_BN_CLICKED(kAdd, OnLock)
END_MESSAGE_MAP()
// The sound form: its own map adds the selection handler.
class FollowingListDlg : public ListDlg {
 public:
  FollowingListDlg() : ListDlg(true) {}
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(FollowingListDlg, ListDlg)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnChanged)
END_MESSAGE_MAP()

// A check-box tree ticked by click and by Space; the faulty form also shows the item clicked.
class TickDlg : public CDialog {
 public:
  explicit TickDlg(bool showsItem) : CDialog(kTickDlg), shows_(showsItem) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* t = static_cast<CTreeCtrl*>(GetDlgItem(kTree));
    for (const char* d : {"前门", "仓库", "大厅"}) t->InsertItem(d);
    return TRUE;
  }
  void OnTick(NMHDR* nm, LRESULT* r) {
    *r = 0;
    if (!shows_ || nm->code != NM_CLICK) return;
    auto* t = static_cast<CTreeCtrl*>(GetDlgItem(kTree));
    POINT p;
    GetCursorPos(&p);
    t->ScreenToClient(&p);
    if (HTREEITEM item = t->HitTest(CPoint(p.x, p.y))) SetDlgItemText(kShown, t->GetItemText(item));
  }
  DECLARE_MESSAGE_MAP()

 private:
  bool shows_;
};
BEGIN_MESSAGE_MAP(TickDlg, CDialog)
  ON_NOTIFY(NM_CLICK, kTree, OnTick)
  ON_NOTIFY(TVN_KEYDOWN, kTree, OnTick)
END_MESSAGE_MAP()

// An add dialog whose action is its 添加 button: Enter ends it unless the button is the default or
// an OnOK of its own adds.
class EnterDlg : public CDialog {
 public:
  explicit EnterDlg(UINT id = kEnterDlg) : CDialog(id) {}
  void OnAdd() {
    gRan.push_back("add");
    EndDialog(IDOK);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(EnterDlg, CDialog)
  ON_BN_CLICKED(kAdd, OnAdd)
END_MESSAGE_MAP()
class EnterOwnOkDlg : public EnterDlg {
 public:
  void OnOK() override { OnAdd(); }
};

// A window that swallows Esc and Enter; the sound form has a button that ends it.
class CloseDlg : public CDialog {
 public:
  explicit CloseDlg(bool button) : CDialog(button ? kCloseBtnDlg : kCloseDlg) {}
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
  }
  void OnClose() { EndDialog(IDCANCEL); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CloseDlg, CDialog)
  ON_BN_CLICKED(kClose, OnClose)
END_MESSAGE_MAP()

// A button acting on press and release; the sound form is clicked.
class HoldButton : public CButton {
 public:
  void OnLButtonDown(UINT, CPoint) { gRan.push_back("down"); }
  void OnLButtonUp(UINT, CPoint) { gRan.push_back("up"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(HoldButton, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()
class PressDlg : public CDialog {
 public:
  explicit PressDlg(bool hold) : CDialog(kPressDlg), hold_(hold) {}
  void DoDataExchange(CDataExchange* dx) override {
    if (hold_) DDX_Control(dx, kHold, button_);
  }
  void OnHold() { gRan.push_back("clicked"); }
  DECLARE_MESSAGE_MAP()

 private:
  bool hold_;
  HoldButton button_;
};
BEGIN_MESSAGE_MAP(PressDlg, CDialog)
  ON_BN_CLICKED(kHold + 1000, OnHold)  // not the button's: it acts by the mouse alone
END_MESSAGE_MAP()
class ClickedDlg : public CDialog {
 public:
  ClickedDlg() : CDialog(kPressDlg) {}
  void OnHold() { gRan.push_back("clicked"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ClickedDlg, CDialog)
  ON_BN_CLICKED(kHold, OnHold)
END_MESSAGE_MAP()

// A window that refuses the keyboard (a window flag asks the window system never to give it the
// input focus); the sound form takes it as it shows.
class FocusDlg : public CDialog {
 public:
  explicit FocusDlg(bool takes) : CDialog(kPlainDlg), takes_(takes) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    QWidget* w = widget();
    if (!takes_) {
      w->setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
    } else {
      QMetaObject::invokeMethod(
          w,
          [w] {
            w->activateWindow();
            w->setFocus();
          },
          Qt::QueuedConnection);
    }
    return TRUE;
  }

 private:
  bool takes_;
};

// Tab as the page lets it through: passed on, swallowed in the check box (it cannot leave it), or
// sent past the next stop (that stop is never reached).
class TabDlg : public CDialog {
 public:
  enum Route { Passed, Swallowed, Skipped };
  explicit TabDlg(Route r) : CDialog(kTabDlg), route_(r) {}
  BOOL PreTranslateMessage(MSG* msg) override {
    if (route_ != Passed && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetFocus() != nullptr &&
        GetFocus()->m_hWnd == GetDlgItem(kFlag)->m_hWnd &&
        GetKeyState(VK_SHIFT) >= 0) {
      if (route_ == Skipped) GetDlgItem(IDCANCEL)->SetFocus();
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }

 private:
  Route route_;
};

// A pane of the dialog's own over one of its buttons, or beside it. The faulty page presses the
// button by the arrows itself, whatever has the focus (the layer keeps its own keys out of what a
// pane covers; a page's own key handling must too).
class CoverDlg : public CDialog {
 public:
  explicit CoverDlg(bool over, bool arrowsPress = false) : CDialog(kCoverDlg), over_(over), arrows_(arrowsPress) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    pane_.Create(kPaneDlg, this);
    pane_.MoveWindow(over_ ? 0 : 170, over_ ? 50 : 60, 120, 60);
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (arrows_ && msg->message == WM_KEYDOWN && (msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT)) {
      CWnd* button = GetDlgItem(kAdd);
      SendMessage(WM_COMMAND, MAKEWPARAM(kAdd, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }

 private:
  bool over_, arrows_;
  CDialog pane_{kPaneDlg};
};

// A channel list whose change loads the channel's fields, or one that writes over what the user
// typed and ticked with what the dialog held before.
class KeptDlg : public CDialog {
 public:
  explicit KeptDlg(bool reloads) : CDialog(kKeptDlg), reloads_(reloads) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* c = static_cast<CComboBox*>(GetDlgItem(kChannel));
    for (const char* ch : {"通道1", "通道2", "通道3"}) c->AddString(ch);
    c->SetCurSel(0);
    return TRUE;
  }
  void OnChannel() {
    if (!reloads_) return;
    SetDlgItemText(kName, "");
    CheckDlgButton(kFlag, BST_UNCHECKED);
  }
  DECLARE_MESSAGE_MAP()

 private:
  bool reloads_;
};
BEGIN_MESSAGE_MAP(KeptDlg, CDialog)
  ON_CBN_SELCHANGE(kChannel, OnChannel)
END_MESSAGE_MAP()

// A check-box tree whose page toggles the selected item itself on every Space key-down it sees, a
// held key's repeats included (the layer acts once a press; a page's own key handling may not).
class HeldTreeDlg : public CDialog {
 public:
  HeldTreeDlg() : CDialog(kHeldTreeDlg) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* t = static_cast<CTreeCtrl*>(GetDlgItem(kTree));
    for (const char* d : {"前门", "仓库", "大厅"}) t->InsertItem(d);
    t->SelectItem(t->GetRootItem());
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    auto* t = static_cast<CTreeCtrl*>(GetDlgItem(kTree));
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_SPACE && GetFocus() != nullptr &&
        GetFocus()->m_hWnd == t->m_hWnd && t->GetSelectedItem() != nullptr) {
      t->SetCheck(t->GetSelectedItem(), !t->GetCheck(t->GetSelectedItem()));
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
};

// A list whose right click opens the owner's menu; the faulty form's PreTranslateMessage eats
// Shift+F10 and the Menu key.
class ContextDlg : public CDialog {
 public:
  explicit ContextDlg(bool eatsKeys) : CDialog(kContextDlg), eats_(eatsKeys) {}
  BOOL PreTranslateMessage(MSG* msg) override {
    if (eats_ && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
        (msg->wParam == VK_F10 || msg->wParam == VK_APPS))
      return TRUE;
    return CDialog::PreTranslateMessage(msg);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* l = static_cast<CListCtrl*>(GetDlgItem(kList));
    l->InsertColumn(0, "设备", LVCFMT_LEFT, 150);
    for (const char* f : {"前门", "仓库"}) l->InsertItem(l->GetItemCount(), f);
    return TRUE;
  }
  void OnRClick(NMHDR*, LRESULT* r) {
    *r = 0;
    gRan.push_back("menu");
  }
  DECLARE_MESSAGE_MAP()

 private:
  bool eats_;
};
BEGIN_MESSAGE_MAP(ContextDlg, CDialog)
  ON_NOTIFY(NM_RCLICK, kList, OnRClick)
END_MESSAGE_MAP()

// A window with a menu bar whose PreTranslateMessage eats every key it sees, as a player whose keys
// are its own does; the faulty forms eat the system keys (F10, Alt) too, or drop the command of
// 水印 in their window procedure.
class MenuDlg : public CDialog {
 public:
  explicit MenuDlg(bool eatsSystemKeys, bool dropsWatermark = false)
      : CDialog(kMenuDlg), system_(eatsSystemKeys), drops_(dropsWatermark) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    mfc::setMenuBar(this, kMenuBar);
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) return TRUE;
    if (system_ && (msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
  }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (drops_ && msg == WM_COMMAND && LOWORD(wParam) == 9922) return 0;
    return CDialog::WindowProc(msg, wParam, lParam);
  }
  void OnMenuCommand(UINT) { gRan.push_back("menu command"); }
  DECLARE_MESSAGE_MAP()

 private:
  bool system_, drops_;
};
BEGIN_MESSAGE_MAP(MenuDlg, CDialog)
  ON_COMMAND_RANGE(9911, 9922, OnMenuCommand)
END_MESSAGE_MAP()

// A page that turns Enter on its button and its tree, and Esc, into its actions itself: on every
// key-down, a held key's repeats included, or once a press (bit 30 clear). Its cancel ends it at
// the third IDCANCEL, so that repeats reaching it show.
class HeldKeysDlg : public CDialog {
 public:
  explicit HeldKeysDlg(bool everyDown) : CDialog(kHeldKeysDlg), every_(everyDown) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* t = static_cast<CTreeCtrl*>(GetDlgItem(kTree));
    for (const char* d : {"前门", "仓库"}) t->InsertItem(d);
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message != WM_KEYDOWN || (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE))
      return CDialog::PreTranslateMessage(msg);
    const bool fresh = (msg->lParam & 0x40000000) == 0;
    const HWND focus = GetFocus() != nullptr ? GetFocus()->m_hWnd : nullptr;
    if (!every_ && !fresh) return TRUE;
    if (msg->wParam == VK_ESCAPE) {
      SendMessage(WM_COMMAND, IDCANCEL, 0);
    } else if (focus == GetDlgItem(kAdd)->m_hWnd) {
      SendMessage(WM_COMMAND, MAKEWPARAM(kAdd, BN_CLICKED), reinterpret_cast<LPARAM>(focus));
    } else if (focus == GetDlgItem(kTree)->m_hWnd) {
      NMHDR nm{focus, kTree, NM_RETURN};
      SendMessage(WM_NOTIFY, kTree, reinterpret_cast<LPARAM>(&nm));
    }
    return TRUE;
  }
  void OnCancel() override {
    if (++cancels_ >= 3) CDialog::OnCancel();
  }
  void OnArm() { gRan.push_back("arm"); }
  void OnReturn(NMHDR*, LRESULT* r) {
    *r = 0;
    gRan.push_back("return");
  }
  DECLARE_MESSAGE_MAP()

 private:
  bool every_;
  int cancels_ = 0;
};
BEGIN_MESSAGE_MAP(HeldKeysDlg, CDialog)
  ON_BN_CLICKED(kAdd, OnArm)
  ON_NOTIFY(NM_RETURN, kTree, OnReturn)
END_MESSAGE_MAP()

// A check-box tree with its second item selected whose page ticks on Space itself: the selected
// item, or the first (a caret of its own beside the selection).
class CaretDlg : public CDialog {
 public:
  explicit CaretDlg(bool ticksFirst) : CDialog(kCaretDlg), first_(ticksFirst) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* t = static_cast<CTreeCtrl*>(GetDlgItem(kTree));
    for (const char* d : {"前门", "仓库", "大厅"}) t->InsertItem(d);
    t->SelectItem(t->GetNextSiblingItem(t->GetRootItem()));
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    auto* t = static_cast<CTreeCtrl*>(GetDlgItem(kTree));
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_SPACE && GetFocus() != nullptr && GetFocus()->m_hWnd == t->m_hWnd) {
      if ((msg->lParam & 0x40000000) == 0) {
        HTREEITEM i = first_ ? t->GetRootItem() : t->GetSelectedItem();
        t->SetCheck(i, !t->GetCheck(i));
      }
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }

 private:
  bool first_;
};

// Keeps the focus on a widget behind the layer's back: a filter installed after the layer's sees
// the widget's focus events first and takes them, and the focus is put back whenever it leaves.
class FocusKeeper : public QObject {
 public:
  void keep(QWidget* w) {
    w_ = w;
    qApp->installEventFilter(this);
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (w_ != nullptr && w_->isVisible() && now != w_ && (now == nullptr || now->window() == w_->window()))
        w_->setFocus(Qt::OtherFocusReason);
    });
    w->setFocus(Qt::OtherFocusReason);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    return o == w_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut);
  }

 private:
  QPointer<QWidget> w_;
};

// A picture of the page over its button, wholly or in part; the faulty page keeps the focus on the
// button under the picture, as a control of its own making that overrides the layer might.
class PictureDlg : public CDialog {
 public:
  explicit PictureDlg(bool whole, bool keepsFocus = false) : CDialog(kPictureDlg), whole_(whole), keeps_(keepsFocus) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (!whole_) GetDlgItem(kVideo)->MoveWindow(40, 50, 120, 60);
    if (keeps_) keeper_.keep(GetDlgItem(kAdd)->widget());
    return TRUE;
  }

 private:
  bool whole_, keeps_;
  FocusKeeper keeper_;
};

// A window that activates itself whenever it is activated, taking the activation from the layer
// first (a filter installed after the layer's eats it): the layer cannot hand the keyboard back to
// the modal dialog that blocks it.
class ActivationEater : public QObject {
 public:
  explicit ActivationEater(QWidget* w) : w_(w) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override { return o == w_ && e->type() == QEvent::WindowActivate; }

 private:
  QWidget* w_;
};

// A modal dialog over an owner of the layer's, as the programs open theirs; the faulty owner takes
// its activation from the layer.
class OwnedDlg : public CDialog {
 public:
  explicit OwnedDlg(bool ownerEatsActivation) : CDialog(kPlainDlg, &owner_) {
    owner_.Create(kOwnerDlg, nullptr);
    owner_.ShowWindow(SW_SHOW);
    if (ownerEatsActivation) eater_ = std::make_unique<ActivationEater>(owner_.widget());
  }
  ~OwnedDlg() override {
    eater_.reset();
    owner_.DestroyWindow();
  }

 private:
  CDialog owner_{kOwnerDlg};
  std::unique_ptr<ActivationEater> eater_;
};

struct Case {
  const char* name;
  UINT dialog;
  std::function<std::unique_ptr<CDialog>(QWidget* owner)> make;
  const char* rule;
  int control;  // the control named in the (first) finding (-2: the window blocked); -1: none found
  bool modeless = false;  // a tool window over the owner, else a modal dialog
  bool only = true;       // the one finding of its rule (else others may follow it)
};

// The rule a case is about, alone (the others drive the fixture to no purpose).
unsigned ruleOf(const std::string& name) {
  namespace sim = mfc::simulate;
  const std::pair<const char*, unsigned> rules[] = {
      {"list", sim::kRuleList},   {"press", sim::kRulePress},     {"focus", sim::kRuleFocus},
      {"enter", sim::kRuleEnter}, {"close", sim::kRuleClose},     {"tab", sim::kRuleTab},
      {"covered", sim::kRuleCovered}, {"repeat", sim::kRuleRepeat}, {"menu", sim::kRuleMenu},
      {"context", sim::kRuleContext}, {"kept", sim::kRuleKept}, {"hold", sim::kRuleHold | sim::kRuleEsc},
      {"caret", sim::kRuleCaret}};
  for (const auto& [n, bit] : rules)
    if (name == n) return bit;
  return sim::kAllRules;
}

class KeyboardCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    // The pointer lies off every window: without a window manager it would give the focus.
    QCursor::setPos(1360, 760);
  }
};

TEST_F(KeyboardCheck, FindsEachKindOfFaultAndPassesItsSoundForm) {
  const std::vector<Case> cases = {
      {"a click stores the row", kListDlg, [](QWidget*) { return std::make_unique<ListDlg>(false); }, "list", kList},
      {"a selection handler keeps it current", kListDlg, [](QWidget*) { return std::make_unique<FollowingListDlg>(); },
       "list", -1},
      {"a tick tree whose click shows the item", kTickDlg, [](QWidget*) { return std::make_unique<TickDlg>(true); },
       "list", kTree},
      {"a tick tree ticked by click and Space", kTickDlg, [](QWidget*) { return std::make_unique<TickDlg>(false); },
       "list", -1},
      {"Enter without the add action", kEnterDlg, [](QWidget*) { return std::make_unique<EnterDlg>(); }, "enter", kName,
       },
      {"Enter with an OnOK that adds", kEnterDlg, [](QWidget*) { return std::make_unique<EnterOwnOkDlg>(); }, "enter",
       -1},
      {"Enter on the default add button", kEnterDefDlg,
       [](QWidget*) { return std::make_unique<EnterDlg>(kEnterDefDlg); }, "enter", -1},
      {"Esc swallowed and no button", kCloseDlg, [](QWidget*) { return std::make_unique<CloseDlg>(false); }, "close", 0,
       },
      {"Esc swallowed and a close button", kCloseBtnDlg, [](QWidget*) { return std::make_unique<CloseDlg>(true); },
       "close", -1},
      {"a button acting on press and release", kPressDlg, [](QWidget*) { return std::make_unique<PressDlg>(true); },
       "press", kHold},
      {"a button acting on its click", kPressDlg, [](QWidget*) { return std::make_unique<ClickedDlg>(); }, "press", -1,
       },
      {"a window that refuses the keyboard", kPlainDlg, [](QWidget*) { return std::make_unique<FocusDlg>(false); },
       "focus", 0, true},
      {"a window that takes the keyboard", kPlainDlg, [](QWidget*) { return std::make_unique<FocusDlg>(true); },
       "focus", -1, true},
      {"a click on an owner that takes its activation from the layer", kPlainDlg,
       [](QWidget*) { return std::make_unique<OwnedDlg>(true); }, "focus", -2},
      {"a click on an owner blocked by its modal dialog", kPlainDlg, [](QWidget*) { return std::make_unique<OwnedDlg>(false); },
       "focus", -1},
      {"Tab swallowed in a check box", kTabDlg, [](QWidget*) { return std::make_unique<TabDlg>(TabDlg::Swallowed); },
       "tab", kFlag},
      {"Tab sent past a button", kTabDlg, [](QWidget*) { return std::make_unique<TabDlg>(TabDlg::Skipped); }, "tab",
       kAdd, false, false},
      {"Tab passed on", kTabDlg, [](QWidget*) { return std::make_unique<TabDlg>(TabDlg::Passed); }, "tab", -1},
      {"Tab out of a report list", kListDlg, [](QWidget*) { return std::make_unique<FollowingListDlg>(); }, "tab", -1},
      {"a pane over a button that the page presses by the arrows", kCoverDlg,
       [](QWidget*) { return std::make_unique<CoverDlg>(true, true); }, "covered", kAdd},
      {"a pane beside a button that the page presses by the arrows", kCoverDlg,
       [](QWidget*) { return std::make_unique<CoverDlg>(false, true); }, "covered", -1},
      {"a pane over a button, the keys the layer's", kCoverDlg, [](QWidget*) { return std::make_unique<CoverDlg>(true); },
       "covered", -1},
      {"a channel change writes over what was typed", kKeptDlg, [](QWidget*) { return std::make_unique<KeptDlg>(true); },
       "kept", kChannel},
      {"a channel change that loads nothing", kKeptDlg, [](QWidget*) { return std::make_unique<KeptDlg>(false); },
       "kept", -1},
      {"a tree that toggles on every key-down", kHeldTreeDlg, [](QWidget*) { return std::make_unique<HeldTreeDlg>(); },
       "repeat", kTree},
      {"a menu bar whose window eats the system keys", kMenuDlg, [](QWidget*) { return std::make_unique<MenuDlg>(true); },
       "menu", 0, false, false},
      {"the context-menu keys eaten", kContextDlg, [](QWidget*) { return std::make_unique<ContextDlg>(true); },
       "context", kList},
      {"a list's right-click menu by the context-menu keys", kContextDlg,
       [](QWidget*) { return std::make_unique<ContextDlg>(false); }, "context", -1},
      {"a tick tree whose key-downs are the layer's", kTickDlg, [](QWidget*) { return std::make_unique<TickDlg>(false); },
       "repeat", -1},
      {"a menu bar whose window passes the system keys on", kMenuDlg, [](QWidget*) { return std::make_unique<MenuDlg>(false); },
       "menu", -1},
      {"a menu item whose command its window drops", kMenuDlg,
       [](QWidget*) { return std::make_unique<MenuDlg>(false, true); }, "menu", 9922},
      {"Enter held on a button acting on every key-down", kHeldKeysDlg,
       [](QWidget*) { return std::make_unique<HeldKeysDlg>(true); }, "hold", kAdd, false, false},
      {"Enter held on a tree sending NM_RETURN on every key-down", kHeldKeysDlg,
       [](QWidget*) { return std::make_unique<HeldKeysDlg>(true); }, "hold", kTree, false, false},
      {"Esc held in a dialog cancelling on every key-down", kHeldKeysDlg,
       [](QWidget*) { return std::make_unique<HeldKeysDlg>(true); }, "hold", IDCANCEL, false, false},
      {"Enter and Esc held in a dialog acting once a press", kHeldKeysDlg,
       [](QWidget*) { return std::make_unique<HeldKeysDlg>(false); }, "hold", -1},
      {"Space in a tree ticking an item of its own", kCaretDlg, [](QWidget*) { return std::make_unique<CaretDlg>(true); },
       "caret", kTree},
      {"Space in a tree ticking the selected item", kCaretDlg, [](QWidget*) { return std::make_unique<CaretDlg>(false); },
       "caret", -1},
      {"a picture wholly over a button that keeps the focus", kPictureDlg,
       [](QWidget*) { return std::make_unique<PictureDlg>(true, true); }, "covered", kAdd, false, false},
      {"a picture wholly over a button, the focus the layer's", kPictureDlg,
       [](QWidget*) { return std::make_unique<PictureDlg>(true); }, "covered", -1},
      {"a picture of the page over part of a button", kPictureDlg,
       [](QWidget*) { return std::make_unique<PictureDlg>(false); }, "covered", -1},
  };
  // The owner the windows open over.
  QWidget owner;
  owner.setGeometry(0, 0, 400, 300);
  owner.show();
  mfc::ScriptedPrompts prompts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gRan.clear();
    std::vector<std::string> found;
    prompts.onModal[c.dialog] = [&](CDialog& d) {
      // Held in place of a press, as the walks press push buttons.
      if (std::string(c.rule) == "hold")
        for (const char* key : {"Return", "space"})
          mfc::simulate::holdByServerKeys(d.GetDlgItem(kAdd), key, &found);
      for (std::string& f : mfc::simulate::keyboardFaults(d, ruleOf(c.rule)))
        if (f.rfind(std::string(c.rule) + " ", 0) == 0) found.push_back(std::move(f));
      if (!d.ended()) d.EndDialog(IDCANCEL);
    };
    std::unique_ptr<CDialog> dlg = c.make(&owner);
    if (c.modeless) {
      ASSERT_TRUE(dlg->Create(c.dialog, nullptr));
      dlg->ShowWindow(SW_SHOW);
      prompts.onModal[c.dialog](*dlg);
      dlg->DestroyWindow();
    } else {
      dlg->DoModal();
    }
    prompts.onModal.erase(c.dialog);
    // The menu items it chooses are seen arriving and never run.
    EXPECT_EQ(std::count(gRan.begin(), gRan.end(), "menu command"), 0);
    if (std::string(c.rule) == "hold" && c.control == -1) {  // the holds were made: one action each
      EXPECT_EQ(std::count(gRan.begin(), gRan.end(), "arm"), 2);  // Enter, then Space
      EXPECT_EQ(std::count(gRan.begin(), gRan.end(), "return"), 1);
    }
    if (c.control == -1) {
      EXPECT_TRUE(found.empty()) << found.front();
    } else {
      const std::string expected = std::string(c.rule) + " " + std::to_string(c.dialog) + " " + std::to_string(c.control) + ":";
      EXPECT_FALSE(found.empty());
      if (found.empty()) continue;
      if (c.only) EXPECT_EQ(found.size(), 1u) << found.back();
      EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& f) { return f.rfind(expected, 0) == 0; }))
          << found.front();
    }
  }
}

// The Enter the check presses is the user's: in the add dialog it ends the dialog as confirmed and
// the add never runs; with the add as the default button the add runs.
TEST_F(KeyboardCheck, EnterEndsTheAddDialogWithoutItsAction) {
  mfc::ScriptedPrompts prompts;
  gRan.clear();
  prompts.onModal[kEnterDlg] = [](CDialog& d) { mfc::simulate::keyboardFaults(d); };
  EnterDlg plain;
  EXPECT_EQ(plain.DoModal(), IDOK);
  EXPECT_TRUE(gRan.empty());
  prompts.onModal[kEnterDefDlg] = [](CDialog& d) {
    d.GetDlgItem(kName)->SetFocus();
    d.widget()->activateWindow();
    mfc::pumpUntil([&] { return QApplication::activeWindow() == d.widget(); }, 500);
    mfc::simulate::key(&d, VK_RETURN);
  };
  EnterDlg withDefault(kEnterDefDlg);
  EXPECT_EQ(withDefault.DoModal(), IDOK);
  EXPECT_EQ(gRan, std::vector<std::string>{"add"});
}

}  // namespace keycheck

namespace keycheck {

// The message boxes of the prompt service are windows the check cannot read as dialogs: one shown
// for real takes the keyboard, and Esc answers it.
TEST_F(KeyboardCheck, AMessageBoxTakesTheKeyboardAndEscAnswersIt) {
  bool keyboard = false;
  QTimer::singleShot(0, [&] {
    QWidget* box = nullptr;
    mfc::pumpUntil([&] { return (box = QApplication::activeModalWidget()) != nullptr && box->isVisible(); }, 2000);
    keyboard = box != nullptr && mfc::pumpUntil([&] {
      QWidget* f = QApplication::focusWidget();
      return QApplication::activeWindow() == box && f != nullptr && box->isAncestorOf(f);
    }, 500);
    mfc::simulate::key(nullptr, VK_ESCAPE);
  });
  EXPECT_EQ(AfxMessageBox("保存参数成功,请重启!", MB_OKCANCEL), IDCANCEL);
  EXPECT_TRUE(keyboard);
}

}  // namespace keycheck
