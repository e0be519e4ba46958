// The printer application for the tests' own installs (see
// CMakeLists.txt): the stand-in install (the staged models and Ghostscript,
// a bin directory with the stand-in pwgfilter) and the root with model
// folders that cannot be read.
#include "app_main.h"

int main(int argc, char* argv[]) {
  return RunPrinterApp(argc, argv, {QV_ROOT_DIR, QV_BIN_DIR, QV_GHOSTSCRIPT, QV_VERSION});
}
