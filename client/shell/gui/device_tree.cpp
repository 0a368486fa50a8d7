// The main window's device tree, device login and the IP-channel helpers.
#include <widgets/lang_message_box.h>
#include <shell/client_helpers.h>
#include <shell/device_login.h>
#include <decoder/passive_slots.h>

#include <MVNetSDK.h>
#include <win/sync.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "device_dialogs.h"
#include "mirovar_dlg.h"

using namespace mfc;

namespace {

const MenuTemplateRegistrar kTreeEmptyMenu(IDR_MENU_TREE_EMPTY,
    {{0, "", MF_POPUP, {{ID_MENU_ADD_DEVICE, "添加设备"}}}});
const MenuTemplateRegistrar kDeviceMenu(IDR_MENU_DEVICE,
    {{0, "", MF_POPUP, {{ID_MENU_LOGIN, "登录"}, {ID_MENU_LOGOUT, "注销"}, {ID_MENU_DELETE, "删除"},
                        {0, "", MF_SEPARATOR}, {ID_MENU_PROPERTIES, "属性"}}}});
const MenuTemplateRegistrar kChannelMenu(IDR_MENU_CHANNEL,
    {{0, "", MF_POPUP, {{ID_MENU_JPEG, "JPEG抓图"}, {ID_MENU_CHANNEL_INFO, "通道属性"}}}});

// One login at a time per device: a click while its login-all thread runs does not log in twice.
std::array<std::atomic<bool>, MAX_DEVICES> gLoginBusy{};

// A login thread's result, handed to the GUI thread with WM_LOGIN_DONE.
struct LoginDone {
  int deviceIndex;
  HTREEITEM deviceItem;
  std::unique_ptr<DEVICE_RECORD> entry;
  bool posted;  // from a login thread, not the click's own login
};

bool validDevice(int d) { return d >= 0 && d < MAX_DEVICES; }

}  // namespace

DWORD DoLoginDevice(LOGIN_PARAM* param) {
  if (!param) return 0;
  LOGIN_PARAM p = *param;
  delete param;
  CMirovarDlg* main = mainDlg();
  int d = p.deviceIndex;
  if (!main || !validDevice(d) || g_DeviceTable[d].loginId >= 0) return 0;
  if (gLoginBusy[d].exchange(true)) return 0;
  auto current = std::make_unique<DEVICE_RECORD>(g_DeviceTable[d]);
  auto entry = std::make_unique<DEVICE_RECORD>();
  DWORD error = 0;
  LONG id = client::LoginIntoCopy(*current, d, *entry, main->logWriter(), &error);
  if (id < 0) {
    gLoginBusy[d] = false;
    if (p.showErrors) {
      if (error == MVNET_PASSWORD_ERROR)
        client::langBox("用户名密码错误!", "user name or password error!");
      else
        client::langBox("由于网络原因（如IP有误）， 连接失败!", "net error or dvr is busy!");
    }
    return 0;
  }
  // The entry is published whole on the GUI thread; nobody sees it half rebuilt.
  const bool onGuiThread = GetCurrentThreadId() == main->guiThreadId();
  auto* done = new LoginDone{d, p.deviceItem, std::move(entry), !onGuiThread};
  // On the GUI thread the entry is published before the caller reads loginId; a login thread
  // only posts, so that it never waits for the window (exit joins these threads).
  if (onGuiThread) {
    ::SendMessage(main->GetSafeHwnd(), WM_LOGIN_DONE, 0, reinterpret_cast<LPARAM>(done));
  } else if (!::PostMessage(main->GetSafeHwnd(), WM_LOGIN_DONE, 0,
                            reinterpret_cast<LPARAM>(done))) {
    MVNET_Logout_V30(id);
    delete done;
    gLoginBusy[d] = false;
  }
  return 0;
}

LRESULT CMirovarDlg::OnLoginDone(WPARAM, LPARAM lParam) {
  std::unique_ptr<LoginDone> done(reinterpret_cast<LoginDone*>(lParam));
  if (!done) return 0;
  int d = done->deviceIndex;
  DEVICE_RECORD& e = g_DeviceTable[d];
  if (g_bExiting || e.loginId >= 0 || e.channelCount == -1) {
    // Exit began, another path logged it in, or the entry was deleted meanwhile.
    MVNET_Logout_V30(done->entry->loginId);
    gLoginBusy[d] = false;
    return 0;
  }
  EnterCriticalSection(&m_csChannelTable);
  e = *done->entry;
  LeaveCriticalSection(&m_csChannelTable);
  gLoginBusy[d] = false;
  // A channel the user chose on this device stays chosen through the rebuild, its device open,
  // so that the rows stay where they were: the second click of a double click lands on it again.
  const bool channelChosen = m_iCurDeviceIndex == d && m_iCurChanIndex >= 0 && m_hCurChanItem;
  HTREEITEM item = FindDeviceItem(d);
  if (item && !channelChosen) m_treeDevice.Expand(item, TVE_COLLAPSE);
  RebuildDeviceTreeNode(d);
  item = FindDeviceItem(d);
  if (channelChosen && item) {
    m_hCurDeviceItem = item;
    m_hCurChanItem = nullptr;
    for (HTREEITEM c = m_treeDevice.GetChildItem(item); c; c = m_treeDevice.GetNextSiblingItem(c))
      if (m_treeDevice.GetItemData(c) == static_cast<DWORD_PTR>(2000 + m_iCurChanIndex)) m_hCurChanItem = c;
    m_treeDevice.Expand(item, TVE_EXPAND);
    if (m_hCurChanItem) m_treeDevice.SelectItem(m_hCurChanItem);
    else m_iCurChanIndex = -1;  // the device no longer has that channel
  }
  PostMessage(WM_DEVICE_STATE, reinterpret_cast<WPARAM>(item), d);
  // A device chosen by keys logs in meanwhile: the open page is shown again with what it reads
  // now. A click's own login is followed by the click's page refresh.
  if (done->posted && d == m_iCurDeviceIndex) ShowCurrentDevicePage();
  return 0;
}

BOOL CMirovarDlg::LoginDeviceSync(int deviceIndex, HTREEITEM deviceItem) {
  DoLoginDevice(new LOGIN_PARAM{deviceIndex, deviceItem, 1});
  return TRUE;
}

void CMirovarDlg::LoginAll() {
  HTREEITEM root = m_treeDevice.GetRootItem();
  if (!root) return;
  std::vector<LOGIN_PARAM> logins;
  for (HTREEITEM item = m_treeDevice.GetChildItem(root); item;
       item = m_treeDevice.GetNextSiblingItem(item)) {
    DWORD_PTR data = m_treeDevice.GetItemData(item);
    if (data / 1000 != 1) continue;
    int d = static_cast<int>(data % 1000);
    if (!validDevice(d) || g_DeviceTable[d].loginId >= 0) continue;
    logins.push_back(LOGIN_PARAM{d, item, 0});
  }
  startLogins(std::move(logins));
}

void CMirovarDlg::startLogins(std::vector<LOGIN_PARAM> logins) {
  m_loginThreads.remove_if([](const LoginThread& t) { return t.done->load(); });
  if (logins.empty()) return;
  // The threads are started 2 ms apart by a thread of their own, so that this thread publishes
  // the logins already done meanwhile. The starts keep to a 2 ms grid from the first one: a start
  // that comes late (a busy machine) does not push every later one back.
  auto& starter = m_loginThreads.emplace_back();
  starter.thread = std::jthread([logins = std::move(logins), done = starter.done](std::stop_token st) {
    std::vector<std::jthread> threads;
    threads.reserve(logins.size());
    std::mutex m;
    std::condition_variable_any cv;
    const auto first = std::chrono::steady_clock::now();
    for (size_t i = 0; i < logins.size(); ++i) {
      if (i > 0) {
        std::unique_lock lk(m);
        cv.wait_until(lk, st, first + std::chrono::milliseconds(2 * i), [] { return false; });
      }
      if (st.stop_requested()) break;
      auto* param = new LOGIN_PARAM(logins[i]);
      threads.emplace_back([param] { DoLoginDevice(param); });
    }
    for (auto& t : threads) t.join();
    done->store(true);
  });
}

void CMirovarDlg::JoinLoginThreads() { m_loginThreads.clear(); }

// --- IP channels -------------------------------------------------------------------------------
BOOL CMirovarDlg::GetIPParaCfg(int d) {
  if (!validDevice(d)) return FALSE;
  return client::ReadIPParaCfg(g_DeviceTable[d], d, m_log, &m_csChannelTable);
}
BOOL CMirovarDlg::GetIPAlarmInCfg(int d) {
  return validDevice(d) && client::ReadIPAlarmInCfg(g_DeviceTable[d], d, m_log);
}
BOOL CMirovarDlg::GetIPAlarmOutCfg(int d) {
  return validDevice(d) && client::ReadIPAlarmOutCfg(g_DeviceTable[d], d, m_log);
}
BOOL CMirovarDlg::SetIPParaCfg(int d) {
  if (!validDevice(d)) return FALSE;
  DEVICE_RECORD& r = g_DeviceTable[d];
  BOOL ok = MVNET_SetDVRConfig(r.loginId, MVNET_SET_IPPARACFG_V31, 0, &r.ipParaCfg,
                               sizeof(r.ipParaCfg));
  if (ok) {
    AddLog(d, 1, "MVNET_SET_IPPARACFG_V31");
    RefreshChannelTable(d);
  } else {
    AddLog(d, 2, "MVNET_SET_IPPARACFG_V31");
  }
  return ok;
}
void CMirovarDlg::RefreshChannelTable(int d) {
  if (!validDevice(d)) return;
  EnterCriticalSection(&m_csChannelTable);
  client::BuildChannelTable(g_DeviceTable[d], d);
  LeaveCriticalSection(&m_csChannelTable);
}

void CMirovarDlg::RebuildDeviceTreeNode(int code) {
  int d = code >= 1000 ? code - 1000 : code;
  int icon = code >= 1000 ? 1 : 2;
  if (!validDevice(d) || g_bPlayAll || g_DeviceTable[d].devicePreviewOn) return;
  HTREEITEM root = m_treeDevice.GetRootItem();
  if (!root) return;
  HTREEITEM item = FindDeviceItem(d);
  const DEVICE_RECORD& dev = g_DeviceTable[d];
  if (!item) {
    HTREEITEM after = TVI_FIRST;
    for (HTREEITEM c = m_treeDevice.GetChildItem(root);
         c && m_treeDevice.GetItemData(c) / 1000 == 1; c = m_treeDevice.GetNextSiblingItem(c))
      after = c;
    item = m_treeDevice.InsertItem(dev.name, icon, icon, root, after);
    m_treeDevice.SetItemData(item, 1000 + d);
  } else {
    int removed = 0;
    HTREEITEM c = m_treeDevice.GetChildItem(item);
    while (c && removed < MAX_CHANNELS) {
      HTREEITEM next = m_treeDevice.GetNextSiblingItem(c);
      if (m_treeDevice.GetItemData(c) / 1000 != 2) {
        AddLog(d, 2, "to next channel node error");
        break;
      }
      m_treeDevice.DeleteItem(c);
      ++removed;
      c = next;
    }
  }
  for (const CHANNEL_RECORD& ch : dev.channels) {
    if (ch.channelIndex == -1) continue;
    HTREEITEM c = m_treeDevice.InsertItem(ch.name, ch.treeIcon, ch.treeIcon, item);
    m_treeDevice.SetItemData(c, 2000 + ch.channelIndex);
  }
}

// --- the tree ----------------------------------------------------------------------------------
int CMirovarDlg::GetCurDeviceIndex() {
  const int d = m_iCurDeviceIndex;
  if (validDevice(d)) return d;
  AddLog(-1, 1, "please select a device at first!");
  return -1;
}

void CMirovarDlg::BuildDeviceTree() {
  m_treeDevice.DeleteAllItems();
  char text[128];
  SelectLangText(text, "设备树(右击添加设备)", "Device Tree(Right Click to Add Device)");
  HTREEITEM root = m_treeDevice.InsertItem(text, 0, 0);
  m_treeDevice.SetItemData(root, 0);
  for (int d = 0; d < MAX_DEVICES; ++d) {
    DEVICE_RECORD& dev = g_DeviceTable[d];
    if (dev.channelCount == -1) continue;
    HTREEITEM item = m_treeDevice.InsertItem(dev.name, dev.treeIcon, dev.treeIcon, root);
    m_treeDevice.SetItemData(item, 1000 + d);
    for (CHANNEL_RECORD& ch : dev.channels) {
      if (!ch.enabled) {
        ch.channelIndex = -1;
        continue;
      }
      HTREEITEM c = m_treeDevice.InsertItem(ch.name, ch.treeIcon, ch.treeIcon, item);
      m_treeDevice.SetItemData(c, 2000 + ch.channelIndex);
    }
    m_treeDevice.Expand(item, dev.loginId >= 0 ? TVE_EXPAND : TVE_COLLAPSE);
  }
  m_treeDevice.Expand(root, TVE_EXPAND);
}

HTREEITEM CMirovarDlg::FindDeviceItem(int deviceIndex) {
  HTREEITEM root = m_treeDevice.GetRootItem();
  if (!root) return nullptr;
  for (HTREEITEM c = m_treeDevice.GetChildItem(root); c; c = m_treeDevice.GetNextSiblingItem(c))
    if (m_treeDevice.GetItemData(c) == static_cast<DWORD_PTR>(1000 + deviceIndex)) return c;
  return nullptr;
}

HTREEITEM CMirovarDlg::FindChanItem(int deviceIndex, int channelIndex) {
  HTREEITEM dev = FindDeviceItem(deviceIndex);
  if (!dev) return nullptr;
  // Children are walked whether or not the device item is expanded.
  for (HTREEITEM c = m_treeDevice.GetChildItem(dev); c; c = m_treeDevice.GetNextSiblingItem(c))
    if (m_treeDevice.GetItemData(c) == static_cast<DWORD_PTR>(2000 + channelIndex)) return c;
  AddLog(deviceIndex, 2, "don't find chanindex[%d] node!!!", channelIndex);
  return nullptr;
}

namespace {
HTREEITEM itemAtCursor(CTreeCtrl& tree) {
  POINT pt;
  GetCursorPos(&pt);
  tree.ScreenToClient(&pt);
  return tree.HitTest(CPoint(pt.x, pt.y));
}
}  // namespace

void CMirovarDlg::OnClickTree(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  HTREEITEM item = itemAtCursor(m_treeDevice);
  if (!item) {
    AddLog(-1, 2, "please click the right node!");
    return;
  }
  // The page is asked before the device (or the channel a page shows) changes; 取消 leaves the
  // tree, the device and the channel as they are.
  const HTREEITEM waiting = std::exchange(m_hPressWaiting, nullptr);
  if (!pageLetsItemGo(item, true)) return;
  if (waiting == item) m_treeDevice.SelectItem(item);  // the press's change, held for the answer
  chooseTreeItem(item, true);
}

// Before the selection moves by the user's hand. A key move asks the open page here; a press
// whose page would ask waits (refused) for its click, which asks. The window's own selections
// (TVC_UNKNOWN) ask nothing.
void CMirovarDlg::OnSelChangingTree(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
  if (!tv || !tv->itemNew.hItem || tv->action == TVC_UNKNOWN) return;
  const bool byKeys = tv->action == TVC_BYKEYBOARD;
  if (pageLetsItemGo(tv->itemNew.hItem, byKeys)) return;
  if (!byKeys) m_hPressWaiting = tv->itemNew.hItem;
  if (result) *result = TRUE;
}

int CMirovarDlg::deviceOfItem(HTREEITEM item) {
  const DWORD_PTR data = item ? m_treeDevice.GetItemData(item) : 0;
  if (data / 1000 == 1) return static_cast<int>(data % 1000);
  if (data / 1000 == 2) {
    HTREEITEM parent = m_treeDevice.GetParentItem(item);
    return parent ? static_cast<int>(m_treeDevice.GetItemData(parent) % 1000) : -1;
  }
  return -1;
}

bool CMirovarDlg::pageLetsDeviceGo(int device, bool ask) {
  // Each pane asks only while it is shown: one question at most.
  client::config::DeviceValuesPane* panes[] = {m_pDlgRemoteCfg, m_pDlgIPAccess, m_pDlgHardDiskCfg};
  for (client::config::DeviceValuesPane* p : panes)
    if (p && !p->mayChooseDevice(device, ask)) return false;
  return true;
}

bool CMirovarDlg::pageLetsItemGo(HTREEITEM item, bool ask) {
  const DWORD_PTR data = item ? m_treeDevice.GetItemData(item) : 0;
  const int device = deviceOfItem(item), channel = data / 1000 == 2 ? static_cast<int>(data % 1000) : -1;
  client::config::DeviceValuesPane* panes[] = {m_pDlgRemoteCfg, m_pDlgIPAccess, m_pDlgHardDiskCfg};
  for (client::config::DeviceValuesPane* p : panes)
    if (p && !p->mayChooseChannel(device, channel, ask)) return false;
  return true;
}

void CMirovarDlg::ChooseDevice(int d) {
  HTREEITEM item = validDevice(d) ? FindDeviceItem(d) : nullptr;
  if (!item) return;
  KillTimer(TIMER_KEY_LOGIN);
  m_keyLoginPending = false;
  m_iCurDeviceIndex = d;
  m_iCurChanIndex = -1;
  m_hCurDeviceItem = item;
  m_hCurChanItem = nullptr;
  m_treeDevice.SelectItem(item);
}

int CMirovarDlg::CommandDevice() {
  const int d = GetCurDeviceIndex();
  if (!validDevice(d) || g_bExiting) return d;
  // The keys rested on the device for less than the pause: its login runs now, as a click's.
  if (std::exchange(m_keyLoginPending, false)) {
    KillTimer(TIMER_KEY_LOGIN);
    if (g_DeviceTable[d].loginId < 0 && !gLoginBusy[d] && m_hCurDeviceItem) LoginDeviceSync(d, m_hCurDeviceItem);
  }
  // A login thread of the device's is under way: its result is taken before the command runs.
  // Only posted messages and timers run meanwhile; the user's input waits.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (gLoginBusy[d] && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    if (gLoginBusy[d]) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return d;
}

// The selection moved by keys (arrows, Home/End, a typed letter) chooses as a click does, but its
// login waits until the keys rest and then runs on a thread without boxes: arrowing over devices
// that cannot be reached neither blocks the window, nor stacks boxes, nor logs a failed login for
// every device passed over. A mouse press and SelectItem also report a change; the click that
// follows a press chooses (and logs in once), a right click and the window's own selections
// choose for themselves.
void CMirovarDlg::OnSelChangedTree(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
  if (!tv || tv->action != TVC_BYKEYBOARD || !tv->itemNew.hItem) return;
  chooseTreeItem(tv->itemNew.hItem, false);
}

void CMirovarDlg::chooseTreeItem(HTREEITEM item, bool login) {
  DWORD_PTR data = m_treeDevice.GetItemData(item);
  HTREEITEM deviceItem = nullptr;
  switch (data / 1000) {
    case 1:
      m_iCurDeviceIndex = static_cast<int>(data % 1000);
      m_iCurChanIndex = -1;
      m_hCurDeviceItem = deviceItem = item;
      m_hCurChanItem = nullptr;
      break;
    case 2: {
      HTREEITEM parent = m_treeDevice.GetParentItem(item);
      m_iCurChanIndex = static_cast<int>(data % 1000);
      m_hCurChanItem = item;
      m_hCurDeviceItem = deviceItem = parent;
      m_iCurDeviceIndex = parent ? static_cast<int>(m_treeDevice.GetItemData(parent) % 1000) : -1;
      break;
    }
    default:
      m_iCurDeviceIndex = -1;
      m_iCurChanIndex = -1;
      m_hCurDeviceItem = m_hCurChanItem = nullptr;
      break;
  }
  const int d = m_iCurDeviceIndex;
  // Each choice restarts the wait; a click's own login needs none.
  KillTimer(TIMER_KEY_LOGIN);
  m_keyLoginPending = false;
  if (deviceItem && validDevice(d)) {
    if (login) {
      LoginDeviceSync(d, deviceItem);
    } else if (g_DeviceTable[d].loginId < 0) {
      SetTimer(TIMER_KEY_LOGIN, kKeyLoginPauseMs, nullptr);
      m_keyLoginPending = true;
    }
  }
  // Looking at a device or a channel acknowledges its alarms.
  if (data / 1000 == 1 || data / 1000 == 2) ClearAlarmState(m_iCurDeviceIndex, m_iCurChanIndex);
  ShowCurrentDevicePage();
}

void CMirovarDlg::loginKeyChoice() {
  const int d = m_iCurDeviceIndex;
  if (g_bExiting || !validDevice(d) || !m_hCurDeviceItem || g_DeviceTable[d].loginId >= 0) return;
  startLogins({LOGIN_PARAM{d, m_hCurDeviceItem, 0}});
}

void CMirovarDlg::ShowCurrentDevicePage() {
  // The configuration page follows the selection: its shown pane is brought up to date.
  if (m_iPage == 1 && m_pDlgConfigAll) m_pDlgConfigAll->ShowLastPane(false);
  if (m_iPage == 2 && m_pDlgPlayBack && m_pDlgPlayBack->GetSafeHwnd()) m_pDlgPlayBack->ShowCurrentPage();
}

void CMirovarDlg::OnDblClickTree(NMHDR*, LRESULT* result) {
  // A device double clicked stays collapsed, as its preview command leaves it: the tree is told
  // the click was handled and does not toggle the item afterwards. The root toggles as usual.
  HTREEITEM item = m_treeDevice.GetSelectedItem();
  const bool device = item && m_iPage == 0 && m_treeDevice.GetItemData(item) / 1000 == 1;
  if (result) *result = device ? 1 : 0;
  activateTreeItem();
}

// Enter in the tree does what a double click does.
void CMirovarDlg::OnReturnTree(NMHDR*, LRESULT* result) {
  if (result) *result = 1;
  activateTreeItem();
}

void CMirovarDlg::activateTreeItem() {
  if (m_iPage != 0) return;
  HTREEITEM item = m_treeDevice.GetSelectedItem();
  if (!item) return;
  if (g_bPlayAll) return client::langBox("请先停止全部播放", "Please stop all play first");
  DWORD_PTR data = m_treeDevice.GetItemData(item);
  if (data / 1000 == 0) {
    LoginAll();
  } else if (data / 1000 == 1) {
    m_iCurDeviceIndex = static_cast<int>(data % 1000);
    m_iCurChanIndex = -1;
    m_hCurChanItem = nullptr;
    const int device = GetCurDeviceIndex();
    if (device >= 0) PreviewDevice(device, m_iCurWndIndex);
    if (HTREEITEM fresh = FindDeviceItem(m_iCurDeviceIndex)) m_treeDevice.Expand(fresh, TVE_COLLAPSE);
  } else if (data / 1000 == 2) {
    HTREEITEM parent = m_treeDevice.GetParentItem(item);
    if (!parent) return;
    m_iCurDeviceIndex = static_cast<int>(m_treeDevice.GetItemData(parent) % 1000);
    m_iCurChanIndex = static_cast<int>(data % 1000);
    m_hCurChanItem = item;
    PlayOrStopChannel(m_iCurDeviceIndex, m_iCurChanIndex, item);
  }
}

void CMirovarDlg::OnRClickTree(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  POINT pt;
  GetCursorPos(&pt);
  CMenu menu;
  if (!m_treeDevice.GetRootItem()) {
    menu.LoadMenu(IDR_MENU_TREE_EMPTY);
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
    return;
  }
  HTREEITEM item = itemAtCursor(m_treeDevice);
  if (!item) return;
  DWORD_PTR data = m_treeDevice.GetItemData(item);
  // The menu acts on the item clicked, which becomes the current device and channel: the shown
  // page is asked first, as for a left click. 取消 leaves the tree, the device and the channel,
  // and opens no menu.
  if (data / 1000 != 0 && !pageLetsItemGo(item, true)) return;
  m_treeDevice.SelectItem(item);
  if (data / 1000 == 0) {
    OnMenuAddDevice();
    return;
  }
  const int before = m_iCurDeviceIndex, beforeChannel = m_iCurChanIndex;
  if (data / 1000 == 1) {
    m_iCurDeviceIndex = static_cast<int>(data % 1000);
    m_iCurChanIndex = -1;
    m_hCurDeviceItem = item;
    menu.LoadMenu(IDR_MENU_DEVICE);
  } else {
    HTREEITEM parent = m_treeDevice.GetParentItem(item);
    m_iCurChanIndex = static_cast<int>(data % 1000);
    m_hCurChanItem = item;
    m_hCurDeviceItem = parent;
    m_iCurDeviceIndex = parent ? static_cast<int>(m_treeDevice.GetItemData(parent) % 1000) : -1;
    menu.LoadMenu(IDR_MENU_CHANNEL);
  }
  // The shown page follows the device and channel now current, as after a left click, so that
  // what it shows and saves is the highlighted item's.
  if (m_iCurDeviceIndex != before || m_iCurChanIndex != beforeChannel) ShowCurrentDevicePage();
  menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
}

LRESULT CMirovarDlg::OnChannelState(WPARAM wParam, LPARAM lParam) {
  int d = static_cast<int>(wParam), c = static_cast<int>(lParam);
  if (!validDevice(d) || c < 0 || c >= MAX_CHANNELS) {
    std::fputs("dev index and chan num err!\n", stderr);
    return 0;
  }
  HTREEITEM item = FindChanItem(d, c);
  if (!item) {
    std::fputs("chan item NULL!\n", stderr);
    return 0;
  }
  CHANNEL_RECORD& ch = g_DeviceTable[d].channels[c];
  int icon = client::ChannelTreeIcon(ch.previewHandle >= 0, ch.recording != 0, ch.alarm != 0);
  m_treeDevice.SetItemImage(item, icon, icon);
  ch.treeIcon = icon;
  return 0;
}

LRESULT CMirovarDlg::OnDeviceState(WPARAM wParam, LPARAM lParam) {
  auto item = reinterpret_cast<HTREEITEM>(wParam);
  int d = static_cast<int>(lParam);
  if (!item || !validDevice(d)) {
    AddLog(-1, 2, "change dev item");
    return 0;
  }
  DEVICE_RECORD& dev = g_DeviceTable[d];
  int icon = client::DeviceTreeIcon(dev.loginId >= 0, dev.alarmHandle >= 0, dev.alarmState != 0);
  m_treeDevice.SetItemImage(item, icon, icon);
  dev.treeIcon = icon;
  return 0;
}

BOOL CMirovarDlg::Logout(int d, HTREEITEM item) {
  if (!validDevice(d)) return FALSE;
  DEVICE_RECORD& dev = g_DeviceTable[d];
  for (const CHANNEL_RECORD& ch : dev.channels) {
    if (ch.channelIndex == -1) continue;
    if (ch.previewHandle >= 0 || ch.recording) {
      client::langBox("该设备有通道正在预览或录像", "Some channels of this device is recording or preview");
      return FALSE;
    }
  }
  if (dev.loginId >= 0) {
    // The arming link is closed here, not left for the library to drop with the login.
    if (dev.alarmHandle >= 0 && MVNET_CloseAlarmChan_V30(dev.alarmHandle)) dev.alarmHandle = -1;
    // So is an open transparent serial channel.
    if (dev.serialHandle >= 0 && MVNET_SerialStop(dev.serialHandle)) dev.serialHandle = -1;
    // And passive decoding started on a decoder: its handles cannot be stopped once the login
    // has gone.
    decoder::passiveSlots().endLogin(dev.loginId);
    if (!MVNET_Logout_V30(dev.loginId)) {
      client::langBox("注销失败", "Logout Failed");
      PostMessage(WM_DEVICE_STATE, reinterpret_cast<WPARAM>(item), d);
      return FALSE;
    }
    AddLog(d, 1, "MVNET_Logout_V30");
    dev.loginId = -1;
    // Once the login is gone the link that reported alarms is too: nothing stays armed or marked.
    dev.alarmHandle = -1;
    dev.serialHandle = -1;
    dev.alarmState = 0;
    dev.devicePreviewOn = 0;
    for (CHANNEL_RECORD& ch : dev.channels) {
      ch.previewHandle = -1;
      ch.recording = 0;
      ch.alarm = 0;
    }
  }
  PostMessage(WM_DEVICE_STATE, reinterpret_cast<WPARAM>(item), d);
  return TRUE;
}

void CMirovarDlg::OnMenuAddDevice() {
  int free = -1;
  for (int i = 0; i < MAX_DEVICES && free < 0; ++i)
    if (g_DeviceTable[i].channelCount == -1) free = i;
  if (free < 0) return client::langBox("所添加的设备已达到最大数", "Added device has reached the maximum number");
  CDlgAddDevice dlg(this);
  dlg.m_iDeviceIndex = free;
  if (dlg.DoModal() != IDOK) return;
  HTREEITEM root = m_treeDevice.GetRootItem();
  DEVICE_RECORD& dev = g_DeviceTable[free];
  if (!root || dev.channelCount == -1) return;
  // A batch add has put its items in already; the item of a device is inserted once.
  HTREEITEM item = FindDeviceItem(free);
  if (!item) {
    HTREEITEM after = TVI_FIRST;
    for (HTREEITEM c = m_treeDevice.GetChildItem(root);
         c && m_treeDevice.GetItemData(c) / 1000 == 1; c = m_treeDevice.GetNextSiblingItem(c))
      after = c;
    item = m_treeDevice.InsertItem(dev.name, 2, 2, root, after);
    m_treeDevice.SetItemData(item, 1000 + free);
    for (const CHANNEL_RECORD& ch : dev.channels) {
      if (!ch.enabled) continue;
      HTREEITEM c = m_treeDevice.InsertItem(ch.name, 6, 6, item);
      m_treeDevice.SetItemData(c, 2000 + ch.channelIndex);
    }
  }
  m_iCurDeviceIndex = free;
  m_iCurChanIndex = -1;
  m_hCurDeviceItem = item;
  m_hCurChanItem = nullptr;
  m_treeDevice.Expand(root, TVE_EXPAND);
  m_treeDevice.Expand(item, TVE_EXPAND);
  // The new device is the one shown: selected in the tree, and the open page shows its values.
  m_treeDevice.SelectItem(item);
  ShowCurrentDevicePage();
  PostMessage(WM_DEVICE_STATE, reinterpret_cast<WPARAM>(item), free);
}

void CMirovarDlg::OnMenuLogin() {}

void CMirovarDlg::OnMenuLogout() {
  HTREEITEM item = m_treeDevice.GetSelectedItem();
  if (!item) {
    AddLog(-1, 2, "CMirovarDlg::OnMenuLogout: hDeviceItem err\n");
    return;
  }
  if (!validDevice(m_iCurDeviceIndex)) return;
  const int d = m_iCurDeviceIndex;
  Logout(d, item);
  ClearAlarmState(d, -1);
}

void CMirovarDlg::OnMenuDelete() {
  if (!client::langConfirm("确定要删除该结点", "Sure to delete this node", this)) return;
  int d = m_iCurDeviceIndex;
  if (!validDevice(d)) return;
  // The open page shows this device: what it holds and has not stored is asked about first, as
  // for any device leaving the page.
  if (!pageLetsDeviceGo(-1, true)) return;
  HTREEITEM item = m_treeDevice.GetSelectedItem();
  if (!Logout(d, item)) return;
  g_DeviceTable[d] = DEVICE_RECORD{};
  if (item) m_treeDevice.DeleteItem(item);
  // The deleted entry is free: nothing is current any more, and the open page shows no device
  // rather than acting on a freed entry.
  m_iCurDeviceIndex = -1;
  m_iCurChanIndex = -1;
  m_hCurDeviceItem = m_hCurChanItem = nullptr;
  ShowCurrentDevicePage();
}

void CMirovarDlg::OnMenuProperties() {
  if (!validDevice(m_iCurDeviceIndex)) return;
  CDlgDeviceInfo dlg(this);
  dlg.m_iDeviceIndex = m_iCurDeviceIndex;
  if (dlg.DoModal() != IDOK) return;
  if (HTREEITEM item = m_treeDevice.GetSelectedItem())
    m_treeDevice.SetItemText(item, g_DeviceTable[m_iCurDeviceIndex].name);
}

void CMirovarDlg::OnMenuChannelInfo() {
  if (!validDevice(m_iCurDeviceIndex)) return;
  if (m_iCurChanIndex < 0 || m_iCurChanIndex >= MAX_CHANNELS)
    return client::langBox("通道号错误！", "Channel Error");
  CDlgChannelInfo dlg(this);
  dlg.m_pChannel = &g_DeviceTable[m_iCurDeviceIndex].channels[m_iCurChanIndex];
  if (dlg.DoModal() == IDOK && dlg.m_bChanged)
    if (HTREEITEM item = m_treeDevice.GetSelectedItem())
      m_treeDevice.SetItemText(item, dlg.m_pChannel->name);
}
