/*
 * Implements the card functions over a CardImage. Each getter fetches the image through readImage
 * and picks out one field, and each writer hands a change lambda to updateImage. read returns the
 * function's failure value when no image comes back, and write maps updateImage's outcome to 0 or
 * -1. Change lambdas return false to turn down arguments that do not fit the image's field widths.
 */
#include "imagecardlibrary.h"

#include "cardpassword.h"

namespace ombx {

template <typename R>
R ImageCardLibrary::read(const char* function, R failure, const std::function<R(const CardImage&)>& f)
{
    // The function name goes to readImage with every read. When no image comes back, the failure
    // value is returned: -1 for the int getters and -1.0 for the two kWh counters.
    const auto card = readImage(function);
    return card ? f(*card) : failure;
}

int ImageCardLibrary::write(const char* function, const std::function<bool(CardImage&)>& change)
{
    // Every writer passes false as the last argument; only ClearCard passes true.
    return updateImage(function, change, false) ? 0 : -1;
}

int ImageCardLibrary::GetCardType()
{
    return read<int>("GetCardType", -1, [](const CardImage& c) { return int(c.kind); });
}

int ImageCardLibrary::M_ReadType()
{
    return read<int>("M_ReadType", -1, [](const CardImage& c) { return int(c.systemType); });
}

int ImageCardLibrary::GetUserNo()
{
    return read<int>("GetUserNo", -1, [](const CardImage& c) { return int(c.user); });
}

int ImageCardLibrary::GetBurNo()
{
    return read<int>("GetBurNo", -1, [](const CardImage& c) { return int(c.bureau); });
}

int ImageCardLibrary::GetKWH()
{
    return read<int>("GetKWH", -1, [](const CardImage& c) { return int(c.kwh); });
}

int ImageCardLibrary::GetValiFlag()
{
    return read<int>("GetValiFlag", -1, [](const CardImage& c) { return int(c.validFlag); });
}

int ImageCardLibrary::GetWarn1()
{
    return read<int>("GetWarn1", -1, [](const CardImage& c) { return int(c.warn1); });
}

int ImageCardLibrary::GetWarn2()
{
    return read<int>("GetWarn2", -1, [](const CardImage& c) { return int(c.warn2); });
}

int ImageCardLibrary::ReadPassword(unsigned char* first, unsigned char* second)
{
    // Either pointer may be null, and its byte is then skipped; the result is 0 whenever an image
    // was read.
    return read<int>("ReadPassword", -1, [&](const CardImage& c) {
        if (first)
            *first = c.password1;
        if (second)
            *second = c.password2;
        return 0;
    });
}

int ImageCardLibrary::ReadUserNo()
{
    return read<int>("ReadUserNo", -1, [](const CardImage& c) { return int(c.backUser); });
}

int ImageCardLibrary::ReadBuyTimes()
{
    return read<int>("ReadBuyTimes", -1, [](const CardImage& c) { return int(c.backBuyTimes); });
}

int ImageCardLibrary::ReadWarn1()
{
    return read<int>("ReadWarn1", -1, [](const CardImage& c) { return int(c.backWarn1); });
}

int ImageCardLibrary::ReadWarn2()
{
    return read<int>("ReadWarn2", -1, [](const CardImage& c) { return int(c.backWarn2); });
}

int ImageCardLibrary::ReadBureadNo()
{
    return read<int>("ReadBureadNo", -1, [](const CardImage& c) { return int(c.backBureau); });
}

double ImageCardLibrary::SanReadAckkwh()
{
    return read<double>("SanReadAckkwh", -1.0, [](const CardImage& c) { return c.backRemaining; });
}

double ImageCardLibrary::SanReadAUkwh()
{
    return read<double>("SanReadAUkwh", -1.0, [](const CardImage& c) { return c.backUsed; });
}

int ImageCardLibrary::M_SetType(int type)
{
    return write("M_SetType", [=](CardImage& c) {
        // The range check keeps the value within quint8, so 300 is turned down rather than stored
        // as 44.
        if (type < 0 || type > 255)
            return false;
        c.systemType = quint8(type);
        return true;
    });
}

int ImageCardLibrary::WriteUserKWH(int kwh, int index, int user)
{
    return write("WriteUserKWH", [=](CardImage& c) {
        // index is taken as it stands; kWh and user must not be negative because they go into
        // unsigned fields.
        if (kwh < 0 || user < 0)
            return false;
        // This is the same derivation the consistency check rebuilds from the card's kWh and the
        // previous index. A card written with index 4 therefore matches a customer whose card
        // count is 5.
        const CardPassword p = deriveCardPassword(kwh, index, user);
        c.kwh = quint32(kwh);
        c.index = index;
        // Flag 0 makes the new purchase valid for the meter.
        c.validFlag = 0;
        c.password1 = p.customerByte;
        c.password2 = p.quantityByte;
        return true;
    });
}

int ImageCardLibrary::WriteNewUser(int warn1, int warn2, int capacity, int user, int bureau)
{
    return write("WriteNewUser", [=](CardImage& c) {
        if (warn1 < 0 || warn1 > 255 || warn2 < 0 || warn2 > 255 || capacity < 0 || capacity > 255 || user < 0 ||
            bureau < 0 || bureau > 65535)
            return false;
        // Starts from a default image, so only the system type survives; any earlier purchase, the
        // passwords and the meter's write-back are all dropped.
        CardImage fresh;
        fresh.kind = CardImage::Customer;
        fresh.systemType = c.systemType;
        fresh.user = quint32(user);
        fresh.bureau = quint16(bureau);
        fresh.warn1 = quint8(warn1);
        fresh.warn2 = quint8(warn2);
        fresh.capacity = quint8(capacity);
        c = fresh; // no purchase yet: flag 255, kWh 0
        return true;
    });
}

int ImageCardLibrary::WriteValiflag(int flag)
{
    // 1 leaves the purchase on the card valid for the meter (GetValiFlag 0);
    // 0 marks it as used (GetValiFlag 255), as a reissue for a lost card
    // whose purchase the meter already took must.
    return write("WriteValiflag", [=](CardImage& c) {
        // Any flag other than 0 counts as 1, so WriteValiflag(2) also leaves the purchase valid.
        c.validFlag = flag == 0 ? 255 : 0;
        return true;
    });
}

int ImageCardLibrary::WriteBurNo(int bureau)
{
    return write("WriteBurNo", [=](CardImage& c) {
        // The bureau must fit quint16, from 0 to 65535.
        if (bureau < 0 || bureau > 65535)
            return false;
        c.bureau = quint16(bureau);
        return true;
    });
}

int ImageCardLibrary::WriteWarn1(int warn1)
{
    return write("WriteWarn1", [=](CardImage& c) {
        if (warn1 < 0 || warn1 > 255)
            return false;
        c.warn1 = quint8(warn1);
        return true;
    });
}

int ImageCardLibrary::WriteWarn2(int warn2)
{
    return write("WriteWarn2", [=](CardImage& c) {
        if (warn2 < 0 || warn2 > 255)
            return false;
        c.warn2 = quint8(warn2);
        return true;
    });
}

int ImageCardLibrary::WriteCapacity(int capacity)
{
    return write("WriteCapacity", [=](CardImage& c) {
        if (capacity < 0 || capacity > 255)
            return false;
        c.capacity = quint8(capacity);
        return true;
    });
}

int ImageCardLibrary::WriteTestCard(int kwh)
{
    return write("WriteTestCard", [=](CardImage& c) {
        // Only the kind, quantity and flag change; user, bureau and passwords stay as the card had
        // them.
        if (kwh < 0)
            return false;
        // The test quantity is the card's purchase, valid until a meter takes
        // it, so reading the card shows it like a customer's purchase.
        c.kind = CardImage::Test;
        c.kwh = quint32(kwh);
        c.validFlag = 0;
        return true;
    });
}

int ImageCardLibrary::WriteReset()
{
    return write("WriteReset", [](CardImage& c) {
        // Only the kind changes; every other field stays as it was.
        c.kind = CardImage::Reset;
        return true;
    });
}

int ImageCardLibrary::ClearCard()
{
    // Clearing rewrites the whole card, so it also mends a damaged image.
    return updateImage("ClearCard", [](CardImage& c) {
        c = CardImage::blank();
        return true;
    }, true) ? 0 : -1;
}

} // namespace ombx
