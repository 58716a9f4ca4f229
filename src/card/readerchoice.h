#pragma once
#include "cardlibrary.h"

#include <QString>

#include <memory>

namespace ombx {

// Which card reader the workstation uses, from the group [Reader] of the
// settings file OMBX256.ini beside the program:
//
//   [Reader]
//   Type=virtual        the virtual reader: a folder (OMBX_READER, else Reader beside the program)
//   Type=pcsc           a card reader through PC/SC
//   Name=               the PC/SC reader's name; empty: the first reader that holds a card
//   CardCode=           the office's security code for its cards, six hexadecimal
//                       digits; empty: cards keep the maker's code FFFFFF
struct ReaderSettings {
    enum class Type { Virtual, Pcsc };
    Type type = Type::Virtual;
    QString name;
    QString cardCode;

    static QString fileName() { return QStringLiteral("OMBX256.ini"); }
    // Reads the settings; *error names a value that is not understood. With
    // `createMissing`, a file without a reader type gets Type=virtual (and an
    // empty Name), so that the office finds the setting.
    static ReaderSettings load(const QString& programDir, QString* error, bool createMissing = false);
};

// The card reader the settings choose. With settings that are not understood
// the reader never opens (OpenUSB gives 0), so the program does not sell onto
// a reader nobody chose; *error says why.
std::unique_ptr<CardLibrary> makeCardLibrary(const QString& programDir, QString* error = nullptr);

// The name of the reader the settings choose (CardLibrary::readerName), read
// without opening it or writing the settings; a reader type not understood
// is taken as the virtual one.
QString chosenReaderName(const QString& programDir);

} // namespace ombx
