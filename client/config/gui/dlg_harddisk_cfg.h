// The disks pane of the configuration page, built once, hidden, by the main window. For now an
// empty pane; its disk list, groups and format come next.
#pragma once

#include <mfc/mfc.h>

#include "config_resource.h"

class CDlgHardDiskCfg : public CDialog {
 public:
  CDlgHardDiskCfg();
};
