// A page of the remote-configuration host whose settings this client does not edit yet (device,
// serial ports, alarms, users, exceptions, transactions): it stays disabled and saves nothing.
#pragma once

#include <mfc/mfc.h>

#include <config/remote_cfg_page.h>

class CSubDlgStandInPage : public CDialog, public client::config::CRemoteCfgPage {
 public:
  explicit CSubDlgStandInPage(UINT templateId) : CDialog(templateId) {}
  void RefreshPage() override { EnableWindow(FALSE); }
};
