#include "vca_dialogs.h"

using namespace mfc;

// Empty frames with their captions; each dialog's rules and drawing replace them.
MFC_DIALOG_TEMPLATE({IDD_DLG_VCA_ANALYZER_CFG, "智能分析仪", 400, 300, Units::Pixels, 0, {}});
MFC_DIALOG_TEMPLATE({IDD_DLG_FACE_RECOGNITION, "人脸检测", 400, 300, Units::Pixels, 0, {}});

CDlgVcaBase::CDlgVcaBase(UINT id) : CDialog(id, nullptr) {}
