// qv-printer-app: the driver as an IPP Everywhere printer application, for
// the install's directories it was built for (app_main.h).
#include "app_main.h"

int main(int argc, char* argv[]) {
  return RunPrinterApp(argc, argv, {QV_ROOT_DIR, QV_BIN_DIR, QV_GHOSTSCRIPT, QV_VERSION});
}
