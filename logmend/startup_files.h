// The start-up refresh of the files LOGMEND shares with the recordkeeping
// program: the leg types file takes the configured flags of the flight
// types, the cost account name files their built-in names where the
// accounts are LOGMEND's own or empty. Each record is written in place
// (single-record writes the suite shares): a kill between two writes leaves
// whole records, and the next start completes the refresh.
#pragma once

#include <string>

#include "core/runtime.h"

namespace virn::logmend {

// charged_flags and passenger_flags: seven "1"/"0" characters, flight types
// 1..7, as the installation configuration gives them.
void refresh_leg_types(Runtime& rt, const std::string& charged_flags,
                       const std::string& passenger_flags);
// dir.acx: accounts 1-5, 7, 12 and empty records get the built-in name (the
// record's other 4 bytes keep what they held); fix.acx: empty records only.
void refresh_cost_accounts(Runtime& rt);

}  // namespace virn::logmend
