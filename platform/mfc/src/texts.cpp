/*
 * Keeps the layer's own wording, in Chinese, in a compile-time table that is indexed directly by
 * the enum value. The order is checked during the build, so a lookup needs no search.
 */
#include "texts.h"

#include <array>
#include <utility>

namespace mfc {

namespace {
// In the order of Text.
constexpr std::array<std::pair<Text, const char*>, static_cast<size_t>(Text::Count)> kTexts{{
    {Text::IntegerRange, "请输入 %lld 到 %lld 之间的整数。"},
    {Text::Number, "请输入一个数。"},
    {Text::NumberRange, "请输入 %g 到 %g 之间的数。"},
    {Text::MaxChars, "最多只能输入 %d 个字符。"},
    {Text::FolderOutsideDrives, "所选文件夹不在本机的磁盘上。请在磁盘 %s 中选择文件夹。"},
    {Text::ButtonOk, "确定"},
    {Text::ButtonCancel, "取消"},
    {Text::ButtonYes, "是(&Y)"},
    {Text::ButtonNo, "否(&N)"},
    {Text::ButtonRetry, "重试(&R)"},
    {Text::ButtonAbort, "中止(&A)"},
    {Text::ButtonIgnore, "忽略(&I)"},
    {Text::ChooserOpen, "打开(&O)"},
    {Text::ChooserSave, "保存(&S)"},
    {Text::ChooserChoose, "选择文件夹"},
    {Text::ChooserLookIn, "查找范围:"},
    {Text::ChooserFileName, "文件名(&N):"},
    {Text::ChooserFileType, "文件类型(&T):"},
    {Text::FolderNotFound, "找不到文件夹 %s。"},
    {Text::FileNotFound, "%s\n找不到文件。\n请检查文件名是否正确，然后重试。"},
    {Text::EditUndo, "撤消(&U)"},
    {Text::EditCut, "剪切(&T)"},
    {Text::EditCopy, "复制(&C)"},
    {Text::EditPaste, "粘贴(&P)"},
    {Text::EditDelete, "删除(&D)"},
    {Text::EditSelectAll, "全选(&A)"},
}};

// A forgotten entry is caught too: the array is sized by Count, so a missing last row is
// zero-filled and its key 0 differs from its index.
constexpr bool inOrder() {
  for (size_t i = 0; i < kTexts.size(); ++i)
    if (static_cast<size_t>(kTexts[i].first) != i) return false;
  return true;
}
static_assert(inOrder(), "the table follows the order of Text");
}  // namespace

// The pointer refers to a string literal and must not be freed. Text::Count or a larger value
// gives an empty string, not null.
const char* text(Text t) {
  const auto i = static_cast<size_t>(t);
  return i < kTexts.size() ? kTexts[i].second : "";
}

}  // namespace mfc
