/*
 * Drives a tree control with check boxes by mouse clicks and direct calls, and checks which
 * notifications reach its dialog, in what order, and what the tree's state is when they do.
 * TreeDlg's handlers turn each notification into a line of text in its events list. The fixture
 * builds the same six items before each case, gives the tree the focus and then empties that list,
 * so a case compares only what it caused itself. Clicks come either from Qt's test mouse, at a
 * point found with HitTest, or from mfc::simulate.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <mfc/simulate.h>

#include "test_dialogs.h"

using namespace testdlg;

namespace {

class TreeDlg : public CDialog {
 public:
  TreeDlg() : CDialog(kDialog) {}
  CTreeCtrl tree;
  std::vector<std::string> events;
  // Lets a case change the tree from inside the click notification, while the control is still
  // busy with the click.
  std::function<void()> onClick;
  // Ties the member to the control while the dialog is being created; SetUp can use dlg.tree right
  // after Create because of this.
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kTree, tree); }
  void OnClick(NMHDR*, LRESULT* result) {
    // As the system's handlers do: find the item under the cursor.
    POINT pt;
    // The click notification carries no position, so the handler asks for the cursor in screen
    // coordinates and converts it to the tree's own, which HitTest expects.
    GetCursorPos(&pt);
    tree.ScreenToClient(&pt);
    UINT flags = 0;
    HTREEITEM hit = tree.HitTest(CPoint(pt), &flags);
    // A click on Camera1's empty box gives "click Camera1 checked=0 state=1"; one that hits no
    // item gives "click - checked=-1 state=0".
    events.push_back("click " + std::string(hit != nullptr ? tree.GetItemText(hit).GetString() : "-") + " checked=" +
                     std::to_string(hit != nullptr ? tree.GetCheck(hit) : -1) + " state=" +
                     std::to_string((flags & TVHT_ONITEMSTATEICON) != 0));
    // Runs last, after the line is recorded: the callback may delete the item that was hit, and
    // the handle is not used again.
    if (onClick) onClick();
    *result = 0;
  }
  void OnDblClick(NMHDR*, LRESULT* result) {
    events.push_back("dblclk");
    *result = 0;
  }
  void OnRClick(NMHDR*, LRESULT*) { events.push_back("rclick"); }
  void OnSelChanged(NMHDR* nm, LRESULT*) {
    // NMHDR is the first member of NMTREEVIEW, so the pointer can be cast to the larger struct.
    // When the selection is cleared the new item is null and its text is empty, which leaves
    // "selchanged " with its trailing space.
    auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
    events.push_back("selchanged " + std::string(tree.GetItemText(tv->itemNew.hItem).GetString()));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TreeDlg, CDialog)
  ON_NOTIFY(NM_CLICK, kTree, OnClick)
  ON_NOTIFY(NM_DBLCLK, kTree, OnDblClick)
  ON_NOTIFY(NM_RCLICK, kTree, OnRClick)
  ON_NOTIFY(TVN_SELCHANGED, kTree, OnSelChanged)
END_MESSAGE_MAP()

struct TreeFixture : ::testing::Test {
  mfc::ScriptedPrompts prompts;
  TreeDlg dlg;
  HTREEITEM root = nullptr, dev0 = nullptr, ch0 = nullptr, ch1 = nullptr, dev1 = nullptr, ch2 = nullptr;
  void SetUp() override {
    ASSERT_TRUE(dlg.Create(kDialog, nullptr));
    dlg.ShowWindow(SW_SHOW);
    CTreeCtrl& t = dlg.tree;
    root = t.InsertItem("设备树", 0, 0);
    t.SetItemData(root, 0);
    dev0 = t.InsertItem("dev0", 1, 1, root);
    t.SetItemData(dev0, 1000);
    ch0 = t.InsertItem("Camera1", 6, 6, dev0);
    t.SetItemData(ch0, 2000);
    ch1 = t.InsertItem("Camera2", 6, 6, dev0);
    t.SetItemData(ch1, 2001);
    dev1 = t.InsertItem("dev1", 1, 1, root);
    t.SetItemData(dev1, 1001);
    // Gets no item data, so it reads as 0 like the root. Its parent dev1 stays collapsed, which
    // the visible walk and the double click case rely on.
    ch2 = t.InsertItem("Camera1", 6, 6, dev1);
    t.Expand(root, TVE_EXPAND);
    t.Expand(dev0, TVE_EXPAND);
    mfc::processEvents();
    // The tree has the focus before each case: as it took it with nothing selected, it selected
    // its first item (the program's own choice), so that it has one caret.
    t.SetFocus();
    ASSERT_TRUE(mfc::pumpUntil([&] { return QApplication::focusWidget() == t.widget(); }, 3000));
    ASSERT_EQ(dlg.events, std::vector<std::string>{"selchanged 设备树"});
    ASSERT_EQ(t.GetSelectedItem(), root);
    // Taking the focus caused a selection change of its own; each case starts with root selected
    // and no events.
    dlg.events.clear();
  }
  void TearDown() override { dlg.DestroyWindow(); }
  QWidget* viewport() { return static_cast<QTreeWidget*>(dlg.tree.widget())->viewport(); }
  // A point on the item, in viewport coordinates, found through HitTest with the wanted part.
  QPoint pointOn(HTREEITEM item, UINT part) {
    auto* t = static_cast<QTreeWidget*>(dlg.tree.widget());
    RECT r{};
    // FALSE asks for the whole row, not just the label. The call fails for an item that is not
    // shown, such as a child of a collapsed one.
    if (!dlg.tree.GetItemRect(item, &r, FALSE)) {
      // A function that returns a value cannot use the ASSERT macros, so the failure is noted and
      // the case goes on with the point (0, 0).
      ADD_FAILURE() << "item not shown";
      return {};
    }
    // Goes along the middle of the row from the left until HitTest names both the item and the
    // wanted part. The hit is in the tree widget's coordinates, and mapFrom turns it into the
    // viewport's, where the mouse events are sent.
    int y = (r.top + r.bottom) / 2;
    for (int x = 0; x < t->width(); ++x) {
      UINT flags = 0;
      if (dlg.tree.HitTest(CPoint(x, y), &flags) == item && (flags & part) != 0) return viewport()->mapFrom(t, QPoint(x, y));
    }
    ADD_FAILURE() << "no such point";
    return {};
  }
};

using Tree = TreeFixture;

TEST_F(Tree, ClickOnCheckBoxNotifiesBeforeTheToggle) {
  QPoint box = pointOn(ch0, TVHT_ONITEMSTATEICON);
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, box);
  EXPECT_TRUE(dlg.tree.GetCheck(ch0));
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, box);
  EXPECT_FALSE(dlg.tree.GetCheck(ch0));
  // The handler saw the state before each toggle; a box click does not select.
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"click Camera1 checked=0 state=1", "click Camera1 checked=1 state=1"}));
  EXPECT_EQ(dlg.tree.GetSelectedItem(), root);
}

TEST_F(Tree, ClickOnTheLabelSelectsAndLeavesTheCheck) {
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, pointOn(ch1, TVHT_ONITEMLABEL));
  EXPECT_FALSE(dlg.tree.GetCheck(ch1));
  EXPECT_EQ(dlg.tree.GetSelectedItem(), ch1);
  // The selection changes before the click is notified; state=0 because the label was hit, not the
  // box.
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"selchanged Camera2", "click Camera2 checked=0 state=0"}));
}

TEST_F(Tree, HandlerThatSetsTheCheckItselfOnALabelClickKeepsIt) {
  // The broadcast trees' way: a click elsewhere than the box sets the new state in the handler.
  dlg.onClick = [this] { dlg.tree.SetCheck(dev0, !dlg.tree.GetCheck(dev0)); };
  // A label click brings no toggle of the control's own, so the handler's value stands. On the
  // box, that toggle would still follow the handler.
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, pointOn(dev0, TVHT_ONITEMLABEL));
  EXPECT_TRUE(dlg.tree.GetCheck(dev0));
}

TEST_F(Tree, HandlerDeletingTheClickedItemIsSafe) {
  // Deleting dev0 takes its child ch0 along, the very item whose box is being clicked, before the
  // control has come to toggle it.
  dlg.onClick = [this] { dlg.tree.DeleteItem(dev0); };
  QPoint box = pointOn(ch0, TVHT_ONITEMSTATEICON);
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, box);
  EXPECT_EQ(dlg.tree.GetItemText(ch0), "");  // stale handles are refused
  EXPECT_FALSE(dlg.tree.SetCheck(ch0, TRUE));
  EXPECT_EQ(dlg.tree.GetNextSiblingItem(dev1), nullptr);
  EXPECT_EQ(dlg.tree.GetChildItem(root), dev1);
}

TEST_F(Tree, RightClickAndDoubleClickNotifyWithoutSelecting) {
  QTest::mouseClick(viewport(), Qt::RightButton, {}, pointOn(dev1, TVHT_ONITEMLABEL));
  EXPECT_EQ(dlg.tree.GetSelectedItem(), root);
  QTest::mouseDClick(viewport(), Qt::LeftButton, {}, pointOn(dev1, TVHT_ONITEMLABEL));
  // front() and back() on an empty vector are undefined, so the case must stop here if nothing
  // came.
  ASSERT_FALSE(dlg.events.empty());
  EXPECT_EQ(dlg.events.front(), "rclick");
  EXPECT_EQ(dlg.events.back(), "dblclk");
  EXPECT_TRUE(dlg.tree.GetItemState(dev1, TVIS_EXPANDED) & TVIS_EXPANDED);  // double click toggles
}

TEST_F(Tree, VisibleWalkFollowsExpandedState) {
  CTreeCtrl& t = dlg.tree;
  std::vector<DWORD_PTR> walked;
  for (HTREEITEM h = t.GetFirstVisibleItem(); h != nullptr; h = t.GetNextVisibleItem(h)) walked.push_back(t.GetItemData(h));
  EXPECT_EQ(walked, (std::vector<DWORD_PTR>{0, 1000, 2000, 2001, 1001}));  // dev1 is collapsed
  // Now dev0 hides its two cameras and dev1 shows its one: root 0, dev0 1000, dev1 1001, then ch2
  // with its unset 0. The second walk steps with GetNextItem instead, which must give the same
  // kind of order.
  t.Expand(dev0, TVE_COLLAPSE);
  t.Expand(dev1, TVE_EXPAND);
  walked.clear();
  for (HTREEITEM h = t.GetFirstVisibleItem(); h != nullptr; h = t.GetNextItem(h, TVGN_NEXTVISIBLE)) walked.push_back(t.GetItemData(h));
  EXPECT_EQ(walked, (std::vector<DWORD_PTR>{0, 1000, 1001, 0}));
  EXPECT_EQ(t.GetPrevVisibleItem(dev1), dev0);
  EXPECT_EQ(t.GetParentItem(ch2), dev1);
  EXPECT_EQ(t.GetNextItem(dev0, TVGN_CHILD), ch0);
  EXPECT_EQ(t.GetNextSiblingItem(ch0), ch1);
  EXPECT_EQ(t.GetPrevSiblingItem(ch1), ch0);
  // Collapsed items count too.
  EXPECT_EQ(t.GetCount(), 6u);
  int image = -1, selected = -1;
  t.SetItemImage(ch0, 9, 9);
  EXPECT_TRUE(t.GetItemImage(ch0, image, selected));
  EXPECT_EQ(image, 9);
  EXPECT_TRUE(t.ItemHasChildren(dev0));
  EXPECT_FALSE(t.ItemHasChildren(ch0));
  EXPECT_TRUE(t.DeleteAllItems());
  EXPECT_EQ(t.GetRootItem(), nullptr);
  EXPECT_EQ(t.GetItemData(root), 0u);
}

TEST_F(Tree, SimulatedUserTakesTheSamePath) {
  // The last argument aims the click at the check box, hence state=1 in the expected line.
  ASSERT_TRUE(mfc::simulate::clickTreeItem(&dlg.tree, ch1, mfc::simulate::Button::Left, true));
  EXPECT_TRUE(dlg.tree.GetCheck(ch1));
  mfc::simulate::clickTreeBlank(&dlg.tree, mfc::simulate::Button::Left);
  ASSERT_TRUE(mfc::simulate::doubleClickTreeItem(&dlg.tree, dev0));
  EXPECT_FALSE(dlg.tree.GetItemState(dev0, TVIS_EXPANDED) & TVIS_EXPANDED);  // it was expanded
  // A refused click notifies nothing: the list below ends with the double click's "dblclk".
  EXPECT_FALSE(mfc::simulate::clickTreeItem(&dlg.tree, ch0));  // hidden under a collapsed item
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"click Camera2 checked=0 state=1", "click - checked=-1 state=0",
                                                  "selchanged dev0", "click dev0 checked=0 state=0", "dblclk"}));
}

// A selection made by the program is notified as well, and so is clearing it.
TEST_F(Tree, SelectItemNotifiesAndNullClears) {
  EXPECT_TRUE(dlg.tree.SelectItem(dev1));
  EXPECT_EQ(dlg.tree.GetSelectedItem(), dev1);
  EXPECT_TRUE(dlg.tree.SelectItem(nullptr));
  EXPECT_EQ(dlg.tree.GetSelectedItem(), nullptr);
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"selchanged dev1", "selchanged "}));
}

}  // namespace
