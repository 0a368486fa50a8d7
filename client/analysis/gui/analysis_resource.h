// Dialog and control IDs of the intelligent-analysis dialogs.
//
// Templates, controls and commands whose numbers the client has always had keep them (they sit
// among the shell's). Numbers this folder picks for itself come from 3000-3999, so they never
// meet another subsystem's; platform/mfc refuses a second template with an ID already taken.
#pragma once

constexpr unsigned IDD_DLG_VCA_SCENE_CFG = 3001;
constexpr unsigned IDD_DLG_VCA_BEHAVIOR_CFG = 3002;
constexpr unsigned IDD_DLG_VCA_ANALYZER_CFG = 3003;
constexpr unsigned IDD_DLG_FACE_RECOGNITION = 3004;
constexpr unsigned IDD_DLG_PDC_RULE_CFG = 3005;
constexpr unsigned IDD_DLG_LF_CFG = 3006;
constexpr unsigned IDD_DLG_BEHAVIOR_KEY = 3007;
