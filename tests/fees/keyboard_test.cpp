// The five fee windows from the keyboard: the customer comes filled in, the
// focus starts in the amount, Tab follows the screen.
#include "feefixture.h"
#include "keyboardcheck.h"

#include <memory>

using namespace ombx;

TEST_F(FeeTest, FocusChainFollowsTheScreen)
{
    const struct {
        fees::Kind kind;
        const char* screenshot;
    } members[] = {
        {fees::Kind::OpenAccount, "fee-open-account.png"},
        {fees::Kind::Reissue, ""},
        {fees::Kind::ChangeMeter, ""},
        {fees::Kind::CloseAccount, ""},
        {fees::Kind::Transfer, ""},
    };
    for (const auto& m : members) {
        auto w = std::make_unique<TFmFee>(ctx, m.kind, customer);
        keys::expectKeyboardFirst(*w, "amountEdit", m.screenshot);
    }
    EXPECT_EQ(feeRows(), 0); // Esc stores nothing
}
