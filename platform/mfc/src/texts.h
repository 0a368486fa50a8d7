// Every text the layer itself shows (data-exchange checks, box buttons, choosers), in the
// client's language, from one table. Texts with printf fields say which in their comment.
#pragma once

namespace mfc {

enum class Text {
  IntegerRange,        // %lld %lld: an integer field's lowest and highest value
  Number,              // a real-number field
  NumberRange,         // %g %g: a real-number field's range
  MaxChars,            // %d: a text field's most characters
  FolderOutsideDrives, // %s: the drives ("C:\, D:\")
  ButtonOk,
  ButtonCancel,
  ButtonYes,
  ButtonNo,
  ButtonRetry,
  ButtonAbort,
  ButtonIgnore,
  ChooserOpen,
  ChooserSave,
  ChooserChoose,
  ChooserLookIn,
  ChooserFileName,
  ChooserFileType,
  FolderNotFound,      // %s: the folder typed
  FileNotFound,        // %s: the file typed
  EditUndo,            // an edit's own menu, as the system's
  EditCut,
  EditCopy,
  EditPaste,
  EditDelete,
  EditSelectAll,
  Count
};

const char* text(Text t);

}  // namespace mfc
