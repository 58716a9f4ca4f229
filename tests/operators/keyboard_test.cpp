// The account windows from the keyboard: where the focus starts and the
// order Tab follows.
#include "accountsfixture.h"
#include "adminwindows.h"
#include "keyboardcheck.h"
#include "operatorwindows.h"

#include <functional>
#include <memory>

using namespace ombx;

// Each account window as an administrator opens it, and the operator's own
// password change: the focus starts in the field typed first (the password
// where the account is filled in).
TEST_F(AccountsFixture, FocusChainFollowsTheScreen)
{
    const struct {
        int loginClass;
        const char* first;
        const char* screenshot;
        std::function<QWidget*()> make;
    } windows[] = {
        {0, "accountEdit", "add-operator.png", [&] { return new TFmAddOptr(ctx); }},
        {0, "accountEdit", "", [&] { return new TFmModiOptr(ctx); }},
        {1, "oldPasswordEdit", "change-operator-password.png", [&] { return new TFmModiOptr(ctx); }},
        {0, "verifyPasswordEdit", "delete-operator.png", [&] { return new TFmDelOptr(ctx); }},
        {0, "verifyPasswordEdit", "add-administrator.png", [&] { return new TFmAddadm(ctx); }},
        {0, "accountEdit", "", [&] { return new TFmModiAdm(ctx); }},
        {0, "verifyPasswordEdit", "", [&] { return new TFmDelAdm(ctx); }},
    };
    for (const auto& win : windows) {
        ctx.loginClass = win.loginClass;
        ctx.account = win.loginClass == 0 ? "admin" : "op1";
        std::unique_ptr<QWidget> w(win.make());
        keys::expectKeyboardFirst(*w, win.first, win.screenshot);
    }
}
