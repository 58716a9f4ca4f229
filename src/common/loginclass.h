#pragma once

namespace ombx {

// The class of a login account, as table adm stores it in Class.
inline constexpr int kAdministratorClass = 0;
inline constexpr int kOperatorClass = 1;

} // namespace ombx
