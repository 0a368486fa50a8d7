// Logo upload against the simulated decoder: the file arrives byte for byte; files that cannot be
// sent whole send nothing.
#include <dlg_upload_logo.h>

#include "decoder_fixture.h"

#include <decoder/logo_file.h>

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <mfc/simulate.h>

namespace {

using namespace dectest;
using mvnet::proto::MatrixOp;

// The process id in the name keeps test programs running at the same time apart. The stream is a
// temporary that closes at the end of its statement, so the file is complete on return. Both tests
// reuse some names, and the caller removes the files.
std::string writeFile(const std::string& name, const std::vector<char>& bytes) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("decoder_logo_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// The limit is inclusive: a file of 101 bytes is refused at a limit of 100 and read in full at
// 101.
TEST(LogoFile, ReadWholeOrNotAtAll) {
  std::vector<char> out;
  EXPECT_EQ(decoder::readLogoFile("/nonexistent/x.bmp", 100, &out), decoder::LogoRead::Unreadable);
  const auto empty = writeFile("empty.bmp", {});
  EXPECT_EQ(decoder::readLogoFile(empty, 100, &out), decoder::LogoRead::Empty);
  const auto big = writeFile("big.bmp", std::vector<char>(101, 'x'));
  EXPECT_EQ(decoder::readLogoFile(big, 100, &out), decoder::LogoRead::TooLarge);
  // None of the three refused reads may leave a part of a file in the buffer, so a caller cannot
  // mistake one for a logo.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(decoder::readLogoFile(big, 101, &out), decoder::LogoRead::Ok);
  EXPECT_EQ(out.size(), 101u);
  std::filesystem::remove(empty);
  std::filesystem::remove(big);
}

TEST_F(DecoderPageTest, LogoArrivesByteForByte) {
  std::vector<char> bmp(3000);
  // Because 31 is odd, any 256 consecutive bytes are all different, so a shifted or swapped byte
  // shows in the comparison.
  for (size_t i = 0; i < bmp.size(); ++i) bmp[i] = static_cast<char>(i * 31 + 7);
  const auto good = writeFile("good.bmp", bmp);
  const auto empty = writeFile("empty.bmp", {});
  const auto big = writeFile("big.bmp", std::vector<char>(mvnet::layout::kMaxLogoBytes + 1, 'b'));
  // Queued before the dialog opens, as the browse button takes its file from here. It is the one
  // answer needed: the second upload uses the path still in the edit.
  prompts_.fileAnswers.push_back(good);
  prompts_.onModal[IDD_DLG_UPLOAD_LOGO] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgUploadLogo&>(dlg);
    ASSERT_EQ(d.m_comboDecChan.GetCount(), kDecChans);
    CString item;
    d.m_comboDecChan.GetLBText(2, item);
    EXPECT_EQ(item, CString("chan3"));
    // The first channel is chosen when the dialog opens: the buttons act on it at once.
    EXPECT_EQ(d.m_comboDecChan.GetCurSel(), 0);
    press(d, IDC_LOGO_BROWSE);
    press(d, IDC_LOGO_UPLOAD);
    EXPECT_EQ(dec_->logo(kFirstDec).picture, std::vector<uint8_t>(bmp.begin(), bmp.end()));
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboDecChan, 2));
    mfc::simulate::typeText(&d.m_editX, "32");
    mfc::simulate::typeText(&d.m_editY, "48");
    press(d, IDC_LOGO_TRANSLUCENT);
    press(d, IDC_LOGO_UPLOAD);
    const auto held = dec_->logo(kFirstDec + 2);
    EXPECT_EQ(held.picture, std::vector<uint8_t>(bmp.begin(), bmp.end()));
    EXPECT_EQ(held.cfg.dwLogoX, 32u);
    EXPECT_EQ(held.cfg.dwLogoY, 48u);
    EXPECT_EQ(held.cfg.byFlash, 0);
    EXPECT_EQ(held.cfg.byTranslucent, 1);
    EXPECT_EQ(held.cfg.dwLogoLen, bmp.size());
    press(d, IDC_LOGO_SHOW);
    EXPECT_EQ(dec_->logo(kFirstDec + 2).shown, 1u);
    press(d, IDC_LOGO_HIDE);
    // Hiding leaves 2, not 0, so a hidden logo can be told apart from the state set by show, which
    // is 1.
    EXPECT_EQ(dec_->logo(kFirstDec + 2).shown, 2u);

    // The count is taken after the two good uploads. The empty, the oversized and the missing file
    // must all be stopped before an upload request reaches the decoder.
    const int uploads = dec_->calls(op(MatrixOp::UploadLogo));
    for (const auto& path : {empty, big, std::string("/nonexistent/a.bmp")}) {
      mfc::simulate::typeText(&d.m_editPath, path.c_str());
      press(d, IDC_LOGO_UPLOAD);
    }
    EXPECT_EQ(dec_->calls(op(MatrixOp::UploadLogo)), uploads);
    // A channel without a logo: the device refuses showing it.
    ASSERT_TRUE(mfc::simulate::chooseComboItem(&d.m_comboDecChan, 1));
    press(d, IDC_LOGO_SHOW);
    press(d, IDC_LOGO_EXIT);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_UPLOAD_LOGO); });
  ASSERT_EQ(prompts_.fileRequests.size(), 1u);
  EXPECT_EQ(prompts_.fileRequests[0].initialName, "a.bmp");
  const auto boxes = prompts_.boxTexts();
  // Stops here on a wrong count, since the lines below index the list. Eight presses of upload,
  // show and hide lead to seven boxes, so at least one of them brings up none.
  ASSERT_EQ(boxes.size(), 7u);
  EXPECT_EQ(boxes[0], "Upload logo succ");
  EXPECT_EQ(boxes[1], "Upload logo succ");
  EXPECT_EQ(boxes[2], "Show Logo succ");
  EXPECT_EQ(boxes[3], "Hide Logo succ");
  // The message function takes the code by pointer. The temporary that owns it lives until the end
  // of the full expression, so the pointer is valid during the call.
  EXPECT_EQ(boxes[4], MVNET_GetErrorMsg(std::make_unique<LONG>(MVNET_PARAMETER_ERROR).get()));
  EXPECT_EQ(boxes[5], "无法打开LOGO文件!");
  EXPECT_EQ(boxes[6], MVNET_GetErrorMsg(std::make_unique<LONG>(MVNET_PARAMETER_ERROR).get()));
  for (const auto& p : {good, empty, big}) std::filesystem::remove(p);
}

}  // namespace
