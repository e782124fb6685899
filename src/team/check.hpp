// `tamsivane team-check`: which team service address is in use, who the
// service says is signed in and in which team, and whether read statuses
// are on. Its own store and Microsoft 365 client; it writes no settings.
#pragma once

namespace team {

// Result lines on standard output, one error line on standard error when it
// fails; answers the exit status (0 or 1). The address line comes before
// any request, so it shows even when the check then fails.
int run_team_check_cli();

}  // namespace team
