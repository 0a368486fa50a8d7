// The remote-configuration host: the pane in which the operator reads and writes the selected
// device's configuration. The main window builds it once, hidden, and shows it from its
// configuration page. For now an empty pane of the host's size; its tabs and pages come next.
#pragma once

#include <mfc/mfc.h>

#include "config_resource.h"

class CDlgRemoteCfg : public CDialog {
 public:
  CDlgRemoteCfg();
};
