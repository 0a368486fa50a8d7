// Analysis dialogs opened from the main window by device type. Each is built on the caller's
// stack with no parent, given its values, run modally and destroyed.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "analysis_resource.h"
#include "vca_base.h"
#include "dlg_pdc_rule_cfg.h"


// Types 40 and 64 (62/63: dlg_vca_behavior_cfg.h): they read the main window's analysis
// records through g_pMainDlg.
class CDlgVcaSceneCfg : public CDlgVcaBase {
 public:
  CDlgVcaSceneCfg() : CDlgVcaBase(IDD_DLG_VCA_SCENE_CFG) {}
};
class CDlgVcaAnalyzerCfg : public CDlgVcaBase {
 public:
  CDlgVcaAnalyzerCfg() : CDlgVcaBase(IDD_DLG_VCA_ANALYZER_CFG) {}
};
// Types 66 and 110 (dlg_pdc_rule_cfg.h): given a copy of the control record just read.
class CDlgFaceRecognition : public CDlgVcaBase {
 public:
  CDlgFaceRecognition() : CDlgVcaBase(IDD_DLG_FACE_RECOGNITION) {}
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
