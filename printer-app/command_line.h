// The command line as PAPPL's main loop should read it.
//
// PAPPL 1.3.1 sends the copies of "submit -n COPIES" as "num-copies", an
// attribute no printer knows, so one copy printed (PAPPL issue 312, fixed
// in 1.4.4), and the "options" sub-command shows the copies as
// "-c COPIES", which submit refused as an unknown option.  Both are handed
// on as "-o copies=COPIES".
#pragma once

#include <string>
#include <vector>

// The arguments with each "-n COPIES" and "-c COPIES" of the submit
// sub-command as "-o copies=COPIES"; the others as they are.
std::vector<std::string> MainloopArguments(int argc, char* argv[]);
