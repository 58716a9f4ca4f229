#pragma once
#include "cardimage.h"
#include "cardlibrary.h"

#include <functional>
#include <optional>

namespace ombx {

// The card functions over a card image (docs/card-layout.md): what each
// function reads from the image and how each write changes it. A reader only
// says how it reaches the card on it: the virtual reader through the image
// files of its folder, the PC/SC reader through a memory card's main memory.
// So both readers give every function the same meaning and the same results.
class ImageCardLibrary : public CardLibrary {
public:
    int GetCardType() override;
    int M_ReadType() override;
    int M_SetType(int type) override;
    int GetUserNo() override;
    int GetBurNo() override;
    int GetKWH() override;
    int GetValiFlag() override;
    int GetWarn1() override;
    int GetWarn2() override;
    int ReadPassword(unsigned char* first, unsigned char* second) override;
    int ReadUserNo() override;
    int ReadBuyTimes() override;
    int ReadWarn1() override;
    int ReadWarn2() override;
    int ReadBureadNo() override;
    double SanReadAckkwh() override;
    double SanReadAUkwh() override;
    int WriteUserKWH(int kwh, int index, int user) override;
    int WriteNewUser(int warn1, int warn2, int capacity, int user, int bureau) override;
    int WriteValiflag(int flag) override;
    int WriteBurNo(int bureau) override;
    int WriteWarn1(int warn1) override;
    int WriteWarn2(int warn2) override;
    int WriteCapacity(int capacity) override;
    int WriteTestCard(int kwh) override;
    int WriteReset() override;
    int ClearCard() override;

protected:
    // One reading call of `function`: the image of the card on the reader, or
    // nullopt when the call fails (reader not open, no card, a damaged image,
    // a communication failure).
    virtual std::optional<CardImage> readImage(const char* function) = 0;
    // One writing call of `function`: reads the card, lets `change` alter the
    // image (false: the values do not fit, the card stays as it was) and
    // writes it back. A damaged image fails the call, unless `mendDamaged`:
    // then `change` starts from the blank image. false when anything failed.
    virtual bool updateImage(const char* function, const std::function<bool(CardImage&)>& change,
                             bool mendDamaged) = 0;

private:
    template <typename R> R read(const char* function, R failure, const std::function<R(const CardImage&)>& f);
    int write(const char* function, const std::function<bool(CardImage&)>& change);
};

} // namespace ombx
