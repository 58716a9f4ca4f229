#pragma once
#include "cardimage.h"
#include "imagecardlibrary.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ombx {

// The card reader of this workstation, as a folder: every card is a 64-byte
// image file NAME.card in it, the file "slot" names the card lying on the
// reader (empty: none), and the file "faults" holds failures armed for the
// next calls of named functions. Every call reads the folder afresh and every
// write replaces the card image atomically, so the program and the ombx-card
// tool can share one reader.
class VirtualCardReader : public ImageCardLibrary {
public:
    explicit VirtualCardReader(const QString& folder);

    // OMBX_READER when set, else the folder Reader beside the program.
    static QString defaultFolder(const QString& programDir);
    QString folder() const { return m_folder; }

    // Managing the cards (the tool, tests). Names are letters, digits, '-' and '_'.
    bool newCard(const QString& name, QString* error = nullptr);
    bool insert(const QString& name, QString* error = nullptr);
    bool remove();
    QString cardOnReader() const;
    QStringList cards() const;
    std::optional<CardImage> readCard(const QString& name) const;
    bool writeCard(const QString& name, const CardImage& card) const;
    // The next `count` calls of `function` fail with its failure value, once
    // `after` calls of it have passed. false when the reader folder cannot be
    // written.
    bool failNext(const QString& function, int count = 1, int after = 0);
    // Makes the folder usable and, when it holds no card at all, puts `blanks`
    // blank cards card1..cardN in it with card1 on the reader. Idempotent.
    bool setup(int blanks = 3, QString* error = nullptr);

    static bool validName(const QString& name);
    // Why the last write of a file of the folder failed (the system's error
    // text); empty after one that succeeded.
    QString lastError() const { return m_lastError; }

    int OpenUSB() override;
    int CloseUSB() override;
    Presence presence() override;
    QString readerName() const override { return m_folder; }

protected:
    std::optional<CardImage> readImage(const char* function) override;
    bool updateImage(const char* function, const std::function<bool(CardImage&)>& change, bool mendDamaged) override;

private:
    QString cardPath(const QString& name) const;
    bool takeFault(const char* function);
    bool replace(const QString& path, const QByteArray& bytes) const;

    QString m_folder;
    bool m_open = false;
    mutable QString m_lastError;
};

} // namespace ombx
