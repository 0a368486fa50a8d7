// The exception page: the handling word and outputs of each fault type, what a type switch keeps,
// and that nothing is sent for a device whose record could not be read.
#include "device_pages_fixture.h"

#include <mvnet/channel_records.h>
#include <mvnet/device_records.h>
#include <mfc/simulate.h>

namespace devpages {
namespace {

using mvnet::chanrec::rd32;
using mvnet::chanrec::wr32;

class ExceptionPage : public DevicePages {
 protected:
  static constexpr size_t entry(int i) { return 4 + size_t(i) * 100; }
  void setHandling(size_t device, int type, uint32_t handling) {
    auto r = sim_->record(device, MVNET_GET_EXCEPTIONCFG_V30, 0);
    wr32(r.data() + entry(type), handling);
    ASSERT_TRUE(sim_->setRecord(device, MVNET_GET_EXCEPTIONCFG_V30, 0, r));
  }
  static HTREEITEM item(CTreeCtrl* tree, int n) {
    HTREEITEM it = tree->GetChildItem(TVI_ROOT);
    if (!it) it = tree->GetRootItem();
    while (it && n-- > 0) it = tree->GetNextSiblingItem(it);
    return it;
  }
  static CTreeCtrl* tree(CDialog& page) { return static_cast<CTreeCtrl*>(page.GetDlgItem(IDC_EX_TREE)); }
  static void selectType(CSubDlgExceptionCfg& page, int type) {
    combo(page, IDC_EX_TYPE)->SetCurSel(type);
    page.OnSelchangeType();
  }
  void loginWithOutputs(int i) {
    login(i);
    g_DeviceTable[i].alarmOutCount = 4;
  }
};

TEST_F(ExceptionPage, AnApplyKeepsOnlyTheFiveHandlingBitsAndTheEighthItemIsEntrySeven) {
  start();
  setHandling(0, 0, 0xFFFFFFFF);
  loginWithOutputs(0);
  run([&](CDlgRemoteCfg& host) {
    showTab(host, 5);
    CSubDlgExceptionCfg& page = host.m_subDlgExceptionCfg;
    ASSERT_TRUE(page.IsWindowEnabled());
    EXPECT_EQ(combo(page, IDC_EX_TYPE)->GetCount(), 8);
    for (UINT id : {IDC_EX_MONITOR, IDC_EX_SOUND, IDC_EX_UPLOAD, IDC_EX_ALARM_OUT, IDC_EX_EMAIL})
      EXPECT_EQ(page.IsDlgButtonChecked(id), BST_CHECKED);
    EXPECT_TRUE(tree(page)->IsWindowEnabled());
    click(page, IDC_EX_APPLY);
    selectType(page, 7);
    EXPECT_EQ(page.shownType(), 7);
    page.CheckDlgButton(IDC_EX_SOUND, BST_CHECKED);
    click(page, IDC_EX_APPLY);
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    const auto sent = lastWrite(0, MVNET_SET_EXCEPTIONCFG_V30);
    ASSERT_EQ(sent.size(), 3204u);
    EXPECT_EQ(rd32(sent.data() + entry(0)), 0x1Fu);
    EXPECT_EQ(rd32(sent.data() + entry(7)), 0x2u);
    EXPECT_EQ(lastBox(), "参数保存成功.");
    // Sent once: the next save sends nothing.
    sim_->clearConfigWrites(0);
    click(host, IDC_BTN_SAVE_PARAM);
    EXPECT_TRUE(sim_->configWrites(0).empty());
  });
}

// A type switch with a tick and an output ticked and not applied asks first: 否 drops both, 是
// applies both to the type shown so far.
TEST_F(ExceptionPage, ATypeSwitchAsksForTicksAndOutputsNotApplied) {
  start();
  setHandling(0, 2, 0x8);
  loginWithOutputs(0);
  run([&](CDlgRemoteCfg& host) {
    showTab(host, 5);
    CSubDlgExceptionCfg& page = host.m_subDlgExceptionCfg;
    // Type 0 has no alarm output handling: the tree is off until the box is ticked.
    EXPECT_FALSE(tree(page)->IsWindowEnabled());
    page.CheckDlgButton(IDC_EX_ALARM_OUT, BST_CHECKED);
    page.OnCheckAlarmOut();
    EXPECT_TRUE(tree(page)->IsWindowEnabled());
    prompts_.boxAnswers.push_back(IDNO);
    selectType(page, 2);
    EXPECT_EQ(prompts_.boxes.size(), 1u);
    for (int answer : {IDNO, IDYES}) {
      SCOPED_TRACE(answer == IDNO ? "no" : "yes");
      ASSERT_TRUE(tree(page)->IsWindowEnabled());
      ASSERT_TRUE(mfc::simulate::clickTreeItem(tree(page), item(tree(page), 1)));
      EXPECT_TRUE(tree(page)->GetCheck(item(tree(page), 1)));
      page.CheckDlgButton(IDC_EX_MONITOR, BST_CHECKED);  // not applied
      prompts_.boxes.clear();
      prompts_.boxAnswers.push_back(answer);
      selectType(page, 0);
      EXPECT_EQ(prompts_.boxes.size(), 1u);
      EXPECT_EQ(page.shownType(), 0);
      selectType(page, 2);  // nothing changed on type 0: nothing asked
      EXPECT_EQ(prompts_.boxes.size(), 1u);
      EXPECT_EQ(page.IsDlgButtonChecked(IDC_EX_MONITOR), answer == IDYES ? BST_CHECKED : BST_UNCHECKED);
      EXPECT_EQ(tree(page)->GetCheck(item(tree(page), 1)) != FALSE, answer == IDYES);
    }
    click(host, IDC_BTN_SAVE_PARAM);
    const auto sent = lastWrite(0, MVNET_SET_EXCEPTIONCFG_V30);
    ASSERT_EQ(sent.size(), 3204u);
    EXPECT_EQ(rd32(sent.data() + entry(2)), 0x9u);
    EXPECT_EQ(sent[entry(2) + 4 + 1], 1);
    EXPECT_EQ(sent[entry(2) + 4 + 0], 0);
  });
}

TEST_F(ExceptionPage, NothingReachesADeviceWhoseReadFailed) {
  start({testsupport::simDevice("A", 4), testsupport::simDevice("B", 4)});
  loginWithOutputs(0);
  loginWithOutputs(1);
  run([&](CDlgRemoteCfg& host) {
    main_.curDevice = 0;
    showTab(host, 5);
    CSubDlgExceptionCfg& page = host.m_subDlgExceptionCfg;
    page.CheckDlgButton(IDC_EX_SOUND, BST_CHECKED);
    click(page, IDC_EX_APPLY);
    ASSERT_TRUE(page.record().changed);
    sim_->failRequest(1, MVNET_GET_EXCEPTIONCFG_V30, -1, 1, 23);
    main_.curDevice = 1;
    host.UpdatePage(5);
    EXPECT_EQ(lastBox(), "获取异常配置失败");
    EXPECT_FALSE(page.IsWindowEnabled());
    EXPECT_FALSE(host.GetDlgItem(IDC_BTN_SAVE_PARAM)->IsWindowEnabled());
    sim_->clearConfigWrites(0);
    sim_->clearConfigWrites(1);
    host.OnBtnSaveParam();
    EXPECT_TRUE(sim_->configWrites(0).empty());
    EXPECT_TRUE(sim_->configWrites(1).empty());
    // Read again for A: what was applied before is gone.
    main_.curDevice = 0;
    host.UpdatePage(5);
    EXPECT_TRUE(host.GetDlgItem(IDC_BTN_SAVE_PARAM)->IsWindowEnabled());
    host.OnBtnSaveParam();
    EXPECT_TRUE(sim_->configWrites(0).empty());
  });
}

}  // namespace
}  // namespace devpages
