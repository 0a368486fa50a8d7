// Configuration files (dialog 481 "配置文件导入出"): exports the whole configuration of the
// device chosen in the tree to a local file and imports a file into every checked device.
#pragma once

#include <mfc/mfc.h>

#include <string>

#include "device_check_tree.h"

class CDlgConfigFile : public CDialog {
 public:
  CDlgConfigFile();
  CTreeCtrl m_tree;
  int m_iDeviceIndex = -1;  // the logged-in device selected last in the tree
  std::string m_csDevice;
  std::string m_csExportName;
  std::string m_csImportFile;

  void OnClickTree(NMHDR*, LRESULT* result);
  void OnSelchangedTree(NMHDR*, LRESULT* result);
  void OnBtnBrowse();
  void OnBtnExport();
  void OnBtnImport();
  void OnBtnExit();

 protected:
  // Enter does nothing: export and import are two actions, each its own click; it never ends the
  // dialog as if confirmed.
  void OnOK() override {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void chooseDevice(int deviceIndex);
  client::config::DeviceCheckTree m_checks{m_tree};
};
