// Arming of checked devices (dialog 477 "布防/撤防"): each checked device that is not armed gets
// an arming link (its alarms then reach the client), each armed one has its link closed.
#pragma once

#include <mfc/mfc.h>

#include "device_check_tree.h"

class CDlgFortify : public CDialog {
 public:
  CDlgFortify();
  CTreeCtrl m_tree;
  BOOL m_bChanged = FALSE;  // the arm button ran: the opener refreshes the tree's device states

  void OnClickTree(NMHDR*, LRESULT* result);
  void OnBtnArm();
  void OnBtnExit();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  client::config::DeviceCheckTree m_checks{m_tree};
};
