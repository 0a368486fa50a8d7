/*
 * Copies a device's configuration to a local file and loads a file into the checked devices. The
 * two directions use different targets: export acts on the device selected last (m_iDeviceIndex),
 * import on the rows checked in m_checks. The edits and their strings are kept in step by
 * UpdateData, so the handlers that change a string pull the typed text first and push the result
 * after. An exported file becomes the proposed import file.
 */
#include "dlg_config_file.h"

#include <config/device_tools.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>

#include "tools_resource.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_CONFIG_FILE, "配置文件导入出", 620, 400, Units::Pixels, 0, {
  {IDC_CF_TREE, Kind::Tree, "", 10, 10, 220, 380, kCheckBoxes | kLinesAtRoot | kShowSelAlways},
  {0, Kind::Static, "从上面的树中选一台设备", 245, 15, 300, 20, 0},
  {IDC_CF_DEVICE, Kind::Edit, "", 245, 38, 360, 24, kReadOnly},
  {0, Kind::Static, "配置文件名称", 245, 75, 300, 20, 0},
  {IDC_CF_EXPORT_NAME, Kind::Edit, "", 245, 98, 260, 24, 0},
  {IDC_CF_EXPORT, Kind::Button, "导出", 515, 96, 90, 28, kDisabled},
  {0, Kind::Static, "配置文件", 245, 150, 300, 20, 0},
  {IDC_CF_IMPORT_FILE, Kind::Edit, "", 245, 173, 260, 24, 0},
  {IDC_CF_BROWSE, Kind::Button, "浏览", 515, 171, 90, 28, 0},
  {IDC_CF_IMPORT, Kind::Button, "导入到勾选的设备", 245, 215, 180, 28, 0},
  {IDC_CF_EXIT, Kind::Button, "退出", 515, 360, 90, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgConfigFile, CDialog)
  ON_NOTIFY(NM_CLICK, IDC_CF_TREE, OnClickTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_CF_TREE, OnClickTree)
  ON_NOTIFY(TVN_SELCHANGED, IDC_CF_TREE, OnSelchangedTree)
  ON_BN_CLICKED(IDC_CF_BROWSE, OnBtnBrowse)
  ON_BN_CLICKED(IDC_CF_EXPORT, OnBtnExport)
  ON_BN_CLICKED(IDC_CF_IMPORT, OnBtnImport)
  ON_BN_CLICKED(IDC_CF_EXIT, OnBtnExit)
END_MESSAGE_MAP()

CDlgConfigFile::CDlgConfigFile() : CDialog(IDD_DLG_CONFIG_FILE) {}

void CDlgConfigFile::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_CF_TREE, m_tree);
  DDX_Text(dx, IDC_CF_DEVICE, m_csDevice);
  DDX_Text(dx, IDC_CF_EXPORT_NAME, m_csExportName);
  DDX_Text(dx, IDC_CF_IMPORT_FILE, m_csImportFile);
}

BOOL CDlgConfigFile::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  m_checks.build("All Devices");
  return TRUE;
}

void CDlgConfigFile::OnClickTree(NMHDR* nm, LRESULT* result) {
  *result = 0;
  // Pulls the typed names into the members first: the UpdateData(FALSE) below rewrites the edits
  // and would otherwise put older text over what the user typed.
  UpdateData(TRUE);
  chooseDevice(m_checks.onNotify(nm));
  UpdateData(FALSE);
}

// The device export acts on is the one selected, however the selection got there: a click, the
// arrows, Home/End or a typed letter.
void CDlgConfigFile::OnSelchangedTree(NMHDR*, LRESULT* result) {
  *result = 0;
  HTREEITEM item = m_tree.GetSelectedItem();
  if (!item) return;
  UpdateData(TRUE);
  chooseDevice(client::config::DeviceCheckTree::deviceOf(m_tree.GetItemData(item)));
  UpdateData(FALSE);
}

// Only a logged-in device is chosen: one that is not could export nothing, and the edits go on
// naming the device that 导出 acts on.
void CDlgConfigFile::chooseDevice(int d) {
  // An index outside the table, as a row that is no device may give, leaves the earlier choice and
  // its names standing.
  if (d < 0 || d >= MAX_DEVICES) return;
  const DEVICE_RECORD& dev = g_DeviceTable[d];
  if (dev.loginId < 0) return;
  m_iDeviceIndex = d;
  m_csDevice = std::string(dev.name) + "--" + dev.address;
  // Each choice proposes a new file name, so a name typed for the device chosen before is
  // replaced.
  m_csExportName = client::config::configFileName(LOCAL_SETTINGS.configFileDir, dev.name);
  // The export button starts disabled in the template and is enabled by the first valid choice.
  GetDlgItem(IDC_CF_EXPORT)->EnableWindow(TRUE);
}

void CDlgConfigFile::OnBtnBrowse() {
  CFileDialog dlg(TRUE, "*.*", "fwpack", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "All File(*.*)|*.*||", this);
  if (dlg.DoModal() != IDOK) return;
  m_csImportFile = dlg.GetPathName().GetString();
  // Written straight to the one edit, so text typed in the export name stays untouched; the next
  // UpdateData(TRUE) reads the same path back.
  SetDlgItemText(IDC_CF_IMPORT_FILE, m_csImportFile.c_str());
}

void CDlgConfigFile::OnBtnExport() {
  UpdateData(TRUE);
  if (m_iDeviceIndex < 0) return;
  // The library takes the path in 256 bytes: a longer one is refused here, not cut.
  if (m_csExportName.size() > client::config::kMaxExportPath)
    return client::langBox("文件路径过长!", "The file path is too long!", this);
  // The zeroed buffer and the copy of at most 255 characters leave a terminating zero, which
  // std::string::copy does not write itself.
  char path[256] = {};
  m_csExportName.copy(path, sizeof(path) - 1);
  client::MainWindow* main = g_pMainDlg;
  if (MVNET_GetConfigFile(g_DeviceTable[m_iDeviceIndex].loginId, path)) {
    // Offers the file just written for import; the UpdateData(FALSE) at the end brings it to the
    // screen.
    m_csImportFile = m_csExportName;
    client::langBox("获取成功!", "get configure file succ!", this);
    if (main) main->AddLog(m_iDeviceIndex, 1, "MVNET_GetConfigFile %s", path);
  } else {
    if (main) main->AddLog(m_iDeviceIndex, 2, "MVNET_GetConfigFile");
    client::langBox("获取失败!", "get configure file fail!", this);
  }
  UpdateData(FALSE);
}

void CDlgConfigFile::OnBtnImport() {
  UpdateData(TRUE);
  // The reboot warning goes by the devices the file is about to reach, not by the one last
  // chosen: every checked type-90 device restarts after its import.
  const auto targets = m_checks.checked();
  bool rebooting = false;
  for (const auto& c : targets) rebooting = rebooting || g_DeviceTable[c.deviceIndex].deviceType == 90;
  if (rebooting && !client::langConfirm("导入配置参数后设备将自动重启!", "if load the configure file, the device will reboot!", this))
    return;
  if (m_csImportFile.empty()) return client::langBox("选择一个文件!", "choose a file!", this);
  // A tree without rows has no target, so the import ends without a message.
  if (!m_tree.GetRootItem()) return;
  client::MainWindow* main = g_pMainDlg;
  int done = 0;
  // A device that refuses the file does not stop the loop. With three devices checked and the
  // second refusing, the third is still tried and done ends at 2.
  for (const auto& c : targets) {
    if (MVNET_SetConfigFile(g_DeviceTable[c.deviceIndex].loginId, m_csImportFile.data())) {
      ++done;
      if (main) main->AddLog(c.deviceIndex, 1, "MVNET_SetConfigFile");
    } else if (main) {
      main->AddLog(c.deviceIndex, 2, "!!!MVNET_SetConfigFile");
    }
  }
  // A single accepted import is enough for the success message; which devices refused is written
  // to the log.
  if (done > 0)
    client::langBox("导入成功!", "load successfully!", this);
  else
    client::langBox("未成功导入!", "load failed!", this);
}

void CDlgConfigFile::OnBtnExit() { EndDialog(IDCANCEL); }
