/*
 * Refills a check-box tree with one item per alarm output of a device and selects the first analog
 * one.
 */
#include "alarm_out_tree.h"

#include <shell/client_helpers.h>

void FillAlarmOutTree(CTreeCtrl* tree, int deviceIndex, const int32_t* states) {
  if (!tree || deviceIndex == -1) return;
  tree->DeleteAllItems();
  HTREEITEM firstAnalog = nullptr;
  for (const ALARM_OUT_ITEM& it : AlarmOutTreeItems(deviceIndex, states)) {
    HTREEITEM item = tree->InsertItem(it.text.c_str());
    tree->SetItemData(item, static_cast<DWORD_PTR>(it.itemData));
    tree->SetCheck(item, it.checked ? TRUE : FALSE);
    // Item data below 1000 marks an analog output; with none, SelectItem(nullptr) clears the
    // selection.
    if (!firstAnalog && it.itemData < 1000) firstAnalog = item;
  }
  tree->SelectItem(firstAnalog);
  tree->Expand(tree->GetRootItem(), TVE_EXPAND);
}
