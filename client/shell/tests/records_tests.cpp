/*
 * Pins the values that ResetClientRecords puts into the global tables and settings. Other tests
 * call the same reset first and build on these defaults, so a changed default can show up there as
 * well. Handles and indexes are expected at -1, which marks them as unset, since 0 is a valid
 * index.
 */
#include <shell/client_records.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ClientRecords, FreshDeviceEntry) {
  ResetClientRecords();
  // A low and a high index, so that a reset which reaches only the start of the table fails.
  for (int i : {0, 511}) {
    const DEVICE_RECORD& d = g_DeviceTable[i];
    EXPECT_EQ(d.deviceIndex, -1);
    EXPECT_EQ(d.loginId, -1);
    EXPECT_EQ(d.channelCount, -1);
    EXPECT_EQ(d.port, 8000);
    EXPECT_EQ(d.alarmHandle, -1);
    EXPECT_EQ(d.treeIcon, 1);
    EXPECT_EQ(d.voiceTalkHandles[0], -1);
    EXPECT_EQ(d.voiceTalkHandles[1], -1);
    EXPECT_EQ(d.broadcastHandles[0], -1);
    EXPECT_EQ(d.broadcastHandles[1], -1);
    EXPECT_EQ(d.serialHandle, -1);
    EXPECT_EQ(d.name[0], 0);
    for (const CHANNEL_RECORD& c : d.channels) {
      EXPECT_EQ(c.deviceIndex, -1);
      EXPECT_EQ(c.channelIndex, -1);
      EXPECT_EQ(c.previewHandle, -1);
      EXPECT_EQ(c.jpegQuality, 2);
      EXPECT_EQ(c.treeIcon, 6);
      EXPECT_EQ(c.enabled, 0);
    }
    // Compared byte by byte, so the whole structure is covered without naming its fields, padding
    // included.
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&d.ipParaCfg);
    EXPECT_TRUE(std::all_of(raw, raw + sizeof(d.ipParaCfg), [](uint8_t b) { return b == 0; }));
  }
  EXPECT_EQ(g_PlayList[0].deviceIndex, -1);
  EXPECT_EQ(g_PlayList[511].channelIndex, -1);
  // Only the first element is expected at 255; the next one stays 0.
  EXPECT_EQ(g_AudioChanState[0], 255);
  EXPECT_EQ(g_AudioChanState[1], 0);
  EXPECT_EQ(g_pMainDlg, nullptr);
}

TEST(ClientRecords, LocalSettingsDefaults) {
  ResetClientRecords();
  const auto& s = LOCAL_SETTINGS;
  EXPECT_STREQ(s.downloadDir, "C:\\DownLoad");
  EXPECT_STREQ(s.pictureDir, "C:\\Picture");
  EXPECT_STREQ(s.configFileDir, "C:\\SaveRemoteCfgFile");
  EXPECT_STREQ(s.recordDir, "C:\\mpeg4record\\2008-04-30");
  EXPECT_EQ(s.cycleSeconds, 20);
  EXPECT_EQ(s.recordFileMinutes, 60);
  EXPECT_EQ(s.alarmListenPort, 7200);
  EXPECT_EQ(s.logToFile, 1);
  EXPECT_EQ(s.showSuccessLog, 1);
  EXPECT_EQ(s.showFailureLog, 1);
  EXPECT_EQ(s.previewBlocking, 1);
  EXPECT_EQ(s.volume, 50);
  EXPECT_EQ(s.sdkLogLevel, 2);
  EXPECT_EQ(s.useDecodeCard, 0);
  EXPECT_EQ(s.videoParams[0].brightness, 6);
  EXPECT_EQ(s.videoParams[511].hue, 6);
  EXPECT_EQ(s.recordSchedule[6][3].stop, 0);
}

}  // namespace
