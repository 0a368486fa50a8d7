// Panes the main window creates hidden at start. Each is a child dialog with its own template;
// the configuration, playback and device-tool Parts give each its content, and each class here is
// replaced by its full form where that is built.
#pragma once

#include <mfc/mfc.h>

#include "resource.h"
// Panes built in full.
#include "dlg_local_config.h"
#include "dlg_output_ctrl.h"

class CDlgRemoteCfg : public CDialog {
 public:
  CDlgRemoteCfg() : CDialog(IDD_DLG_REMOTE_CFG) {}
};
class CDlgIPAccess : public CDialog {
 public:
  CDlgIPAccess() : CDialog(IDD_DLG_IP_ACCESS) {}
};
class CDlgHardDiskCfg : public CDialog {
 public:
  CDlgHardDiskCfg() : CDialog(IDD_DLG_HARDDISK_CFG) {}
};
class CDlgPlayBack : public CDialog {
 public:
  CDlgPlayBack() : CDialog(IDD_DLG_PLAYBACK) {}
};
