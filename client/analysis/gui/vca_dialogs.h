// Analysis dialogs opened from the main window by device type. Each is built on the caller's
// stack with no parent, given its values, run modally and destroyed.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "analysis_resource.h"

// The values every analysis dialog is given before it runs.
class CDlgVcaBase : public CDialog {
 public:
  explicit CDlgVcaBase(UINT id);
  LONG loginId = -1;
  int startChannel = 0;
  int deviceIndex = -1;
  int channelCount = 0;
};

// Types 40, 62/63 and 64: they read the main window's analysis records through g_pMainDlg.
class CDlgVcaSceneCfg : public CDlgVcaBase {
 public:
  CDlgVcaSceneCfg() : CDlgVcaBase(IDD_DLG_VCA_SCENE_CFG) {}
};
class CDlgVcaBehaviorCfg : public CDlgVcaBase {
 public:
  CDlgVcaBehaviorCfg() : CDlgVcaBase(IDD_DLG_VCA_BEHAVIOR_CFG) {}
};
class CDlgVcaAnalyzerCfg : public CDlgVcaBase {
 public:
  CDlgVcaAnalyzerCfg() : CDlgVcaBase(IDD_DLG_VCA_ANALYZER_CFG) {}
};
// Types 66 and 110: given a copy of the control record just read.
class CDlgFaceRecognition : public CDlgVcaBase {
 public:
  CDlgFaceRecognition() : CDlgVcaBase(IDD_DLG_FACE_RECOGNITION) {}
  MVNET_VCA_CTRLCFG m_VcaCtrlCfg = {};
};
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
