// The front panel, JPEG capture on the device, time sync and arming against the simulator.
#include <config/device_tools.h>
#include <dlg_check_time.h>
#include <dlg_fortify.h>
#include <dlg_jpeg_snatch_config.h>
#include <dlg_remote_key.h>
#include <tools_resource.h>

#include <mvnet/proto_dev.h>
#include <win/clock.h>

#include <turbojpeg.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>

#include "tools_fixture.h"

namespace {

using namespace tools_tests;
namespace sim = mfc::simulate;
using Op = mvnet::proto::DeviceOp;

// Width and height of a JPEG file, by libjpeg-turbo.
std::pair<int, int> jpegSize(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  tjhandle h = tjInitDecompress();
  int w = 0, ht = 0, sub = 0, cs = 0;
  const int r = tjDecompressHeader3(h, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &ht, &sub, &cs);
  // RGB takes three bytes a pixel, so a picture of 1280 by 720 needs 2,764,800 bytes.
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * static_cast<size_t>(ht) * 3);
  // Decodes the whole picture and not only its header, so a file with a good header but
  // undecodable image data also ends up as {-1, -1}. The pitch of 0 means rows without padding.
  const int d = r == 0 ? tjDecompress2(h, bytes.data(), static_cast<unsigned long>(bytes.size()), rgb.data(), w, 0,
                                       ht, TJPF_RGB, 0)
                       : -1;
  tjDestroy(h);
  return d == 0 ? std::pair{w, ht} : std::pair{-1, -1};
}

// Searches all levels, so a file saved outside the expected folder but still on the test's drive
// is counted too. The order is unspecified, so callers must not rely on it.
std::vector<fs::path> filesUnder(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(e.path());
  return out;
}

// Its tests run each dialog through `run` and judge it from the far side: the simulator's key log,
// requests and records, the saved files, and the client's own table and log.
class Tools : public ToolsTest {};

// The codes each button presses, as the panel's printed legend gives them.
const struct {
  // Controls are looked up by this caption, so it must equal the text in the dialog exactly.
  const char* button;
  // Number and code agree only up to "10": the buttons "11" to "16" send 44 to 49, while 12
  // belongs to 主菜单.
  int code;
} kPanelLegend[] = {
    {"1", 1},       {"2", 2},        {"3", 3},      {"4", 4},        {"5", 5},        {"6", 6},
    {"7", 7},       {"8", 8},        {"9", 9},      {"10", 10},      {"11", 44},      {"12", 45},
    {"13", 46},     {"14", 47},      {"15", 48},    {"16", 49},      {"主菜单", 12},  {"ENTER", 13},
    {"ESC", 14},    {"上", 15},      {"下", 16},    {"左", 17},      {"右", 18},      {"编辑", 19},
    {"放像", 22},   {"录像", 23},    {"云台控制", 24}, {"多画面", 25}, {"输入法", 26},  {"对讲", 27},
    {"系统信息", 28},
};
const struct {
  const char* radio;
  // Start and stop send different codes: 上 sends 15, then 32. Some start codes are also panel
  // keys, 15 to 18 being the arrows, so only the order in the log tells them apart.
  int start, stop;
} kPtzLegend[] = {
    {"光圈+", 19, 36}, {"光圈-", 24, 37}, {"聚焦+", 26, 38}, {"聚焦-", 25, 39}, {"变倍+", 40, 41},
    {"变倍-", 42, 43}, {"上", 15, 32},    {"下", 16, 33},    {"左", 17, 34},    {"右", 18, 35},
};

// The control of `first` .. `first + count - 1` whose caption is `text`, or 0.
UINT controlCaptioned(CDialog& d, UINT first, size_t count, const char* text) {
  // Captions are compared whole, so "1" does not find "10". The caller's range matters as well,
  // since 上 exists both as a key and as a radio.
  for (size_t i = 0; i < count; ++i) {
    CString t;
    d.GetDlgItemText(first + static_cast<UINT>(i), t);
    if (t == CString(text)) return first + static_cast<UINT>(i);
  }
  return 0;
}

TEST_F(Tools, PanelButtonsSendTheirCodesAndPtzNeedsARadio) {
  CDlgRemoteKey dlg;
  dlg.m_lLoginID = g_DeviceTable[0].loginId;
  run<CDlgRemoteKey>(dlg, IDD_DLG_REMOTE_KEY, [&](CDlgRemoteKey& d) {
    // The key log is not emptied in between, so this grows along with it: 31 panel codes first,
    // then a start and a stop for each of the 10 radios, 51 in the end.
    std::vector<int> want;
    for (const auto& k : kPanelLegend) {
      const UINT id = controlCaptioned(d, IDC_RK_FIRST_KEY, std::size(kPanelLegend), k.button);
      ASSERT_NE(id, 0u) << k.button;
      click(d, id);
      want.push_back(k.code);
    }
    // With no radio chosen, start and stop press nothing.
    click(d, IDC_RK_PTZ_START);
    click(d, IDC_RK_PTZ_STOP);
    EXPECT_EQ(sim_->keyLog(0), want);
    for (const auto& p : kPtzLegend) {
      const UINT id = controlCaptioned(d, IDC_RK_FIRST_PTZ, std::size(kPtzLegend), p.radio);
      ASSERT_NE(id, 0u) << p.radio;
      static_cast<CButton*>(d.GetDlgItem(id))->Click();
      click(d, IDC_RK_PTZ_START);
      click(d, IDC_RK_PTZ_STOP);
      want.push_back(p.start);
      want.push_back(p.stop);
    }
    EXPECT_EQ(sim_->keyLog(0), want);
    click(d, IDC_RK_LOCK);
    EXPECT_TRUE(sim_->panelLocked(0));
    click(d, IDC_RK_UNLOCK);
    EXPECT_FALSE(sim_->panelLocked(0));
  });
  EXPECT_TRUE(logged(1, "MVNET_LockPanel"));
  EXPECT_TRUE(logged(1, "MVNET_UnLockPanel"));
}

TEST_F(Tools, JpegCaptureSendsTheChoicesKeepsThemAndSavesADecodablePicture) {
  // C: is mapped to the test's folder, so the pictures are expected in its "Pictures" subfolder.
  std::snprintf(LOCAL_SETTINGS.pictureDir, sizeof(LOCAL_SETTINGS.pictureDir), "C:\\Pictures");
  // An address that would climb out of the folder stays inside it.
  std::snprintf(g_DeviceTable[0].address, sizeof(g_DeviceTable[0].address), "../up");
  // With the time frozen, both captures fall into the same second and only the tick can tell their
  // names apart.
  win::clock::useManual(5000, 1772874302000LL);
  // Index 1 with a start channel of 1 is device channel 2, which is the number expected in the
  // request and, as "02", in the file name.
  CHANNEL_RECORD& ch = g_DeviceTable[0].channels[1];
  {
    CDlgJPEGSnatchConfig dlg;
    dlg.m_pChannel = &ch;
    run<CDlgJPEGSnatchConfig>(dlg, IDD_DLG_JPEG_SNATCH, [&](CDlgJPEGSnatchConfig& d) {
      EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(IDC_JS_SIZE))->GetCurSel(), 0);
      EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(IDC_JS_QUALITY))->GetCurSel(), 2);
      ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_JS_SIZE)), 5));
      ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_JS_QUALITY)), 0));
      click(d, IDC_JS_CAPTURE);
      win::clock::advance(1);  // the same second, one tick on
      click(d, IDC_JS_CAPTURE);
    });
  }
  auto last = sim_->lastJpegCapture(0);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->sizeCode, 5);
  EXPECT_EQ(last->qualityCode, 0);
  EXPECT_EQ(last->channel, 2);
  // The choices are stored in the channel record, which is how a dialog opened later can show them
  // again.
  EXPECT_EQ(ch.jpegSize, 5);
  EXPECT_EQ(ch.jpegQuality, 0);
  const auto files = filesUnder(dir_);
  ASSERT_EQ(files.size(), 2u);
  std::set<std::string> names;
  for (const auto& f : files) {
    EXPECT_EQ(f.parent_path(), dir_ / "Pictures");
    // A result of 0 from rfind with position 0 means "starts with". The address "../up" has lost
    // its slash and become "..up".
    EXPECT_EQ(f.filename().string().rfind("JPEG_..up_02_2026", 0), 0u) << f;
    EXPECT_EQ(jpegSize(f), (std::pair{1280, 720}));
    names.insert(f.filename().string());
  }
  // Had the tick not gone into the name, the second picture would have replaced the first.
  EXPECT_EQ(names.size(), 2u);
  const auto box = boxes();
  ASSERT_EQ(box.size(), 2u);
  EXPECT_EQ(box[0].rfind("JPEG capture succ C:\\Pictures\\JPEG_..up_02_", 0), 0u) << box[0];

  // Opened again: the choices are there. With the decoder card nothing is captured.
  LOCAL_SETTINGS.useDecodeCard = 1;
  // Taken before the dialog opens, so that the comparison below shows that no further request was
  // sent.
  const size_t asked = requests(0, static_cast<uint32_t>(Op::CaptureJpeg));
  CDlgJPEGSnatchConfig again;
  again.m_pChannel = &ch;
  run<CDlgJPEGSnatchConfig>(again, IDD_DLG_JPEG_SNATCH, [&](CDlgJPEGSnatchConfig& d) {
    EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(IDC_JS_SIZE))->GetCurSel(), 5);
    EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(IDC_JS_QUALITY))->GetCurSel(), 0);
    ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_JS_SIZE)), 1));
    click(d, IDC_JS_CAPTURE);
  });
  // The new size is kept although the capture itself did not take place.
  EXPECT_EQ(ch.jpegSize, 1);
  EXPECT_EQ(requests(0, static_cast<uint32_t>(Op::CaptureJpeg)), asked);
  EXPECT_EQ(filesUnder(dir_).size(), 2u);
  EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(Tools, TimeSyncReachesCheckedLoggedInDevicesOnly) {
  CDlgCheckTime dlg;
  run<CDlgCheckTime>(dlg, IDD_DLG_CHECK_TIME, [&](CDlgCheckTime& d) {
    // Index 0 is the root, 1 "rec", 2 "nvr" and 3 "off"; the expected lists of checks below use
    // the same order.
    auto it = items(d.m_tree);
    ASSERT_EQ(it.size(), 4u);
    EXPECT_EQ(d.m_tree.GetItemText(it[0]), "All Devices");
    // Picture 2 marks a logged-in device and picture 1 one that is not; picture 0, the root's,
    // later marks a failure.
    EXPECT_EQ(image(d.m_tree, it[1]), 2);
    EXPECT_EQ(image(d.m_tree, it[3]), 1);
    // Nothing checked: no call, and the summary says done.
    click(d, IDC_CT_CHECK);
    EXPECT_EQ(boxes().back(), "校时完成!");
    EXPECT_EQ(writes(0, MVNET_SET_TIMECFG) + writes(1, MVNET_SET_TIMECFG), 0u);
    // A device not logged in keeps its box, by label or box; the root checks logged-in ones.
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[3]));
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[3], sim::Button::Left, true));
    EXPECT_EQ(checks(d.m_tree), (std::vector<int>{0, 0, 0, 0}));
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[0], sim::Button::Left, true));
    // Checking the root passes over the device that is not logged in, and the root shows as
    // checked all the same.
    EXPECT_EQ(checks(d.m_tree), (std::vector<int>{1, 1, 1, 0}));
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[2]));  // nvr off again
    EXPECT_EQ(checks(d.m_tree), (std::vector<int>{1, 1, 0, 0}));
    // Space on the item selected with the arrow keys follows the same rules as a click on its box.
    const struct {
      UINT move;  // 0: stay
      // Index in `it` of the item that must be selected after the move. The first move starts from
      // "nvr", which was clicked last.
      int selected;
      // The rows build on one another: each expects the checks that the row before left, changed
      // by one press of the space bar.
      std::vector<int> after;
    } keys[] = {
        {VK_DOWN, 3, {1, 1, 0, 0}},  // not logged in: keeps its box
        {VK_UP, 2, {1, 1, 1, 0}},
        {0, 2, {1, 1, 0, 0}},
        {VK_HOME, 0, {0, 0, 0, 0}},  // the root: every logged-in device with it
        {0, 0, {1, 1, 1, 0}},
    };
    for (const auto& k : keys) {
      if (k.move) sim::key(&d.m_tree, k.move);
      ASSERT_EQ(d.m_tree.GetSelectedItem(), it[k.selected]);
      sim::key(&d.m_tree, VK_SPACE);
      EXPECT_EQ(checks(d.m_tree), k.after) << k.selected;
    }
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[2]));  // nvr off
    EXPECT_EQ(checks(d.m_tree), (std::vector<int>{1, 1, 0, 0}));
    // The date comes from one control and the time from the other. Midnight here and 1 January
    // 2000 below are fillers that must not show up in the result, 2027-03-04 13:14:15.
    static_cast<CDateTimeCtrl*>(d.GetDlgItem(IDC_CT_DATE))->SetTime(CTime(2027, 3, 4, 0, 0, 0));
    static_cast<CDateTimeCtrl*>(d.GetDlgItem(IDC_CT_TIME))->SetTime(CTime(2000, 1, 1, 13, 14, 15));
    click(d, IDC_CT_CHECK);
    EXPECT_EQ(boxes().back(), "校时完成!");
    const auto rec = sim_->record(0, MVNET_GET_TIMECFG, 0);
    DEVICE_TIME t{};
    std::memcpy(&t, rec.data(), sizeof(t));
    EXPECT_EQ(std::vector<uint32_t>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
              std::vector<uint32_t>({2027, 3, 4, 13, 14, 15}));
    // "nvr" was unchecked before the sync, so neither press so far may have written to it.
    EXPECT_EQ(writes(1, MVNET_SET_TIMECFG), 0u);
    // A failing device is marked with the root's picture and the summary says so.
    sim_->failNext(0, MVNET_SET_TIMECFG, 23);
    click(d, IDC_CT_CHECK);
    EXPECT_EQ(boxes().back(), "校时失败!");
    EXPECT_EQ(image(d.m_tree, it[1]), 0);
  });
  EXPECT_TRUE(logged(1, "MVNET_SET_TIMECFG"));
  // Success and failure log the same text; the level separates them, 1 for the sync that worked
  // and 2 for the one that failed.
  EXPECT_TRUE(logged(2, "MVNET_SET_TIMECFG"));
}

// Atomic, so the count holds even if the callback runs on another thread than the test that polls
// it.
std::atomic<int> g_alarms{0};
void onAlarm(LONG, MVNET_ALARMER*, char*, DWORD, void*) { ++g_alarms; }

TEST_F(Tools, ArmingTwiceArmsThenDisarmsAndAlarmsArriveWhileArmed) {
  // Registered before anything is armed, so that an alarm cannot arrive with nobody listening.
  MVNET_SetDVRMessageCallBack_V30(onAlarm, nullptr);
  g_alarms = 0;
  // nvr is armed elsewhere in the client already.
  g_DeviceTable[1].alarmHandle = MVNET_SetupAlarmChan_V30(g_DeviceTable[1].loginId);
  ASSERT_GE(g_DeviceTable[1].alarmHandle, 0);
  // Waits for the simulator to see the link as well, since a handle on the client's side alone
  // does not show that.
  ASSERT_TRUE(sim_->waitForArmedLinks(1, 1, 5000));
  CDlgFortify dlg;
  run<CDlgFortify>(dlg, IDD_DLG_FORTIFY, [&](CDlgFortify& d) {
    auto it = items(d.m_tree);
    EXPECT_EQ(d.m_tree.GetItemText(it[0]), "所有设备");
    click(d, IDC_FT_ARM);  // nothing checked: no link either way
    EXPECT_EQ(boxes().back(), "布防撤防完成!");
    EXPECT_EQ(g_DeviceTable[0].alarmHandle, -1);
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[0]));
    // The button turns each checked device to its opposite state. The root click checked both, so
    // "rec", unarmed, gets a handle, while "nvr", armed above, loses its own and goes back to -1.
    click(d, IDC_FT_ARM);
    EXPECT_GE(g_DeviceTable[0].alarmHandle, 0);
    EXPECT_EQ(g_DeviceTable[1].alarmHandle, -1);
    ASSERT_TRUE(sim_->waitForArmedLinks(0, 1, 5000));
    ASSERT_TRUE(sim_->waitForArmedLinks(1, 0, 5000));
    // The callback only counts, so a zeroed body of the right size will do.
    std::vector<uint8_t> alarm(sizeof(MVNET_ALARMINFO_V30), 0);
    EXPECT_EQ(sim_->pushAlarm(0, MVNET_COMM_ALARM_V30, alarm), 1);
    // Keeps the message loop running while it waits, for at most five seconds.
    EXPECT_TRUE(mfc::pumpUntil([] { return g_alarms.load() == 1; }, 5000));
    // Without this click the next press would arm "nvr" again, as it was just disarmed.
    ASSERT_TRUE(sim::clickTreeItem(&d.m_tree, it[2]));  // only rec stays checked
    click(d, IDC_FT_ARM);
    EXPECT_EQ(g_DeviceTable[0].alarmHandle, -1);
    EXPECT_EQ(g_DeviceTable[1].alarmHandle, -1);
    EXPECT_TRUE(sim_->waitForArmedLinks(0, 0, 5000));
  });
  EXPECT_TRUE(dlg.m_bChanged);
  EXPECT_TRUE(logged(1, "MVNET_SetupAlarmChan_V30"));
  EXPECT_TRUE(logged(1, "MVNET_CloseAlarmChan_V30"));
}

}  // namespace
