#include "vca_dialogs.h"

using namespace mfc;

// Empty frames with their captions; each dialog's rules and drawing replace them.

CDlgVcaBase::CDlgVcaBase(UINT id) : CDialog(id, nullptr) {}
