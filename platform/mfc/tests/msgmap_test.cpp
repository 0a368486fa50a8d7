/*
 * Drives test dialogs through their message maps and checks which handler ran, in what order, and
 * what it answered. Handlers append text to one shared list, and tests compare that list whole, so
 * a missing, extra or reordered call fails. The usual path is create the dialog, send or post
 * messages, pump events where the message was posted or came from another thread, compare, then
 * destroy the window. Boxes, choosers and popup menus take their answers from queues in the
 * fixture's prompts object, which also records what was shown.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <win/files.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "test_dialogs.h"

using namespace testdlg;

namespace {

// Has no lock: the thread tests rely on handlers running on the GUI thread, not on the thread that
// sent or posted the message.
std::vector<std::string> gCalls;

class BaseDlg : public CDialog {
 public:
  BaseDlg() : CDialog(kDialog) {}
  void OnApply() { gCalls.push_back("base apply"); }
  void OnModeChange() { gCalls.push_back("base mode"); }
  LRESULT OnPing(WPARAM w, LPARAM l) {
    // LPARAM is signed and WPARAM is not, so sending 3 and -4 is recorded as "base ping 3 -4".
    gCalls.push_back("base ping " + std::to_string(w) + " " + std::to_string(l));
    // A nonzero value lets the tests tell this handler's answer from the 0 an unhandled message
    // usually gives.
    return 11;
  }
  DECLARE_MESSAGE_MAP()
};

// The second argument names the class whose map is searched when this one has no match; that chain
// lets DerivedDlg fall back to these entries.
BEGIN_MESSAGE_MAP(BaseDlg, CDialog)
  ON_BN_CLICKED(kApply, OnApply)
  ON_CBN_SELCHANGE(kMode, OnModeChange)
  ON_MESSAGE(WM_TEST_PING, OnPing)
END_MESSAGE_MAP()

class DerivedDlg : public BaseDlg {
 public:
  // Named differently from OnApply, so its precedence comes from the map lookup and not from C++
  // overriding or name hiding.
  void OnApplyHere() { gCalls.push_back("derived apply"); }
  void OnRadio(UINT id) { gCalls.push_back("radio " + std::to_string(id)); }
  // ReflectDlg inherits this entry, so "tree click" would show up in its test if the notification
  // went on to the parent.
  void OnTreeClick(NMHDR* nm, LRESULT* result) {
    gCalls.push_back("tree click " + std::to_string(nm->idFrom));
    *result = 0;
  }
  void OnMenuCommand() { gCalls.push_back("menu 32803"); }
  DECLARE_MESSAGE_MAP()
};

// Both ends of the command range are included, and the handler receives the id that matched.
BEGIN_MESSAGE_MAP(DerivedDlg, BaseDlg)
  ON_BN_CLICKED(kApply, OnApplyHere)
  ON_COMMAND_RANGE(kRadioA, kRadioC, OnRadio)
  ON_NOTIFY(NM_CLICK, kTree, OnTreeClick)
  ON_COMMAND(32803, OnMenuCommand)
END_MESSAGE_MAP()

// A control class that handles its own notification before the dialog sees it.
class SelfClickingTree : public CTreeCtrl {
 public:
  void OnClickSelf(NMHDR*, LRESULT* result) {
    gCalls.push_back("tree reflect");
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SelfClickingTree, CTreeCtrl)
  ON_NOTIFY_REFLECT(NM_CLICK, OnClickSelf)
END_MESSAGE_MAP()

class ReflectDlg : public DerivedDlg {
 public:
  SelfClickingTree tree;
  // Ties the member to the dialog's tree window. Without it the notification would find no
  // SelfClickingTree map, and the dialog's own entry would serve it.
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kTree, tree); }
};

struct MapFixture : ::testing::Test {
  // Built anew for each test, so unused answers and recorded boxes do not carry over.
  mfc::ScriptedPrompts prompts;
  void SetUp() override { gCalls.clear(); }
};

using MessageMap = MapFixture;

TEST_F(MessageMap, MostDerivedEntryWinsAndBaseEntriesStillServe) {
  DerivedDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  static_cast<CButton*>(dlg.GetDlgItem(kApply))->Click();
  EXPECT_EQ(dlg.SendMessage(WM_TEST_PING, 3, -4), 11);
  // WM_COMMAND carries the control id in the low word and the notification code in the high word;
  // both must match an entry.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kMode, CBN_SELCHANGE), 0);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kMode, CBN_DROPDOWN), 0);  // no entry: nothing
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kRadioB, BN_CLICKED), 0);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kOther1, BN_CLICKED), 0);  // outside the range
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(32803, 0), 0);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"derived apply", "base ping 3 -4", "base mode", "radio 1007", "menu 32803"}));
  dlg.DestroyWindow();
}

TEST_F(MessageMap, PostedPrivateMessagesArriveInOrderOnTheGuiThread) {
  DerivedDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  // The thread gets a copy of the handle, so it does not touch the dialog object.
  HWND h = dlg.m_hWnd;
  std::thread t([h] {
    for (int i = 0; i < 3; ++i) PostMessage(h, WM_TEST_PING, static_cast<WPARAM>(i), 0);
  });
  t.join();
  EXPECT_TRUE(gCalls.empty());  // nothing runs until the GUI thread's loop does
  mfc::processEvents();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"base ping 0 0", "base ping 1 0", "base ping 2 0"}));
  dlg.DestroyWindow();
}

// What was queued before the call is handled even when no time is left (a GUI thread that got
// the processor only after its limit had passed).
TEST_F(MessageMap, QueuedMessagesAreHandledEvenWithNoTimeLeft) {
  DerivedDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  PostMessage(dlg.m_hWnd, WM_TEST_PING, 5, 0);
  mfc::processEvents(0);
  EXPECT_EQ(gCalls, std::vector<std::string>{"base ping 5 0"});
  dlg.DestroyWindow();
}

TEST_F(MessageMap, SendFromAnotherThreadWaitsForTheGuiThreadsAnswer) {
  DerivedDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  HWND h = dlg.m_hWnd;
  // Starts at a value OnPing does not return, so an answer that never arrived cannot pass for 11.
  std::atomic<LRESULT> answer{-1};
  std::atomic<bool> done{false};
  std::thread t([&] {
    // Blocks until the GUI thread has handled the message, so the test must pump before it joins.
    // The answer is stored before done is set, so whoever sees done also sees the answer.
    answer = ::SendMessage(h, WM_TEST_PING, 9, 1);
    done = true;
  });
  // processEvents returns at once when nothing is queued yet, so bound by time, not by rounds.
  mfc::pumpUntil([&] { return done.load(); });
  if (!done) dlg.DestroyWindow();  // releases the sender, so the join cannot hang
  t.join();
  EXPECT_EQ(answer, 11);
  EXPECT_EQ(gCalls, std::vector<std::string>{"base ping 9 1"});
  dlg.DestroyWindow();
}

TEST_F(MessageMap, BoxesFromALibraryThreadAreShownByTheGuiThread) {
  DerivedDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  int plain = 0;
  std::thread painter([&] { plain = dlg.MessageBox("多边形顶点不能超过10个!"); });
  painter.join();  // an OK box never keeps the drawing thread waiting
  EXPECT_EQ(plain, IDOK);
  EXPECT_TRUE(prompts.boxes.empty());
  mfc::processEvents();
  EXPECT_EQ(prompts.boxTexts(), std::vector<std::string>{"多边形顶点不能超过10个!"});
  // IDNO is queued before the thread starts and differs from the IDYES that an unscripted yes/no
  // box gets, so the result proves the scripted answer travelled back to the asking thread.
  prompts.boxAnswers = {IDNO};
  std::atomic<int> choice{0};
  std::thread asker([&] { choice = AfxMessageBox("保存?", MB_YESNO); });
  mfc::pumpUntil([&] { return choice != 0; });
  asker.join();
  EXPECT_EQ(choice, IDNO);
  dlg.DestroyWindow();
}

TEST_F(MessageMap, ControlReflectionRunsBeforeTheParent) {
  ReflectDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  // A stack object is enough because SendMessage returns only after the notification has been
  // handled.
  NMHDR nm{dlg.tree.m_hWnd, kTree, NM_CLICK};
  dlg.SendMessage(WM_NOTIFY, kTree, reinterpret_cast<LPARAM>(&nm));
  EXPECT_EQ(gCalls, std::vector<std::string>{"tree reflect"});
  // The dialog's own object for the control and the member are the same window.
  EXPECT_EQ(dlg.GetDlgItem(kTree), &dlg.tree);
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.tree.m_hWnd, nullptr);
}

TEST_F(MessageMap, PopupMenuCommandReachesTheOwner) {
  DerivedDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  mfc::registerMenuTemplate(294, {{0, "OUTPUT", MF_POPUP,
                                   {{32806, "暂停循环"}, {32796, "下 一 页"}, {32802, "上 一 页"}, {0, "", MF_SEPARATOR},
                                    {32803, "打开声音"}, {32804, "多窗口全屏"}, {32807, "关闭预览"}}}});
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(294));
  CMenu* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  // Four of the seven entries go, leaving the separator, 32803 and 32804, so 32803 sits at
  // position 1.
  for (UINT id : {32806u, 32796u, 32802u, 32807u}) EXPECT_TRUE(popup->DeleteMenu(id, MF_BYCOMMAND));
  EXPECT_FALSE(popup->DeleteMenu(32806, MF_BYCOMMAND));
  ASSERT_EQ(popup->GetMenuItemCount(), 3);
  EXPECT_EQ(popup->GetMenuItemID(1), 32803u);
  // The id is given again unchanged, so the renamed item still matches the ON_COMMAND entry.
  popup->ModifyMenu(1, MF_BYPOSITION | MF_STRING, 32803, "关闭声音");
  // Two answers for three calls: the third finds the queue empty, which counts as dismissing the
  // menu.
  prompts.menuAnswers = {32803, 32804};
  EXPECT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN, 100, 80, &dlg));
  EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 100, 80, &dlg), 32804);
  EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 100, 80, &dlg), 0);  // dismissed
  ASSERT_EQ(prompts.menus.size(), 3u);
  const auto& shown = prompts.menus[0].items;
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(shown[0].flags & MF_SEPARATOR);
  EXPECT_EQ(shown[1].text, "关闭声音");
  EXPECT_EQ(shown[2].text, "多窗口全屏");
  EXPECT_EQ(prompts.menus[0].x, 100);
  EXPECT_EQ(gCalls, std::vector<std::string>{"menu 32803"});  // the TPM_RETURNCMD one is not sent
  dlg.DestroyWindow();
}

TEST_F(MessageMap, PromptServiceCapturesBoxesAndAnswers) {
  DerivedDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  // One answer for three boxes: the later two fall back to IDOK and IDYES.
  prompts.boxAnswers = {IDCANCEL};
  EXPECT_EQ(dlg.MessageBox("确定要删除该结点", "Warning", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(AfxMessageBox("请先停止播放"), IDOK);
  EXPECT_EQ(dlg.MessageBox("保存?", "Q", MB_YESNO), IDYES);
  ASSERT_EQ(prompts.boxes.size(), 3u);
  EXPECT_EQ(prompts.boxes[0].caption, "Warning");
  EXPECT_EQ(prompts.boxes[0].owner, dlg.m_hWnd);
  EXPECT_EQ(prompts.boxTexts()[1], "请先停止播放");

  // The first path has no extension and gains the default "txt"; the empty optional stands for a
  // cancelled chooser.
  prompts.fileAnswers = {std::string("/tmp/list"), std::nullopt};
  CFileDialog save(FALSE, "txt", "LogFile", OFN_OVERWRITEPROMPT, "Text (*.txt)|*.txt||", &dlg);
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), "/tmp/list.txt");
  EXPECT_EQ(save.GetFileName(), "list.txt");
  CFileDialog open(TRUE);
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  EXPECT_FALSE(prompts.fileRequests[0].open);

  // The folder chooser answers in drive form: a folder on drive T comes back as "T:\\...", one
  // outside every drive is refused with a word and the chooser comes again.
  QTemporaryDir drive;
  ASSERT_TRUE(drive.isValid());
  win::drives::set('T', drive.path().toStdString());
  const std::string root = drive.path().toStdString();
  // Three calls use up four answers: the first takes the day folder, the second is refused "/" and
  // then takes the root, and the third gets a name of 300 characters, over the 260 of MAX_PATH.
  prompts.folderAnswers = {root + "/pictures/day", std::string("/"), root, root + "/" + std::string(300, 'a')};
  BROWSEINFO bi{};
  bi.lpszTitle = "选择目录";
  LPITEMIDLIST list = SHBrowseForFolder(&bi);
  ASSERT_NE(list, nullptr);
  char path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDList(list, path));
  EXPECT_STREQ(path, "T:\\pictures\\day");
  // The caller owns the returned item list and must free it, once its path has been read.
  CoTaskMemFree(list);
  // Drops the boxes recorded earlier, so the count of one below covers just the refusal.
  prompts.boxes.clear();
  list = SHBrowseForFolder(&bi);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(SHGetPathFromIDList(list, path));
  EXPECT_STREQ(path, "T:\\");  // the drive's own folder, after the refusal of "/"
  CoTaskMemFree(list);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_NE(prompts.boxes[0].text.find("所选文件夹不在本机的磁盘上"), std::string::npos) << prompts.boxes[0].text;
  EXPECT_NE(prompts.boxes[0].text.find("T:\\"), std::string::npos) << prompts.boxes[0].text;
  EXPECT_EQ(SHBrowseForFolder(&bi), nullptr);  // a path longer than MAX_PATH is refused, not cut
  EXPECT_EQ(prompts.folderRequests[0].title, "选择目录");
  // The drive mapping is not tied to the temporary folder's lifetime, so it is removed before that
  // folder is deleted at the end of the test.
  win::drives::remove('T');
  dlg.DestroyWindow();
}

}  // namespace
