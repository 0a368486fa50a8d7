/*
 * Checks the two-language message boxes with scripted answers in place of a user. Each box takes
 * the next answer and is recorded, so the tests can read back its text, type, caption and owner.
 */
#include <widgets/lang_message_box.h>

#include <gtest/gtest.h>

namespace {

constexpr UINT kOwner = 9201;
MFC_DIALOG_TEMPLATE({kOwner, "owner", 200, 100, mfc::Units::Pixels, 0, {}});

TEST(LangMessageBox, ShowsTheChineseTextAndReturnsTheAnswer) {
  mfc::ensureApplication();
  mfc::ScriptedPrompts prompts;
  // One answer for each call below, in order: the plain box gets OK, the first confirm Cancel
  // (false), the second OK (true).
  prompts.boxAnswers = {IDOK, IDCANCEL, IDOK};
  EXPECT_EQ(client::langMessageBox("连接失败", "Connect failed"), IDOK);
  EXPECT_FALSE(client::langConfirm("确定删除?", "Delete?"));
  EXPECT_TRUE(client::langConfirm("确定删除?", "Delete?"));
  ASSERT_EQ(prompts.boxes.size(), 3u);
  EXPECT_EQ(prompts.boxes[0].text, "连接失败");
  EXPECT_EQ(prompts.boxes[0].type, static_cast<UINT>(MB_OK));
  for (int i : {1, 2}) {
    EXPECT_EQ(prompts.boxes[i].text, "确定删除?");
    EXPECT_EQ(prompts.boxes[i].caption, "Warning");
    EXPECT_EQ(prompts.boxes[i].type, static_cast<UINT>(MB_OKCANCEL));
  }
}

TEST(LangMessageBox, BelongsToItsOwnerWindow) {
  mfc::ensureApplication();
  mfc::ScriptedPrompts prompts;
  CDialog owner(kOwner);
  // The window must exist before the boxes are shown: an owner without a handle would be replaced
  // by the main window.
  ASSERT_TRUE(owner.Create(kOwner));
  client::langMessageBox("错误", "Error", MB_OK, &owner);
  client::langConfirm("确定?", "Sure?", &owner);
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[0].owner, owner.GetSafeHwnd());
  EXPECT_EQ(prompts.boxes[1].owner, owner.GetSafeHwnd());
  owner.DestroyWindow();
}

}  // namespace
