// The command line as PAPPL's main loop should read it (command_line.h).
#include "command_line.h"

#include <cstring>

#include "submit_page_ranges.h"

namespace {

// PAPPL's main loop reads an option by its first letter only ("-n2" is
// "-n"); these take the next argument as their value ("-c" only as
// rewritten here).
bool TakesValue(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' && std::strchr("cdhjmnotuv", arg[1]) != nullptr;
}

}  // namespace

std::vector<std::string> MainloopArguments(int argc, char* argv[]) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() < 2 || args[1] != "submit") return args;
  std::vector<std::string> out(args.begin(), args.begin() + 2);
  for (size_t k = 2; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (arg == "--") {
      out.insert(out.end(), args.begin() + static_cast<long>(k), args.end());
      break;
    }
    if (!TakesValue(arg) || k + 1 >= args.size()) {
      out.push_back(arg);
    } else if (arg[1] == 'n' || arg[1] == 'c') {
      out.push_back("-o");
      out.push_back("copies=" + args[++k]);
    } else if (arg[1] == 'o') {
      out.push_back(arg);
      out.push_back(SinglePageRanges(args[++k]));
    } else {
      out.push_back(arg);
      out.push_back(args[++k]);
    }
  }
  return out;
}
