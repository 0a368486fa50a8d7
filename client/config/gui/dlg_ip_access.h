// The IP-channel access pane of the configuration page, built once, hidden, by the main window.
// For now an empty pane; its channel list and editors come next.
#pragma once

#include <mfc/mfc.h>

#include "config_resource.h"

class CDlgIPAccess : public CDialog {
 public:
  CDlgIPAccess();
};
