#include "vca_dialogs.h"

using namespace mfc;

// Empty frames with their captions; each dialog's rules and drawing replace them.
MFC_DIALOG_TEMPLATE({IDD_DLG_VCA_SCENE_CFG, "场景规则", 400, 300, Units::Pixels, 0, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_PDC_RULE_CFG, "客流统计", 400, 300, Units::Pixels, 0, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_LF_CFG, "LF", 400, 300, Units::Pixels, 0, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_BEHAVIOR_KEY, "关键字(内部参数)", 400, 300, Units::Pixels, 0, {}});

CDlgVcaBase::CDlgVcaBase(UINT id) : CDialog(id, nullptr) {}
