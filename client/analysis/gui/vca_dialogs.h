// Analysis dialogs opened from the main window by device type. Each is built on the caller's
// stack with no parent, given its values, run modally and destroyed.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "analysis_resource.h"
#include "vca_base.h"
// Types 64 and 66.
#include "dlg_vca_analyzer_cfg.h"
#include "dlg_face_recognition.h"


// Type 40 (62/63: dlg_vca_behavior_cfg.h): it reads the main window's analysis
// records through g_pMainDlg.
class CDlgVcaSceneCfg : public CDlgVcaBase {
 public:
  CDlgVcaSceneCfg() : CDlgVcaBase(IDD_DLG_VCA_SCENE_CFG) {}
};
// Type 110: given a copy of the control record just read.
class CDlgPDCRuleCfg : public CDlgVcaBase {
 public:
  CDlgPDCRuleCfg() : CDlgVcaBase(IDD_DLG_PDC_RULE_CFG) {}
  MVNET_VCA_CTRLCFG m_VcaCtrlCfg = {};
};
class CDlgLFCfg : public CDlgVcaBase {
 public:
  CDlgLFCfg() : CDlgVcaBase(IDD_DLG_LF_CFG) {}
};
class CDlgBehaviorKey : public CDlgVcaBase {
 public:
  CDlgBehaviorKey() : CDlgVcaBase(IDD_DLG_BEHAVIOR_KEY) {}
  int channel = 0;
};

#include "dlg_vca_behavior_cfg.h"
