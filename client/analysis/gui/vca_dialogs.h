// Analysis dialogs opened from the main window by device type. Each is built on the caller's
// stack with no parent, given its values, run modally and destroyed.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "analysis_resource.h"
#include "vca_base.h"
#include "dlg_pdc_rule_cfg.h"


// Type 64 (62/63: dlg_vca_behavior_cfg.h, 40: dlg_vca_scene_cfg.h): it reads the main window's
// analysis records through g_pMainDlg.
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

// Scenes of domes, master-slave calibration ("LF") and behaviour keywords.
#include "dlg_behavior_key.h"
#include "dlg_lf_cfg.h"
#include "dlg_vca_scene_cfg.h"

#include "dlg_vca_behavior_cfg.h"
