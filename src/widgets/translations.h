#pragma once

class QCoreApplication;
class QFileDialog;

namespace ombx {

// Makes Qt's own texts Chinese whatever the machine's locale: standard
// buttons read 确定 / 取消, the file dialog 打开, and so on. Loads Qt's
// qtbase_zh_CN from the installed Qt translations (a missing file leaves
// Qt's English texts) and makes Chinese (China) the default locale. Every
// file and folder dialog of the program is also made Chinese where Qt's own
// texts are not (see chineseFileDialog). Returns true when the translations
// were found.
bool installChineseTranslations(QCoreApplication& app);

// Qt's own file dialog names a folder's type "Folder" and writes dates in the
// machine's locale (English on a server-made install) whatever the
// translations: the dialog's list shows types, sizes and dates in Chinese and
// dates as yyyy-MM-dd hh:mm instead. Done by installChineseTranslations for
// every file dialog when it is shown; a dialog made before may call it itself.
void chineseFileDialog(QFileDialog& dialog);

} // namespace ombx
