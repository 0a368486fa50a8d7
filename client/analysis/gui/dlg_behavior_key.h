// The keyword dialog (332, "关键字设置"): reads and writes one internal tuning parameter of a
// channel's behaviour analysis by its key number. The combo of key names is a reference only:
// choosing a name leaves the key number as it is.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "dome_resource.h"
#include "vca_base.h"

class CDlgBehaviorKey : public CDlgVcaBase {
 public:
  CDlgBehaviorKey();
  int channel = 0;  // the device's channel number

  // --- the form (tests read it) ---
  CString m_csKey = "0", m_csValue = "0";
  CComboBox m_comboName;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;  // "设置": the dialog stays open
  void OnBtnGet();
  DECLARE_MESSAGE_MAP()

 private:
  void log(BOOL ok, const char* format);
};
