#include "cardcommand.h"

#include "appcontext.h"
#include "cardop.h"

namespace ombx {

TFmmain::Command afterCardChecks(AppContext& ctx, checks::CardCommand command,
                                 std::function<void(const checks::Passed&)> open)
{
    return [&ctx, command, open = std::move(open)] {
        // A card put on the reader may settle an operation left unfinished.
        if (!cardop::resolveAndTell(*ctx.db, *ctx.card, *ctx.prompter, ctx.loginClass == kAdministratorClass))
            return;
        const checks::Passed passed = checks::forCommand(command, *ctx.card, *ctx.db, *ctx.prompter, ctx.bureau);
        if (passed.ok)
            open(passed);
    };
}

} // namespace ombx
