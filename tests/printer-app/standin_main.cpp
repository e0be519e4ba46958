// The printer application for the tests' stand-in install (see
// CMakeLists.txt): the staged models and Ghostscript, a bin directory with
// the stand-in pwgfilter.
#include "app_main.h"

int main(int argc, char* argv[]) {
  return RunPrinterApp(argc, argv, {QV_ROOT_DIR, QV_BIN_DIR, QV_GHOSTSCRIPT, QV_VERSION});
}
