/*
 * Drives the MFC-style layer as a program would and checks the results through both the MFC calls
 * and the Qt widgets underneath. The application test runs a whole program life through
 * AfxWinMain, with its dialog and app objects appending to one shared step log that is compared at
 * the end. The other tests create modeless dialogs, act on them, and destroy them before
 * returning. Each test holds a ScriptedPrompts object first, and control pointers or bound members
 * are used only after Create has succeeded.
 */
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>

#include "test_dialogs.h"

using namespace testdlg;

namespace {

// Nothing clears this log, so the test compares everything appended since the process started.
std::vector<std::string> gSteps;

class MainDlg : public CDialog {
 public:
  explicit MainDlg(const char* cmdLine) : CDialog(kDialog), cmdLine(cmdLine) {}
  std::string cmdLine;
  BOOL OnInitDialog() override {
    gSteps.push_back("init " + cmdLine);
    return CDialog::OnInitDialog();
  }
};

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("MV08") {}
  BOOL InitInstance() override {
    AfxEnableControlContainer();
    Enable3dControls();
    MainDlg dlg(m_lpCmdLine);
    // The pointer refers to a local, so it is set back to null before dlg goes out of scope.
    m_pMainWnd = &dlg;
    EXPECT_EQ(AfxGetMainWnd(), &dlg);
    // DoModal returns the code given to EndDialog; IDOK is 1, hence "modal 1" in the log.
    gSteps.push_back("modal " + std::to_string(dlg.DoModal()));
    m_pMainWnd = nullptr;
    return FALSE;  // the program ends when its main dialog closes
  }
  int ExitInstance() override {
    gSteps.push_back("exit");
    // A value unlike the usual 0, so the test can tell that AfxWinMain returns what ExitInstance
    // gave.
    return 3;
  }
};

TEST(Application, RunsInitInstanceWithTheCommandLineThenExitInstance) {
  mfc::ScriptedPrompts prompts;
  // Ends the dialog from the script, since no user is there to close it and DoModal would not
  // return.
  prompts.onModal[kDialog] = [](CDialog& d) { d.EndDialog(IDOK); };
  TestApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  // The program path stays out of m_lpCmdLine; the two arguments after it arrive joined by one
  // space.
  char prog[] = "/opt/mv/MV08";
  char a1[] = "192.168.1.64";
  char a2[] = "大门";
  char* argv[] = {prog, a1, a2, nullptr};
  EXPECT_EQ(AfxWinMain(3, argv), 3);
  EXPECT_EQ(gSteps, (std::vector<std::string>{"init 192.168.1.64 大门", "modal 1", "exit"}));
  EXPECT_STREQ(AfxGetAppName(), "MV08");
  EXPECT_STREQ(app.m_pszExeName, "MV08");
}

TEST(Application, ScreenshotOfAWindowIsWritten) {
  mfc::ScriptedPrompts prompts;
  CDialog dlg(kDialog);
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  dlg.ShowWindow(SW_SHOW);
  std::string path = ::testing::TempDir() + "mfc_grab.png";
  ASSERT_TRUE(mfc::grabWindow(&dlg, path.c_str()));
  QImage shot(QString::fromStdString(path));
  EXPECT_EQ(shot.width(), 640);
  EXPECT_EQ(shot.height(), 480);
  EXPECT_FALSE(mfc::grabWindow(&dlg, "/nonexistent-folder/x.png"));
  dlg.DestroyWindow();
  EXPECT_FALSE(mfc::grabWindow(&dlg, path.c_str()));
}

class TabDlg : public CDialog {
 public:
  TabDlg() : CDialog(9200) {}
  CTabCtrl tabs;
  std::vector<int> changes;
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1, tabs); }
  void OnTabChange(NMHDR*, LRESULT* result) {
    // Read inside the handler, so the test also proves that the new index is in place when the
    // notification arrives.
    changes.push_back(tabs.GetCurSel());
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TabDlg, CDialog)
  ON_NOTIFY(TCN_SELCHANGE, 1, OnTabChange)
END_MESSAGE_MAP()

TEST(Tabs, UserChangesNotifyAndPagesSitInTheDisplayArea) {
  mfc::ScriptedPrompts prompts;
  mfc::registerDialogTemplate({9200, "", 400, 300, mfc::Units::Pixels, 0, {{1, mfc::Kind::Tab, "", 5, 5, 380, 280, 0}}});
  TabDlg dlg;
  ASSERT_TRUE(dlg.Create(9200, nullptr));
  dlg.ShowWindow(SW_SHOW);
  dlg.tabs.InsertItem(0, "远程文件");
  dlg.tabs.InsertItem(1, "本地文件");
  dlg.tabs.InsertItem(2, "按时间");
  EXPECT_EQ(dlg.tabs.GetItemCount(), 3);
  // SetCurSel returns the previous selection: tab 0 was already current after the inserts.
  EXPECT_EQ(dlg.tabs.SetCurSel(1), 0);
  EXPECT_TRUE(dlg.changes.empty());  // the program's own change does not notify
  auto* bar = dlg.tabs.widget()->findChild<QTabBar*>();
  ASSERT_NE(bar, nullptr);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(dlg.changes, std::vector<int>{2});
  // A page created inside the tab control, placed in its display area.
  CDialog page(kPane);
  ASSERT_TRUE(page.Create(kPane, &dlg.tabs));
  EXPECT_EQ(page.GetParent(), &dlg.tabs);
  CRect area;
  dlg.tabs.GetClientRect(&area);
  // FALSE turns the control's rectangle into the area left for pages, so its top moves below the
  // tab row.
  dlg.tabs.AdjustRect(FALSE, &area);
  page.MoveWindow(&area);
  page.ShowWindow(SW_SHOW);
  EXPECT_GE(area.top, bar->height());
  EXPECT_TRUE(page.IsWindowVisible());
  page.DestroyWindow();
  dlg.DestroyWindow();
}

TEST(ImageLists, TreeItemsShowTheirImage) {
  mfc::ScriptedPrompts prompts;
  mfc::registerBitmap(162, [] {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(1, 1, 1));  // the mask colour: transparent
    // Paints the diagonal from (4,4) to (11,11), so (5,5) is red while (0,0) keeps the mask
    // colour.
    for (int i = 4; i < 12; ++i) img.setPixelColor(i, i, Qt::red);
    return img;
  }());
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 14, 1));
  CBitmap root, other;
  root.LoadBitmap(162);
  other.LoadBitmap(163);  // no picture registered: a placeholder
  EXPECT_EQ(images.Add(&root, RGB(1, 1, 1)), 0);
  EXPECT_EQ(images.Add(&other, RGB(1, 1, 1)), 1);
  QImage first = images.pixmap(0).toImage();
  EXPECT_EQ(first.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(first.pixelColor(5, 5), QColor(Qt::red));
  CDialog dlg(kDialog);
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  dlg.ShowWindow(SW_SHOW);
  auto* tree = static_cast<CTreeCtrl*>(dlg.GetDlgItem(kTree));
  tree->SetImageList(&images, TVSIL_NORMAL);
  HTREEITEM item = tree->InsertItem("设备树(右击添加设备)", 0, 0);
  mfc::processEvents();
  RECT r{};
  ASSERT_TRUE(tree->GetItemRect(item, &r, FALSE));
  bool onIcon = false;
  // Walks along the middle of the row until a hit lands on the icon, so the test needs no
  // knowledge of indent or icon position.
  for (int x = r.left; x < r.right && !onIcon; ++x) {
    UINT flags = 0;
    onIcon = tree->HitTest(CPoint(x, (r.top + r.bottom) / 2), &flags) == item && (flags & TVHT_ONITEMICON) != 0;
  }
  EXPECT_TRUE(onIcon);
  tree->SetImageList(nullptr, TVSIL_NORMAL);
  dlg.DestroyWindow();
}

}  // namespace
