// The summary "qv-printer-app --help" prints (usage.h).
#include "usage.h"

#include <cstdio>

// Writes the whole help text to standard output in one call, as adjacent string literals that the
// language joins into a single string. Nothing is looked up at run time, so the text must be
// edited by hand whenever a sub-command or an option changes. The parameter is there to fit the
// callback's signature and stays unnamed because it is not read.
void ShowUsage(void* /*data*/) {
  // fputs copies the text as it stands: a percent sign would need no doubling, as it would in a
  // printf format. It adds no newline of its own, so the last line needs its own too.
  std::fputs(
      "Usage: qv-printer-app SUB-COMMAND [OPTIONS] [FILENAME]\n"
      "       qv-printer-app [OPTIONS] [FILENAME]\n"
      "       qv-printer-app [OPTIONS] -\n"
      "\n"
      "Sub-commands:\n"
      "  add PRINTER      Add a printer.\n"
      "  cancel           Cancel one or more jobs.\n"
      "  default          Show or set the default printer.\n"
      "  delete           Delete a printer.\n"
      "  devices          List devices.\n"
      "  drivers          List drivers (one per installed model).\n"
      "  jobs             List jobs.\n"
      "  modify           Modify a printer.\n"
      "  options          List printer options.\n"
      "  pause            Pause printing for a printer.\n"
      "  printers         List printers.\n"
      "  resume           Resume printing for a printer.\n"
      "  server           Run a server.\n"
      "  shutdown         Shut down a running server.\n"
      "  status           Show server/printer/job status.\n"
      "  submit           Submit a file for printing.\n"
      "\n"
      "Options:\n"
      "  -a               Cancel all jobs (cancel).\n"
      "  -d PRINTER       Specify printer.\n"
      "  -j JOB-ID        Specify job ID (cancel).\n"
      "  -m DRIVER-NAME   Specify driver (add).\n"
      "  -n COPIES        Specify number of copies (submit; also -c COPIES).\n"
      "  -o NAME=VALUE    Specify option (add,modify,server,submit).\n"
      "  -t TITLE         Specify the job's title (submit).\n"
      "  -u URI           Specify ipp: or ipps: printer/server.\n"
      "  -v DEVICE-URI    Specify the device (add): socket://HOST[:PORT],\n"
      "                   usb://..., file:///FOLDER or file:///FOLDER/NAME.prn,\n"
      "                   or a URI that \"devices\" lists.\n"
      "\n"
      "See qv-printer-app(1) for the server options, the devices and the\n"
      "job options.\n",
      stdout);
}
