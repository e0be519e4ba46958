// Entry of the wrapper filter of one model, installed as a spooler filter
// and named by the model's PPD.  Where the driver lives is fixed when it is
// built.
#include "cups_filter.h"

#ifndef QV_MODEL_NAME
#error "QV_MODEL_NAME must name the model"
#endif
#ifndef QV_ROOT_DIR
#error "QV_ROOT_DIR must name the root directory of the installed models"
#endif
#ifndef QV_BIN_DIR
#error "QV_BIN_DIR must name the directory of pwgfilter and qvprintconf_<model>"
#endif
#ifndef QV_GHOSTSCRIPT
#define QV_GHOSTSCRIPT "gs"
#endif

int main(int argc, char** argv) {
  const FilterConfig config{QV_MODEL_NAME, QV_ROOT_DIR, QV_BIN_DIR, QV_GHOSTSCRIPT};
  return RunCupsFilter(argc, argv, config);
}
