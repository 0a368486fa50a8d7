// The scene rule dialog (492, "智能配置") of domes that analyse (type 40): the behaviour rule
// dialog whose rules travel inside the scene record, with the scene's identifier and name, a
// button that moves the dome to the scene, the dome's tracking switch, and the dome tracking and
// PTZ dialogs. The preview and its drawing are the behaviour dialog's (SceneDrawCallback is its
// draw callback). Every item of the channel combo edits analysis channel 1, the dome's one.
//
// Neither the scene nor the tracking record is written unless it was read: the button repeats
// the failed read's box instead.
#pragma once

#include "dlg_vca_behavior_cfg.h"
#include "dome_resource.h"

#include <mvnet/dome_records.h>

class CDlgVcaSceneCfg : public CDlgVcaBehaviorCfg {
 public:
  CDlgVcaSceneCfg();
  static constexpr auto SceneDrawCallback = &CDlgVcaBehaviorCfg::BehaviorDrawCallback;

  // --- state (tests read it) ---
  MVNET_POSITION_RULE m_sceneRecord{};
  MVNET_SCENE_INFO m_scene{};  // the working scene block
  MVNET_TRACK_CFG m_trackCfg{};
  bool m_bSceneRead = false, m_bTrackRead = false;
  BYTE m_byteSceneId = 0;
  CString m_csSceneName;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL readRuleRecord(int channel, MVNET_RULECFG* rules) override;
  void showRulesRead() override;
  bool ownFieldsEdited() override;
  BOOL writeRuleRecord(int channel) override;
  int channelOfItem(int) const override { return 1; }
  bool failedReadCloses() const override { return false; }
  bool mayWriteRules() override;

  void OnBtnGetScenePtz();
  void OnBtnPtzControl();
  void OnBtnTrackSwitch();
  void OnBtnDomeTrackCfg();
  DECLARE_MESSAGE_MAP()

 private:
  void showTrackSwitch();
  void log(BOOL ok, const char* text);
};
