// Analysis dialogs opened from the main window by device type. Each is built on the caller's
// stack with no parent, given its values, run modally and destroyed.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "analysis_resource.h"
#include "vca_base.h"
#include "dlg_pdc_rule_cfg.h"

// Types 64 and 66.
#include "dlg_vca_analyzer_cfg.h"
#include "dlg_face_recognition.h"

// Scenes of domes, master-slave calibration ("LF") and behaviour keywords.
#include "dlg_behavior_key.h"
#include "dlg_lf_cfg.h"
#include "dlg_vca_scene_cfg.h"

#include "dlg_vca_behavior_cfg.h"
