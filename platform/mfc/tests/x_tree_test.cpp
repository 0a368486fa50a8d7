// A tree's one caret and its TVN_SELCHANGING, by keys and the pointer through the X server (the
// pointer parked off the window between clicks), in a small dialog at its real size (run under
// cmake/run-under-xvfb.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTreeWidget>

#include <string>
#include <vector>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>

namespace xtree {

namespace x11 = testsupport::x11;
using mfc::Kind;

constexpr UINT kTreeDialog = 9811;
constexpr UINT kCaretTree = 1001;
constexpr UINT kTreeNext = 1002;
// clang-format off
MFC_DIALOG_TEMPLATE({kTreeDialog, "tree", 320, 220, mfc::Units::Pixels, 0, {
  {kCaretTree, Kind::Tree, "", 10, 10, 200, 160, mfc::kCheckBoxes},
  {kTreeNext, Kind::Button, "下一个", 220, 10, 80, 26, 0},
}});
// clang-format on

// What the owner heard of the selection: "changing 甲>乙 key" / "changed 乙 unknown".
class CaretTreeDlg : public CDialog {
 public:
  CaretTreeDlg() : CDialog(kTreeDialog) {}
  CTreeCtrl tree;
  HTREEITEM root = nullptr, first = nullptr, second = nullptr;
  bool refuse = false;
  std::vector<std::string> heard;
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kCaretTree, tree); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    root = tree.InsertItem("全部");
    first = tree.InsertItem("甲", 0, 0, root);
    second = tree.InsertItem("乙", 0, 0, root);
    tree.Expand(root, TVE_EXPAND);
    return TRUE;  // the tree, first tab stop, takes the focus
  }
  std::string name(HTREEITEM h) { return h != nullptr ? tree.GetItemText(h).GetString() : "-"; }
  static const char* how(UINT action) {
    return action == TVC_BYKEYBOARD ? "key" : action == TVC_BYMOUSE ? "mouse" : "unknown";
  }
  void OnSelChanging(NMHDR* nm, LRESULT* result) {
    auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
    heard.push_back("changing " + name(tv->itemOld.hItem) + ">" + name(tv->itemNew.hItem) + " " + how(tv->action));
    *result = refuse && tv->action != TVC_UNKNOWN ? TRUE : FALSE;
  }
  void OnSelChanged(NMHDR* nm, LRESULT*) {
    auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
    heard.push_back("changed " + name(tv->itemNew.hItem) + " " + how(tv->action));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CaretTreeDlg, CDialog)
  ON_NOTIFY(TVN_SELCHANGING, kCaretTree, OnSelChanging)
  ON_NOTIFY(TVN_SELCHANGED, kCaretTree, OnSelChanged)
END_MESSAGE_MAP()

class XTree : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
    x11::parkPointer();
    ASSERT_TRUE(d.Create(kTreeDialog, nullptr));
    d.SetWindowPos(nullptr, 100, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    d.ShowWindow(SW_SHOW);
    ASSERT_TRUE(mfc::pumpUntil(
        [&] {
          return x11::inputFocus() == static_cast<unsigned long>(d.widget()->winId()) &&
                 QApplication::focusWidget() == d.tree.widget();
        },
        5000))
        << "the dialog opens with the keyboard in its tree";
  }
  void TearDown() override { d.DestroyWindow(); }
  // The keys through the server, waited for until the tree has heard `events` more.
  void press(const std::string& names, size_t events) {
    const size_t want = d.heard.size() + events;
    x11::keys(names);
    mfc::pumpUntil([&] { return d.heard.size() >= want; }, 3000);
    mfc::processEvents(50);
  }
  // A click on an item's label through the server, then the pointer parked.
  void clickOn(HTREEITEM item) {
    auto* t = static_cast<QTreeWidget*>(d.tree.widget());
    RECT r{};
    ASSERT_TRUE(d.tree.GetItemRect(item, &r, TRUE));
    const QPoint at = t->mapToGlobal(QPoint(r.right - 6, (r.top + r.bottom) / 2));
    const size_t before = d.heard.size();
    x11::click(at.x(), at.y());
    x11::parkPointer();
    mfc::pumpUntil([&] { return d.heard.size() > before; }, 3000);
    mfc::processEvents(50);
  }
  CaretTreeDlg d;
};

// Space first, in a check-box tree just opened: the tree has selected its first item as it took
// the focus (the program's own choice, TVC_UNKNOWN), and that item is the one whose box Space
// toggles and the one GetSelectedItem answers.
TEST_F(XTree, SpaceFirstInATreeJustOpenedTogglesTheItemItsOwnerSeesSelected) {
  EXPECT_EQ(d.heard, (std::vector<std::string>{"changing ->全部 unknown", "changed 全部 unknown"}));
  press("space", 0);
  ASSERT_TRUE(mfc::pumpUntil([&] { return d.tree.GetCheck(d.root) != FALSE; }, 3000)) << "Space toggled no box of the root";
  EXPECT_EQ(d.tree.GetSelectedItem(), d.root);
  EXPECT_FALSE(d.tree.GetCheck(d.first));
  EXPECT_FALSE(d.tree.GetCheck(d.second));
  // The next Down goes from that item, by the owner's leave.
  press("Down", 2);
  EXPECT_EQ(d.heard.back(), "changed 甲 key");
  EXPECT_EQ(d.tree.GetSelectedItem(), d.first);
}

// The owner answers TRUE to TVN_SELCHANGING: neither an arrow nor a click moves the selection,
// and Space then toggles the item that stayed; answered FALSE, both move it.
TEST_F(XTree, AnOwnerRefusingTheChangeKeepsTheSelectionByArrowAndByClick) {
  ASSERT_TRUE(d.tree.SelectItem(d.first));
  d.refuse = true;
  d.heard.clear();

  press("Down", 1);
  EXPECT_EQ(d.heard, std::vector<std::string>{"changing 甲>乙 key"});
  EXPECT_EQ(d.tree.GetSelectedItem(), d.first);
  ASSERT_NO_FATAL_FAILURE(clickOn(d.second));
  EXPECT_EQ(d.heard, (std::vector<std::string>{"changing 甲>乙 key", "changing 甲>乙 mouse"}));
  EXPECT_EQ(d.tree.GetSelectedItem(), d.first);
  press("space", 0);
  ASSERT_TRUE(mfc::pumpUntil([&] { return d.tree.GetCheck(d.first) != FALSE; }, 3000)) << "Space toggled another box";
  EXPECT_FALSE(d.tree.GetCheck(d.second));

  d.refuse = false;
  d.heard.clear();
  press("Down", 2);
  EXPECT_EQ(d.heard, (std::vector<std::string>{"changing 甲>乙 key", "changed 乙 key"}));
  EXPECT_EQ(d.tree.GetSelectedItem(), d.second);
  ASSERT_NO_FATAL_FAILURE(clickOn(d.first));
  EXPECT_EQ(d.tree.GetSelectedItem(), d.first);
  EXPECT_EQ(d.heard.back(), "changed 甲 mouse");
}

}  // namespace xtree
